/*
 * Edits the e-mail alert's sender address, subject, body and its picture, link and text flags.
 * ValuesLoad fills the widgets from a TSV_EmailSender, and ValuesSave writes them back only after
 * OK has passed InputValidate. The Insert Tag button opens a menu whose items put a "<~Name~>" tag
 * into the subject or the body, whichever holds the focus. The button takes no focus, so that edit
 * stays focused while the menu is open. m_updating mutes the include-text handler while ValuesLoad
 * sets the check boxes.
 */
#include "Source/Forms/Settings/SV_EmailMessageSettings.h"

#include "Source/Alerts/SV_Email.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/FormsExt.h"
#include "xuLib/GUI/Common/HintsExt.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shown by the Help item of the tag menu; the tag names it lists are the ones the menu items
// insert.
const QString TagsHelp = QStringLiteral(
    "You can use special words (tags) in Subject and Body of your message.\r\n"
    "Tags are words enclosed in \"<~\" and \"~>\".\r\n"
    "Before sending your message they are replaced according to the following:\r\n"
    "<~CameraName~> - the name of the alert camera\r\n"
    "<~MotionTimeStamp~> - time when camera motion detector detected a motion\r\n"
    "<~SnapshotTimeStamp~> - timestamp of attached snapshot/link");

void ErrorShow(const QString &errors)
{
    // Trimmed so that whitespace around the collected error text does not pad the box.
    MessageDlgEx(errors.trimmed(), mtError, {mbOK}, 0);
}

} // namespace

TfrmSV_EmailMessageSettings::TfrmSV_EmailMessageSettings(QWidget *parent)
    : QDialog(parent),
      lblMsgFrom(new QLabel(QStringLiteral("From:"), this)),
      edMsgFrom(new QLineEdit(this)),
      lblMsgSubject(new QLabel(QStringLiteral("Subject:"), this)),
      edMsgSubject(new QLineEdit(this)),
      chbIncludePicture(new QCheckBox(QStringLiteral("Attach Motion Alert picture"), this)),
      chbIncludeLink(new QCheckBox(QStringLiteral("Include link to Motion Alert picture"), this)),
      chbIncludeText(new QCheckBox(QStringLiteral("Include the following text in the message"), this)),
      mmMsgBody(new QPlainTextEdit(this)),
      sbtnInsertTag(new QToolButton(this)),
      pmTags(new QMenu(this)),
      btnOk(new QPushButton(QStringLiteral("&Ok"), this)),
      btnCancel(new QPushButton(QStringLiteral("&Cancel"), this))
{
    setObjectName(QStringLiteral("frmSV_EmailMessageSettings"));
    setWindowTitle(QStringLiteral("E-Mail Message Settings"));
    resize(420, 360);
    setSizeGripEnabled(true);
    edMsgFrom->setObjectName(QStringLiteral("edMsgFrom"));
    edMsgSubject->setObjectName(QStringLiteral("edMsgSubject"));
    chbIncludePicture->setObjectName(QStringLiteral("chbIncludePicture"));
    chbIncludeLink->setObjectName(QStringLiteral("chbIncludeLink"));
    chbIncludeText->setObjectName(QStringLiteral("chbIncludeText"));
    mmMsgBody->setObjectName(QStringLiteral("mmMsgBody"));
    lblMsgFrom->setBuddy(edMsgFrom);
    lblMsgSubject->setBuddy(edMsgSubject);

    sbtnInsertTag->setObjectName(QStringLiteral("sbtnInsertTag"));
    sbtnInsertTag->setText(QStringLiteral("Insert Tag..."));
    // A speed button: the edit being typed in keeps the focus.
    sbtnInsertTag->setFocusPolicy(Qt::NoFocus);
    pmTags->setObjectName(QStringLiteral("pmTags"));
    miCameraName = pmTags->addAction(QStringLiteral("Camera Name"));
    miMotionTimeStamp = pmTags->addAction(QStringLiteral("Motion Timestamp"));
    miSnapshotTimeStamp = pmTags->addAction(QStringLiteral("Snapshot Timestamp"));
    pmTags->addSeparator();
    miHelp = pmTags->addAction(QStringLiteral("Help"));
    // Recomputed each time the menu opens, so the tag items follow the focus of that moment.
    connect(pmTags, &QMenu::aboutToShow, this, [this] { TagItemsUpdate(); });
    // Each item passes only the bare name; TagInsert adds the "<~" and "~>" around it.
    connect(miCameraName, &QAction::triggered, this, GuardedSlot([this] { TagInsert(QStringLiteral("CameraName")); }));
    connect(miMotionTimeStamp, &QAction::triggered, this,
            GuardedSlot([this] { TagInsert(QStringLiteral("MotionTimeStamp")); }));
    connect(miSnapshotTimeStamp, &QAction::triggered, this,
            GuardedSlot([this] { TagInsert(QStringLiteral("SnapshotTimeStamp")); }));
    connect(miHelp, &QAction::triggered, this,
            GuardedSlot([] { MessageDlgEx(TagsHelp, mtInformation, {mbOK}, 0); }));
    // exec blocks until an item is chosen or the menu closes; the menu opens just under the
    // button's left corner.
    connect(sbtnInsertTag, &QToolButton::clicked, this, GuardedSlot([this] {
                pmTags->exec(sbtnInsertTag->mapToGlobal(QPoint(0, sbtnInsertTag->height())));
            }));

    btnOk->setObjectName(QStringLiteral("btnOk"));
    // The default button, so Enter in the From or Subject edit runs the OK path with its
    // validation.
    btnOk->setDefault(true);
    HintSet(btnOk, QStringLiteral("Save Changes"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    HintSet(btnCancel, QStringLiteral("Undo changes"));
    connect(btnOk, &QPushButton::clicked, this, GuardedSlot([this] { btnOkClick(); }));
    // Cancel closes without saving; no check runs.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // toggled also fires when ValuesLoad sets the box, which is why the handler checks m_updating.
    connect(chbIncludeText, &QCheckBox::toggled, this, GuardedSlot([this] { chbIncludeTextClick(); }));

    auto *fields = new QGridLayout;
    fields->addWidget(lblMsgFrom, 0, 0);
    fields->addWidget(edMsgFrom, 0, 1);
    fields->addWidget(lblMsgSubject, 1, 0);
    fields->addWidget(edMsgSubject, 1, 1);
    auto *textRow = new QHBoxLayout;
    textRow->addWidget(chbIncludeText, 1);
    textRow->addWidget(sbtnInsertTag);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(chbIncludePicture);
    layout->addWidget(chbIncludeLink);
    layout->addLayout(textRow);
    // Stretch 1 gives the body all extra height when the dialog grows.
    layout->addWidget(mmMsgBody, 1);
    layout->addLayout(buttons);
    // At least 260 x 260, and never narrower than the check box texts beside the tag button.
    setMinimumSize(QSize(260, 260).expandedTo(minimumSizeHint()));
}

void TfrmSV_EmailMessageSettings::ValuesLoad(TSV_EmailSender &sender)
{
    // While raised, chbIncludeTextClick ignores the toggle from setChecked; the body's enabled
    // state is set directly further down instead.
    ++m_updating;
    edMsgFrom->setText(sender.Message().From());
    edMsgSubject->setText(sender.Message().Subject());
    // Long texts open at their start.
    edMsgFrom->setCursorPosition(0);
    edMsgSubject->setCursorPosition(0);
    mmMsgBody->setPlainText(sender.Message().Body());
    chbIncludePicture->setChecked(sender.MessageBuilder().IncludePicture());
    chbIncludeLink->setChecked(sender.MessageBuilder().IncludeLink());
    chbIncludeText->setChecked(sender.MessageBuilder().IncludeText());
    mmMsgBody->setEnabled(chbIncludeText->isChecked());
    --m_updating;
}

// Writes all six values without checking them; EmailMessageSettingsShow calls it only after the
// dialog was accepted, which needs InputValidate to pass.
void TfrmSV_EmailMessageSettings::ValuesSave(TSV_EmailSender &sender) const
{
    sender.Message().FromSet(edMsgFrom->text());
    sender.Message().SubjectSet(edMsgSubject->text());
    sender.Message().BodySet(mmMsgBody->toPlainText());
    sender.MessageBuilder().IncludePictureSet(chbIncludePicture->isChecked());
    sender.MessageBuilder().IncludeLinkSet(chbIncludeLink->isChecked());
    sender.MessageBuilder().IncludeTextSet(chbIncludeText->isChecked());
}

bool TfrmSV_EmailMessageSettings::InputValidate() const
{
    QString errors;
    // The || stops at the first failure, so the subject is checked only when the sender address
    // passes, and errors holds one failure's text.
    if (!TSV_Message::FromCheck(edMsgFrom->text(), errors) || !TSV_Message::SubjectCheck(edMsgSubject->text(), errors)) {
        ErrorShow(errors);
        return false;
    }
    return true;
}

void TfrmSV_EmailMessageSettings::TagItemsUpdate()
{
    QWidget *focused = focusWidget();
    // The From edit is left out, so tags go only into the subject and the body.
    const bool enabled = focused == edMsgSubject || focused == mmMsgBody;
    miCameraName->setEnabled(enabled);
    miMotionTimeStamp->setEnabled(enabled);
    miSnapshotTimeStamp->setEnabled(enabled);
}

void TfrmSV_EmailMessageSettings::TagInsert(const QString &name)
{
    const QString tag = QStringLiteral("<~") + name + QStringLiteral("~>");
    // Nothing is inserted when neither edit has the focus, matching the items TagItemsUpdate
    // disables. For name "CameraName" the text added is "<~CameraName~>".
    QWidget *focused = focusWidget();
    if (focused == edMsgSubject)
        edMsgSubject->insert(tag);
    else if (focused == mmMsgBody)
        mmMsgBody->insertPlainText(tag);
}

void TfrmSV_EmailMessageSettings::chbIncludeTextClick()
{
    if (m_updating)
        return;
    mmMsgBody->setEnabled(chbIncludeText->isChecked());
}

void TfrmSV_EmailMessageSettings::btnOkClick()
{
    // A failed check leaves the dialog open with the user's input; the error box has already been
    // shown.
    if (InputValidate())
        accept();
}

bool EmailMessageSettingsShow(TSV_EmailSender &sender, QWidget *parent)
{
    // A stack dialog, so it is destroyed on return whatever the outcome.
    TfrmSV_EmailMessageSettings dialog(parent);
    dialog.ValuesLoad(sender);
    if (sender.Message().From().isEmpty())
        dialog.edMsgFrom->setFocus();
    else
        dialog.edMsgSubject->setFocus();
    // Values reach the sender only on OK; cancel or close leaves it unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.ValuesSave(sender);
    return true;
}
