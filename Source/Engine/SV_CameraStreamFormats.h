#pragma once

// The stream formats a USB camera is offered in: one native format per frame size, the one that
// reaches the highest frame rate at that size, YUY2 on a tie (it needs no decoding). Made by the
// camera from its capture pin's capabilities on the main thread; owned by the camera. The
// capabilities come from the device: a size that cannot be packed raises ERangeError.

#include "Components/DirectShow/DS_StreamConfig.h"
#include "Source/Engine/SV_CameraResolution.h"

#include <vector>

class TSV_CameraStreamFormats
{
public:
    // Copies the capabilities it keeps. With none, the warning "Capabilities are not assigned";
    // with all, every capability, else the video formats with a VideoInfo header, one per size
    // (warning "Capabilities of MEDIASUBTYPE_RGB24 not found" when there is none).
    TSV_CameraStreamFormats(TDS_StreamCapabilities *capabilities, bool all);

    // The number of formats; 0 also logs the warning "StreamFormats.Count = 0", once.
    int CountGet();
    const TDS_StreamCapability &ItemGet(int index) const { return m_formats.at(size_t(index)); }
    // The first format of the resolution; none, or with must the exception "CameraStreamFormat not
    // found for resolution <w x h>".
    const TDS_StreamCapability *FormatOf(TSV_Resolution resolution, bool must) const;
    // That format's media type, or null.
    const TDS_MediaType *MediaTypeOf(TSV_Resolution resolution) const;
    // 10,000,000 / the format's minimum frame interval, rounded; 0 when the interval is not known.
    // Raises as FormatOf with must.
    int MaxFrameRate(TSV_Resolution resolution) const;
    // Whether that rate reaches 1000 / the interval in ms, rounded; never for an interval of 0 or less.
    bool FrameRateSupported(TSV_Resolution resolution, qint64 intervalMs) const;

private:
    std::vector<TDS_StreamCapability> m_formats;
    std::vector<TSV_Resolution> m_resolutions; // of m_formats, same order
    bool m_emptyLogged = false;
};
