/*
 * A notice with a warning icon whose caption carries the current reason saving fails. ReasonShow
 * hides it on an empty reason, and updates and shows it only when the reason changes.
 */
#include "Source/Forms/Dialogs/SV_WarningSaveFailure.h"

#include <QCheckBox>
#include <QLabel>

TfrmSV_WarningSaveFailure::TfrmSV_WarningSaveFailure(QWidget *parent) : TfrmSV_WarningNotice(parent)
{
    setObjectName(QStringLiteral("frmSV_WarningSaveFailure"));
    setWindowTitle(QStringLiteral("Recording fails"));
    cbMessageShow->hide();
    WarningIconSet(this, QStyle::SP_MessageBoxWarning);
}

void TfrmSV_WarningSaveFailure::ReasonShow(const QString &reason)
{
    if (reason.isEmpty()) {
        m_reason.clear();
        NoticeHide();
        return;
    }
    // The same reason reported again does nothing, so a notice already answered stays away until
    // the reason changes or clears.
    if (reason == m_reason)
        return;
    m_reason = reason;
    stxtCaption->setText(QStringLiteral("Snapshots are not being saved. %1.\n\nRecording goes on as soon as the "
                                        "folder can be written again.")
                             .arg(reason));
    NoticeShow();
}
