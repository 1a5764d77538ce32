#pragma once

// The picture pane: the gradient header over a picture area framed by side and bottom panels. While
// there is no picture the area shows the product logo on white. Camera panes and the draw window
// build on it. Main thread only; owned by its parent widget.

#include "Source/Controls/SV_GradientPanel.h"

#include <QFrame>

#include <functional>

class QLabel;

class TfrSV_PreviewWindow : public TfrSV_GradientPanel
{
    Q_OBJECT

public:
    // Receives the control that was clicked.
    using TClickHandler = std::function<void(QObject *sender)>;

    explicit TfrSV_PreviewWindow(QWidget *parent = nullptr);

    bool LogoVisible() const { return m_logoVisible; }
    // Calls LogoShow when the flag changes.
    void LogoVisibleSet(bool show);
    // One handler for a left click on any part of the pane (none: clicks are not reported).
    void ClickHandlerSet(const TClickHandler &handler);

    QFrame *pnlLeft;
    QFrame *pnlRight;
    QFrame *pnlBottom;
    // The picture area; descendants put their picture controls into its one cell.
    QFrame *pnlPreview;
    QFrame *pnlLogo;
    QFrame *pnlLogoTop;
    QLabel *imgLogo;
    QLabel *imgColorRight;
    QLabel *imgColor;

protected:
    // Brings the logo panel in front of the picture area (show) or sends it behind.
    virtual void LogoShow(bool show);
    // Puts a picture control into the picture area, filling it, behind the controls already there.
    void PictureControlAdd(QWidget *control);
    // Adds a control whose clicks go to the click handler.
    void ClickSourceAdd(QWidget *control);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // True when the mouse event at the point of the source went first to another click source inside it.
    bool InnerSourceHit(QWidget *source, QPoint position) const;

    bool m_logoVisible = true;
    TClickHandler m_clickHandler;
    QList<QWidget *> m_clickSources;
    // The click source a left press went to, until its release.
    QWidget *m_pressed = nullptr;
};
