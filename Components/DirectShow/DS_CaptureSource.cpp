/*
 * Stream and video source filters over a capture device. On first use, InterfaceCreate builds a
 * TDS_SourceBin around a new source element and the device's stream probe, keeps the bin, and
 * hands out a separate reference to the bin's element as the filter's interface. SourceBinGet asks
 * for the interface so that the bin exists before it is used. CapturePin binds the stream pin
 * lazily to the pad that CapturePinGet picks; the video source overrides that choice to pick by
 * capture category. Unbind clears the pin, the device binding and the bin, so the next use builds
 * all of them anew.
 */
#include "Components/DirectShow/DS_CaptureSource.h"

#include "Components/DirectShow/DS_DeviceSource.h"

#include <gst/gst.h>

#include <algorithm>

namespace {

constexpr REFERENCE_TIME ShortestFrameDuration = 333333;
// In 100-ns units, 333,333 is a thirtieth of a second and 10,000,000 is one second.
constexpr REFERENCE_TIME LongestFrameDuration = 10000000;

} // namespace

TDS_StreamSource::TDS_StreamSource(const TMoniker &moniker) : TDS_Device(moniker) {}

TDS_StreamPin *TDS_StreamSource::CapturePin()
{
    // The pin is bound once and then returned as is until Unbind clears it. A missing pad leaves
    // it unbound, so the next call tries again.
    if (!m_capturePin.IsBound()) {
        GstPad *pad = CapturePinGet();
        if (!pad)
            return nullptr;
        m_capturePin.InterfaceSet(GST_OBJECT(pad));
    }
    return &m_capturePin;
}

std::int64_t TDS_StreamSource::AverageFrameSizeGet()
{
    return SourceBinGet().AverageFrameSizeGet();
}

TDS_SourceBin &TDS_StreamSource::SourceBinGet()
{
    // m_sourceBin is set only by InterfaceCreate. If it is still empty after InterfaceGet, the
    // interface was made without a bin.
    InterfaceGet();
    if (!m_sourceBin)
        InterfaceNotSupportedRaise();
    return *m_sourceBin;
}

GstPad *TDS_StreamSource::CapturePinGet()
{
    TDS_Pin *first = Pins().Outputs().First();
    return first ? first->PadGet() : nullptr;
}

TDS_Pin *TDS_StreamSource::OutputPinGet()
{
    return CapturePin();
}

void TDS_StreamSource::Unbind()
{
    // The pin lets go of its pad first, the filter's binding goes next, and the bin is destroyed
    // last.
    m_capturePin.InterfaceSet(nullptr);
    TDS_Device::Unbind();
    m_sourceBin.reset();
}

GstObject *TDS_StreamSource::InterfaceCreate()
{
    GstElement *device = SourceElementCreate();
    std::unique_ptr<TDS_SourceBin> bin;
    try {
        // The bin gets the element while this function still holds its own reference. That
        // reference is dropped on both paths, so afterwards the element lives only through what
        // the bin keeps.
        bin = std::make_unique<TDS_SourceBin>(device, DeviceStreamProbeCreate(MonikerGet()));
    } catch (...) {
        gst_object_unref(device);
        throw;
    }
    gst_object_unref(device);
    m_sourceBin = std::move(bin);
    // The filter gets a reference of its own to the bin's element, while m_sourceBin keeps the bin
    // object.
    return GST_OBJECT(gst_object_ref(m_sourceBin->BinGet()));
}

REFERENCE_TIME TDS_VideoSource::FrameDurationGet()
{
    try {
        return FrameDurationClamp(SourceBinGet().FrameDurationGet());
    } catch (const std::exception &) {
        // Any std::exception, whether from SourceBinGet or from the bin, gives one second per
        // frame, the same value FrameDurationClamp gives for no rate.
        return LongestFrameDuration;
    }
}

void TDS_VideoSource::FrameRateListGet(int width, int height, int index, std::vector<REFERENCE_TIME> &list)
{
    std::vector<REFERENCE_TIME> durations = SourceBinGet().FrameDurationsGet(index, width, height);
    // An empty result leaves the caller's list untouched rather than emptying it.
    if (!durations.empty())
        list = std::move(durations);
}

GstPad *TDS_VideoSource::CapturePinGet()
{
    TDS_Pin *pin = Pins().Outputs().ByCategory(PIN_CATEGORY_CAPTURE);
    if (!pin)
        throw EDS_Error(QStringLiteral("Capture Pin not found"));
    return pin->PadGet();
}

REFERENCE_TIME FrameDurationClamp(REFERENCE_TIME duration)
{
    // For example, 0 or -5 gives 10,000,000; 200,000 (50 a second) is raised to 333,333; 400,000
    // (25 a second) is kept.
    if (duration <= 0)
        return LongestFrameDuration;
    return std::clamp(duration, ShortestFrameDuration, LongestFrameDuration);
}

QString DeviceInstanceIdGet(const QString &displayName)
{
    return displayName;
}
