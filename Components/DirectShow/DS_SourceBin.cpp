/*
 * Builds a bin that carries a device's frames through a capsfilter holding the chosen format, an
 * optional jpegdec, videoconvert, the BGR converter and a BGR capsfilter, and out through a ghost
 * pad named capture. Two pad probes share a TDS_FrameMeter: the device pad's probe counts bytes,
 * buffers and timestamps, and the output pad's probe notes the steady-clock time of the last frame
 * out. The formats are read from the stream probe on the first query and then cached. Setting a
 * format is refused while the bin is paused or playing; it relinks the decoder in for MJPG and out
 * for other types.
 */
#include "Components/DirectShow/DS_SourceBin.h"

#include "Components/DirectShow/DS_BGRConverter.h"

#include <gst/gst.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>

// What the bin's pad probes measure; shared with the probes so it outlives a late call.
struct TDS_FrameMeter
{
    // A ring of the last 32 timestamps, from which MeanGap measures the frame interval.
    static constexpr int StampsKept = 32;

    mutable std::mutex lock;
    std::int64_t bytes = 0;
    std::int64_t buffers = 0;
    std::array<GstClockTime, StampsKept> stamps{};
    int stampsHeld = 0;
    int stampNext = 0;
    // -1 means no frame has gone out since the start or the last reset.
    std::int64_t lastOutput = -1; // steady clock, ns

    void Reset()
    {
        std::lock_guard<std::mutex> guard(lock);
        bytes = buffers = 0;
        stampsHeld = stampNext = 0;
        lastOutput = -1;
    }

    void DeviceBuffer(std::size_t size, GstClockTime stamp)
    {
        std::lock_guard<std::mutex> guard(lock);
        bytes += std::int64_t(size);
        ++buffers;
        // A buffer without a valid stamp still counts towards bytes and buffers, but not towards
        // the gaps.
        if (!GST_CLOCK_TIME_IS_VALID(stamp))
            return;
        // Ring write: once 32 stamps are held, stampNext wraps to 0 and overwrites the oldest.
        stamps[size_t(stampNext)] = stamp;
        stampNext = (stampNext + 1) % StampsKept;
        stampsHeld = std::min(stampsHeld + 1, int(StampsKept));
    }

    // Mean gap in ns of the stamps kept; 0 with fewer than two or stamps that went back.
    std::int64_t MeanGap() const
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stampsHeld < 2)
            return 0;
        // The newest stamp sits just before stampNext. The oldest is at 0 until the ring is full,
        // then at stampNext. For example, stamps 0, 33.3 and 66.7 ms give (66.7 - 0) / 2 = 33.3
        // ms.
        const GstClockTime newest = stamps[size_t((stampNext + StampsKept - 1) % StampsKept)];
        const GstClockTime oldest = stamps[size_t(stampsHeld < StampsKept ? 0 : stampNext)];
        if (newest <= oldest)
            return 0;
        return std::int64_t((newest - oldest) / GstClockTime(stampsHeld - 1));
    }
};

namespace {

std::int64_t SteadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Each probe's user data is a heap-allocated shared_ptr of its own.
std::shared_ptr<TDS_FrameMeter> &MeterOf(gpointer data)
{
    return *static_cast<std::shared_ptr<TDS_FrameMeter> *>(data);
}

void MeterRelease(gpointer data)
{
    // The destroy notify deletes that shared_ptr, so the meter lives as long as any probe may
    // still call in.
    delete static_cast<std::shared_ptr<TDS_FrameMeter> *>(data);
}

GstPadProbeReturn DeviceProbe(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    TDS_FrameMeter &meter = *MeterOf(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        // The PTS may be GST_CLOCK_TIME_NONE; DeviceBuffer then counts the buffer without keeping
        // its stamp.
        meter.DeviceBuffer(gst_buffer_get_size(buffer), GST_BUFFER_PTS(buffer));
    } else if (GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info)) {
        // A new stream measures afresh.
        if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START || GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP)
            meter.Reset();
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OutputProbe(GstPad *, GstPadProbeInfo *, gpointer data)
{
    TDS_FrameMeter &meter = *MeterOf(data);
    // The clock is read before the lock, so the lock is held only for the store.
    const std::int64_t now = SteadyNow();
    std::lock_guard<std::mutex> guard(meter.lock);
    meter.lastOutput = now;
    return GST_PAD_PROBE_OK;
}

unsigned long ProbeAdd(GstPad *pad, GstPadProbeType type, GstPadProbeCallback callback,
                       const std::shared_ptr<TDS_FrameMeter> &meter)
{
    return gst_pad_add_probe(pad, type, callback, new std::shared_ptr<TDS_FrameMeter>(meter), MeterRelease);
}

GstElement *ChildAdd(GstElement *bin, const char *factory)
{
    // The returned pointer stays usable while the bin holds the element.
    GstElement *element = ElementMake(QString::fromLatin1(factory));
    gst_bin_add(GST_BIN(bin), element);
    gst_object_unref(element);
    return element;
}

// Formats are agreed when the stream starts: the device may not list them before it is opened.
void Link(GstElement *source, GstElement *sink)
{
    // Checks only that both elements share a parent; caps are not checked at link time.
    if (!gst_element_link_pads_full(source, "src", sink, "sink", GST_PAD_LINK_CHECK_HIERARCHY))
        CheckResult(VFW_E_CANNOT_CONNECT);
}

} // namespace

TDS_SourceBin::TDS_SourceBin(GstElement *device, std::unique_ptr<IDS_StreamProbe> probe)
    : m_probe(std::move(probe)), m_meter(std::make_shared<TDS_FrameMeter>())
{
    // m_bin owns the bin through a sunk reference, released in the destructor or on failure below.
    m_bin = GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr)));
    try {
        // Adding fails for a device that already has a parent, which reports
        // VFW_E_DUPLICATE_FILTER.
        if (!gst_bin_add(GST_BIN(m_bin), device))
            CheckResult(VFW_E_DUPLICATE_FILTER);
        m_device = device;
        m_filter = ChildAdd(m_bin, "capsfilter");
        m_decoder = ChildAdd(m_bin, "jpegdec");
        m_converter = ChildAdd(m_bin, "videoconvert");
        // The general converter passes the formats the BGR converter takes on untouched.
        m_bgrConverter = BGRConverterMake();
        gst_bin_add(GST_BIN(m_bin), m_bgrConverter);
        GstElement *output = ChildAdd(m_bin, "capsfilter");
        // A corrupt frame is dropped (the decoder logs a warning) instead of ending the stream.
        g_object_set(m_decoder, "max-errors", -1, nullptr);
        GstCaps *bgr = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", nullptr);
        g_object_set(output, "caps", bgr, nullptr);
        gst_caps_unref(bgr);
        // The decoder is left out here; FormatSet links it in through DecoderLink for MJPG.
        Link(m_device, m_filter);
        Link(m_filter, m_converter);
        Link(m_converter, m_bgrConverter);
        Link(m_bgrConverter, output);

        m_devicePad = gst_element_get_static_pad(m_device, "src");
        if (!m_devicePad)
            throw EDS_Error(
                QStringLiteral("%1: the device has no output").arg(QString::fromUtf8(GST_OBJECT_NAME(m_device))));
        m_outputPad = gst_element_get_static_pad(output, "src");
        // The ghost pad exposes the output capsfilter's source pad as the bin's capture pad.
        m_capturePad = gst_ghost_pad_new("capture", m_outputPad);
        gst_element_add_pad(m_bin, m_capturePad);
        StreamConfigAttach(m_capturePad, this);
        m_deviceProbe = ProbeAdd(m_devicePad,
                                 GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                                 DeviceProbe, m_meter);
        m_outputProbe = ProbeAdd(m_outputPad, GST_PAD_PROBE_TYPE_BUFFER, OutputProbe, m_meter);
    } catch (...) {
        // On failure the pads taken so far are released, and releasing the bin takes its children
        // with it.
        if (m_devicePad)
            gst_object_unref(m_devicePad);
        if (m_outputPad)
            gst_object_unref(m_outputPad);
        gst_object_unref(m_bin);
        throw;
    }
}

TDS_SourceBin::~TDS_SourceBin()
{
    // Detached first, before the probes and pads it might use are dropped.
    StreamConfigAttach(m_capturePad, nullptr);
    gst_pad_remove_probe(m_devicePad, m_deviceProbe);
    gst_pad_remove_probe(m_outputPad, m_outputProbe);
    gst_object_unref(m_devicePad);
    gst_object_unref(m_outputPad);
    gst_object_unref(m_bin);
}

void TDS_SourceBin::FormatsRead()
{
    if (m_formatsRead)
        return;
    std::vector<TDS_NativeFormat> formats;
    std::vector<TDS_MediaType> types;
    // Formats that no media type describes are skipped, so m_formats and m_types keep the same
    // indexes.
    for (TDS_NativeFormat &format : m_probe->FormatsGet()) {
        TDS_MediaType type;
        try {
            // The 0/1 frame rate leaves the rate unset; the shortest frame duration, which is the
            // fastest rate, is set next when known.
            type = TDS_MediaType::FromV4L2(format.pixelFormat, format.width, format.height, v4l2_fract{0, 1},
                                           format.sizeImage);
        } catch (const EDS_Error &) {
            continue; // a format no media type describes
        }
        if (!format.frameDurations.empty())
            type.AvgTimePerFrameSet(*std::min_element(format.frameDurations.begin(), format.frameDurations.end()));
        formats.push_back(std::move(format));
        types.push_back(std::move(type));
    }
    m_formats = std::move(formats);
    m_types = std::move(types);
    // Read only once; later calls reuse the cached lists.
    m_formatsRead = true;
}

void TDS_SourceBin::NumberOfCapabilitiesGet(int &count, int &size)
{
    FormatsRead();
    count = int(m_formats.size());
    size = int(sizeof(VIDEO_STREAM_CONFIG_CAPS));
}

void TDS_SourceBin::StreamCapsGet(int index, TDS_MediaType &mediaType, VIDEO_STREAM_CONFIG_CAPS &caps)
{
    FormatsRead();
    if (index < 0 || index >= int(m_formats.size()))
        CheckResult(E_INVALIDARG);
    const TDS_NativeFormat &format = m_formats[size_t(index)];
    mediaType = m_types[size_t(index)];
    caps = VIDEO_STREAM_CONFIG_CAPS{};
    caps.guid = FORMAT_VideoInfo;
    const DS_SIZE size{std::int32_t(format.width), std::int32_t(format.height)};
    // Each format has one fixed frame size: input, minimum and maximum are the same.
    caps.InputSize = caps.MinOutputSize = caps.MaxOutputSize = size;
    if (!format.frameDurations.empty()) {
        const auto range = std::minmax_element(format.frameDurations.begin(), format.frameDurations.end());
        caps.MinFrameInterval = *range.first;
        caps.MaxFrameInterval = *range.second;
    }
}

TDS_MediaType TDS_SourceBin::FormatGet()
{
    if (m_format)
        return *m_format;
    FormatsRead();
    if (m_types.empty())
        throw EDS_Error(QStringLiteral("The device offers no stream format."));
    // While running, the first type is returned without being applied, because FormatSet would
    // refuse it.
    if (IsRunning())
        return m_types.front();
    FormatSet(m_types.front());
    return *m_format;
}

void TDS_SourceBin::FormatSet(const TDS_MediaType &mediaType)
{
    if (IsRunning())
        CheckResult(VFW_E_NOT_STOPPED);
    GstCaps *caps = mediaType.CapsGet();
    g_object_set(m_filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // MJPG frames need the decoder before the converters; other types go straight to the
    // converter.
    DecoderLink(mediaType.SubTypeGet() == MEDIASUBTYPE_MJPG);
    m_format = mediaType;
}

std::vector<REFERENCE_TIME> TDS_SourceBin::FrameDurationsGet(int index, int width, int height)
{
    FormatsRead();
    if (index < 0 || index >= int(m_formats.size()) || width <= 0 || height <= 0)
        CheckResult(E_INVALIDARG);
    return m_probe->FrameDurationsGet(m_formats[size_t(index)].pixelFormat, std::uint32_t(width),
                                      std::uint32_t(height));
}

std::int64_t TDS_SourceBin::AverageFrameSizeGet() const
{
    std::lock_guard<std::mutex> guard(m_meter->lock);
    // Mean bytes per buffer, for example 10 buffers totalling 1536000 bytes give 153600; 0 before
    // any buffer.
    return m_meter->buffers == 0 ? 0 : m_meter->bytes / m_meter->buffers;
}

REFERENCE_TIME TDS_SourceBin::FrameDurationGet() const
{
    const std::int64_t gap = m_meter->MeanGap();
    // Nanoseconds to 100 ns units: a measured gap of 33333333 ns gives about 333333.
    if (gap > 0)
        return DS_DivRound(gap, 100);
    REFERENCE_TIME duration = 0;
    // Without a measured gap, the device's current caps framerate gives the duration; it stays 0
    // when neither is known.
    if (GstCaps *caps = gst_pad_get_current_caps(m_devicePad)) {
        int numerator = 0;
        int denominator = 0;
        if (gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "framerate", &numerator, &denominator)
            && numerator > 0 && denominator > 0)
            duration = DS_DivRound(DS_UnitsPerSecond * denominator, numerator);
        gst_caps_unref(caps);
    }
    return duration;
}

REFERENCE_TIME TDS_SourceBin::FrameAgeGet() const
{
    std::int64_t lastOutput;
    {
        std::lock_guard<std::mutex> guard(m_meter->lock);
        lastOutput = m_meter->lastOutput;
    }
    // Age of the last frame out in 100 ns units, or -1 when none has gone out.
    return lastOutput < 0 ? -1 : (SteadyNow() - lastOutput) / 100;
}

TDS_FramesMade TDS_SourceBin::FramesMadeGet() const
{
    return BGRConverterFramesMade(m_bgrConverter);
}

bool TDS_SourceBin::IsRunning() const
{
    GST_OBJECT_LOCK(m_bin);
    // Counts as running when paused or playing, or already heading there.
    const bool running = GST_STATE(m_bin) >= GST_STATE_PAUSED || GST_STATE_TARGET(m_bin) >= GST_STATE_PAUSED;
    GST_OBJECT_UNLOCK(m_bin);
    return running;
}

void TDS_SourceBin::DecoderLink(bool decode)
{
    // Linking already matches the request, so nothing changes.
    if (decode == m_decoding)
        return;
    if (m_decoding) {
        gst_element_unlink(m_filter, m_decoder);
        gst_element_unlink(m_decoder, m_converter);
        Link(m_filter, m_converter);
    } else {
        gst_element_unlink(m_filter, m_converter);
        Link(m_filter, m_decoder);
        Link(m_decoder, m_converter);
    }
    m_decoding = decode;
}
