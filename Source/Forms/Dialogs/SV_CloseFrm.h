#pragma once

// The exit confirmation: asks whether the main program should close, with the box that stops the
// question coming again. The main window's close query calls ExitConfirm with its confirm-exit
// flag and stores the flag back. Main thread only; ExitConfirm owns the dialog it shows.

#include "Source/Forms/Dialogs/SV_WarningCommon.h"

class TfrmSV_CloseFrm : public TfrmSV_WarningCommon
{
    Q_OBJECT

public:
    explicit TfrmSV_CloseFrm(QWidget *parent = nullptr);

    // Cancel button; closes with mrCancel.
    QPushButton *btnCancel;
};

// WarningShowIfEnabled with a TfrmSV_CloseFrm: true when the program may close.
bool ExitConfirm(bool &show);
