#pragma once

// The splash window shown while the main program starts: the logo on a bordered background with
// "Please Wait...". One window at a time, kept in a unit-wide reference: the start-up shows it
// before the main window is made, and the main window hides or frees it. A click hides it. Main
// thread only; the unit owns the window and its finalisation item frees what is left.

#include <QWidget>

class QFrame;
class QLabel;
class QMouseEvent;

class TfrmSV_Splash : public QWidget
{
    Q_OBJECT

public:
    TfrmSV_Splash();

    QFrame *shpBackground;
    QLabel *imgLogo;
    QLabel *lblPleaseWait;
    QLabel *lblName;

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// Makes the splash (unless there is one), shows it and paints it at once.
void SplashShow();
// True while the splash exists, shown or hidden.
bool SplashExists();
void SplashHide();
void SplashFree();
// Registers the finalisation item that frees the splash. The main program's main calls it.
void SV_SplashRegister();
