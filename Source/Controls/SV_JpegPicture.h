#pragma once

// JPEG pictures decoded into picture controls (a QLabel showing a pixmap): from a stream, from a
// byte string, or from one of the program's JPEG resources. The controls' functions are for the
// main thread and the program's own pictures; the decoding functions run on any thread. The bytes
// may come from outside (footage files, cameras): the JPEG image refuses a picture over its size
// caps (TJPEGImage::SideMax a side, TJPEGImage::PixelsMax pixels) from its header, before decoding,
// and one of more scans than the decoder accepts as it decodes; such pictures are decoded on a
// worker (TSV_PictureLoader), never on the main thread.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QLabel;
class TJPEGImage;
class TStream;

// The decoded picture; raises EJPEG for bytes that hold no JPEG or a picture over the limits.
QImage JpegDecode(const QByteArray &bytes);
// The loaded picture decoded at the largest of the decoder's scalings that gives at most that many
// pixels, so that a picture far larger than any screen costs no more than one that fits.
QImage JpegDecodeWithin(const TJPEGImage &jpeg, qint64 pixels);
// A thumbnail that fits within the size, aspect kept: decoded at the smallest of the decoder's
// scalings that covers the size, then scaled down; only the small picture is kept.
QImage JpegThumbnailDecode(const TJPEGImage &jpeg, QSize size);

// Each gives the control the decoded picture; the control keeps its picture when decoding fails.
void JpegStreamToImage(QLabel *control, TStream &stream);
void JpegResourceToImage(QLabel *control, const QString &name);
void JpegStringToImage(QLabel *control, const QByteArray &bytes);
