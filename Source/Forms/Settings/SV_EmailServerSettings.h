#pragma once

// The e-mail alert server dialog: SMTP host, port and login. EmailServerSettingsShow fills it from
// the program's e-mail sender and writes the values back on OK only. Main thread only; the entry
// point owns the dialog, the sender is borrowed. The port edit takes digits only; every value is
// checked on OK. The password is never shown in the clear.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TSV_EmailSender;

class TfrmSV_EmailServerSettings : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSV_EmailServerSettings(QWidget *parent = nullptr);

    void ValuesLoad(TSV_EmailSender &sender);
    void ValuesSave(TSV_EmailSender &sender) const;
    // Host, port and login checks in that order; the first failure shows as an error box.
    bool InputValidate() const;

    QLabel *lblSMTPHost;
    QLineEdit *edSMTPHost;
    QLabel *lblSMTPPort;
    QLineEdit *edSMTPPort;
    QCheckBox *chbSMTPAuthRequired;
    QWidget *pnlAuthentication;
    QLabel *lblSMTPUser;
    QLineEdit *edSMTPUser;
    QLabel *lblSMTPPwd;
    QLineEdit *edSMTPPwd;
    QPushButton *btnOk;
    QPushButton *btnCancel;

private:
    void btnOkClick();
};

// Shows the dialog over the sender's values; true when it closed with OK and the values were
// written.
bool EmailServerSettingsShow(TSV_EmailSender &sender, QWidget *parent = nullptr);
