#include "Source/Media/JpegImage.h"

#include "Source/Media/JpegDecoder.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>

namespace {

// One compressor and decompressor per thread, with the compressor's worst-case output buffer,
// so that encoding a frame allocates only the bytes it keeps.
class TCodecHandles
{
public:
    ~TCodecHandles()
    {
        if (m_compressor)
            tjDestroy(m_compressor);
        if (m_decompressor)
            tjDestroy(m_decompressor);
    }

    tjhandle Compressor()
    {
        if (!m_compressor && !(m_compressor = tjInitCompress()))
            throw EJPEG(QStringLiteral("JPEG encoder: ") + QString::fromLatin1(tjGetErrorStr2(nullptr)));
        return m_compressor;
    }
    tjhandle Decompressor()
    {
        if (!m_decompressor && !(m_decompressor = tjInitDecompress()))
            throw EJPEG(QStringLiteral("JPEG decoder: ") + QString::fromLatin1(tjGetErrorStr2(nullptr)));
        return m_decompressor;
    }
    // After a failed header read: the library leaves the decompressor half-way through a header,
    // so that every later picture on this thread would fail; the next use makes a fresh one.
    void DecompressorReset()
    {
        if (m_decompressor)
            tjDestroy(m_decompressor);
        m_decompressor = nullptr;
    }
    std::vector<unsigned char> &Buffer() { return m_buffer; }

private:
    tjhandle m_compressor = nullptr;
    tjhandle m_decompressor = nullptr;
    std::vector<unsigned char> m_buffer;
};

TCodecHandles &Handles()
{
    thread_local TCodecHandles handles;
    return handles;
}

[[noreturn]] void Raise(tjhandle handle, const char *operation)
{
    throw EJPEG(QString::fromLatin1(operation) + QStringLiteral(": ") + QString::fromLatin1(tjGetErrorStr2(handle)));
}

// The size the first frame header (SOFn) claims, found by walking the marker segments; false when
// none comes before the scan data or the segments do not hold together.
bool FrameSizeRead(const QByteArray &bytes, int &width, int &height)
{
    const auto byteAt = [&bytes](qsizetype at) { return int(quint8(bytes.at(at))); };
    if (bytes.size() < 4 || byteAt(0) != 0xFF || byteAt(1) != 0xD8)
        return false;
    qsizetype at = 2;
    while (at + 4 <= bytes.size()) {
        if (byteAt(at) != 0xFF)
            return false;
        const int marker = byteAt(at + 1);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // scan data or end of image
            return false;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length field
            at += 2;
            continue;
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Marker, length (2), precision (1), height (2), width (2).
            if (at + 9 > bytes.size())
                return false;
            height = (byteAt(at + 5) << 8) | byteAt(at + 6);
            width = (byteAt(at + 7) << 8) | byteAt(at + 8);
            return true;
        }
        at += 2 + ((byteAt(at + 2) << 8) | byteAt(at + 3));
    }
    return false;
}

// Whether entropy-coded data follows the first scan header (SOS). Bytes between segments are
// skipped as the decoder skips them; a picture whose data ends, or meets the next marker, right
// after the scan header holds no picture at all.
bool ScanDataPresent(const QByteArray &bytes)
{
    const auto byteAt = [&bytes](qsizetype at) { return int(quint8(bytes.at(at))); };
    qsizetype at = 2;
    while (at + 1 < bytes.size()) {
        if (byteAt(at) != 0xFF) {
            ++at;
            continue;
        }
        const int marker = byteAt(at + 1);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD9)
            return false;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (at + 4 > bytes.size())
            return false;
        const qsizetype data = at + 2 + ((byteAt(at + 2) << 8) | byteAt(at + 3));
        if (marker != 0xDA) {
            at = data;
            continue;
        }
        if (data >= bytes.size())
            return false;
        // A marker at once (not a stuffed 0xFF 0x00 nor a restart) ends the scan empty.
        if (byteAt(data) != 0xFF)
            return true;
        if (data + 1 >= bytes.size())
            return false;
        const int next = byteAt(data + 1);
        return next == 0x00 || (next >= 0xD0 && next <= 0xD7);
    }
    return false;
}

// The decoder's scalings that do not enlarge, smallest first.
const std::vector<TJPEGScale> &Scalings()
{
    static const std::vector<TJPEGScale> scalings = [] {
        std::vector<TJPEGScale> found;
        int count = 0;
        const tjscalingfactor *factors = tjGetScalingFactors(&count);
        for (int i = 0; factors && i < count; ++i)
            if (factors[i].num <= factors[i].denom)
                found.push_back({factors[i].num, factors[i].denom});
        std::sort(found.begin(), found.end(), [](const TJPEGScale &a, const TJPEGScale &b) {
            return a.num * b.denom < b.num * a.denom;
        });
        if (found.empty())
            found.push_back({1, 1});
        return found;
    }();
    return scalings;
}

// The decode buffer is allocated from the claimed size, so a picture from outside is refused above
// the caps before anything is allocated.
void SizeCheck(int width, int height)
{
    if (width <= TJPEGImage::SideMax && height <= TJPEGImage::SideMax
        && qint64(width) * qint64(height) <= TJPEGImage::PixelsMax)
        return;
    throw EJPEG(QStringLiteral("JPEG decoder: the picture is %1 x %2 pixels; at most %3 a side and %4 megapixels "
                               "are accepted")
                    .arg(width)
                    .arg(height)
                    .arg(TJPEGImage::SideMax)
                    .arg(TJPEGImage::PixelsMax / 1000000));
}

} // namespace

void TBGRFrame::SizeSet(int width, int height)
{
    if (width < 0 || height < 0)
        throw Exception(QStringLiteral("TBGRFrame.SizeSet: invalid size %1 x %2").arg(width).arg(height));
    Own();
    m_width = width;
    m_height = height;
    m_stride = StrideFor(width);
    m_pixels.resize(std::size_t(m_stride) * std::size_t(height));
}

void TBGRFrame::Assign(const TBGRFrameView &view)
{
    if (view.width > 0 && view.height > 0 && (!view.pixels || view.stride < view.width * 3))
        throw Exception(QStringLiteral("TBGRFrame.Assign: invalid frame"));
    // Shared pixels are replaced, not copied first; the view may lie in them.
    const std::shared_ptr<const void> keeper = std::move(m_keeper);
    m_shared = nullptr;
    SizeSet(view.width, view.height);
    const std::size_t rowBytes = std::size_t(view.width) * 3;
    for (int y = 0; y < view.height; ++y)
        std::memcpy(Row(y), view.pixels + std::size_t(y) * std::size_t(view.stride), rowBytes);
}

void TBGRFrame::Share(const TBGRFrameView &view, std::shared_ptr<const void> keeper)
{
    if (view.width <= 0 || view.height <= 0 || !view.pixels || view.stride != StrideFor(view.width)) {
        Assign(view);
        return;
    }
    m_pixels.clear();
    m_width = view.width;
    m_height = view.height;
    m_stride = view.stride;
    m_shared = view.pixels;
    m_keeper = std::move(keeper);
}

std::uint8_t *TBGRFrame::Own()
{
    if (m_shared) {
        m_pixels.assign(m_shared, m_shared + std::size_t(m_stride) * std::size_t(m_height));
        m_shared = nullptr;
        m_keeper.reset();
    }
    return m_pixels.data();
}

void TBGRFrame::Clear()
{
    m_width = m_height = m_stride = 0;
    m_pixels.clear();
    m_shared = nullptr;
    m_keeper.reset();
}

void TJPEGImage::CompressionQualitySet(int quality)
{
    if (quality < 1 || quality > 100)
        throw EJPEG(QStringLiteral("JPEG quality %1 is out of range 1..100").arg(quality));
    m_quality = quality;
}

void TJPEGImage::Clear()
{
    m_data.clear();
    m_width = m_height = 0;
}

void TJPEGImage::Assign(const TBGRFrameView &frame)
{
    if (frame.width <= 0 || frame.height <= 0 || !frame.pixels || frame.stride < frame.width * 3)
        throw EJPEG(QStringLiteral("JPEG encoder: no picture to encode"));
    TCodecHandles &handles = Handles();
    tjhandle compressor = handles.Compressor();
    const unsigned long bound = tjBufSize(frame.width, frame.height, TJSAMP_420);
    if (bound == static_cast<unsigned long>(-1))
        Raise(nullptr, "JPEG encoder");
    std::vector<unsigned char> &buffer = handles.Buffer();
    if (buffer.size() < bound)
        buffer.resize(bound);
    unsigned char *output = buffer.data();
    unsigned long size = bound;
    if (tjCompress2(compressor, frame.pixels, frame.width, frame.stride, frame.height, TJPF_BGR, &output, &size,
                    TJSAMP_420, m_quality, TJFLAG_NOREALLOC) != 0)
        Raise(compressor, "JPEG encoder");
    m_data = QByteArray(reinterpret_cast<const char *>(output), qsizetype(size));
    m_width = frame.width;
    m_height = frame.height;
}

void TJPEGImage::DecodeTo(TBGRFrame &frame) const
{
    DecodeScaledTo(frame, TJPEGScale());
}

void TJPEGImage::DecodeScaledTo(TBGRFrame &frame, TJPEGScale scale) const
{
    if (Empty())
        throw EJPEG(QStringLiteral("JPEG decoder: the image is empty"));
    if (scale.num <= 0 || scale.num > scale.denom)
        throw EJPEG(QStringLiteral("JPEG decoder: scaling %1/%2 is not offered").arg(scale.num).arg(scale.denom));
    // Through the decoder that limits the scans (pictures come from outside), which picks the
    // smallest of its scalings that covers the size asked for: this one.
    thread_local TJPEGDecoder decoder;
    const TJPEGDecoder::TVerdict verdict =
        decoder.Decode(m_data, frame, QSize(scale.Scaled(m_width), scale.Scaled(m_height)));
    if (!verdict.Decodes())
        throw EJPEG(verdict.Text);
}

TJPEGScale TJPEGImage::ScaleCovering(int width, int height) const
{
    for (const TJPEGScale &scale : Scalings())
        if (scale.Scaled(m_width) >= width && scale.Scaled(m_height) >= height)
            return scale;
    return Scalings().back();
}

TJPEGScale TJPEGImage::ScaleWithin(qint64 pixels) const
{
    const std::vector<TJPEGScale> &scalings = Scalings();
    for (auto scale = scalings.rbegin(); scale != scalings.rend(); ++scale)
        if (qint64(scale->Scaled(m_width)) * scale->Scaled(m_height) <= pixels)
            return *scale;
    return scalings.front();
}

void TJPEGImage::LoadFromBytes(const QByteArray &bytes)
{
    int claimedWidth = 0;
    int claimedHeight = 0;
    if (FrameSizeRead(bytes, claimedWidth, claimedHeight))
        SizeCheck(claimedWidth, claimedHeight);
    TCodecHandles &handles = Handles();
    tjhandle decompressor = handles.Decompressor();
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    const int result = tjDecompressHeader3(decompressor, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                           (unsigned long)bytes.size(), &width, &height, &subsampling, &colorspace);
    if (result != 0) {
        // A header read with only a warning still gives the size. The library reports an error
        // after a warning as a warning too, so the size decides.
        const bool warningOnly = tjGetErrorCode(decompressor) == TJERR_WARNING && width > 0 && height > 0;
        const QString text = QString::fromLatin1(tjGetErrorStr2(decompressor));
        handles.DecompressorReset();
        if (!warningOnly)
            throw EJPEG(QStringLiteral("JPEG decoder: ") + text);
    }
    SizeCheck(width, height);
    if (!ScanDataPresent(bytes))
        throw EJPEG(QStringLiteral("JPEG decoder: the picture holds no scan data"));
    m_data = bytes;
    m_width = width;
    m_height = height;
}

void TJPEGImage::LoadDecoded(const QByteArray &bytes, QSize size)
{
    m_data = bytes;
    m_width = size.width();
    m_height = size.height();
}

void TJPEGImage::LoadFromStream(TStream &stream)
{
    const qint64 count = stream.Size() - stream.Position();
    QByteArray bytes(qsizetype(count > 0 ? count : 0), Qt::Uninitialized);
    if (stream.Read(bytes.data(), bytes.size()) != bytes.size())
        throw EJPEG(QStringLiteral("JPEG decoder: the stream could not be read"));
    LoadFromBytes(bytes);
}

void TJPEGImage::SaveToStream(TStream &stream)
{
    if (stream.Write(m_data.constData(), m_data.size()) != m_data.size())
        throw EJPEG(QStringLiteral("JPEG encoder: the stream could not be written"));
}
