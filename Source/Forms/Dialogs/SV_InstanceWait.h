#pragma once

// The start of the main program while another one is still closing (saving what it had queued):
// a small window says that the start waits for that program to end, with a busy bar and Cancel.
// Main thread only; InstanceCloseWait owns the window it shows. Its texts are the program's own.

#include "Platform/Threads/ProcessHandle.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class TfrmSV_InstanceWait : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSV_InstanceWait(QWidget *parent = nullptr);

    QLabel *stxtCaption;
    QProgressBar *pbWait;
    QPushButton *btnCancel;
};

// Shows the window until the closing process ends (true) or the user cancels the start, closes
// the window, or a termination signal ends the wait (false).
bool InstanceCloseWait(TProcessHandle process);
