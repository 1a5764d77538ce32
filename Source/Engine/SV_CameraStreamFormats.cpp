/*
 * Builds a camera's stream formats from its capture pin's capabilities and answers lookups by
 * packed resolution. Two parallel vectors hold each kept capability and its resolution at the same
 * index. A lookup finds the resolution first, then takes the format at that position. Frame rates
 * come from a format's minimum frame interval in 100-ns units.
 */
#include "Source/Engine/SV_CameraStreamFormats.h"

#include "Source/Base/SV_Logger.h"

#include <algorithm>

namespace {

void Warn(const QString &text)
{
    Log(GlobalLogger(), text, lmtWarning);
}

// The faster format: the shorter minimum interval (0: not known, slowest); YUY2 on a tie.
bool Faster(const TDS_StreamCapability &candidate, const TDS_StreamCapability &held)
{
    const REFERENCE_TIME a = candidate.MinFrameInterval();
    const REFERENCE_TIME b = held.MinFrameInterval();
    // Example: 333,333 beats 666,666, and any known interval beats 0. Two equal intervals, 0
    // included, go to the subtype test.
    if (a > 0 && (b <= 0 || a < b))
        return true;
    if (a != b)
        return false;
    return candidate.MediaType().SubTypeGet() == MEDIASUBTYPE_YUY2
           && held.MediaType().SubTypeGet() != MEDIASUBTYPE_YUY2;
}

} // namespace

TSV_CameraStreamFormats::TSV_CameraStreamFormats(TDS_StreamCapabilities *capabilities, bool all)
{
    if (!capabilities) {
        Warn(QStringLiteral("Capabilities are not assigned"));
        return;
    }
    for (int index = 0; index < capabilities->CountGet(); ++index) {
        const TDS_StreamCapability &capability = *capabilities->ItemGet(index);
        const TDS_MediaType &type = capability.MediaType();
        // ResolutionOf runs for every capability, in all mode too, so a size that cannot be packed
        // raises here before any filtering.
        const TSV_Resolution resolution = ResolutionOf(type);
        if (all) {
            m_formats.push_back(capability);
            m_resolutions.push_back(resolution);
            continue;
        }
        if (type.MajorTypeGet() != MEDIATYPE_Video || type.FormatTypeGet() != FORMAT_VideoInfo
            || !type.VideoInfoGet())
            continue;
        // A size seen before replaces its kept format only when the new one is faster, so on a
        // full tie the first format of that size stays.
        const auto held = std::find(m_resolutions.begin(), m_resolutions.end(), resolution);
        if (held == m_resolutions.end()) {
            m_formats.push_back(capability);
            m_resolutions.push_back(resolution);
        } else if (TDS_StreamCapability &kept = m_formats[size_t(held - m_resolutions.begin())];
                   Faster(capability, kept)) {
            kept = capability;
        }
    }
    if (!all && m_formats.empty())
        Warn(QStringLiteral("Capabilities of MEDIASUBTYPE_RGB24 not found"));
}

int TSV_CameraStreamFormats::CountGet()
{
    if (m_formats.empty() && !m_emptyLogged) {
        m_emptyLogged = true;
        Warn(QStringLiteral("StreamFormats.Count = 0"));
    }
    return int(m_formats.size());
}

const TDS_StreamCapability *TSV_CameraStreamFormats::FormatOf(TSV_Resolution resolution, bool must) const
{
    // In all mode several formats can share a resolution; the search returns the first one stored.
    const auto found = std::find(m_resolutions.begin(), m_resolutions.end(), resolution);
    if (found != m_resolutions.end())
        return &m_formats[size_t(found - m_resolutions.begin())];
    if (must)
        throw Exception(
            QStringLiteral("CameraStreamFormat not found for resolution %1").arg(ResolutionToStr(resolution)));
    return nullptr;
}

const TDS_MediaType *TSV_CameraStreamFormats::MediaTypeOf(TSV_Resolution resolution) const
{
    const TDS_StreamCapability *format = FormatOf(resolution, false);
    return format ? &format->MediaType() : nullptr;
}

int TSV_CameraStreamFormats::MaxFrameRate(TSV_Resolution resolution) const
{
    const REFERENCE_TIME interval = FormatOf(resolution, true)->MinFrameInterval();
    // Example: a minimum interval of 333,333 gives 10,000,000 / 333,333, rounded, = 30.
    return interval > 0 ? int(DS_DivRound(DS_UnitsPerSecond, interval)) : 0;
}

bool TSV_CameraStreamFormats::FrameRateSupported(TSV_Resolution resolution, qint64 intervalMs) const
{
    if (intervalMs <= 0)
        return false;
    // Example: 40 ms asks for 1000 / 40 = 25 frames per second, which a maximum of 30 meets. A
    // resolution with no format raises through MaxFrameRate.
    return MaxFrameRate(resolution) >= DS_DivRound(1000, intervalMs);
}
