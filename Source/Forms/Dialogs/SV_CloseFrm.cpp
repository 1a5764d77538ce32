/*
 * Fills the shared warning dialog base with the exit wording, a question icon and an added Cancel
 * button. ExitConfirm passes a factory for it to WarningShowIfEnabled, which decides whether the
 * dialog is shown.
 */
#include "Source/Forms/Dialogs/SV_CloseFrm.h"

#include "Source/Base/SV_Global.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/HintsExt.h"

#include <QLabel>
#include <QPushButton>

TfrmSV_CloseFrm::TfrmSV_CloseFrm(QWidget *parent)
    : TfrmSV_WarningCommon(parent), btnCancel(ButtonAdd("btnCancel", QStringLiteral("&Cancel"), mrCancel))
{
    setObjectName(QStringLiteral("frmSV_CloseFrm"));
    setWindowTitle(QStringLiteral("Confirm Application Exit"));
    CancelButtonSet(btnCancel);
    HintSet(btnOk, QStringLiteral("Close Application"));
    WarningIconSet(this, QStyle::SP_MessageBoxQuestion);
    stxtCaption->setText(QStringLiteral("Are you sure you want to exit ") + SV_ApplicationName + u'?');
    HintSet(btnCancel, QStringLiteral("Return to ") + SV_ApplicationName);
}

bool ExitConfirm(bool &show)
{
    // The lambda builds the dialog only if it is shown; show is passed by reference so the
    // dialog's own setting can change it.
    return WarningShowIfEnabled(show, [] { return std::make_unique<TfrmSV_CloseFrm>(); });
}
