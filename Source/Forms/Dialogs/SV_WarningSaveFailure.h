#pragma once

// The warning that snapshots cannot be saved: a modeless, stay-on-top window made by the main window
// (its parent), which shows it when saving starts to fail or fails for another reason, and hides it
// when a save succeeds again. Main thread only; its text comes from the writer's failure state (the
// folder and the system's reason), shown as plain text.

#include "Source/Forms/Dialogs/SV_WarningCommon.h"

class TfrmSV_WarningSaveFailure : public TfrmSV_WarningCommon
{
    Q_OBJECT

public:
    explicit TfrmSV_WarningSaveFailure(QWidget *parent = nullptr);

    // Shows the reason, bringing the window up when the reason is new; an empty reason hides it.
    void ReasonShow(const QString &reason);

private:
    QString m_reason;
};
