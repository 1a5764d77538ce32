/*
 * Builds a USB camera's resolution table from its stream formats. Each format gives one
 * resolution, a list of positive frame durations (asked of the device, or taken from the format's
 * interval range) and one bandwidth entry per duration. Lookups search the sorted resolution list.
 */
#include "Source/Engine/SV_CameraImageResolutions.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Engine/SV_Camera.h"
#include "Source/Engine/SV_CameraStreamFormats.h"

#include <algorithm>
#include <optional>

namespace {

// The durations of the capability's interval range, when the device lists none.
std::vector<REFERENCE_TIME> RangeDurations(const TDS_StreamCapability &capability)
{
    // Keeps the minimum and maximum only when positive and drops the second when it equals the
    // first; a fixed-rate format yields one duration, a range of zeros none.
    std::vector<REFERENCE_TIME> durations;
    for (const REFERENCE_TIME duration : {capability.MinFrameInterval(), capability.MaxFrameInterval()})
        if (duration > 0 && std::find(durations.begin(), durations.end(), duration) == durations.end())
            durations.push_back(duration);
    return durations;
}

// Example: 640x480 comes before 800x600, and 640x360 before 640x480.
bool ResolutionLess(TSV_Resolution a, TSV_Resolution b)
{
    if (ResolutionWidth(a) != ResolutionWidth(b))
        return ResolutionWidth(a) < ResolutionWidth(b);
    return ResolutionHeight(a) < ResolutionHeight(b);
}

} // namespace

TSV_CameraImageResolutions::TSV_CameraImageResolutions(TSV_Camera &camera)
    : TSV_CameraComponent(camera), m_bandwidthList(std::make_unique<TSV_CameraBandwidthList>(camera))
{
}

TSV_CameraImageResolutions::~TSV_CameraImageResolutions() = default;

void TSV_CameraImageResolutions::Fill(TSV_CameraStreamFormats &formats)
{
    TSV_Camera &camera = CameraGet();
    Fill(formats, [&camera](int width, int height, int index, std::vector<REFERENCE_TIME> &list) {
        camera.FrameRateListGet(width, height, index, list);
    });
}

void TSV_CameraImageResolutions::Fill(TSV_CameraStreamFormats &formats, const TFrameRateListGetter &frameRates)
{
    const int count = formats.CountGet();
    // Both tables are reset to one slot per format, so a repeated Fill keeps nothing from an
    // earlier one.
    m_resolutions.assign(size_t(count), 0);
    m_frameRates.assign(size_t(count), {});
    m_bandwidthList->Clear();
    for (int i = 0; i < count; ++i) {
        const TDS_StreamCapability &format = formats.ItemGet(i);
        const TSV_Resolution resolution = ResolutionOf(format.MediaType());
        m_resolutions[size_t(i)] = resolution;
        std::vector<REFERENCE_TIME> listed;
        try {
            frameRates(ResolutionWidth(resolution), ResolutionHeight(resolution), format.Index(), listed);
        } catch (const EDS_Error &) {
            listed.clear(); // the device cannot be asked: its capability's range stands in
        }
        std::vector<REFERENCE_TIME> &durations = m_frameRates[size_t(i)];
        // If dropping non-positive durations leaves the list empty, the range fallback runs, just
        // as when the device throws EDS_Error.
        for (const REFERENCE_TIME duration : listed)
            if (duration > 0)
                durations.push_back(duration);
        if (durations.empty())
            durations = RangeDurations(format);
        const std::optional<VIDEOINFOHEADER> info = format.MediaType().VideoInfoGet();
        // Formats without a VIDEOINFOHEADER get image size 0 in their bandwidth entries.
        const std::int64_t imageSize = info ? std::int64_t(info->bmiHeader.biSizeImage) : 0;
        for (const REFERENCE_TIME duration : durations)
            m_bandwidthList->Add(resolution, duration, imageSize);
    }
    // Sorting happens after the loop, so m_frameRates stays indexed by format while m_resolutions
    // no longer is.
    std::sort(m_resolutions.begin(), m_resolutions.end(), ResolutionLess);

    const QString name = CameraGet().NameGet();
    if (m_resolutions.empty()) {
        Log(GlobalLogger(), QStringLiteral("Failed to get Resolutions for camera %1").arg(name), lmtWarning);
        Log(GlobalLogger(), QStringLiteral("CameraCapabilities:"));
        const QString capabilities = CameraGet().CapabilitiesDescriptionGet();
        if (!capabilities.isEmpty())
            Log(GlobalLogger(), capabilities);
    }
    m_bandwidthList->Sort();
    if (m_bandwidthList->CountGet() == 0)
        Log(GlobalLogger(), QStringLiteral("Failed to get BandwidthList for camera %1").arg(name), lmtWarning);
}

int TSV_CameraImageResolutions::ResolutionIndexGet(TSV_Resolution resolution, bool must) const
{
    // Returns the first match, so a size offered by several formats maps to its first sorted
    // position.
    const auto found = std::find(m_resolutions.begin(), m_resolutions.end(), resolution);
    if (found != m_resolutions.end())
        return int(found - m_resolutions.begin());
    if (must)
        throw Exception(QStringLiteral("TSV_CameraImageResolutions.ResolutionIndexGet: Resolution not found"));
    return -1;
}

void TSV_CameraImageResolutions::ResolutionsList(std::vector<TSV_ResolutionItem> &list) const
{
    list.clear();
    for (const TSV_Resolution resolution : m_resolutions) {
        // Sizes under 320 wide are still counted and found by ResolutionIndexGet; they are only
        // left out of this list.
        if (ResolutionWidth(resolution) < 320)
            continue;
        QString text = ResolutionToStr(resolution);
        if (resolution == SV_ResolutionDefault)
            text += QStringLiteral(" (default)");
        list.push_back({text, resolution});
    }
}
