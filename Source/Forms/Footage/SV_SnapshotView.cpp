/*
 * Keeps the snapshot view's state and moves a file from request to display in three steps. Request
 * records the wanted file and the labels taken from its name. Decode is static and touches no view
 * state, so it can run on a worker to read and decode the file. Loaded commits a result only when
 * it matches the pending request. Show runs all three steps on the calling thread. Bitmap caches
 * the picture to draw, with or without the watermark check, and Loaded clears that cache so the
 * next call rebuilds it.
 */
#include "Source/Forms/Footage/SV_SnapshotView.h"

#include "Source/Controls/SV_JpegPicture.h"
#include "Source/Footage/SV_CatalogueCommon.h"
#include "Source/Footage/SV_SnapshotFile.h"
#include <QPainter>

void WatermarkCheckDraw(QImage &bitmap, const TSV_Watermark &watermark, const QFont &font)
{
    QPainter canvas(&bitmap);
    canvas.setFont(font);
    // Cyan when the watermark is valid, red when it is not; the same pen also draws the watermark
    // text below.
    canvas.setPen(watermark.Valid() ? QColor(0, 255, 255) : QColor(255, 0, 0));
    const QRect inside = bitmap.rect().adjusted(WatermarkMargin, WatermarkMargin, -WatermarkMargin, -WatermarkMargin);
    QRect caption;
    // The last argument receives the rectangle the caption actually covered, which places the
    // watermark text beneath it.
    canvas.drawText(inside, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    watermark.Valid() ? WatermarkValidText : WatermarkNotFoundText, &caption);
    if (!watermark.Valid())
        return;
    // Spans from the line after the caption to the inside bottom: with inside top 5 and caption
    // bottom 20, room starts at 21.
    const QRect room(inside.left(), caption.bottom() + 1, inside.width(), inside.bottom() - caption.bottom());
    const int flags = Qt::AlignRight | Qt::TextWordWrap;
    // At the bottom when it fits below the first line, else from just below it down.
    const bool fits = canvas.boundingRect(room, flags, watermark.Text()).height() <= room.height();
    canvas.drawText(room, flags | (fits ? Qt::AlignBottom : Qt::AlignTop), watermark.Text());
}

TSV_SnapshotShowResult TSV_SnapshotView::Show(const QString &fileName)
{
    const TSV_SnapshotShowResult result = Request(fileName);
    if (result != ssrPending)
        return result;
    TSV_LoadedPicture loaded;
    // A decode that raises becomes an error text, so Show returns ssrKept instead of raising.
    try {
        loaded = Decode(fileName);
    } catch (const Exception &e) {
        loaded.error = e.message();
    }
    // Set after the catch so that a failed decode still matches m_requested and clears it in
    // Loaded.
    loaded.key = fileName;
    return Loaded(loaded);
}

TSV_SnapshotShowResult TSV_SnapshotView::Request(const QString &fileName)
{
    if (fileName == m_fileName) {
        // Asking for the file already shown also drops any pending request, so a decode still in
        // flight is then ignored by Loaded.
        m_requested.clear();
        return ssrUnchanged;
    }
    if (fileName.isEmpty()) {
        // An empty name resets every label and picture and cancels any pending request.
        m_requested.clear();
        m_fileName.clear();
        m_header = SnapshotNoneText;
        m_time = 0;
        m_watermark = TSV_Watermark();
        m_picture = QImage();
        m_bitmap = QImage();
        return ssrLogo;
    }
    // The labels come from the name first, so that a name that holds no camera or time changes
    // nothing.
    if (!m_catalogue)
        throw Exception(QStringLiteral("Catalogue is not assigned"));
    QString header = m_catalogue->CameraNameFromFileName(fileName);
    const TDateTime time = TSV_CatalogueBase::FileNameToDateTime(fileName);
    // A new request replaces any older pending one, whose result Loaded will then ignore.
    m_requested = fileName;
    m_requestedHeader = std::move(header);
    m_requestedTime = time;
    return ssrPending;
}

TSV_LoadedPicture TSV_SnapshotView::Decode(const QString &fileName)
{
    TSV_JpegWatermarked jpeg;
    // Reading, stream loading and decoding may each raise; Show catches that, while worker callers
    // get it through their decode.
    TStringStreamEx stream(SnapshotFileRead(fileName));
    jpeg.LoadFromStream(stream);
    TSV_LoadedPicture loaded;
    loaded.key = fileName;
    // Pictures above SnapshotShowPixelsMax are decoded scaled down, which bounds the memory one
    // picture holds.
    loaded.picture = JpegDecodeWithin(jpeg, SnapshotShowPixelsMax);
    loaded.watermark = jpeg.Watermark();
    return loaded;
}

TSV_SnapshotShowResult TSV_SnapshotView::Loaded(const TSV_LoadedPicture &loaded)
{
    // A result for a file no longer asked for, or one arriving when nothing is pending, changes
    // nothing.
    if (m_requested.isEmpty() || loaded.key != m_requested)
        return ssrUnchanged;
    m_requested.clear();
    // The request is cleared even on failure, so the previous picture, header and time stay and
    // nothing is pending.
    if (!loaded.error.isEmpty() || loaded.picture.isNull())
        return ssrKept;
    m_fileName = loaded.key;
    // The moved-from request header is left empty; each Request assigns it again.
    m_header = std::move(m_requestedHeader);
    m_time = m_requestedTime;
    m_watermark = loaded.watermark;
    m_picture = loaded.picture;
    // Clearing the cached bitmap makes the next Bitmap call draw from the new picture.
    m_bitmap = QImage();
    return ssrPicture;
}

const QImage &TSV_SnapshotView::Bitmap(bool watermarkCheck, const QFont &font)
{
    // With no picture this returns the null bitmap; an existing bitmap built for the same switch
    // state is reused.
    if (m_picture.isNull() || (!m_bitmap.isNull() && watermarkCheck == m_bitmapChecked))
        return m_bitmap;
    m_bitmapChecked = watermarkCheck;
    if (!watermarkCheck) {
        // The unchecked bitmap shares the picture's pixel data through QImage's implicit sharing.
        m_bitmap = m_picture;
        return m_bitmap;
    }
    // Painting needs a paintable format whatever the decoder produced; drawing on the converted
    // image leaves m_picture unchanged.
    m_bitmap = m_picture.convertToFormat(QImage::Format_RGB32);
    WatermarkCheckDraw(m_bitmap, m_watermark, font);
    return m_bitmap;
}
