#pragma once

// The warning that the capture stack is missing, so the program runs for browsing footage only.
// Its link shows the company's web address from the reseller record. The main window shows it at
// start-up when CaptureStackPresent (Components/DirectShow/DS_CaptureStack) says no; the setup
// library shows it too. Main thread only; DXWarningDialogExecute owns the dialog it shows.

#include <QDialog>

class QLabel;
class QPushButton;

class TfrmSV_DXWarningDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSV_DXWarningDialog(QWidget *parent = nullptr);

    QLabel *imgIcon;
    QLabel *stxtRequired;
    QLabel *stxtBrowsingMode;
    QLabel *lblLink;
    // Read-only, borderless, opens the address when clicked.
    QLabel *hledDXLink;
    QPushButton *btnOK;
};

// Shows the warning modally, centred on the desktop.
void DXWarningDialogExecute();
