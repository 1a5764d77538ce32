#pragma once

#include "Components/DirectShow/DS_Base.h"
#include "Components/DirectShow/DS_Time.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

typedef struct _GstCaps GstCaps;
typedef struct _GstStructure GstStructure;
typedef struct _GstPad GstPad;
struct v4l2_fract;

// GUIDs of stream kinds, formats and format blocks.
extern const QUuid MEDIATYPE_Video;
extern const QUuid MEDIATYPE_Audio;
extern const QUuid MEDIATYPE_Interleaved;
extern const QUuid MEDIATYPE_Stream;
extern const QUuid MEDIASUBTYPE_RGB24;
extern const QUuid MEDIASUBTYPE_RGB32;
extern const QUuid MEDIASUBTYPE_YUY2;
extern const QUuid MEDIASUBTYPE_UYVY;
extern const QUuid MEDIASUBTYPE_NV12;
extern const QUuid MEDIASUBTYPE_I420;
extern const QUuid MEDIASUBTYPE_MJPG;
extern const QUuid FORMAT_VideoInfo;
extern const QUuid FORMAT_VideoInfo2;
extern const QUuid FORMAT_MPEGVideo;
extern const QUuid FORMAT_MPEG2Video;
extern const QUuid FORMAT_WaveFormatEx;

constexpr std::uint32_t BI_RGB = 0;

// The header of a device-independent bitmap (40 bytes). Frames in this system are stored with
// top-down rows whatever the sign of biHeight.
struct BITMAPINFOHEADER
{
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct DS_RECT
{
    std::int32_t left, top, right, bottom;
};

// The video format block (88 bytes, header at byte 48).
struct VIDEOINFOHEADER
{
    DS_RECT rcSource;
    DS_RECT rcTarget;
    std::uint32_t dwBitRate;
    std::uint32_t dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);

// A stream's media type record; the format block is held as bytes.
struct AM_MEDIA_TYPE
{
    QUuid majortype;
    QUuid subtype;
    bool bFixedSizeSamples = false;
    bool bTemporalCompression = false;
    std::uint32_t lSampleSize = 0;
    QUuid formattype;
    QByteArray format;
};

// The name of a bitmap compression: "RGB", "RLE8", "RLE4", "BITFIELDS" or the FourCC characters.
QString CompressionName(std::uint32_t compression);
// "Unknown" without a record, else the format type's description with the header's details.
QString FormatDescription(const AM_MEDIA_TYPE *record);
// "Major Type: %s; Sub Type: %s; Format: %s".
QString MediaTypeDescription(const AM_MEDIA_TYPE &record);

// Description lists of major types, subtypes and format types ("Unknown" or empty when absent).
QString MajorTypeDescription(const QUuid &guid);
QString SubTypeDescription(const QUuid &guid);
QString FormatTypeDescription(const QUuid &guid);
QString WaveFormatDescription(std::uint16_t tag);

// The largest frame side accepted from a device or a stream.
constexpr int DS_MaxVideoSide = 16384;

// One media type, held by value; it may hold no record. A new object holds a record with
// fixed-size samples and a sample size of 1.
class TDS_MediaType
{
public:
    TDS_MediaType();
    explicit TDS_MediaType(const AM_MEDIA_TYPE &record);

    // A video type of one of the known subtypes with a VIDEOINFOHEADER of that size and duration.
    static TDS_MediaType VideoCreate(const QUuid &subtype, int width, int height,
                                     REFERENCE_TIME avgTimePerFrame);
    // The type of one fixed caps structure; raises EDS_Error for a stream it cannot describe.
    static TDS_MediaType FromCaps(const GstCaps *caps);
    static TDS_MediaType FromStructure(const GstStructure *structure);
    // The type of a V4L2 pixel format, frame size and frame interval (seconds as a fraction); the
    // image size is the driver's bytes per frame, or computed from the format when 0.
    static TDS_MediaType FromV4L2(std::uint32_t pixelFormat, std::uint32_t width,
                                  std::uint32_t height, const v4l2_fract &interval,
                                  std::uint32_t sizeImage = 0);

    bool IsAssigned() const { return m_record.has_value(); }
    // The held record, made zero-filled when none is held.
    AM_MEDIA_TYPE &MediaTypeGet();
    const AM_MEDIA_TYPE *Record() const { return m_record ? &*m_record : nullptr; }
    void Assign(const AM_MEDIA_TYPE *record);
    void Clear() { m_record.reset(); }

    QUuid MajorTypeGet() const;
    QUuid SubTypeGet() const;
    QUuid FormatTypeGet() const;
    // The format block, empty without a record or block.
    QByteArray FormatBlockGet() const;
    // The VIDEOINFOHEADER of a FORMAT_VideoInfo record whose block holds one, else nothing.
    std::optional<VIDEOINFOHEADER> VideoInfoGet() const;
    bool Equals(const AM_MEDIA_TYPE &record) const;
    REFERENCE_TIME AvgTimePerFrameGet() const;
    void AvgTimePerFrameSet(REFERENCE_TIME value);
    QString DescriptionGet() const;

    // New caps for this type (the caller unrefs them); raises EDS_Error for an unknown subtype.
    GstCaps *CapsGet() const;
    // The V4L2 pixel format, frame size and interval; false for a type V4L2 cannot take.
    bool V4L2FormatGet(std::uint32_t &pixelFormat, std::uint32_t &width, std::uint32_t &height,
                       v4l2_fract &interval) const;

private:
    std::optional<AM_MEDIA_TYPE> m_record;
};

// The media types a pad can carry, enumerated when bound to the pad.
class TDS_PinMediaTypes : public TDS_BindObject
{
public:
    ~TDS_PinMediaTypes() override = default;

    int Count() const { return int(m_items.size()); }
    const TDS_MediaType &Items(int index) const { return m_items.at(size_t(index)); }
    // Empties the list and releases the pad.
    void Clear() { Unbind(); }

protected:
    void Unbind() override;
    GstObject *InterfaceCreate() override;
    void Bind(GstObject *object) override;

private:
    std::vector<TDS_MediaType> m_items;
};

// The media types of caps, one per known format and frame rate of each structure; structures of
// unknown formats or invalid sizes are left out.
std::vector<TDS_MediaType> MediaTypesFromCaps(const GstCaps *caps);
