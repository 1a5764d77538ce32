#pragma once

#include "Platform/Messages/WindowMessages.h"

#include <QMainWindow>

// The main program's main window. Other programs reach it as the window of class "TfrmSV_Main".
class TfrmSV_Main : public QMainWindow
{
    Q_OBJECT

public:
    // Raises Exception when another window of the class is already listening.
    explicit TfrmSV_Main(QWidget *parent = nullptr);

private:
    void MessageHandle(int message);

    MessageWindow m_messageWindow;
};
