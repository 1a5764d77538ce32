#pragma once

#include "Platform/Runtime/Exception.h"
#include "Platform/Runtime/Stream.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <memory>
#include <vector>

// A failed JPEG encode or decode; the text is the codec's own message.
KIVO_DECLARE_EXCEPTION(EJPEG, Exception);

// A BGR24 frame held elsewhere: top-down rows of `stride` bytes (at least 3 * width).
struct TBGRFrameView
{
    const std::uint8_t *pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// A BGR24 frame: top-down rows, each padded to a multiple of 4 bytes. Its pixels are its own, or
// shared with a keeper (Share) that holds them unchanged while the frame refers to them; the first
// writing access (the non-const Pixels and Row) makes them its own.
class TBGRFrame
{
public:
    // Resizes to the given dimensions; the pixels are left as they were (or zero when grown).
    void SizeSet(int width, int height);
    // Copies the frame (rows are repacked to this frame's stride).
    void Assign(const TBGRFrameView &view);
    // Refers to the frame without copying it while the keeper lives; a frame whose rows are not
    // padded as this class pads them is copied instead.
    void Share(const TBGRFrameView &view, std::shared_ptr<const void> keeper);
    void Clear();

    bool Empty() const { return m_width == 0 || m_height == 0; }
    // Whether the pixels are shared with a keeper.
    bool Shared() const { return m_shared != nullptr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Stride() const { return m_stride; }
    std::uint8_t *Pixels() { return Own(); }
    const std::uint8_t *Pixels() const { return m_shared ? m_shared : m_pixels.data(); }
    std::uint8_t *Row(int y) { return Own() + std::size_t(y) * std::size_t(m_stride); }
    const std::uint8_t *Row(int y) const { return Pixels() + std::size_t(y) * std::size_t(m_stride); }
    TBGRFrameView View() const { return {Pixels(), m_width, m_height, m_stride}; }

    static int StrideFor(int width) { return (width * 3 + 3) & ~3; }

private:
    // The pixels made the frame's own.
    std::uint8_t *Own();

    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    std::vector<std::uint8_t> m_pixels;
    const std::uint8_t *m_shared = nullptr;
    std::shared_ptr<const void> m_keeper;
};

// One of the decoder's scalings: num / denom, at most 1.
struct TJPEGScale
{
    int num = 1;
    int denom = 1;

    int Scaled(int side) const { return (side * num + denom - 1) / denom; }
};

// A JPEG picture kept as its compressed bytes. Encoding and decoding keep rows top-down.
class TJPEGImage
{
public:
    static constexpr int DefaultQuality = 90;
    // Largest picture loaded: pixels a side, and pixels in all.
    static constexpr int SideMax = 16384;
    static constexpr qint64 PixelsMax = 64000000;

    TJPEGImage() = default;
    virtual ~TJPEGImage() = default;
    TJPEGImage(const TJPEGImage &) = default;
    TJPEGImage &operator=(const TJPEGImage &) = default;

    // 1 to 100; used by the next Assign.
    int CompressionQuality() const { return m_quality; }
    void CompressionQualitySet(int quality);

    bool Empty() const { return m_data.isEmpty(); }
    void Clear();
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The compressed bytes exactly as loaded or encoded.
    const QByteArray &Data() const { return m_data; }

    // Encodes the frame at the compression quality (4:2:0 chroma).
    void Assign(const TBGRFrameView &frame);
    // Decodes into the frame, resizing it.
    void DecodeTo(TBGRFrame &frame) const;
    // Decodes at the scaling (done within the decoder, so the full-size picture is never made).
    void DecodeScaledTo(TBGRFrame &frame, TJPEGScale scale) const;
    // The smallest scaling (1/8 .. 1) whose picture is at least that wide and high; 1 when none is.
    TJPEGScale ScaleCovering(int width, int height) const;
    // The largest scaling (1/8 .. 1) whose picture has at most that many pixels; 1/8 when none has.
    TJPEGScale ScaleWithin(qint64 pixels) const;

    // Takes the bytes as they are; raises EJPEG when they carry no JPEG header, the header claims
    // a picture above SideMax or PixelsMax, or no scan data follows the header.
    void LoadFromBytes(const QByteArray &bytes);
    // Takes bytes a TJPEGDecoder decoded whole, with the size its verdict gave: nothing is read again.
    void LoadDecoded(const QByteArray &bytes, QSize size);
    // Loads the bytes from the stream's position to its end.
    virtual void LoadFromStream(TStream &stream);
    // Writes the bytes at the stream's position.
    virtual void SaveToStream(TStream &stream);

private:
    QByteArray m_data;
    int m_width = 0;
    int m_height = 0;
    int m_quality = DefaultQuality;
};
