/*
 * Draws texts onto pictures with QPainter, always using one set of flags, so a text lands where a
 * label with the same rect and font showed it. Also converts between captured BGR frames, 32-bit
 * pictures and BGR rows for JPEG. TSV_ManualSnapshotPicture keeps the shown picture with the
 * accepted texts burnt in and keeps the time stamp apart; Composed draws the stamp into a copy
 * only. Text fonts and colours are stored in the album settings as a colour number and style bits.
 */
#include "Source/Forms/Footage/SV_ManualSnapshotPicture.h"

#include "Source/Footage/SV_AlbumGallery.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextDontClip;

} // namespace

void TextDraw(QImage &picture, const TSV_PictureText &text)
{
    if (text.text.isEmpty())
        return;
    QPainter canvas(&picture);
    canvas.setFont(text.font);
    canvas.setPen(text.color);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawText(text.rect, TextFlags, text.text);
}

QSize TextSizeGet(const QString &text, const QFont &font, QSize picture)
{
    // With a picture 640 by 480, the text may take at most 630 by 470; a picture smaller than
    // TextMargin gives zero.
    const QSize bounds(std::max(0, picture.width() - TextMargin), std::max(0, picture.height() - TextMargin));
    const QRect needed = QFontMetrics(font).boundingRect(QRect(QPoint(0, 0), bounds), TextFlags, text);
    return needed.size().boundedTo(bounds);
}

QPoint TextPositionKeep(QPoint wanted, QSize text, QSize picture)
{
    // For a 640-wide picture and a 200-wide text, x is kept in 0 ... 440, so 500 becomes 440; a
    // text wider than the picture stays at 0.
    const int right = std::max(0, picture.width() - text.width());
    const int bottom = std::max(0, picture.height() - text.height());
    return {std::clamp(wanted.x(), 0, right), std::clamp(wanted.y(), 0, bottom)};
}

QColor ColorFromNumber(int number)
{
    // Red is the low byte: 0x0000FF gives pure red, and 0xFF0000 gives pure blue.
    return QColor(number & 0xFF, (number >> 8) & 0xFF, (number >> 16) & 0xFF);
}

int ColorToNumber(const QColor &color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

TSV_TextFont TextFontLoad(const TSV_AlbumGallery &gallery)
{
    TSV_TextFont result;
    result.font = QApplication::font();
    if (!gallery.TextEditorFontName().isEmpty())
        result.font.setFamily(gallery.TextEditorFontName());
    // A size of zero or less keeps the application font's size.
    if (gallery.TextEditorFontSize() > 0)
        result.font.setPointSize(gallery.TextEditorFontSize());
    const int style = gallery.TextEditorFontStyle();
    result.font.setBold((style & FontStyleBold) != 0);
    result.font.setItalic((style & FontStyleItalic) != 0);
    result.font.setUnderline((style & FontStyleUnderline) != 0);
    result.color = ColorFromNumber(gallery.TextEditorFontColor());
    return result;
}

void TextFontStore(TSV_AlbumGallery &gallery, const TSV_TextFont &font)
{
    gallery.TextEditorFontSizeSet(font.font.pointSize());
    gallery.TextEditorFontNameSet(font.font.family());
    gallery.TextEditorFontColorSet(ColorToNumber(font.color));
    gallery.TextEditorFontStyleSet((font.font.bold() ? FontStyleBold : 0) | (font.font.italic() ? FontStyleItalic : 0) |
                                   (font.font.underline() ? FontStyleUnderline : 0));
}

QImage FramePicture(const TBGRFrame &frame)
{
    // The QImage borrows the frame's pixels; the conversion to RGB32 makes its own pixels, which
    // outlive the frame.
    return QImage(frame.Pixels(), frame.Width(), frame.Height(), frame.Stride(), QImage::Format_BGR888)
        .convertToFormat(QImage::Format_RGB32);
}

QImage PictureBGR(const QImage &picture)
{
    return picture.convertToFormat(QImage::Format_BGR888);
}

void TSV_ManualSnapshotPicture::BaseSet(const QImage &picture)
{
    // The shown picture always has the format FramePicture gives, whatever the caller passes.
    m_shown = picture.convertToFormat(QImage::Format_RGB32);
    m_timeStamp = {};
}

void TSV_ManualSnapshotPicture::TextAdd(const TSV_PictureText &text)
{
    TextDraw(m_shown, text);
}

QImage TSV_ManualSnapshotPicture::Composed() const
{
    // The stamp goes only into this copy, so each call starts from the shown picture and its
    // accepted texts alone.
    QImage picture = m_shown.copy();
    TextDraw(picture, m_timeStamp);
    return picture;
}
