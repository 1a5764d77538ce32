#pragma once

// The page that the setup library's installer steps are built on, in the installer's own look: a
// white top panel with a title, a subtitle and a picture, the step's controls below it, and an
// etched line with the label "InstallShield" above the buttons. Caption "Setup", one fixed size
// for every step, centred on the screen. Main thread only; the caller owns the page. Making a page registers the
// library's own resources (the licence text, the picture), which a static library cannot do by
// itself.

#include <QDialog>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class TfrmSV_InstallStep : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSV_InstallStep(QWidget *parent = nullptr);

    QFrame *pnlTop;
    QLabel *lblStatus;
    QLabel *lblSubtitle;
    QLabel *imgPicture;
    QFrame *bvlBottom;
    QLabel *lblInstallShield;

    // Every step opens at the same fixed size, larger only when its content needs more.
    void setVisible(bool visible) override;

protected:
    // Where a step adds its controls, and its buttons (right-aligned).
    QVBoxLayout *ClientLayout() const { return m_clientLayout; }
    QHBoxLayout *ButtonsLayout() const { return m_buttonsLayout; }

private:
    QVBoxLayout *m_clientLayout;
    QHBoxLayout *m_buttonsLayout;
};
