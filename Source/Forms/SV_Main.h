#pragma once

// The main program's main window, on the main form base. Other programs reach it as the window of
// class "TfrmSV_Main". Main thread only; the program's main makes it through
// TfrmSV_MainCommon::Create and owns it. While an archive runs, every close (the window's, Exit)
// asks the run's own question first, and the updater's close request waits until the run ends.

#include "Source/Forms/SV_MainCommon.h"

class TfrmSV_Main : public TfrmSV_MainCommon
{
    Q_OBJECT

public:
    // Raises Exception when another window of the class is already listening.
    explicit TfrmSV_Main(TCreateKey key, QWidget *parent = nullptr);
    // Ends a running archive (its disc master joined) before the base frees the catalogue and
    // the settings store.
    ~TfrmSV_Main() override;

protected:
    void MessageHandle(int message) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};
