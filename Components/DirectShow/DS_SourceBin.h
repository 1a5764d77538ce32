#pragma once

// The bin a capture device runs in: device ! capsfilter ! jpegdec (MJPG only) ! videoconvert !
// BGR converter ! BGR, behind the output ghost pad "capture" (videoconvert only handles what the
// BGR converter does not take). It is that pad's stream configuration: the capabilities
// come from the device's probe and the format set goes into the capsfilter. A corrupt MJPG frame
// is dropped (the decoder logs a warning), never a stream error. It also measures what the device delivers.
// Owned by the device's source filter and used on the main thread; its pad probes run on the
// streaming thread, allocate nothing and take only the meter's short lock.

#include "Components/DirectShow/DS_FramePool.h"
#include "Components/DirectShow/DS_StreamConfig.h"
#include "Components/DirectShow/DS_StreamProbe.h"

#include <memory>
#include <optional>
#include <vector>

struct TDS_FrameMeter;

class TDS_SourceBin : public IDS_StreamConfig
{
public:
    // Builds the bin around the device element, which must have no parent yet (a reference of the
    // bin's own is taken).
    TDS_SourceBin(GstElement *device, std::unique_ptr<IDS_StreamProbe> probe);
    ~TDS_SourceBin() override;
    TDS_SourceBin(const TDS_SourceBin &) = delete;
    TDS_SourceBin &operator=(const TDS_SourceBin &) = delete;

    // The bin (borrowed; it lives as long as this object).
    GstElement *BinGet() const { return m_bin; }
    GstPad *CapturePadGet() const { return m_capturePad; }

    // One capability per native format and size that a media type can describe, read from the
    // probe once: the format's media type at its fastest rate, its size as input and output size,
    // and its frame interval range; what Linux does not report is 0.
    void NumberOfCapabilitiesGet(int &count, int &size) override;
    void StreamCapsGet(int index, TDS_MediaType &mediaType, VIDEO_STREAM_CONFIG_CAPS &caps) override;
    // The format set last; before any, the first capability, which takes effect unless the bin runs.
    TDS_MediaType FormatGet() override;
    // Raises EDS_Error while the bin runs or for a type it cannot carry.
    void FormatSet(const TDS_MediaType &mediaType) override;

    // The frame durations the device offers for the format of one capability at the given size,
    // in its order; empty when it offers none.
    std::vector<REFERENCE_TIME> FrameDurationsGet(int index, int width, int height);

    // Mean bytes of the buffers the device gave since its stream started; 0 before the first.
    std::int64_t AverageFrameSizeGet() const;
    // Mean gap of the device's last timestamps; else the duration of the rate it negotiated; else 0.
    REFERENCE_TIME FrameDurationGet() const;
    // 100-ns units since a frame last left the bin; -1 when none has since its stream started.
    REFERENCE_TIME FrameAgeGet() const;
    // The frames the bin's output pool made since the bin was made (BGRConverterFramesMade).
    TDS_FramesMade FramesMadeGet() const;

private:
    void FormatsRead();
    bool IsRunning() const;
    void DecoderLink(bool decode);

    GstElement *m_bin = nullptr;
    GstElement *m_device = nullptr;
    GstElement *m_filter = nullptr;
    GstElement *m_decoder = nullptr;
    GstElement *m_converter = nullptr;
    GstElement *m_bgrConverter = nullptr;
    GstPad *m_devicePad = nullptr;
    GstPad *m_capturePad = nullptr;
    std::unique_ptr<IDS_StreamProbe> m_probe;
    bool m_formatsRead = false;
    std::vector<TDS_NativeFormat> m_formats;
    std::vector<TDS_MediaType> m_types;
    std::optional<TDS_MediaType> m_format;
    bool m_decoding = false;
    std::shared_ptr<TDS_FrameMeter> m_meter;
    unsigned long m_deviceProbe = 0;
    GstPad *m_outputPad = nullptr;
    unsigned long m_outputProbe = 0;
};
