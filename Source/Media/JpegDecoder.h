#pragma once

#include "Source/Media/JpegImage.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A decoded picture of 4 bytes a pixel (blue, green, red, 255): what a painter takes as 32-bit RGB
// without converting it. Top-down rows of 4 * width bytes.
struct TBGRXFrame
{
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;

    bool Empty() const { return width == 0 || height == 0; }
    int Stride() const { return width * 4; }
};

// Decodes JPEG bytes from outside (cameras' pictures, footage files) into a BGR24 frame, at full size or scaled
// down by one of the decoder's factors (1/8 to 8/8), and tells a picture that decodes with a
// warning (data cut short or damaged inside its scan: the decoder fills in the rest) from one the
// decoder gives up on. A decode at 1/8 reads every byte of the picture as a full one does, so it is
// the cheap way to tell whether a picture decodes.
//
// The size a header claims is checked against TJPEGImage::SideMax and PixelsMax before anything is
// allocated, and a picture of more than ScansMax scans is refused as its scans are read, so that the
// time one decode takes is bounded by the picture's size. One decoder belongs to one thread at a time; reused, it allocates only when its output
// grows. It never throws for bad bytes: the verdict says why.
class TJPEGDecoder
{
public:
    enum class TResult { Decoded, Warning, Failed };
    // Scans accepted in one picture: a progressive encoder writes about ten.
    static constexpr int ScansMax = 100;

    struct TVerdict
    {
        TResult Result = TResult::Failed;
        // The decoder's first warning, or its error ("JPEG decoder: ..."); empty for a clean decode.
        QString Text;
        // The picture's own size (not the decoded frame's), when it decodes.
        QSize Size;

        bool Decodes() const { return Result != TResult::Failed; }
    };

    TJPEGDecoder();
    ~TJPEGDecoder();
    TJPEGDecoder(const TJPEGDecoder &) = delete;
    TJPEGDecoder &operator=(const TJPEGDecoder &) = delete;

    // Decodes at the smallest factor whose picture covers atLeast (an empty size: the smallest
    // factor). The frame holds the picture when it decodes and is left empty when it does not.
    TVerdict Decode(const QByteArray &bytes, TBGRFrame &frame, QSize atLeast = QSize());
    // The size a picture of the given size is painted at.
    using TFit = std::function<QSize(QSize)>;
    // For painting: decodes into 4 bytes a pixel at the size fit gives (the smallest picture when
    // that is empty), at the cheapest of the decoder's factors near it (1/8, 1/4, 1/2, 1), then
    // scaled down, with the decoder's faster, less exact inverse transform and upsampling. Where the
    // factor's picture is smaller than that size (within a sixteenth, or the whole picture), it is
    // given as it is, for the painter to enlarge.
    TVerdict DecodeFitted(const QByteArray &bytes, TBGRXFrame &frame, const TFit &fit);

private:
    struct Private;
    template <class TFrame, class TRun> TVerdict Verdict(TFrame &frame, TRun run);

    std::unique_ptr<Private> d;
};
