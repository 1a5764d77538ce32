/*
 * Tests the e-mail message settings dialog: where focus starts, which tag menu items apply to the
 * focused field, how a tag is inserted, OK's checks, and what OK and Cancel write.
 * TMessageSettings builds the sender on a store whose e-mail section was erased, so each test
 * starts from the sender's defaults. Dialogs shown through EmailMessageSettingsShow are run by
 * TModalDialogDriver callbacks.
 */
#include "Source/Forms/Settings/SV_EmailMessageSettings.h"

#include "Source/Alerts/SV_Email.h"
#include "Source/Base/SV_Settings.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/Source/Forms/Settings/DialogOkRefusal.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// A store without e-mail settings, and the sender on it.
TSV_Settings &EmailSettingsErased(TSV_Settings &store)
{
    store.EraseSection(SV_EmailAlerts::Section);
    return store;
}

struct TMessageSettings
{
    TSV_Settings store;
    // store is declared first, so it exists when EmailSettingsErased runs in this initialiser.
    TSV_EmailSender sender{&EmailSettingsErased(store)};
};

} // namespace

TEST(TfrmSV_EmailMessageSettings, FocusGoesToTheSubjectOnceASenderAddressIsSet)
{
    for (const QString &from : {QString(), QStringLiteral("kivo@home.test")}) {
        SCOPED_TRACE(from.toStdString());
        TMessageSettings settings;
        settings.sender.Message().FromSet(from);
        QWidget *focused = nullptr;
        TModalDialogDriver driver({[&](QWidget *dialog) {
            auto *form = qobject_cast<TfrmSV_EmailMessageSettings *>(dialog);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->windowTitle(), "E-Mail Message Settings");
            focused = form->focusWidget();
            // The cast gives both branches one type. With no sender address, focus starts on From;
            // otherwise it starts on the subject.
            EXPECT_EQ(focused, from.isEmpty() ? static_cast<QWidget *>(form->edMsgFrom) : form->edMsgSubject);
            form->btnCancel->click();
        }});
        // The dialog is closed with Cancel, so Show returns false in both passes.
        EXPECT_FALSE(EmailMessageSettingsShow(settings.sender));
        EXPECT_NE(focused, nullptr);
    }
}

TEST(TfrmSV_EmailMessageSettings, TagItemsServeOnlyTheSubjectAndTheBody)
{
    TMessageSettings settings;
    TfrmSV_EmailMessageSettings form;
    form.ValuesLoad(settings.sender);
    form.show();
    form.activateWindow();
    const struct
    {
        QWidget *focused;
        bool enabled;
    } cases[] = {{form.edMsgFrom, false}, {form.edMsgSubject, true}, {form.mmMsgBody, true}};
    // Tags apply only in the subject and the body, while help stays enabled for every focused
    // field.
    for (const auto &c : cases) {
        c.focused->setFocus();
        form.TagItemsUpdate();
        for (QAction *item : {form.miCameraName, form.miMotionTimeStamp, form.miSnapshotTimeStamp})
            EXPECT_EQ(item->isEnabled(), c.enabled) << item->text().toStdString();
        EXPECT_TRUE(form.miHelp->isEnabled());
    }
}

TEST(TfrmSV_EmailMessageSettings, TagReplacesTheSelection)
{
    TMessageSettings settings;
    TfrmSV_EmailMessageSettings form;
    form.show();
    form.edMsgSubject->setText(QStringLiteral("Alert from Somewhere"));
    form.edMsgSubject->setFocus();
    // The selection starts at 11, just after "Alert from ", and spans the 9 letters of
    // "Somewhere", which the tag then replaces.
    form.edMsgSubject->setSelection(11, 9);
    form.miCameraName->trigger();
    EXPECT_EQ(form.edMsgSubject->text(), "Alert from <~CameraName~>");

    form.mmMsgBody->setPlainText(QStringLiteral("At "));
    form.mmMsgBody->setFocus();
    // With no selection, the tag is inserted at the cursor, here the end of "At ".
    form.mmMsgBody->moveCursor(QTextCursor::End);
    form.miSnapshotTimeStamp->trigger();
    EXPECT_EQ(form.mmMsgBody->toPlainText(), "At <~SnapshotTimeStamp~>");

    form.edMsgFrom->setText(QStringLiteral("kivo@home.test"));
    form.edMsgFrom->setFocus();
    // In the From field the tag is ignored, and the text is left unchanged.
    form.miMotionTimeStamp->trigger();
    EXPECT_EQ(form.edMsgFrom->text(), "kivo@home.test");
}

TEST(TfrmSV_EmailMessageSettings, OkChecksSenderThenSubjectAndKeepsTheDialogOpen)
{
    const struct
    {
        const char *from;
        const char *subject;
        const char *message;
    } cases[] = {
        {"", "Alert", "Field \"From\" cannot be empty"},
        {"kivo", "Alert", "kivo is not valid e-mail address"},
        {"", "", "Field \"From\" cannot be empty"},
        {"kivo@home.test", "", "Subject cannot be empty"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        TfrmSV_EmailMessageSettings form;
        form.show();
        form.edMsgFrom->setText(QString::fromLatin1(c.from));
        form.edMsgSubject->setText(QString::fromLatin1(c.subject));
        OkRefusalExpect(form, *form.btnOk, QString::fromLatin1(c.message));
    }
}

TEST(TfrmSV_EmailMessageSettings, OkWritesEveryValueAndCancelNone)
{
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        TMessageSettings settings;
        const QString subject = settings.sender.Message().Subject();
        TModalDialogDriver driver({[&](QWidget *dialog) {
            auto *form = qobject_cast<TfrmSV_EmailMessageSettings *>(dialog);
            form->edMsgFrom->setText(QStringLiteral("kivo@home.test"));
            form->edMsgSubject->setText(QStringLiteral("Motion <~CameraName~>"));
            // Both boxes start checked, so the clicks clear them. Unchecking the text box disables
            // the body, and OK then stores false while Cancel leaves true.
            form->chbIncludeText->click();
            EXPECT_FALSE(form->mmMsgBody->isEnabled());
            form->chbIncludePicture->click();
            form->mmMsgBody->setPlainText(QStringLiteral("Look"));
            (ok ? form->btnOk : form->btnCancel)->click();
        }});
        EXPECT_EQ(EmailMessageSettingsShow(settings.sender), ok);
        // A fresh sender read from the store shows what the dialog actually wrote.
        TSV_EmailSender stored(&settings.store);
        EXPECT_EQ(stored.Message().From(), ok ? "kivo@home.test" : "");
        EXPECT_EQ(stored.Message().Subject(), ok ? "Motion <~CameraName~>" : subject);
        EXPECT_EQ(stored.MessageBuilder().IncludeText(), !ok);
        EXPECT_EQ(stored.MessageBuilder().IncludePicture(), !ok);
        // The dialog leaves the link option as it was, whichever button closes it.
        EXPECT_TRUE(stored.MessageBuilder().IncludeLink());
        EXPECT_EQ(stored.Message().Body() == "Look", ok);
    }
}
