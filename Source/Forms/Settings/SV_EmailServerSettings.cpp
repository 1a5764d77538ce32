/*
 * Edits the SMTP host, port, authentication flag, user name and password of a TSV_EmailSender.
 * EmailServerSettingsShow fills the widgets with ValuesLoad, runs the dialog, and copies the
 * values back with ValuesSave only when OK has passed InputValidate. The user and password edits
 * sit on one panel whose enabled state follows the authentication check box. The dialog keeps the
 * fixed size its layout asks for.
 */
#include "Source/Forms/Settings/SV_EmailServerSettings.h"

#include "Source/Alerts/SV_Email.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/FormsExt.h"
#include "xuLib/GUI/Common/HintsExt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// The password edit shows "*" for each character.
class TPasswordStarStyle : public QProxyStyle
{
public:
    // Replaces only the password echo character with '*'; every other hint goes to the wrapped
    // base style.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

TfrmSV_EmailServerSettings::TfrmSV_EmailServerSettings(QWidget *parent)
    : QDialog(parent),
      lblSMTPHost(new QLabel(QStringLiteral("SMTP Server:"), this)),
      edSMTPHost(new QLineEdit(this)),
      lblSMTPPort(new QLabel(QStringLiteral("Port:"), this)),
      edSMTPPort(new QLineEdit(this)),
      chbSMTPAuthRequired(new QCheckBox(QStringLiteral("Server requires authentication"), this)),
      pnlAuthentication(new QWidget(this)),
      lblSMTPUser(new QLabel(QStringLiteral("User Name:"), pnlAuthentication)),
      edSMTPUser(new QLineEdit(pnlAuthentication)),
      lblSMTPPwd(new QLabel(QStringLiteral("Password:"), pnlAuthentication)),
      edSMTPPwd(new QLineEdit(pnlAuthentication)),
      btnOk(new QPushButton(QStringLiteral("&Ok"), this)),
      btnCancel(new QPushButton(QStringLiteral("&Cancel"), this))
{
    setObjectName(QStringLiteral("frmSV_EmailServerSettings"));
    setWindowTitle(QStringLiteral("E-Mail Server Settings"));
    edSMTPHost->setObjectName(QStringLiteral("edSMTPHost"));
    edSMTPPort->setObjectName(QStringLiteral("edSMTPPort"));
    // Digits only, typed or pasted.
    edSMTPPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edSMTPPort));
    // Five digits, as many as the largest TCP port 65535 has; the value itself is judged by the
    // port check on OK.
    edSMTPPort->setMaxLength(5);
    chbSMTPAuthRequired->setObjectName(QStringLiteral("chbSMTPAuthRequired"));
    pnlAuthentication->setObjectName(QStringLiteral("pnlAuthentication"));
    edSMTPUser->setObjectName(QStringLiteral("edSMTPUser"));
    edSMTPPwd->setObjectName(QStringLiteral("edSMTPPwd"));
    edSMTPPwd->setEchoMode(QLineEdit::Password);
    auto *passwordStyle = new TPasswordStarStyle;
    // setStyle does not take ownership, so parenting the style to the edit frees it with the edit.
    passwordStyle->setParent(edSMTPPwd);
    edSMTPPwd->setStyle(passwordStyle);
    lblSMTPHost->setBuddy(edSMTPHost);
    lblSMTPPort->setBuddy(edSMTPPort);
    lblSMTPUser->setBuddy(edSMTPUser);
    lblSMTPPwd->setBuddy(edSMTPPwd);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    HintSet(btnOk, QStringLiteral("Save Changes"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, GuardedSlot([this] { btnOkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Clicks toggle the panel directly; ValuesLoad still sets it, because setChecked emits toggled
    // only when the state changes.
    connect(chbSMTPAuthRequired, &QCheckBox::toggled, pnlAuthentication, &QWidget::setEnabled);

    auto *server = new QGridLayout;
    server->addWidget(lblSMTPHost, 0, 0);
    server->addWidget(edSMTPHost, 0, 1);
    server->addWidget(lblSMTPPort, 1, 0);
    server->addWidget(edSMTPPort, 1, 1, Qt::AlignLeft);
    // A fixed width, so that a five-digit port does not stretch across the row.
    edSMTPPort->setFixedWidth(70);
    auto *login = new QGridLayout(pnlAuthentication);
    // A left margin of 20 indents the login fields under the check box.
    login->setContentsMargins(20, 0, 0, 0);
    login->addWidget(lblSMTPUser, 0, 0);
    login->addWidget(edSMTPUser, 0, 1);
    login->addWidget(lblSMTPPwd, 1, 0);
    login->addWidget(edSMTPPwd, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(server);
    layout->addWidget(chbSMTPAuthRequired);
    layout->addWidget(pnlAuthentication);
    layout->addStretch(1);
    layout->addLayout(buttons);
    edSMTPHost->setMinimumWidth(220);
    // SetFixedSize fixes the dialog at the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmSV_EmailServerSettings::ValuesLoad(TSV_EmailSender &sender)
{
    const TSV_SMTP &smtp = sender.SMTP();
    edSMTPHost->setText(smtp.Host());
    edSMTPPort->setText(QString::number(smtp.Port()));
    chbSMTPAuthRequired->setChecked(smtp.AuthRequired());
    // Set explicitly, because the toggled connection does not fire when the box was already in
    // this state, for example unchecked over an unchecked box.
    pnlAuthentication->setEnabled(smtp.AuthRequired());
    edSMTPUser->setText(smtp.User());
    edSMTPPwd->setText(smtp.Password());
}

void TfrmSV_EmailServerSettings::ValuesSave(TSV_EmailSender &sender) const
{
    TSV_SMTP &smtp = sender.SMTP();
    smtp.HostSet(edSMTPHost->text());
    // toInt gives 0 for text that is not a number, such as an empty edit.
    smtp.PortSet(edSMTPPort->text().toInt());
    smtp.AuthRequiredSet(chbSMTPAuthRequired->isChecked());
    smtp.UserSet(edSMTPUser->text());
    smtp.PasswordSet(edSMTPPwd->text());
}

bool TfrmSV_EmailServerSettings::InputValidate() const
{
    QString errors;
    // Short-circuited: when the host fails, neither the port nor the login is checked, and only
    // that one failure's text is shown.
    if (!TSV_SMTP::HostCheck(edSMTPHost->text(), errors) || !TSV_SMTP::PortCheck(edSMTPPort->text(), errors) ||
        !TSV_SMTP::AuthenticationCheck(chbSMTPAuthRequired->isChecked(), edSMTPUser->text(), edSMTPPwd->text(),
                                       errors)) {
        MessageDlgEx(errors.trimmed(), mtError, {mbOK}, 0);
        return false;
    }
    return true;
}

void TfrmSV_EmailServerSettings::btnOkClick()
{
    if (InputValidate())
        accept();
}

bool EmailServerSettingsShow(TSV_EmailSender &sender, QWidget *parent)
{
    // Values reach the sender only on accept; the stack dialog is destroyed on return.
    TfrmSV_EmailServerSettings dialog(parent);
    dialog.ValuesLoad(sender);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.ValuesSave(sender);
    return true;
}
