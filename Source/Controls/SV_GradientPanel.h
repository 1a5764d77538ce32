#pragma once

// The pane base frame: a header panel whose paint box shades from a left to a right colour, with a
// caption on it, for an active and an inactive state. Camera and picture panes derive from it.
// Main thread only; owned by its parent widget. The colours are fixed at creation by the skin state.

#include "xuLib/GUI/Common/ExtCtrlsExt.h"

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QString>

class QPalette;
class QVBoxLayout;

struct THeaderColors
{
    QColor activeLeft;
    QColor activeRight;
    QColor inactiveLeft;
    QColor inactiveRight;
    QColor captionActive;
    QColor captionInactive;
};

// The skin's fixed shades with an active skin; without one, the caption colours of the palette:
// highlight for the active caption, mid for the inactive one, each shading towards a lighter tone.
THeaderColors HeaderColorsGet(bool skinActive, const QPalette &palette);

// One header row of the given width: pixel x gets, per channel, left + (right - left) * x / width
// (integer division). row holds at least width pixels.
void GradientRowFill(QRgb left, QRgb right, int width, QRgb *row);

// Paints a header of the given size: the gradient row on every row when the screen has more than
// 8 bits per pixel, else the left colour alone. row is a buffer the painter reuses between calls.
void HeaderGradientPaint(QPainter &canvas, QSize size, const QColor &left, const QColor &right, int depth,
                         QImage &row);

class TfrSV_GradientPanel : public QFrame
{
    Q_OBJECT

public:
    explicit TfrSV_GradientPanel(QWidget *parent = nullptr);

    QString Caption() const { return m_caption; }
    void CaptionSet(const QString &caption);
    bool Active() const { return m_active; }
    void ActiveSet(bool active);
    const THeaderColors &HeaderColors() const { return m_colors; }

    QFrame *pnlHeader;
    TPaintBox *pbHeader;

protected:
    // Writes the caption in bold at (2, 1), transparent, in the caption colour of the state.
    virtual void HeaderTextDraw(QPainter &canvas, const QString &caption);
    // The same within the given width from the left; a longer caption ends in an ellipsis.
    void HeaderCaptionDraw(QPainter &canvas, const QString &caption, int width);
    // The frame's column: the header first; descendants add their parts below it.
    QVBoxLayout *FrameLayout() const { return m_layout; }

private:
    void pbHeaderPaint(QPainter &canvas);
    void DoRepaint(QPainter &canvas);
    void HeaderRepaint();

    QVBoxLayout *m_layout;
    QString m_caption;
    bool m_active = false;
    bool m_paintErrorReported = false;
    THeaderColors m_colors;
    QImage m_row;
};
