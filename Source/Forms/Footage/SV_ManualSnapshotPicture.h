#pragma once

// The picture a manual snapshot preview shows and saves, without widgets: the base picture (the
// snapshot or the stored frame), the texts the user accepted, drawn into it in turn, and one time
// stamp that is drawn only into the saved picture (the preview shows it as a layer). Also the text
// font kept in the album settings, the geometry of a text placed on the picture, and the picture's
// JPEG form. Main thread; owned by the preview. The pictures are the program's own or decoded by
// the capped JPEG reader.

#include "Source/Media/JpegImage.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

class TSV_AlbumGallery;

// A text on the picture: drawn word-wrapped into rect with the font and colour on a clear
// background, not clipped to the rect.
struct TSV_PictureText
{
    QString text;
    QFont font;
    QColor color;
    QRect rect;
};

// Draws the text onto the picture.
void TextDraw(QImage &picture, const TSV_PictureText &text);

// The margin a placed text keeps from the picture's right and bottom edges at most.
constexpr int TextMargin = 10;
// The size of a placed text: word-wrapped at most the picture's width - TextMargin wide and at most
// its height - TextMargin high.
QSize TextSizeGet(const QString &text, const QFont &font, QSize picture);
// The top-left of a text of that size wanted at the point, kept inside the picture (never above
// or left of it, never past its bottom or right edge).
QPoint TextPositionKeep(QPoint wanted, QSize text, QSize picture);

// The font and colour of embedded texts.
struct TSV_TextFont
{
    QFont font;
    QColor color;
};
// Colours are kept as the toolkit's colour numbers: 0x00BBGGRR.
QColor ColorFromNumber(int number);
int ColorToNumber(const QColor &color);
// The album settings' text-editor font (size, name, colour, style); an empty name keeps the
// application's font family.
TSV_TextFont TextFontLoad(const TSV_AlbumGallery &gallery);
void TextFontStore(TSV_AlbumGallery &gallery, const TSV_TextFont &font);

// The pixels of a captured frame, copied.
QImage FramePicture(const TBGRFrame &frame);
// The picture as BGR rows for the JPEG encoder.
QImage PictureBGR(const QImage &picture);
inline TBGRFrameView PictureBGRView(const QImage &bgr)
{
    return {bgr.constBits(), bgr.width(), bgr.height(), int(bgr.bytesPerLine())};
}

class TSV_ManualSnapshotPicture
{
public:
    // A new base picture; the accepted texts and the time stamp go.
    void BaseSet(const QImage &picture);
    QSize Size() const { return m_shown.size(); }
    bool Empty() const { return m_shown.isNull(); }

    // Draws an accepted text into the shown picture.
    void TextAdd(const TSV_PictureText &text);
    // The base picture with the accepted texts.
    const QImage &Shown() const { return m_shown; }

    // The time stamp of the saved picture; an empty text draws none.
    void TimeStampSet(const TSV_PictureText &stamp) { m_timeStamp = stamp; }
    const TSV_PictureText &TimeStamp() const { return m_timeStamp; }
    // The picture to save: the shown picture with the time stamp.
    QImage Composed() const;

private:
    QImage m_shown;
    TSV_PictureText m_timeStamp;
};
