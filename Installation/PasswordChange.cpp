/*
 * A password-change dialog that runs three checks in order and then hands the old and new texts to
 * an apply callback. OK calls Apply, which runs InputValidate; any failed check shows a warning
 * and stops with EAbort, so the callback is reached only with valid input. Subclasses may override
 * InputValidate and reuse the edits and labels for other fields.
 */
#include "Installation/PasswordChange.h"

#include "Platform/Runtime/Exception.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int EditWidth = 180;

// Builds a masked password edit, at least EditWidth pixels wide.
QLineEdit *PasswordEditCreate(QWidget *parent, const QString &name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    // "*" (42) for every character, whatever the style's own mask character is.
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    edit->setMinimumWidth(EditWidth);
    return edit;
}

QLabel *LabelCreate(QWidget *parent, const QString &name, const QString &text, QLineEdit *buddy)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    // The buddy lets the label's "&" shortcut move the focus to its edit.
    label->setBuddy(buddy);
    return label;
}

} // namespace

TfrmPasswordChange::TfrmPasswordChange(QWidget *parent)
    : QDialog(parent),
      edPasswordOld(PasswordEditCreate(this, QStringLiteral("edPasswordOld"))),
      edPasswordNew(PasswordEditCreate(this, QStringLiteral("edPasswordNew"))),
      edPasswordNewConfirm(PasswordEditCreate(this, QStringLiteral("edPasswordNewConfirm"))),
      btnOK(new QPushButton(QStringLiteral("OK"), this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("frmPasswordChange"));
    setWindowTitle(QStringLiteral("Change Password"));
    lblPasswordOld = LabelCreate(this, QStringLiteral("lblPasswordOld"), QStringLiteral("&Old Password:"), edPasswordOld);
    lblPasswordNew = LabelCreate(this, QStringLiteral("lblPasswordNew"), QStringLiteral("&New Password:"), edPasswordNew);
    lblPasswordNewConfirm = LabelCreate(this, QStringLiteral("lblPasswordNewConfirm"),
                                        QStringLiteral("&Confirm New Password:"), edPasswordNewConfirm);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // As the default button, Enter in any edit triggers OK.
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, GuardedSlot([this] { btnOKClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *edits = new QGridLayout;
    edits->addWidget(lblPasswordOld, 0, 0);
    edits->addWidget(edPasswordOld, 0, 1);
    edits->addWidget(lblPasswordNew, 1, 0);
    edits->addWidget(edPasswordNew, 1, 1);
    edits->addWidget(lblPasswordNewConfirm, 2, 0);
    edits->addWidget(edPasswordNewConfirm, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(edits);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // A dialog border: the size follows the content and cannot be changed.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmPasswordChange::MaxPasswordCharCount_Set(int count)
{
    // Five is the smallest allowed value; the check runs before any state changes, so a refused
    // count leaves the old limit and edit lengths as they were.
    if (count < 5)
        throw Exception(QStringLiteral(
            "MaxPasswordCharCount_Set - incorrect password char count. Password must be at least 5 characters"));
    m_maxPasswordCharCount = count;
    // Both new-password edits then refuse extra typing. The old-password edit is not limited.
    // Until this is called the maximum is 0, so every non-empty password fails the too-long check.
    edPasswordNew->setMaxLength(count);
    edPasswordNewConfirm->setMaxLength(count);
}

void TfrmPasswordChange::InputReject(const QString &message, QLineEdit *focus)
{
    if (focus)
        focus->setFocus();
    // This call does not return, so the caller's remaining checks are skipped.
    WarningAbort(message, nullptr);
}

void TfrmPasswordChange::InputValidate(bool repeatTest)
{
    // Appended to each new-password failure; the mismatch message carries its own advice.
    const QString again = QStringLiteral("\r\nPlease type a different password.");
    const QString password = edPasswordNew->text();
    // Checks run in order and stop at the first failure. For example, a new password that equals
    // the old one and is also too short gets only the repeat message.
    if (repeatTest && password == edPasswordOld->text())
        InputReject(QStringLiteral("Your password cannot repeat your previous password.") + again, edPasswordNew);
    // Lengths count UTF-16 code units, as QString::size does.
    if (password.size() < m_minPasswordCharCount)
        InputReject(QStringLiteral("Your password must be at least %1 characters.").arg(m_minPasswordCharCount) + again,
                    edPasswordNew);
    if (password.size() > m_maxPasswordCharCount)
        InputReject(
            QStringLiteral("Your password must be not more then %1 characters.").arg(m_maxPasswordCharCount) + again,
            edPasswordNew);
    // Checked last, with the focus sent to the confirmation edit.
    if (password != edPasswordNewConfirm->text())
        InputReject(QStringLiteral("The passwords you typed do not match.\r\nType new password in both text boxes."),
                    edPasswordNewConfirm);
}

bool TfrmPasswordChange::Apply()
{
    // Raises on invalid input, so the callback below never sees it.
    InputValidate(true);
    // With no callback the change counts as applied.
    if (m_onApply && !m_onApply(edPasswordOld->text(), edPasswordNew->text()))
        return false;
    if (m_noticeShow)
        MessageDlgWnd(QStringLiteral("The password has been changed"), mtInformation, {mbOK}, 0, nullptr);
    return true;
}

void TfrmPasswordChange::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs after the base show, so each showing starts in the first edit.
    edPasswordOld->setFocus();
}

void TfrmPasswordChange::btnOKClick()
{
    // The dialog closes only on success. An exception from Apply leaves this method before done,
    // so the dialog stays open.
    if (Apply())
        done(Accepted);
}
