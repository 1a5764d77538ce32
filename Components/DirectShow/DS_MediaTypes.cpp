/*
 * Translates between media type records and two other descriptions of a video format: GStreamer
 * caps and V4L2 pixel formats. A record is an AM_MEDIA_TYPE with GUID major type, subtype and
 * format type, plus a VIDEOINFOHEADER block. One table of supported subtypes drives every
 * direction of the lookup, and frame durations are converted to and from rate fractions. The
 * record is held in an optional, so a type can be empty. Text descriptions come from lookup tables
 * keyed by GUID. A pin's media type list is filled by querying its pad's caps when it is bound.
 */
#include "Components/DirectShow/DS_MediaTypes.h"

#include <gst/gst.h>
#include <linux/videodev2.h>

#include <QHash>
#include <QtGlobal>

#include <cstring>

namespace {

// The four-character code goes into the first 32-bit field; every other field is the same for
// every code.
QUuid FourCCGuid(std::uint32_t fourcc)
{
    return QUuid(fourcc, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
}

// The first character lands in the low byte: FourCC('a','b','c','d') is 0x64636261.
constexpr std::uint32_t FourCC(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8
           | std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

} // namespace

const QUuid MEDIATYPE_Video = FourCCGuid(FourCC('v', 'i', 'd', 's'));
const QUuid MEDIATYPE_Audio = FourCCGuid(FourCC('a', 'u', 'd', 's'));
const QUuid MEDIATYPE_Interleaved = FourCCGuid(FourCC('i', 'a', 'v', 's'));
const QUuid MEDIATYPE_Stream(QStringLiteral("{E436EB83-524F-11CE-9F53-0020AF0BA770}"));
const QUuid MEDIASUBTYPE_RGB24(QStringLiteral("{E436EB7D-524F-11CE-9F53-0020AF0BA770}"));
const QUuid MEDIASUBTYPE_RGB32(QStringLiteral("{E436EB7E-524F-11CE-9F53-0020AF0BA770}"));
const QUuid MEDIASUBTYPE_YUY2 = FourCCGuid(FourCC('Y', 'U', 'Y', '2'));
const QUuid MEDIASUBTYPE_UYVY = FourCCGuid(FourCC('U', 'Y', 'V', 'Y'));
const QUuid MEDIASUBTYPE_NV12 = FourCCGuid(FourCC('N', 'V', '1', '2'));
const QUuid MEDIASUBTYPE_I420 = FourCCGuid(FourCC('I', '4', '2', '0'));
const QUuid MEDIASUBTYPE_MJPG = FourCCGuid(FourCC('M', 'J', 'P', 'G'));
const QUuid FORMAT_VideoInfo(QStringLiteral("{05589F80-C356-11CE-BF01-00AA0055595A}"));
const QUuid FORMAT_VideoInfo2(QStringLiteral("{F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}"));
const QUuid FORMAT_MPEGVideo(QStringLiteral("{05589F82-C356-11CE-BF01-00AA0055595A}"));
const QUuid FORMAT_MPEG2Video(QStringLiteral("{E06D80E3-DB46-11CF-B4D1-00805F6CBBEA}"));
const QUuid FORMAT_WaveFormatEx(QStringLiteral("{05589F81-C356-11CE-BF01-00AA0055595A}"));

namespace {

// How one subtype maps onto caps and V4L2.
struct FormatEntry
{
    // A reference to one of the constants defined above, compared by value at lookup time.
    const QUuid &subtype;
    const char *capsName;
    // Null means the caps name alone identifies the format; only the JPEG entry uses this.
    const char *capsFormat;
    std::uint32_t v4l2;
    // BI_RGB for the RGB entries and the format's own four-character code for the others.
    std::uint32_t compression;
    // Bits per pixel as used by ImageSize. Planar entries give the average over all planes.
    std::uint16_t bitCount;
    bool planar;
    bool compressed;
};

// Each lookup returns the first matching entry, so the order decides ties.
const FormatEntry FormatTable[] = {
    {MEDIASUBTYPE_RGB24, "video/x-raw", "BGR", V4L2_PIX_FMT_BGR24, BI_RGB, 24, false, false},
    {MEDIASUBTYPE_RGB32, "video/x-raw", "BGRx", V4L2_PIX_FMT_XBGR32, BI_RGB, 32, false, false},
    {MEDIASUBTYPE_YUY2, "video/x-raw", "YUY2", V4L2_PIX_FMT_YUYV, FourCC('Y', 'U', 'Y', '2'), 16, false, false},
    {MEDIASUBTYPE_UYVY, "video/x-raw", "UYVY", V4L2_PIX_FMT_UYVY, FourCC('U', 'Y', 'V', 'Y'), 16, false, false},
    {MEDIASUBTYPE_NV12, "video/x-raw", "NV12", V4L2_PIX_FMT_NV12, FourCC('N', 'V', '1', '2'), 12, true, false},
    {MEDIASUBTYPE_I420, "video/x-raw", "I420", V4L2_PIX_FMT_YUV420, FourCC('I', '4', '2', '0'), 12, true, false},
    {MEDIASUBTYPE_MJPG, "image/jpeg", nullptr, V4L2_PIX_FMT_MJPEG, FourCC('M', 'J', 'P', 'G'), 24, false, true},
};

const FormatEntry *EntryBySubtype(const QUuid &subtype)
{
    for (const FormatEntry &entry : FormatTable)
        if (entry.subtype == subtype)
            return &entry;
    return nullptr;
}

// The caps name must match. An entry with no format matches any format, including null. An entry
// with a format needs an equal, non-null one. So "video/x-raw" with "NV12" finds NV12,
// "image/jpeg" with null finds MJPG, and "video/x-raw" with null finds nothing.
const FormatEntry *EntryByCaps(const char *name, const char *format)
{
    for (const FormatEntry &entry : FormatTable) {
        if (std::strcmp(entry.capsName, name) != 0)
            continue;
        if (!entry.capsFormat || (format && std::strcmp(entry.capsFormat, format) == 0))
            return &entry;
    }
    return nullptr;
}

const FormatEntry *EntryByV4L2(std::uint32_t pixelFormat)
{
    for (const FormatEntry &entry : FormatTable)
        if (entry.v4l2 == pixelFormat)
            return &entry;
    return nullptr;
}

// The parameters are 64-bit, so unsigned V4L2 sizes and absolute heights are range-checked without
// wrapping.
bool VideoSizeValid(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= DS_MaxVideoSide && height <= DS_MaxVideoSide;
}

void VideoSizeCheck(std::int64_t width, std::int64_t height)
{
    if (!VideoSizeValid(width, height))
        throw EDS_Error(QStringLiteral("Invalid video size %1X%2").arg(width).arg(height));
}

// Bytes of one frame: padded rows for packed formats, the plain plane sizes for planar ones.
std::uint32_t ImageSize(const FormatEntry &entry, int width, int height)
{
    // Packed rows are padded to a multiple of 4 bytes. RGB24 at 641 by 2 gives 15384 bits per row,
    // rounded up to 1924 bytes, so 3848 bytes in all. NV12 at 640 by 480 gives 640 × 12 × 480 / 8
    // = 460800 bytes.
    const std::int64_t bits = std::int64_t(width) * entry.bitCount;
    if (entry.planar)
        return std::uint32_t(bits * height / 8);
    return std::uint32_t((bits + 31) / 32 * 4 * height);
}

REFERENCE_TIME DurationFromFramerate(int numerator, int denominator)
{
    // A rate with a zero or negative part gives duration 0, which the other functions read as no
    // rate.
    if (numerator <= 0 || denominator <= 0)
        return 0;
    return DS_DivRound(DS_UnitsPerSecond * denominator, numerator);
}

// The frame rate fraction of a duration, preferring whole, half and NTSC-style rates that give
// the same duration back.
void FramerateFromDuration(REFERENCE_TIME duration, int &numerator, int &denominator)
{
    // 0/1 is the "no rate" result that CapsGet and V4L2FormatGet test with numerator > 0.
    numerator = 0;
    denominator = 1;
    if (duration <= 0)
        return;
    // Denominators 1, 2 and 1001 are tried in that order, and the first rounded rate whose
    // duration rounds back to the exact input is taken. So a duration built from 30000/1001 comes
    // back as that fraction whenever neither 1 nor 2 reproduces it. The G_MAXINT bound protects
    // the int cast.
    for (const int candidate : {1, 2, 1001}) {
        const std::int64_t rate = DS_DivRound(DS_UnitsPerSecond * candidate, duration);
        if (rate > 0 && rate <= G_MAXINT && DurationFromFramerate(int(rate), candidate) == duration) {
            numerator = int(rate);
            denominator = candidate;
            return;
        }
    }
    // The fallback is the nearest fraction from the double. It need not give the same duration
    // back.
    gst_util_double_to_fraction(double(DS_UnitsPerSecond) / double(duration), &numerator, &denominator);
}

// Reads the low byte first, the reverse of FourCC, so FourCCText(FourCC('a','b','c','d')) is
// "abcd". Bytes that are not printable come through as Latin-1 characters.
QString FourCCText(std::uint32_t fourcc)
{
    QString text;
    for (int shift = 0; shift < 32; shift += 8)
        text += QLatin1Char(char((fourcc >> shift) & 0xFF));
    return text;
}

struct Description
{
    QUuid guid;
    const char *text;
};

// Adds `low` to the first field; all the other fields are fixed.
QUuid AnalogVideo(std::uint16_t low)
{
    return QUuid(0x0482DDE0u + low, 0x7817, 0x11CF, 0x8A, 0x03, 0x00, 0xAA, 0x00, 0x6E, 0xCB, 0x65);
}

QHash<QUuid, QString> DescriptionList(std::initializer_list<Description> items)
{
    QHash<QUuid, QString> list;
    // QHash::insert replaces existing entries, so for a repeated GUID the later text wins.
    for (const Description &item : items)
        list.insert(item.guid, QString::fromLatin1(item.text));
    return list;
}

const QHash<QUuid, QString> &MajorTypes()
{
    // Built on the first call as a function-local static. value() on a GUID not in the table gives
    // an empty string.
    static const QHash<QUuid, QString> list = DescriptionList({
        {QUuid(), "Not defined"},
        {MEDIATYPE_Video, "Video"},
        {MEDIATYPE_Audio, "Audio"},
        {MEDIATYPE_Interleaved, "Interleaved"},
        {QUuid(QStringLiteral("{670AEA80-3A82-11D0-B79B-00AA003767A7}")), "Line 21 data"},
        {MEDIATYPE_Stream, "Byte stream"},
        {FourCCGuid(FourCC('t', 'x', 't', 's')), "Text"},
        {QUuid(QStringLiteral("{0482DEE3-7817-11CF-8A03-00AA006ECB65}")), "Analog video"},
    });
    return list;
}

const QHash<QUuid, QString> &SubTypes()
{
    static const QHash<QUuid, QString> list = DescriptionList({
        {QUuid(), "Not defined"},
        {QUuid(QStringLiteral("{E436EB7A-524F-11CE-9F53-0020AF0BA770}")), "RGB, 8 bits per pixel"},
        {QUuid(QStringLiteral("{E436EB7B-524F-11CE-9F53-0020AF0BA770}")), "RGB 565, 16 bits per pixel"},
        {QUuid(QStringLiteral("{E436EB7C-524F-11CE-9F53-0020AF0BA770}")), "RGB 555, 16 bits per pixel"},
        {MEDIASUBTYPE_RGB24, "RGB, 24 bits per pixel"},
        {MEDIASUBTYPE_RGB32, "RGB, 32 bits per pixel"},
        {MEDIASUBTYPE_YUY2, "YUY2 format data"},
        {MEDIASUBTYPE_UYVY, "UYVY format data"},
        {MEDIASUBTYPE_NV12, "NV12 format data"},
        {MEDIASUBTYPE_I420, "I420 format data"},
        {FourCCGuid(FourCC('Y', 'V', '1', '2')), "YV12 format data"},
        {MEDIASUBTYPE_MJPG, "Motion JPEG (MJPG) compressed video"},
        {AnalogVideo(0x02), "(M) NSTC"},
        {AnalogVideo(0x05), "(B) PAL"},
        {AnalogVideo(0x06), "(D) PAL"},
        {AnalogVideo(0x07), "(G) PAL"},
        {AnalogVideo(0x08), "(H) PAL"},
        {AnalogVideo(0x09), "(I) PAL"},
        {AnalogVideo(0x0A), "(M) PAL"},
        {AnalogVideo(0x0B), "(N) PAL"},
        {AnalogVideo(0x0C), "(N Combination) PAL"},
        {AnalogVideo(0x10), "(B) SECAM"},
        {AnalogVideo(0x11), "(D) SECAM"},
        {AnalogVideo(0x12), "(G) SECAM"},
        {AnalogVideo(0x13), "(H) SECAM"},
        {AnalogVideo(0x14), "(K) SECAM"},
        {AnalogVideo(0x15), "(K1) SECAM"},
        {AnalogVideo(0x16), "(L) SECAM"},
    });
    return list;
}

const QHash<QUuid, QString> &FormatTypes()
{
    static const QHash<QUuid, QString> list = DescriptionList({
        {AnalogVideo(0x00), "AnalogVideo"},
        {QUuid(QStringLiteral("{E06D80E4-DB46-11CF-B4D1-00805F6CBBEA}")), "DolbyAC3"},
        {QUuid(QStringLiteral("{E06D80E6-DB46-11CF-B4D1-00805F6CBBEA}")), "DVD_LPCMAudio"},
        {QUuid(QStringLiteral("{05589F84-C356-11CE-BF01-00AA0055595A}")), "DvInfo"},
        {FORMAT_MPEGVideo, "MPEGVideo"},
        {QUuid(QStringLiteral("{E06D80E5-DB46-11CF-B4D1-00805F6CBBEA}")), "MPEG2Audio"},
        {FORMAT_MPEG2Video, "MPEG2Video"},
        {QUuid(QStringLiteral("{05589F83-C356-11CE-BF01-00AA0055595A}")), "MPEGStreams"},
        {FORMAT_VideoInfo, "VideoInfo"},
        {FORMAT_VideoInfo2, "VideoInfo2"},
        {FORMAT_WaveFormatEx, "WaveFormatEx"},
    });
    return list;
}

// Offset of the BITMAPINFOHEADER inside the format block of a video format type, or -1.
int BitmapHeaderOffset(const QUuid &formatType)
{
    if (formatType == FORMAT_VideoInfo || formatType == FORMAT_MPEGVideo)
        return 48;
    if (formatType == FORMAT_VideoInfo2 || formatType == FORMAT_MPEG2Video)
        return 72;
    return -1;
}

template <typename T>
T ReadAt(const QByteArray &block, int offset)
{
    T value;
    // memcpy allows unaligned offsets. The caller must first check that the block holds offset
    // plus sizeof(T) bytes, as FormatDescription and VideoInfoGet do.
    std::memcpy(&value, block.constData() + offset, sizeof(T));
    return value;
}

} // namespace

QString CompressionName(std::uint32_t compression)
{
    // Codes 0 to 3 have names. Any other value is printed as its four characters.
    switch (compression) {
    case 0: return QStringLiteral("RGB");
    case 1: return QStringLiteral("RLE8");
    case 2: return QStringLiteral("RLE4");
    case 3: return QStringLiteral("BITFIELDS");
    default: return FourCCText(compression);
    }
}

QString MajorTypeDescription(const QUuid &guid)
{
    // An unknown GUID gives an empty string, which MediaTypeDescription replaces with "Unknown".
    return MajorTypes().value(guid);
}

QString SubTypeDescription(const QUuid &guid)
{
    return SubTypes().value(guid);
}

QString FormatTypeDescription(const QUuid &guid)
{
    return FormatTypes().value(guid);
}

QString WaveFormatDescription(std::uint16_t tag)
{
    switch (tag) {
    case 0x0001: return QStringLiteral("PCM");
    case 0x0002: return QStringLiteral("ADPCM");
    case 0x0003: return QStringLiteral("IEEE_FLOAT");
    case 0x0006: return QStringLiteral("ALAW");
    case 0x0007: return QStringLiteral("MULAW");
    case 0x0050: return QStringLiteral("MPEG");
    case 0x0055: return QStringLiteral("MPEGLAYER3");
    case 0x2000: return QStringLiteral("DOLBY_AC3_SPDIF");
    // An unlisted tag gives an empty string; FormatDescription prints "Unknown" for it.
    default: return QString();
    }
}

QString FormatDescription(const AM_MEDIA_TYPE *record)
{
    if (!record)
        return QStringLiteral("Unknown");
    // An unknown format type gives an empty description, which still prefixes any details.
    const QString description = FormatTypeDescription(record->formattype);
    const QByteArray &block = record->format;
    const int headerOffset = BitmapHeaderOffset(record->formattype);
    // A block too short for its header is described without the header's details.
    if (headerOffset >= 0) {
        if (block.size() < headerOffset + int(sizeof(BITMAPINFOHEADER)))
            return description;
        const auto header = ReadAt<BITMAPINFOHEADER>(block, headerOffset);
        return QStringLiteral("%1 %2 %3X%4, %5 bits")
            .arg(description, CompressionName(header.biCompression))
            .arg(header.biWidth)
            .arg(header.biHeight)
            .arg(header.biBitCount);
    }
    if (record->formattype == FORMAT_WaveFormatEx) {
        // 16 bytes cover every field read below; the furthest, at offset 14, ends at byte 16.
        if (block.size() < 16)
            return description;
        const auto tag = ReadAt<std::uint16_t>(block, 0);
        QString tagText = WaveFormatDescription(tag);
        if (tagText.isEmpty())
            tagText = QStringLiteral("Unknown");
        return QStringLiteral("%1 %2, %3 Hertz, %4 Bits, %5 Channels")
            .arg(description, tagText)
            .arg(ReadAt<std::uint32_t>(block, 4))
            .arg(ReadAt<std::uint16_t>(block, 14))
            .arg(ReadAt<std::uint16_t>(block, 2));
    }
    return description;
}

QString MediaTypeDescription(const AM_MEDIA_TYPE &record)
{
    QString major = MajorTypeDescription(record.majortype);
    QString sub = SubTypeDescription(record.subtype);
    return QStringLiteral("Major Type: %1; Sub Type: %2; Format: %3")
        .arg(major.isEmpty() ? QStringLiteral("Unknown") : major,
             sub.isEmpty() ? QStringLiteral("Unknown") : sub, FormatDescription(&record));
}

TDS_MediaType::TDS_MediaType()
{
    // A default-constructed type holds a record, not an empty optional; only Clear or
    // Assign(nullptr) empties it.
    AM_MEDIA_TYPE record;
    record.bFixedSizeSamples = true;
    record.lSampleSize = 1;
    m_record = record;
}

TDS_MediaType::TDS_MediaType(const AM_MEDIA_TYPE &record) : m_record(record) {}

TDS_MediaType TDS_MediaType::VideoCreate(const QUuid &subtype, int width, int height,
                                         REFERENCE_TIME avgTimePerFrame)
{
    // Raises for a subtype not in the table or a size out of range. The block is a copy of a
    // value-initialised VIDEOINFOHEADER in which only the frame duration and the bitmap header are
    // set. Example: YUY2 at 640 by 480 gives 1280-byte rows, so biSizeImage and lSampleSize are
    // both 614400.
    const FormatEntry *entry = EntryBySubtype(subtype);
    if (!entry)
        throw EDS_Error(QStringLiteral("Unsupported video subtype %1").arg(subtype.toString()));
    VideoSizeCheck(width, height);
    VIDEOINFOHEADER info{};
    info.AvgTimePerFrame = avgTimePerFrame;
    BITMAPINFOHEADER &header = info.bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = entry->bitCount;
    header.biCompression = entry->compression;
    header.biSizeImage = ImageSize(*entry, width, height);

    AM_MEDIA_TYPE record;
    record.majortype = MEDIATYPE_Video;
    record.subtype = subtype;
    record.bFixedSizeSamples = !entry->compressed;
    record.bTemporalCompression = false;
    // Compressed frames get no fixed sample size.
    record.lSampleSize = entry->compressed ? 0 : header.biSizeImage;
    record.formattype = FORMAT_VideoInfo;
    record.format = QByteArray(reinterpret_cast<const char *>(&info), sizeof(info));
    return TDS_MediaType(record);
}

namespace {

// Appends the types of one caps structure; `strict` raises instead of leaving entries out.
void TypesFromStructure(const GstStructure *structure, bool strict, std::vector<TDS_MediaType> &types)
{
    const char *name = gst_structure_get_name(structure);
    // "image/jpeg" gets a single null format, which matches the MJPG entry. Otherwise "format" may
    // be one string or a list. Any other kind of value, such as a range, yields no formats, so the
    // structure adds no types.
    std::vector<const char *> formats;
    if (std::strcmp(name, "image/jpeg") == 0) {
        formats.push_back(nullptr);
    } else if (const GValue *value = gst_structure_get_value(structure, "format")) {
        if (G_VALUE_HOLDS_STRING(value)) {
            formats.push_back(g_value_get_string(value));
        } else if (GST_VALUE_HOLDS_LIST(value)) {
            for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
                const GValue *item = gst_value_list_get_value(value, i);
                if (G_VALUE_HOLDS_STRING(item))
                    formats.push_back(g_value_get_string(item));
            }
        }
    }

    // Each listed fraction gives one duration, and an invalid fraction gives 0. Ranges are
    // ignored. An empty result becomes a single 0, so each format still yields one type without a
    // rate.
    std::vector<REFERENCE_TIME> durations;
    if (const GValue *rate = gst_structure_get_value(structure, "framerate")) {
        if (GST_VALUE_HOLDS_FRACTION(rate)) {
            durations.push_back(DurationFromFramerate(gst_value_get_fraction_numerator(rate),
                                                      gst_value_get_fraction_denominator(rate)));
        } else if (GST_VALUE_HOLDS_LIST(rate)) {
            for (guint i = 0; i < gst_value_list_get_size(rate); ++i) {
                const GValue *item = gst_value_list_get_value(rate, i);
                if (GST_VALUE_HOLDS_FRACTION(item))
                    durations.push_back(DurationFromFramerate(gst_value_get_fraction_numerator(item),
                                                              gst_value_get_fraction_denominator(item)));
            }
        }
    }
    if (durations.empty())
        durations.push_back(0);

    int width = 0;
    int height = 0;
    // Both fields must be present; if width is missing, the && skips the height read and height
    // stays 0.
    const bool sized = gst_structure_get_int(structure, "width", &width)
                       && gst_structure_get_int(structure, "height", &height);
    // In strict mode VideoSizeCheck raises, so the warning is never reached. In lenient mode the
    // whole structure is dropped.
    if (sized && !VideoSizeValid(width, height)) {
        if (strict)
            VideoSizeCheck(width, height);
        qWarning("Media type of %dX%d left out: invalid video size", width, height);
        return;
    }

    // Set once any format of the structure matches a table entry.
    bool known = false;
    for (const char *format : formats) {
        const FormatEntry *entry = EntryByCaps(name, format);
        if (!entry)
            continue;
        known = true;
        if (!sized) {
            // A stream whose size is still open: only its kind is known.
            AM_MEDIA_TYPE record;
            record.majortype = MEDIATYPE_Video;
            record.subtype = entry->subtype;
            record.bFixedSizeSamples = !entry->compressed;
            types.emplace_back(record);
            continue;
        }
        // One type per format and duration, format by format: formats YUY2 and NV12 with rates
        // 30/1 and 15/1 give four types, the two YUY2 ones first.
        for (const REFERENCE_TIME duration : durations)
            types.push_back(TDS_MediaType::VideoCreate(entry->subtype, width, height, duration));
    }
    // Raises only when no format matched. Even in strict mode, unmatched formats are skipped
    // silently when another one matches.
    if (strict && !known)
        throw EDS_Error(QStringLiteral("Unsupported stream format: %1")
                            .arg(QString::fromUtf8(gst_structure_get_name(structure))));
}

} // namespace

TDS_MediaType TDS_MediaType::FromStructure(const GstStructure *structure)
{
    std::vector<TDS_MediaType> types;
    // In strict mode TypesFromStructure either raises or appends at least one type, so front() is
    // the first format at its first rate.
    TypesFromStructure(structure, true, types);
    return types.front();
}

TDS_MediaType TDS_MediaType::FromCaps(const GstCaps *caps)
{
    // Only the first structure is converted. Null, empty or ANY caps raise.
    if (!caps || gst_caps_get_size(caps) == 0 || gst_caps_is_any(caps))
        throw EDS_Error(QStringLiteral("Unsupported stream format: no caps"));
    return FromStructure(gst_caps_get_structure(caps, 0));
}

TDS_MediaType TDS_MediaType::FromV4L2(std::uint32_t pixelFormat, std::uint32_t width,
                                      std::uint32_t height, const v4l2_fract &interval,
                                      std::uint32_t sizeImage)
{
    const FormatEntry *entry = EntryByV4L2(pixelFormat);
    if (!entry)
        throw EDS_Error(QStringLiteral("Unsupported V4L2 pixel format %1").arg(FourCCText(pixelFormat)));
    VideoSizeCheck(width, height);
    // The V4L2 interval is seconds per frame, so the duration is DS_UnitsPerSecond × numerator /
    // denominator. A zero denominator gives no rate.
    const REFERENCE_TIME duration =
        interval.denominator == 0
            ? 0
            : DS_DivRound(DS_UnitsPerSecond * interval.numerator, interval.denominator);
    TDS_MediaType type = VideoCreate(entry->subtype, int(width), int(height), duration);
    // A nonzero sizeImage replaces the computed image size in the header, and also the sample size
    // for uncompressed types.
    if (sizeImage != 0) {
        AM_MEDIA_TYPE &record = type.MediaTypeGet();
        // VideoCreate always writes a full FORMAT_VideoInfo block, so this optional holds a value.
        // The block is then rebuilt from the edited copy.
        VIDEOINFOHEADER info = *type.VideoInfoGet();
        info.bmiHeader.biSizeImage = sizeImage;
        record.format = QByteArray(reinterpret_cast<const char *>(&info), sizeof(info));
        if (record.bFixedSizeSamples)
            record.lSampleSize = sizeImage;
    }
    return type;
}

std::vector<TDS_MediaType> MediaTypesFromCaps(const GstCaps *caps)
{
    std::vector<TDS_MediaType> types;
    // Null or ANY caps give an empty list. Structures whose caps features are anything other than
    // plain system memory are skipped. Lenient mode drops bad structures with a warning instead of
    // raising.
    if (!caps || gst_caps_is_any(caps))
        return types;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        GstCapsFeatures *features = gst_caps_get_features(caps, i);
        if (features && !gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY))
            continue;
        TypesFromStructure(gst_caps_get_structure(caps, i), false, types);
    }
    return types;
}

AM_MEDIA_TYPE &TDS_MediaType::MediaTypeGet()
{
    // On an empty type this creates a blank record, so callers always get one they can write to.
    if (!m_record)
        m_record.emplace();
    return *m_record;
}

void TDS_MediaType::Assign(const AM_MEDIA_TYPE *record)
{
    // A null record leaves the type empty.
    Clear();
    if (record)
        m_record = *record;
}

QUuid TDS_MediaType::MajorTypeGet() const
{
    return m_record ? m_record->majortype : QUuid();
}

QUuid TDS_MediaType::SubTypeGet() const
{
    return m_record ? m_record->subtype : QUuid();
}

QUuid TDS_MediaType::FormatTypeGet() const
{
    return m_record ? m_record->formattype : QUuid();
}

QByteArray TDS_MediaType::FormatBlockGet() const
{
    return m_record ? m_record->format : QByteArray();
}

std::optional<VIDEOINFOHEADER> TDS_MediaType::VideoInfoGet() const
{
    // Only FORMAT_VideoInfo with a full-size block counts. VideoInfo2 and every other format type
    // give nullopt, so the frame-duration accessors and the size part of CapsGet skip them.
    if (!m_record || m_record->formattype != FORMAT_VideoInfo
        || m_record->format.size() < int(sizeof(VIDEOINFOHEADER)))
        return std::nullopt;
    return ReadAt<VIDEOINFOHEADER>(m_record->format, 0);
}

bool TDS_MediaType::Equals(const AM_MEDIA_TYPE &record) const
{
    // Compares the three GUIDs and the format block bytes, but not the sample fields. An empty
    // type never equals anything.
    return m_record && m_record->majortype == record.majortype && m_record->subtype == record.subtype
           && m_record->formattype == record.formattype && m_record->format == record.format;
}

REFERENCE_TIME TDS_MediaType::AvgTimePerFrameGet() const
{
    const auto info = VideoInfoGet();
    return info ? info->AvgTimePerFrame : 0;
}

void TDS_MediaType::AvgTimePerFrameSet(REFERENCE_TIME value)
{
    // Without a VideoInfo block nothing is written. Otherwise only the duration bytes are patched
    // in place.
    if (!VideoInfoGet())
        return;
    std::memcpy(m_record->format.data() + offsetof(VIDEOINFOHEADER, AvgTimePerFrame), &value,
                sizeof(value));
}

QString TDS_MediaType::DescriptionGet() const
{
    return m_record ? MediaTypeDescription(*m_record) : QString();
}

GstCaps *TDS_MediaType::CapsGet() const
{
    // An empty type or a subtype not in the table raises, as does an out-of-range size. A negative
    // biHeight is turned positive. A frame rate is set only when a duration is known. The caller
    // owns the returned caps.
    const FormatEntry *entry = EntryBySubtype(SubTypeGet());
    if (!entry)
        throw EDS_Error(QStringLiteral("Unsupported media type: %1").arg(DescriptionGet()));
    GstStructure *structure = gst_structure_new_empty(entry->capsName);
    if (entry->capsFormat)
        gst_structure_set(structure, "format", G_TYPE_STRING, entry->capsFormat, nullptr);
    if (const auto info = VideoInfoGet()) {
        VideoSizeCheck(info->bmiHeader.biWidth, qAbs(std::int64_t(info->bmiHeader.biHeight)));
        gst_structure_set(structure, "width", G_TYPE_INT, info->bmiHeader.biWidth, "height",
                          G_TYPE_INT, qAbs(info->bmiHeader.biHeight), nullptr);
        int numerator = 0;
        int denominator = 1;
        FramerateFromDuration(info->AvgTimePerFrame, numerator, denominator);
        if (numerator > 0)
            gst_structure_set(structure, "framerate", GST_TYPE_FRACTION, numerator, denominator, nullptr);
    }
    GstCaps *caps = gst_caps_new_empty();
    gst_caps_append_structure(caps, structure);
    return caps;
}

bool TDS_MediaType::V4L2FormatGet(std::uint32_t &pixelFormat, std::uint32_t &width,
                                  std::uint32_t &height, v4l2_fract &interval) const
{
    // Returns false, leaving every output untouched, when there is no table entry, no VideoInfo
    // block or no valid size. Rate 30/1 gives interval 1/30, and no rate gives 0/1.
    const FormatEntry *entry = EntryBySubtype(SubTypeGet());
    const auto info = VideoInfoGet();
    if (!entry || !info || !VideoSizeValid(info->bmiHeader.biWidth, qAbs(std::int64_t(info->bmiHeader.biHeight))))
        return false;
    pixelFormat = entry->v4l2;
    width = std::uint32_t(info->bmiHeader.biWidth);
    height = std::uint32_t(qAbs(info->bmiHeader.biHeight));
    int numerator = 0;
    int denominator = 1;
    FramerateFromDuration(info->AvgTimePerFrame, numerator, denominator);
    // The interval is seconds per frame: the frame rate turned over.
    interval.numerator = std::uint32_t(numerator > 0 ? denominator : 0);
    interval.denominator = std::uint32_t(numerator > 0 ? numerator : 1);
    return true;
}

void TDS_PinMediaTypes::Unbind()
{
    m_items.clear();
    TDS_BindObject::Unbind();
}

GstObject *TDS_PinMediaTypes::InterfaceCreate()
{
    // Raises whenever asked to create an object of its own, because the list only has a pad
    // through binding to one.
    throw EDS_Error(QStringLiteral("Not bind"));
}

void TDS_PinMediaTypes::Bind(GstObject *object)
{
    TDS_BindObject::Bind(object);
    // The pad's caps are queried without a filter and converted leniently. Null caps leave the
    // list empty, and the caps reference is released afterwards.
    GstCaps *caps = gst_pad_query_caps(GST_PAD(InterfaceAs(GST_TYPE_PAD)), nullptr);
    m_items = MediaTypesFromCaps(caps);
    if (caps)
        gst_caps_unref(caps);
}
