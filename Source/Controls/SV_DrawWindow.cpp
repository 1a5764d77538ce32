/*
 * Keeps the last picture a kind drew and paints it fitted into the paint box from the paint event.
 * StretchDraw stores the picture, then draws it at once when called inside a paint (m_canvas set),
 * or else asks for a repaint. Each paint sets m_canvas and asks PictureDraw unless an earlier call
 * failed. If the kind painted nothing, it paints the kept picture, then clears m_canvas.
 */
#include "Source/Controls/SV_DrawWindow.h"

#include "Components/DirectShow/SV_Bitmap.h"
#include "Source/Base/SV_Logger.h"
#include "xuLib/GUI/Common/GraphicsExt.h"

#include <QPainter>

#include <exception>

TfrSV_DrawWindow::TfrSV_DrawWindow(QWidget *parent) : TfrSV_PreviewWindow(parent), pbxDraw(new TPaintBox(pnlPreview))
{
    setObjectName(QStringLiteral("frSV_DrawWindow"));
    pbxDraw->setObjectName(QStringLiteral("pbxDraw"));
    pbxDraw->OnPaint = [this](QPainter &canvas) { pbxDrawPaint(canvas); };
    PictureControlAdd(pbxDraw);
    ClickSourceAdd(pbxDraw);
    LogoShow(LogoVisible());
}

void TfrSV_DrawWindow::LogoShow(bool show)
{
    pnlLogo->setVisible(show);
}

bool TfrSV_DrawWindow::PictureDraw()
{
    return true;
}

void TfrSV_DrawWindow::BitmapDraw(TSV_Bitmap &frameBitmap)
{
    if (const QImage *handle = frameBitmap.HandleGet())
        HandleDraw(*handle);
}

void TfrSV_DrawWindow::HandleDraw(const QImage &handle)
{
    StretchDraw(handle);
}

void TfrSV_DrawWindow::StretchDraw(const QImage &bitmap)
{
    m_bitmap = bitmap;
    if (m_canvas)
        BitmapPaint();
    else
        pbxDraw->update();
}

void TfrSV_DrawWindow::BitmapPaint()
{
    if (!m_bitmap.isNull())
        ImageDrawFitted(*m_canvas, pbxDraw->rect(), m_bitmap, pnlPreview->palette().color(pnlPreview->backgroundRole()));
    // Set even with no picture, so the paint event does not paint a second time.
    m_painted = true;
}

void TfrSV_DrawWindow::Redraw()
{
    try {
        m_failed = !PictureDraw();
    } catch (...) {
        m_failed = true;
        // The flag stays true for the rethrown exception, and no repaint is asked for then.
        throw;
    }
    pbxDraw->update();
}

void TfrSV_DrawWindow::pbxDrawPaint(QPainter &canvas)
{
    if (LogoVisible())
        return;
    m_canvas = &canvas;
    m_painted = false;
    if (!m_failed) {
        try {
            m_failed = !PictureDraw();
        } catch (const std::exception &e) {
            m_failed = true;
            ThreadLogWrite(QString::fromLatin1(metaObject()->className()) + QStringLiteral(".pbxDrawPaint: ")
                           + QString::fromUtf8(e.what()));
        }
    }
    // What the kind drew, else the picture drawn last.
    if (!m_painted)
        BitmapPaint();
    // Cleared so a later StretchDraw outside a paint asks for an update instead of using a
    // finished painter.
    m_canvas = nullptr;
}
