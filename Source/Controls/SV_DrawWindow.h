#pragma once

// The drawing pane: a paint box over the picture area on which a kind draws its picture, stretched
// over the largest rectangle of the picture's shape, centred, with the picture area's background
// around it. The picture drawn last is kept and painted from the paint event only, so it
// stays until another is drawn. Each paint asks the kind's PictureDraw again, except after it
// failed: then the pane shows the last good picture and asks no more until its owner calls Redraw
// and that succeeds. Main thread only; owned by its parent widget. Frames come from the capture
// engine already copied.

#include "Source/Controls/SV_PreviewWindow.h"
#include "xuLib/GUI/Common/ExtCtrlsExt.h"

#include <QImage>

class QPainter;
class TSV_Bitmap;

class TfrSV_DrawWindow : public TfrSV_PreviewWindow
{
    Q_OBJECT

public:
    explicit TfrSV_DrawWindow(QWidget *parent = nullptr);

    // Keeps the frame bitmap's picture (the bitmap keeps its own) and paints it; a bitmap without a
    // picture changes nothing.
    void BitmapDraw(TSV_Bitmap &frameBitmap);
    // Keeps the picture as the drawing bitmap and paints it stretched.
    void HandleDraw(const QImage &handle);
    // Runs PictureDraw; the failed flag becomes true when it returns false (or raises), else
    // false, and the box is painted again.
    void Redraw();
    bool Failed() const { return m_failed; }

    TPaintBox *pbxDraw;

protected:
    void LogoShow(bool show) override;
    // Draws the kind's picture through StretchDraw; false when there was none to draw.
    virtual bool PictureDraw();
    // Makes the bitmap the picture of the box, stretched over the box's largest rectangle of the
    // bitmap's shape: drawn at once inside a paint, else painted next.
    void StretchDraw(const QImage &bitmap);

private:
    void pbxDrawPaint(QPainter &canvas);
    void BitmapPaint();

    QImage m_bitmap;
    bool m_failed = false;
    // The painter of the paint in progress, or none.
    QPainter *m_canvas = nullptr;
    // The drawing bitmap was painted in the paint in progress.
    bool m_painted = false;
};
