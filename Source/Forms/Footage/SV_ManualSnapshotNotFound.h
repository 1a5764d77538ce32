#pragma once

// "Warning": asks whether the preview from footage goes on searching after a minute without a
// frame of the camera. Main thread only; ManualSnapshotNotFoundAsk owns the dialog. Its texts are
// the program's own.

#include "xuLib/Common/DateTimeExt.h"

#include <QDialog>

class QLabel;
class QPushButton;

class TfrmSV_ManualSnapshotNotFound : public QDialog
{
    Q_OBJECT

public:
    static const QString MessageFormat;

    explicit TfrmSV_ManualSnapshotNotFound(QWidget *parent = nullptr);

    // The message for the minute: "mm/dd/yyyy hh:nn am/pm" in the C locale.
    void TimeSet(TDateTime time);
    static QString TimeText(TDateTime time);

    // Closing the dialog without a button gives mrCancel.
    void reject() override;

    QLabel *lblMessage;
    // Default; closes with mrOk.
    QPushButton *btnNext;
    // Cancel; closes with mrCancel.
    QPushButton *btnCancel;
};

// True when the user goes on ("&Next"). The dialog is centred on the parent, else on the window
// that is active.
bool ManualSnapshotNotFoundAsk(TDateTime time, QWidget *parent = nullptr);
