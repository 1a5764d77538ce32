#pragma once

// The warning that snapshots cannot be saved: a notice (TfrmSV_WarningNotice: modeless, aside while
// a modal box is open) made by the main window (its parent), which shows it when saving starts to
// fail or fails for another reason, and hides it when a save succeeds again. It stays above its
// parent only, never above the program's other windows. Main thread only; its text comes from the
// writer's failure state (the folder and the system's reason), shown as plain text.

#include "Source/Forms/Dialogs/SV_WarningNotice.h"

class TfrmSV_WarningSaveFailure : public TfrmSV_WarningNotice
{
    Q_OBJECT

public:
    explicit TfrmSV_WarningSaveFailure(QWidget *parent = nullptr);

    // Shows the reason, bringing the window up when the reason is new; an empty reason hides it.
    void ReasonShow(const QString &reason);

private:
    QString m_reason;
};
