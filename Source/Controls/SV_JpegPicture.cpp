#include "Source/Controls/SV_JpegPicture.h"

#include "Platform/Runtime/Stream.h"
#include "Source/Footage/JpegImage.h"
#include "xuLib/Common/ModulesExt.h"

#include <QLabel>
#include <QPixmap>

#include <memory>

QImage JpegDecode(const QByteArray &bytes)
{
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(bytes);
    // The image takes the frame's rows as they are (both pad rows to 4 bytes) and frees the frame.
    auto frame = std::make_unique<TBGRFrame>();
    jpeg.DecodeTo(*frame);
    TBGRFrame *pixels = frame.release();
    return QImage(
        pixels->Pixels(), pixels->Width(), pixels->Height(), pixels->Stride(), QImage::Format_BGR888,
        [](void *owner) { delete static_cast<TBGRFrame *>(owner); }, pixels);
}

void JpegStringToImage(QLabel *control, const QByteArray &bytes)
{
    control->setPixmap(QPixmap::fromImage(JpegDecode(bytes)));
}

void JpegStreamToImage(QLabel *control, TStream &stream)
{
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
