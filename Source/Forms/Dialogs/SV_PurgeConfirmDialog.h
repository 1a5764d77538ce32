#pragma once

// The purge confirmation: asks before the purger deletes footage, and answers No by itself when
// nobody answers within the auto-close interval or when the main window closes meanwhile, so the
// purger always gets its answer. The main window answers the purger's confirmation event with
// PurgeConfirm. Main thread only; PurgeConfirm owns the dialog it shows (or the main window does,
// as its parent, should it be freed first).

#include "Source/Forms/Dialogs/SV_WarningCommon.h"
#include "xuLib/Common/Timers.h"

#include <QPointer>

class TSV_CatalogueBase;

class TfrmSV_PurgeConfirmDialog : public TfrmSV_WarningCommon
{
    Q_OBJECT

public:
    static constexpr int AutoCloseInterval = 600000;

    // Centred on the main form when one is given; a main form that closes (and stays closed)
    // while the dialog is open closes it with mrNo.
    explicit TfrmSV_PurgeConfirmDialog(QWidget *mainForm = nullptr);

    // "&No", the cancel button; closes with mrNo.
    QPushButton *btnNo;
    // Closes the dialog with mrCancel; started at creation.
    TWinTimer tmrAutoClose;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void MainFormClosedCheck();

    QPointer<QWidget> m_mainForm;
};

// Asks the user before the purger of the owner (a catalogue made with the purger factory) deletes
// footage: caption "Confirm Purging" for a manual run, "Confirm Automatic Purging" for a scheduled
// one, with the limit date and the size. True only for Yes; false at once when the owner has no
// purger.
bool PurgeConfirm(TSV_CatalogueBase *owner, bool manual, QWidget *mainForm,
                  int autoCloseInterval = TfrmSV_PurgeConfirmDialog::AutoCloseInterval);
