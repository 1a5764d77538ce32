#pragma once

// The About box: the logo, the company's web address, the program's version, and the way to the
// licence text. Main thread only; AboutShow owns the box it shows. Its texts are the program's own.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TfrmSV_About : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSV_About(QWidget *parent = nullptr);

    // The file version of the running program.
    static QString VersionGet();

    QFrame *shpBackground;
    QLabel *imgLogo;
    QLabel *lblCompanyName;
    QLabel *lblAppVersion;
    // Default and cancel button.
    QPushButton *btnClose;
    QPushButton *btnLicense;
};

// Shows the About box modally, centred on the main form when one is given.
void AboutShow(QWidget *mainForm = nullptr);
