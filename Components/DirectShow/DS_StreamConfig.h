#pragma once

// Stream configuration of a capture pad: the capabilities a device offers (formats with their frame
// sizes and intervals), the format it is to deliver, the pad kind that carries them, the Smart Tee
// that splits a capture stream into a capture and a preview branch, and the graph kind of capture
// graphs. Used on the main thread. A pad offers its configuration through an IDS_StreamConfig that
// its owner attaches to it; these wrappers trust what that configuration reports.

#include "Components/DirectShow/DS_FilterGraph.h"
#include "Components/DirectShow/DS_Filters.h"
#include "Components/DirectShow/DS_MediaTypes.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <vector>

struct DS_SIZE
{
    std::int32_t cx;
    std::int32_t cy;
};

// One capability record in its 128-byte layout.
struct VIDEO_STREAM_CONFIG_CAPS
{
    QUuid guid;
    std::uint32_t VideoStandard;
    DS_SIZE InputSize;
    DS_SIZE MinCroppingSize;
    DS_SIZE MaxCroppingSize;
    std::int32_t CropGranularityX;
    std::int32_t CropGranularityY;
    std::int32_t CropAlignX;
    std::int32_t CropAlignY;
    DS_SIZE MinOutputSize;
    DS_SIZE MaxOutputSize;
    std::int32_t OutputGranularityX;
    std::int32_t OutputGranularityY;
    std::int32_t StretchTapsX;
    std::int32_t StretchTapsY;
    std::int32_t ShrinkTapsX;
    std::int32_t ShrinkTapsY;
    REFERENCE_TIME MinFrameInterval;
    REFERENCE_TIME MaxFrameInterval;
    std::int32_t MinBitsPerSecond;
    std::int32_t MaxBitsPerSecond;
};
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128);

// The stream configuration a pad offers. Failures raise EDS_Error with the device's text.
class IDS_StreamConfig
{
public:
    virtual ~IDS_StreamConfig() = default;

    // The number of capabilities and the size of one capability record.
    virtual void NumberOfCapabilitiesGet(int &count, int &size) = 0;
    virtual void StreamCapsGet(int index, TDS_MediaType &mediaType, VIDEO_STREAM_CONFIG_CAPS &caps) = 0;
    virtual TDS_MediaType FormatGet() = 0;
    virtual void FormatSet(const TDS_MediaType &mediaType) = 0;
};

// Makes the configuration the pad's own (null: none). The configuration must detach itself
// before it is freed.
void StreamConfigAttach(GstPad *pad, IDS_StreamConfig *config);
// The configuration the pad offers; raises EDS_Error "Interface not supported" when it has none.
IDS_StreamConfig &StreamConfigQuery(GstObject *pad);

// One capability of a pad: its index, media type and record.
class TDS_StreamCapability
{
public:
    TDS_StreamCapability(int index, const TDS_MediaType &mediaType, const VIDEO_STREAM_CONFIG_CAPS &caps);

    int Index() const { return m_index; }
    const TDS_MediaType &MediaType() const { return m_mediaType; }

    QUuid Guid() const { return m_caps.guid; }
    std::uint32_t VideoStandard() const { return m_caps.VideoStandard; }
    DS_SIZE InputSize() const { return m_caps.InputSize; }
    DS_SIZE MinCroppingSize() const { return m_caps.MinCroppingSize; }
    DS_SIZE MaxCroppingSize() const { return m_caps.MaxCroppingSize; }
    std::int32_t CropGranularityX() const { return m_caps.CropGranularityX; }
    std::int32_t CropGranularityY() const { return m_caps.CropGranularityY; }
    std::int32_t CropAlignX() const { return m_caps.CropAlignX; }
    std::int32_t CropAlignY() const { return m_caps.CropAlignY; }
    DS_SIZE MinOutputSize() const { return m_caps.MinOutputSize; }
    DS_SIZE MaxOutputSize() const { return m_caps.MaxOutputSize; }
    std::int32_t OutputGranularityX() const { return m_caps.OutputGranularityX; }
    std::int32_t OutputGranularityY() const { return m_caps.OutputGranularityY; }
    std::int32_t StretchTapsX() const { return m_caps.StretchTapsX; }
    std::int32_t StretchTapsY() const { return m_caps.StretchTapsY; }
    std::int32_t ShrinkTapsX() const { return m_caps.ShrinkTapsX; }
    std::int32_t ShrinkTapsY() const { return m_caps.ShrinkTapsY; }
    REFERENCE_TIME MinFrameInterval() const { return m_caps.MinFrameInterval; }
    REFERENCE_TIME MaxFrameInterval() const { return m_caps.MaxFrameInterval; }
    std::int32_t MinBitsPerSecond() const { return m_caps.MinBitsPerSecond; }
    std::int32_t MaxBitsPerSecond() const { return m_caps.MaxBitsPerSecond; }

    // The capability's block of the capabilities' description (CR LF line ends, a blank line last).
    QString DescriptionGet() const;

private:
    int m_index;
    TDS_MediaType m_mediaType;
    VIDEO_STREAM_CONFIG_CAPS m_caps;
};

// The capabilities of a pad's stream configuration, read on first use.
class TDS_StreamCapabilities : public TDS_BindObject
{
public:
    int CountGet();
    // Raises EListError for an index outside the list.
    TDS_StreamCapability *ItemGet(int index);
    // Appends to the target, in index order, every capability whose media type matches each GUID
    // given; nothing without a target.
    void Select(const QUuid *majorType, const QUuid *subType, const QUuid *formatType,
                std::vector<TDS_StreamCapability *> *target);
    // Every capability's block; empty for an empty list.
    QString DescriptionGet();

protected:
    void Unbind() override;

private:
    const std::vector<std::unique_ptr<TDS_StreamCapability>> &List();

    bool m_listed = false;
    std::vector<std::unique_ptr<TDS_StreamCapability>> m_items;
};

// A pad's stream configuration: its current format and its capabilities.
class TDS_InputStream : public TDS_BindObject
{
public:
    // Reads the format into the current format and returns that holder.
    TDS_MediaType &FormatGet();
    // Nothing without a media type.
    void FormatSet(const TDS_MediaType *mediaType);
    TDS_StreamCapabilities &CapabilitiesGet();

protected:
    void Unbind() override;

private:
    TDS_MediaType m_format;
    TDS_StreamCapabilities m_capabilities;
};

// A pad with its stream configuration.
class TDS_StreamPin : public TDS_Pin
{
public:
    TDS_StreamPin() = default;
    explicit TDS_StreamPin(GstPad *pad) : TDS_Pin(pad) {}

    // Bound on first use to this pad.
    TDS_InputStream &StreamConfigGet();

protected:
    void Unbind() override;

private:
    TDS_InputStream m_stream;
};

// The most frames a second the preview output passes on.
constexpr int DS_PreviewFramesPerSecondMax = 15;

// Splits one stream into a capture output (its first output) and a preview output: a tee that
// carries on while an output is unlinked, a queue per output, the preview queue keeping only the
// newest buffer so a slow preview never holds up capture. The preview output passes at most
// DS_PreviewFramesPerSecondMax frames a second (by the frames' stamps); the capture output all.
class TDS_SmartTee : public TDS_TransformFilter
{
public:
    TDS_SmartTee();

    // The preview output, bound on first use; null when the tee has none.
    TDS_StreamPin *PreviewPinGet();

protected:
    void Unbind() override;

private:
    TDS_StreamPin m_previewPin;
};

class TDS_StreamGraph : public TDS_FilterGraph
{
};
