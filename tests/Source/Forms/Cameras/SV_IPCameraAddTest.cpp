/*
 * Tests the dialog that adds or edits a network camera. It checks how the IP text is trimmed and
 * stripped of an http scheme, which address and port texts OK refuses and where the focus then
 * goes, and that the port edit takes only digits, typed or pasted. It also checks that
 * IPCameraAddShow and IPCameraEditShow fill the fields from the caller's variables and write them
 * back only on OK. TModalDialogDriver runs one scripted callback on each modal dialog it sees, and
 * TScriptedPrompter records each warning with its scripted answer.
 */
#include "Source/Forms/Cameras/SV_IPCameraAdd.h"

#include "Source/Forms/Cameras/SV_IPCameraAddressFrame.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Uses EXPECT_NE instead of ASSERT_NE because gtest's ASSERT macros can only be used in functions
// that return void.
TfrmSV_IPCameraAdd *AddDialog(QWidget *dialog)
{
    auto *add = qobject_cast<TfrmSV_IPCameraAdd *>(dialog);
    EXPECT_NE(add, nullptr);
    return add;
}

} // namespace

TEST(IPCameraAddTest, TheAddressIsTakenWithoutTheSchemeAndBlanksAndRefusedUnlessAHost)
{
    const struct
    {
        const char *typed;
        const char *port;
        const char *address;
        // The refusal, or empty when accepted.
        const char *refusal;
        bool inPort;
    } cases[] = {
        {" HTTP://cam ", "80", "cam", "", false},
        {"http://192.168.1.20", "8080", "192.168.1.20", "", false},
        {"[fe80::1]", "80", "[fe80::1]", "", false},
        {"", "80", "", "'' is not a valid value for IP Address field. Value must be not empty", false},
        {"https://cam", "80", "https://cam",
         "'https://cam' is not a valid value for IP Address field. Value must be a host name or IP address", false},
        {"cam:8080/x", "80", "cam:8080/x",
         "'cam:8080/x' is not a valid value for IP Address field. Value must be a host name or IP address", false},
        {"a b", "80", "a b", "'a b' is not a valid value for IP Address field. Value must be a host name or IP address", false},
        {"root@cam", "80", "root@cam",
         "'root@cam' is not a valid value for IP Address field. Value must be a host name or IP address", false},
        {"cam", "", "cam", "'' is not a valid value for Port field. Value must be not empty", true},
        {"cam", "0", "cam", "'0' is not a valid value for Port field. Value must be between 1 and 65535", true},
        {"cam", "65536", "cam", "'65536' is not a valid value for Port field. Value must be between 1 and 65535", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // A new dialog for each row keeps an earlier row's acceptance or focus from carrying over.
        TfrmSV_IPCameraAdd dialog;
        dialog.show();
        TfrSV_IPCameraAddress &frame = *dialog.frSV_IPCameraAddress;
        frame.edIP->setText(QString::fromUtf8(c.typed));
        frame.edPort->setText(QString::fromUtf8(c.port));
        EXPECT_EQ(frame.AddressGet(), QString::fromUtf8(c.address));
        TScriptedPrompter prompter({mrOk});
        dialog.btnOk->click();
        // An empty refusal marks a row that must be accepted: there is no prompt and the dialog's
        // result is Accepted.
        if (QByteArray(c.refusal).isEmpty()) {
            EXPECT_TRUE(prompter.Prompts().isEmpty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            continue;
        }
        ASSERT_EQ(prompter.Prompts().size(), 1);
        EXPECT_EQ(prompter.Last().message, QString::fromUtf8(c.refusal));
        EXPECT_EQ(prompter.Last().type, mtWarning);
        // On a refusal the dialog stays open and the focus goes to the edit whose value was
        // refused.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.focusWidget(), c.inPort ? frame.edPort : frame.edIP);
    }
}

TEST(IPCameraAddTest, ThePortTakesDigitsOnlyTypedOrPasted)
{
    TfrmSV_IPCameraAdd dialog;
    dialog.show();
    dialog.frSV_IPCameraAddress->edIP->setText(QStringLiteral("cam"));
    QLineEdit *port = dialog.frSV_IPCameraAddress->edPort;
    // The port edit starts at "80" before anything is typed.
    EXPECT_EQ(port->text(), QStringLiteral("80"));
    port->clear();
    // Only the digits 8,0,8,0,1,2 get through, and the edit keeps just five of them, so the final
    // 2 is dropped and the text is "80801".
    QTest::keyClicks(port, QStringLiteral("8a0-8:0x12"));
    EXPECT_EQ(port->text(), QStringLiteral("80801"));
    QTest::keyClick(port, Qt::Key_Backspace);
    EXPECT_EQ(port->text(), QStringLiteral("8080"));
    port->clear();
    // A pasted text containing non-digits is refused as a whole, so the edit stays empty instead
    // of keeping "8081".
    QApplication::clipboard()->setText(QStringLiteral("80 or 81"));
    port->paste();
    EXPECT_TRUE(port->text().isEmpty());
    // "99999" passes the digit filter and fits in five characters, so only the range check at OK
    // refuses it.
    QApplication::clipboard()->setText(QStringLiteral("99999"));
    port->paste();
    EXPECT_EQ(port->text(), QStringLiteral("99999"));
    TScriptedPrompter prompter({mrOk});
    dialog.btnOk->click();
    EXPECT_EQ(prompter.Last().message,
              QStringLiteral("'99999' is not a valid value for Port field. Value must be between 1 and 65535"));
}

TEST(IPCameraAddTest, AddStartsEmptyAndHandsBackTheValuesOnOk)
{
    // The outputs start with stale values so the test can show that OK overwrites each of them.
    QString address = QStringLiteral("old");
    int port = 0;
    QString userName = QStringLiteral("old");
    QString password = QStringLiteral("old");
    TModalDialogDriver driver({[](QWidget *dialog) {
        TfrmSV_IPCameraAdd *add = AddDialog(dialog);
        EXPECT_EQ(add->windowTitle(), QStringLiteral("Add Network Camera"));
        EXPECT_EQ(add->cbCameraType->currentText(), QStringLiteral("Axis"));
        EXPECT_EQ(add->cbCameraType->count(), 1);
        EXPECT_TRUE(add->frSV_IPCameraAddress->edIP->text().isEmpty());
        EXPECT_TRUE(add->edUserName->text().isEmpty());
        EXPECT_EQ(add->edPassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(add->focusWidget(), add->frSV_IPCameraAddress->edIP);
        // Every edit starts at the same distance from the dialog's left edge.
        const int left = add->edUserName->mapTo(add, QPoint()).x();
        for (const QWidget *edit : std::initializer_list<const QWidget *>{
                 add->cbCameraType, add->frSV_IPCameraAddress->edIP, add->frSV_IPCameraAddress->edPort, add->edPassword})
            EXPECT_EQ(edit->mapTo(add, QPoint()).x(), left) << edit->objectName().toStdString();
        // The address is trimmed and loses its http scheme, giving "cam.local". The blanks in the
        // user name and password are kept, as the checks after the call show.
        add->frSV_IPCameraAddress->edIP->setText(QStringLiteral("http://cam.local "));
        add->frSV_IPCameraAddress->edPort->setText(QStringLiteral("8081"));
        add->edUserName->setText(QStringLiteral(" root"));
        add->edPassword->setText(QStringLiteral("pa ss "));
        add->btnOk->click();
    }});
    // IPCameraAddShow returns true only when the dialog ended with OK.
    ASSERT_TRUE(IPCameraAddShow(address, port, userName, password));
    EXPECT_EQ(address, QStringLiteral("cam.local"));
    EXPECT_EQ(port, 8081);
    EXPECT_EQ(userName, QStringLiteral(" root"));
    EXPECT_EQ(password, QStringLiteral("pa ss "));
}

TEST(IPCameraAddTest, EditShowsTheValuesAndCancelWritesNothing)
{
    QString address = QStringLiteral("cam");
    int port = 8080;
    QString userName = QStringLiteral("root");
    QString password = QStringLiteral("s3cret");
    // The edit dialog opens with the caller's values. The fields are changed and then cancelled,
    // so the function returns false and none of the four variables change.
    TModalDialogDriver driver({[](QWidget *dialog) {
        TfrmSV_IPCameraAdd *edit = AddDialog(dialog);
        EXPECT_EQ(edit->windowTitle(), QStringLiteral("Edit Network Camera"));
        EXPECT_EQ(edit->frSV_IPCameraAddress->edIP->text(), QStringLiteral("cam"));
        EXPECT_EQ(edit->frSV_IPCameraAddress->edPort->text(), QStringLiteral("8080"));
        EXPECT_EQ(edit->edUserName->text(), QStringLiteral("root"));
        EXPECT_EQ(edit->edPassword->text(), QStringLiteral("s3cret"));
        edit->frSV_IPCameraAddress->edIP->setText(QStringLiteral("other"));
        edit->edPassword->setText(QStringLiteral("changed"));
        edit->btnCancel->click();
    }});
    EXPECT_FALSE(IPCameraEditShow(address, port, userName, password));
    EXPECT_EQ(address, QStringLiteral("cam"));
    EXPECT_EQ(port, 8080);
    EXPECT_EQ(userName, QStringLiteral("root"));
    EXPECT_EQ(password, QStringLiteral("s3cret"));
}
