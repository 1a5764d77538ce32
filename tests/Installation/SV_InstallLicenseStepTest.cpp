/*
 * Tests for the licence-agreement install step: the page's captions and licence text, the rule
 * that Next is enabled only while the accept button is chosen, and the step result each way out of
 * the page gives. TModalDialogDriver hands the shown dialog to a callback, which drives it while
 * LicenseAgreementStepExecute runs it modally and returns its result. TScriptedPrompter answers
 * the quit confirmation from a scripted list and records each prompt, so the test can check both
 * how many prompts were raised and what they said.
 */
#include "Installation/SV_InstallLicenseStep.h"

#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/EventWait.h"
#include "tests/support/ScriptedPrompter.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every recorded prompt in EveryWayOutGivesItsStepResult must carry exactly this text.
const QString QuitQuestion = QStringLiteral(
    "Setup is not complete. If you quit the setup program now, the components you requested to add/remove will not be "
    "installed/uninstalled.\r\n\r\nYou may run the setup program at a later time to complete the operations.\r\n\r\n"
    "Are you sure you want to quit the setup?");

TfrmSV_InstallLicenseStep *Page(QWidget *dialog)
{
    // EXPECT_NE only records a failure and still returns null, so each caller also asserts before
    // using the page.
    auto *page = qobject_cast<TfrmSV_InstallLicenseStep *>(dialog);
    EXPECT_NE(page, nullptr);
    return page;
}

// A click on the button's indicator (the button may be wider than its text).
void RadioClick(QRadioButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

} // namespace

// The checks are split around show() because the title reads "Setup" before the page is shown and
// a different caption afterwards, and the licence memo has focus only once the page is visible.
TEST(TfrmSV_InstallLicenseStep, ShowsTheLicenceWithTheProductCaption)
{
    TfrmSV_InstallLicenseStep page;
    EXPECT_EQ(page.windowTitle(), QStringLiteral("Setup"));
    EXPECT_EQ(page.lblStatus->text(), QStringLiteral("License Agreement"));
    EXPECT_EQ(page.lblSubtitle->text(), QStringLiteral("Please read the following license agreement carefully."));
    EXPECT_EQ(page.lblInstallShield->text(), QStringLiteral("InstallShield"));
    EXPECT_EQ(page.lblPageDown->text(), QStringLiteral("Press the PAGE DOWN key to see the rest of the agreement."));
    EXPECT_EQ(page.rbAgre->text(), QStringLiteral("I &accept the terms in the License Agreement"));
    EXPECT_EQ(page.rbRefuse->text(), QStringLiteral("I &do not accept the terms in the License Agreement"));
    EXPECT_EQ(page.btnBack->text(), QStringLiteral("Back"));
    EXPECT_EQ(page.btnNext->text(), QStringLiteral("Next"));
    EXPECT_EQ(page.btnCancel->text(), QStringLiteral("Cancel"));
    // With no acceptance chosen yet, the page starts with Next disabled.
    EXPECT_FALSE(page.btnNext->isEnabled());
    EXPECT_FALSE(page.imgPicture->pixmap().isNull());

    page.show();
    EXPECT_EQ(page.windowTitle(), QStringLiteral("Kivo"));
    EXPECT_TRUE(page.mmLicense->isReadOnly());
    EXPECT_EQ(page.mmLicense->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(page.focusWidget(), page.mmLicense);
    const QString text = page.mmLicense->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("GNU GENERAL PUBLIC LICENSE"))) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("END OF TERMS AND CONDITIONS")));
    // Constructing and showing the page sets no result; only the ways out tested below set one.
    EXPECT_EQ(page.StepResult(), SV_StepResultNone);
}

TEST(TfrmSV_InstallLicenseStep, NextIsEnabledOnlyWhileAcceptIsChosen)
{
    // The callback runs while the modal loop of LicenseAgreementStepExecute is active; the final
    // Next click, with accept chosen, is what ends that loop.
    TModalDialogDriver driver({[](QWidget *dialog) {
        TfrmSV_InstallLicenseStep *page = Page(dialog);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->rbRefuse->isChecked());
        EXPECT_FALSE(page->btnNext->isEnabled());
        // A click on the disabled Next must leave the page open.
        QTest::mouseClick(page->btnNext, Qt::LeftButton);
        EXPECT_TRUE(page->isVisible());
        RadioClick(page->rbAgre);
        EXPECT_TRUE(page->btnNext->isEnabled());
        // Choosing refuse again disables Next, so acceptance is checked on every change, not only
        // once.
        RadioClick(page->rbRefuse);
        EXPECT_FALSE(page->btnNext->isEnabled());
        RadioClick(page->rbAgre);
        QTest::mouseClick(page->btnNext, Qt::LeftButton);
    }});
    EXPECT_EQ(LicenseAgreementStepExecute(false), SV_StepResultNext);
}

TEST(TfrmSV_InstallLicenseStep, EveryWayOutGivesItsStepResult)
{
    using TAct = std::function<void(TfrmSV_InstallLicenseStep &page)>;
    // Each act is one way out of the page; the last three must raise the quit question, while Back
    // and Next must not.
    const TAct back = [](TfrmSV_InstallLicenseStep &page) { QTest::mouseClick(page.btnBack, Qt::LeftButton); };
    const TAct next = [](TfrmSV_InstallLicenseStep &page) { QTest::mouseClick(page.btnNext, Qt::LeftButton); };
    const TAct cancel = [](TfrmSV_InstallLicenseStep &page) { QTest::mouseClick(page.btnCancel, Qt::LeftButton); };
    const TAct closeBox = [](TfrmSV_InstallLicenseStep &page) { page.close(); };
    const TAct escape = [](TfrmSV_InstallLicenseStep &page) { QTest::keyClick(&page, Qt::Key_Escape); };
    const struct
    {
        const char *name;
        TAct act;
        // Answers to the quit question, one per act; the act is repeated for each answer.
        QList<int> answers;
        int result;
    } cases[] = {
        {"Back", back, {}, SV_StepResultBack},
        {"Next", next, {}, SV_StepResultNext},
        {"Cancel, Yes", cancel, {mrYes}, SV_StepResultCancel},
        {"Cancel, No, then Yes", cancel, {mrNo, mrYes}, SV_StepResultCancel},
        {"close box, No, then Yes", closeBox, {mrNo, mrYes}, SV_StepResultCancel},
        {"Escape, No, then Yes", escape, {mrNo, mrYes}, SV_StepResultCancel},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh prompter per case keeps each case's answers and recorded prompts apart from the
        // others.
        TScriptedPrompter prompter(c.answers);
        TModalDialogDriver driver({[&](QWidget *dialog) {
            TfrmSV_InstallLicenseStep *page = Page(dialog);
            ASSERT_NE(page, nullptr);
            // Back and Next close the page on their first act, so they need no answers.
            if (c.answers.isEmpty()) {
                c.act(*page);
                return;
            }
            // For {No, Yes} the act runs twice: at i = 0, 0 + 1 < 2 holds, so the page must still
            // be visible with no result; at i = 1 the Yes answer closes it.
            for (int i = 0; i < c.answers.size(); ++i) {
                c.act(*page);
                // Waiting 10 ms lets queued events from the act run before visibility is checked.
                EventWait::For(10);
                // Only the last answer, Yes, closes the page.
                EXPECT_EQ(page->isVisible(), i + 1 < c.answers.size()) << i;
                if (i + 1 < c.answers.size()) {
                    EXPECT_EQ(page->StepResult(), SV_StepResultNone);
                }
            }
        }});
        EXPECT_EQ(LicenseAgreementStepExecute(true), c.result);
        // A prompt count equal to the answer count shows that each cancel attempt asks exactly
        // once and that Back and Next ask nothing.
        EXPECT_EQ(prompter.Prompts().size(), c.answers.size());
        for (const TPrompt &prompt : prompter.Prompts()) {
            EXPECT_EQ(prompt.message, QuitQuestion);
            EXPECT_EQ(prompt.type, mtWarning);
            EXPECT_EQ(prompt.buttons, (TMsgDlgButtons{mbYes, mbNo}));
            EXPECT_EQ(prompt.helpContext, 0);
            EXPECT_EQ(prompt.owner, nullptr);
        }
    }
}
