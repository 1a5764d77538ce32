#pragma once

// The balloon window of the balloon hints: a frameless tooltip window in the hint colours, shaped
// as a rounded rectangle with a tail pointing at the hint position, holding an information
// picture, a bold title and the text. It never takes the focus and hides itself after
// HideTimeout. Main thread only; owned by the catalogue (BalloonHints). Title and text are shown
// as plain text.

#include "Source/Controls/BalloonHintsGeometry.h"

#include <QPoint>
#include <QRegion>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

class TfrmBalloonHints : public QWidget
{
    Q_OBJECT

public:
    static constexpr int HideTimeout = 10000;

    TfrmBalloonHints();

    // Sets the title and text, lays the balloon out to point at the position (desktop
    // coordinates), shows it on top without activating it, and starts the hide timer afresh.
    void BalloonShow(const QString &title, const QString &text, QPoint position);
    // Stops the hide timer and hides the window.
    void BalloonHide();

    // The layout of the balloon shown last.
    const TBalloonLayout &Layout() const { return m_layout; }

    QLabel *imgInfo;
    QLabel *lblTitle;
    QLabel *lblHintString;
    QTimer *tmrHide;

protected:
    // Frames the shape with a one-pixel black line.
    void paintEvent(QPaintEvent *event) override;

private:
    TBalloonLayout m_layout;
    QRegion m_frame;
};
