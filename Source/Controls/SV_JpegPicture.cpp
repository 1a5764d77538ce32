/*
 * Decodes JPEG bytes into QImages, at full size, scaled to a pixel budget or as thumbnails, and
 * shows them in labels. Each decode fills a TBGRFrame and wraps its rows in a QImage without
 * copying. The image's cleanup function deletes the frame when the last image sharing those rows
 * goes.
 */
#include "Source/Controls/SV_JpegPicture.h"

#include "Platform/Runtime/Stream.h"
#include "Source/Media/JpegImage.h"
#include "xuLib/Common/ModulesExt.h"

#include <QLabel>
#include <QPixmap>

#include <memory>

namespace {

// The image takes the frame's rows as they are (both pad rows to 4 bytes) and frees the frame.
QImage FrameImage(std::unique_ptr<TBGRFrame> frame)
{
    // Released so the image's cleanup function becomes the frame's only owner.
    TBGRFrame *pixels = frame.release();
    return QImage(
        pixels->Pixels(), pixels->Width(), pixels->Height(), pixels->Stride(), QImage::Format_BGR888,
        [](void *owner) { delete static_cast<TBGRFrame *>(owner); }, pixels);
}

} // namespace

QImage JpegDecode(const QByteArray &bytes)
{
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(bytes);
    auto frame = std::make_unique<TBGRFrame>();
    jpeg.DecodeTo(*frame);
    return FrameImage(std::move(frame));
}

QImage JpegDecodeWithin(const TJPEGImage &jpeg, qint64 pixels)
{
    auto frame = std::make_unique<TBGRFrame>();
    jpeg.DecodeScaledTo(*frame, jpeg.ScaleWithin(pixels));
    return FrameImage(std::move(frame));
}

QImage JpegThumbnailDecode(const TJPEGImage &jpeg, QSize size)
{
    // A zero or negative side counts as 1, so neither the scale choice nor the final scaling gets
    // an empty box.
    const QSize box = size.expandedTo(QSize(1, 1));
    auto frame = std::make_unique<TBGRFrame>();
    jpeg.DecodeScaledTo(*frame, jpeg.ScaleCovering(box.width(), box.height()));
    QImage picture = FrameImage(std::move(frame));
    if (picture.width() <= box.width() && picture.height() <= box.height())
        return picture;
    return picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void JpegStringToImage(QLabel *control, const QByteArray &bytes)
{
    control->setPixmap(QPixmap::fromImage(JpegDecode(bytes)));
}

void JpegStreamToImage(QLabel *control, TStream &stream)
{
    // Reads only from the current position to the end; a short read shrinks the array to what was
    // read.
    const qint64 size = stream.Size() - stream.Position();
    QByteArray bytes;
    if (size > 0) {
        bytes.resize(size);
        bytes.resize(stream.Read(bytes.data(), size));
    }
    JpegStringToImage(control, bytes);
}

void JpegResourceToImage(QLabel *control, const QString &name)
{
    JpegStringToImage(control, ResourceBytesGet(name));
}
