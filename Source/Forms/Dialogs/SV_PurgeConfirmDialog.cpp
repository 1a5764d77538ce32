/*
 * Builds the purge question on the warning base and runs it for a catalogue's purger. The
 * constructor turns Ok into Yes (mrYes), makes No the Escape button, hides the don't-show box and
 * starts a timer that closes with mrCancel. An event filter on the main form closes the dialog
 * with mrNo once that form has really closed. PurgeConfirm reads the cutoff date and total size
 * from the purger, fills the caption, sets the caller's interval and returns true only for mrYes.
 */
#include "Source/Forms/Dialogs/SV_PurgeConfirmDialog.h"

#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Purger.h"
#include "xuLib/Common/Prompter.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

TfrmSV_PurgeConfirmDialog::TfrmSV_PurgeConfirmDialog(QWidget *mainForm)
    : TfrmSV_WarningCommon(mainForm), btnNo(ButtonAdd("btnNo", QStringLiteral("&No"), mrNo)), m_mainForm(mainForm)
{
    setObjectName(QStringLiteral("frmSV_PurgeConfirmDialog"));
    cbMessageShow->hide();
    // The message breaks its own lines.
    stxtCaption->setWordWrap(false);
    btnOk->setText(QStringLiteral("&Yes"));
    ButtonModalResultSet(btnOk, mrYes);
    CancelButtonSet(btnNo);
    // PurgeConfirm sets the caller's interval on this timer after construction.
    tmrAutoClose.IntervalSet(AutoCloseInterval);
    tmrAutoClose.EnabledSet(true);
    tmrAutoClose.OnTimerSet([this](TWinTimer *) { done(mrCancel); });
    WarningIconSet(this, QStyle::SP_MessageBoxQuestion);
    if (mainForm)
        mainForm->installEventFilter(this);
}

bool TfrmSV_PurgeConfirmDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The close may still be refused: look once it has been handled.
    if (watched == m_mainForm && event->type() == QEvent::Close)
        QTimer::singleShot(0, this, [this] { MainFormClosedCheck(); });
    // False lets the main form handle its close as usual.
    return false;
}

void TfrmSV_PurgeConfirmDialog::MainFormClosedCheck()
{
    // A refused close leaves the main form visible, and the dialog stays; a freed main form reads
    // as null through the QPointer.
    if (isVisible() && m_mainForm && !m_mainForm->isVisible())
        done(mrNo);
}

bool PurgeConfirm(TSV_CatalogueBase *owner, bool manual, QWidget *mainForm, int autoCloseInterval)
{
    // A null owner, or an owner that is not a TSV_Catalogue, gives no purger, so the result is
    // false and no dialog is shown.
    const auto *catalogue = dynamic_cast<TSV_Catalogue *>(owner);
    const TSV_Purger *purger = catalogue ? TSV_Purger::Of(*catalogue) : nullptr;
    if (!purger)
        return false;
    const QString kind = manual ? QStringLiteral("Purging") : QStringLiteral("Automatic Purging");
    const QString message =
        QStringLiteral("%1 is about to begin, may take several minutes.\r\n"
                       "The footage created before %2 will be deleted (%3 MB)\r\n\r\n"
                       "Are you sure you want to proceed?")
            .arg(kind, TSV_Purger::DateToText(purger->CutoffGet()),
                 QString::number(double(purger->TotalSize()) / 1048576, 'f', 1));

    // The main form, as the parent, frees the dialog with itself should it go first.
    const QPointer<TfrmSV_PurgeConfirmDialog> dialog = new TfrmSV_PurgeConfirmDialog(mainForm);
    // Deletes the dialog on every way out, including an exception from exec; if the main form
    // already freed it, the QPointer is null and the delete does nothing.
    struct Freer
    {
        const QPointer<TfrmSV_PurgeConfirmDialog> &dialog;
        ~Freer() { delete dialog.data(); }
    } freer{dialog};
    dialog->setWindowTitle(QStringLiteral("Confirm ") + kind);
    dialog->stxtCaption->setText(message);
    dialog->tmrAutoClose.IntervalSet(autoCloseInterval);
    const int result = dialog->exec();
    // No, Escape, the timer, the close box and a closed main form all give false.
    return result == mrYes;
}
