#pragma once

// The warning that the cameras were stopped for lack of disk space: one stay-on-top notice
// (TfrmSV_WarningNotice: modeless, aside while a modal box is open) for the program's life, made on
// first use and freed by the unit's finalisation item or by the main window as it goes. The camera
// start check shows it once until free space is enough again (NoFreeSpaceWarningReset). Main thread
// only; it trusts no outside input.

#include "Source/Forms/Dialogs/SV_WarningNotice.h"

class TfrmSV_WarningNoFreeSpace : public TfrmSV_WarningNotice
{
    Q_OBJECT

public:
    explicit TfrmSV_WarningNoFreeSpace(QWidget *parent = nullptr);

    bool Shown() const { return m_shown; }
    void ShownSet(bool shown) { m_shown = shown; }

private:
    bool m_shown = false;
};

// Shows the warning (without waiting) unless it was shown since the last reset; force shows it
// anyway. Either way it counts as shown afterwards.
void NoFreeSpaceWarningShow(bool force);
// Free space is enough again: the warning closes, and the next NoFreeSpaceWarningShow shows it again.
void NoFreeSpaceWarningReset();
// Frees the window when there is one.
void NoFreeSpaceWarningFree();
// Registers the finalisation item that frees the window. The main program's main calls it.
void SV_WarningNoFreeSpaceRegister();
