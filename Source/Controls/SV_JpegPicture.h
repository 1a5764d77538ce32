#pragma once

// JPEG pictures decoded into picture controls (a QLabel showing a pixmap): from a stream, from a
// byte string, or from one of the program's JPEG resources. Main thread only. The bytes may come
// from outside (footage files, cameras): the JPEG image refuses a picture over its size caps
// (TJPEGImage::SideMax a side, TJPEGImage::PixelsMax pixels) from its header, before decoding.

#include <QByteArray>
#include <QImage>
#include <QString>

class QLabel;
class TStream;

// The decoded picture; raises EJPEG for bytes that hold no JPEG or a picture over the limits.
QImage JpegDecode(const QByteArray &bytes);

// Each gives the control the decoded picture; the control keeps its picture when decoding fails.
void JpegStreamToImage(QLabel *control, TStream &stream);
void JpegResourceToImage(QLabel *control, const QString &name);
void JpegStringToImage(QLabel *control, const QByteArray &bytes);
