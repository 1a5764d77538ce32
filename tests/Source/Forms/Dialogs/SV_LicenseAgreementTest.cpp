/*
 * Checks that the licence window shows the licence text read-only, with an always-on vertical
 * scroll bar and no close box. It checks that every way of closing it other than the Accept button
 * leaves it open and not accepted. This holds both when the window is shown directly and when it
 * runs modally through LicenseAgreementShow.
 */
#include "Source/Forms/Dialogs/SV_LicenseAgreement.h"

#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/EventWait.h"
#include "xuLib/Common/Prompter.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every way of closing the window other than Accept.
void CloseAttempts(TfrmSV_LicenseAgreement &form)
{
    const struct
    {
        const char *name;
        std::function<void()> attempt;
    } attempts[] = {
        {"close box", [&] { form.close(); }},
        {"Escape", [&] { QTest::keyClick(&form, Qt::Key_Escape); }},
        {"Alt+F4", [&] { QTest::keyClick(&form, Qt::Key_F4, Qt::AltModifier); }},
        {"reject", [&] { form.reject(); }},
        {"accept", [&] { form.accept(); }},
    };
    // All attempts act on the same window, so each later one also confirms the earlier did not
    // close it. Even a direct accept() is refused, because only the button counts. The short event
    // wait lets queued key and close handling run before visibility is checked.
    for (const auto &a : attempts) {
        a.attempt();
        EventWait::For(10);
        EXPECT_TRUE(form.isVisible()) << a.name;
        EXPECT_FALSE(form.Accepted()) << a.name;
    }
}

} // namespace

TEST(TfrmSV_LicenseAgreement, ShowsTheLicenceTextReadOnly)
{
    TfrmSV_LicenseAgreement form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("License Agreement"));
    EXPECT_EQ(form.btnAccept->text(), QStringLiteral("Accept"));
    EXPECT_TRUE(form.mmLicense->isReadOnly());
    EXPECT_EQ(form.mmLicense->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    const QString text = form.mmLicense->toPlainText();
    // left(200) keeps the failure output to the start of the text.
    EXPECT_TRUE(text.contains(QStringLiteral("GNU GENERAL PUBLIC LICENSE"))) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Version 2, June 1991")));
    EXPECT_TRUE(text.contains(QStringLiteral("END OF TERMS AND CONDITIONS")));
    // No close box: the window has no border icons.
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(TfrmSV_LicenseAgreement, CannotBeClosedBeforeAccept)
{
    TfrmSV_LicenseAgreement form;
    form.show();
    CloseAttempts(form);
    // Only the Accept button ends the window, with result mrOk.
    QTest::mouseClick(form.btnAccept, Qt::LeftButton);
    EXPECT_TRUE(form.Accepted());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), mrOk);
}

TEST(TfrmSV_LicenseAgreement, ShowReturnsOnlyAfterAccept)
{
    bool attempted = false;
    // Run modally, the close attempts happen inside LicenseAgreementShow. It returns only after
    // the Accept click, and attempted shows the handler actually ran.
    TModalDialogDriver driver({[&](QWidget *dialog) {
        auto *form = qobject_cast<TfrmSV_LicenseAgreement *>(dialog);
        ASSERT_NE(form, nullptr);
        CloseAttempts(*form);
        attempted = true;
        QTest::mouseClick(form->btnAccept, Qt::LeftButton);
    }});
    LicenseAgreementShow();
    EXPECT_TRUE(attempted);
}
