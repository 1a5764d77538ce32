#pragma once

// The e-mail alert message dialog: sender address, subject and body templates with their tags, and
// what the mail includes. EmailMessageSettingsShow fills it from the program's e-mail sender and
// writes the values back on OK only. Main thread only; the entry point owns the dialog, the sender
// is borrowed. The texts are the user's: checked on OK, stored as typed.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TSV_EmailSender;

class TfrmSV_EmailMessageSettings : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSV_EmailMessageSettings(QWidget *parent = nullptr);

    void ValuesLoad(TSV_EmailSender &sender);
    void ValuesSave(TSV_EmailSender &sender) const;
    // The sender address passes the message's From check and the subject is not empty; the first
    // failure shows as an error box.
    bool InputValidate() const;
    // Enables the tag items while the subject or the body has the focus.
    void TagItemsUpdate();
    // Replaces the focused edit's selection with the tag "<~" + name + "~>".
    void TagInsert(const QString &name);

    QLabel *lblMsgFrom;
    QLineEdit *edMsgFrom;
    QLabel *lblMsgSubject;
    QLineEdit *edMsgSubject;
    QCheckBox *chbIncludePicture;
    QCheckBox *chbIncludeLink;
    QCheckBox *chbIncludeText;
    QPlainTextEdit *mmMsgBody;
    QToolButton *sbtnInsertTag;
    QMenu *pmTags;
    QAction *miCameraName;
    QAction *miMotionTimeStamp;
    QAction *miSnapshotTimeStamp;
    QAction *miHelp;
    QPushButton *btnOk;
    QPushButton *btnCancel;

private:
    void chbIncludeTextClick();
    void btnOkClick();

    // Set while code moves the check boxes.
    int m_updating = 0;
};

// Shows the dialog over the sender's values, the subject focused when a sender address is set
// (else the sender address); true when it closed with OK and the values were written.
bool EmailMessageSettingsShow(TSV_EmailSender &sender, QWidget *parent = nullptr);
