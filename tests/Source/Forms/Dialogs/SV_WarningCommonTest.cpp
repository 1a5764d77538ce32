/*
 * Tests the shared warning helpers. WarningShowIfEnabled and ExitConfirm each run over one table
 * of cases. The first run uses a fake dialog whose exec scripts the don't-show box and the answer
 * without showing anything. The second opens the real exit confirmation, and TModalDialogDriver
 * hands the opened dialog to Answer, which clicks it as a user would. Each case fixes the flag
 * before the call, how the dialog is left, whether the box ends ticked, the returned result and
 * the flag afterwards. Further tests check the exit dialog's texts and window flags, and each
 * warning's starting icon and its replacement by WarningIconSet.
 */
#include "Source/Forms/Dialogs/SV_WarningCommon.h"

#include "Source/Forms/Dialogs/SV_CloseFrm.h"
#include "Source/Forms/Dialogs/SV_PurgeConfirmDialog.h"
#include "Source/Forms/Dialogs/SV_WarningNoFreeSpace.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "xuLib/Common/Prompter.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// aNoDialog marks a case in which no dialog may open at all; the other values are the ways out of
// an opened dialog.
enum TAnswer { aNoDialog, aOk, aCancel, aCloseBox, aEscape };

struct TWarningCase
{
    const char *name;
    // The flag as it is passed in by reference before the call.
    bool show;
    TAnswer answer;
    bool boxChecked;
    // What the helper must return: true for the flag being off and for OK, false for every other
    // way out.
    bool result;
    // The flag after the call; in the table it goes from on to off only on OK with the box ticked.
    bool showAfter;
};

// The rule of the box, for every way out of the dialog.
const TWarningCase WarningCases[] = {
    {"flag off", false, aNoDialog, false, true, false},
    {"OK with the box", true, aOk, true, true, false},
    {"OK without the box", true, aOk, false, true, true},
    {"Cancel with the box", true, aCancel, true, false, true},
    {"close box with the box", true, aCloseBox, true, false, true},
    {"Escape with the box", true, aEscape, true, false, true},
};

// Answers without showing anything: ticks the box as scripted and returns the answer's result.
class TFakeWarningDialog : public TfrmSV_WarningCommon
{
public:
    // The case and both counters are locals of the test loop, held by reference, so the fake must
    // not outlive one iteration of it.
    TFakeWarningDialog(const TWarningCase &c, int &executed, bool &boxCheckedAtStart)
        : m_case(c), m_executed(executed), m_boxCheckedAtStart(boxCheckedAtStart)
    {
        // A dialog that comes with the box ticked must still open with it cleared.
        cbMessageShow->setChecked(true);
    }

    int exec() override
    {
        ++m_executed;
        // Records the box as exec finds it; the constructor ticked it, so a false here proves the
        // helper cleared it before running the dialog.
        m_boxCheckedAtStart = cbMessageShow->isChecked();
        // Leaves the box as the case scripts it, so the helper reads the user's choice from it
        // after exec returns.
        cbMessageShow->setChecked(m_case.boxChecked);
        switch (m_case.answer) {
        case aOk: return mrOk;
        case aCancel: return mrCancel;
        case aCloseBox:
        case aEscape:
        // Close box, Escape and the unreachable no-dialog case all fall through to
        // QDialog::Rejected, which is neither mrOk nor mrCancel.
        case aNoDialog: break;
        }
        return QDialog::Rejected;
    }

private:
    const TWarningCase &m_case;
    int &m_executed;
    bool &m_boxCheckedAtStart;
};

// Answers the real exit confirmation as a user would.
void Answer(TfrmSV_CloseFrm &dialog, const TWarningCase &c)
{
    // The real dialog must open with the box cleared, whatever the flag was.
    EXPECT_FALSE(dialog.cbMessageShow->isChecked()) << c.name;
    if (c.boxChecked)
        QTest::mouseClick(dialog.cbMessageShow, Qt::LeftButton, {}, QPoint(6, dialog.cbMessageShow->height() / 2));
    // Confirms the click really toggled the box before the dialog is answered.
    EXPECT_EQ(dialog.cbMessageShow->isChecked(), c.boxChecked) << c.name;
    switch (c.answer) {
    case aOk: QTest::mouseClick(dialog.btnOk, Qt::LeftButton); break;
    case aCancel: QTest::mouseClick(dialog.btnCancel, Qt::LeftButton); break;
    case aCloseBox: dialog.close(); break;
    case aEscape: QTest::keyClick(&dialog, Qt::Key_Escape); break;
    // Reaching here means a dialog opened in a case where the flag was off.
    case aNoDialog: ADD_FAILURE() << c.name << ": a dialog opened"; break;
    }
}

// Renders the style's standard icon at 32 by 32 as an image, because QPixmap has no equality
// operator and images can be compared pixel by pixel.
QImage IconImage(QStyle::StandardPixmap icon, QWidget *widget)
{
    return widget->style()->standardIcon(icon, nullptr, widget).pixmap(32, 32).toImage();
}

} // namespace

TEST(TfrmSV_WarningCommon, ShowIfEnabledAndExitConfirmFollowTheBoxForEveryAnswer)
{
    for (const TWarningCase &c : WarningCases) {
        int executed = 0;
        // Starts true so that, once exec has run, only the fake's own recording can make it false.
        bool boxCheckedAtStart = true;
        bool show = c.show;
        // The helper gets a factory, not a dialog; with the flag off it must not run one, which
        // executed staying 0 confirms.
        const bool result = WarningShowIfEnabled(show, [&] {
            return std::make_unique<TFakeWarningDialog>(c, executed, boxCheckedAtStart);
        });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(show, c.showAfter) << c.name;
        EXPECT_EQ(executed, c.answer == aNoDialog ? 0 : 1) << c.name;
        if (executed) {
            EXPECT_FALSE(boxCheckedAtStart) << c.name;
        }
    }

    for (const TWarningCase &c : WarningCases) {
        TModalDialogDriver driver;
        QString title;
        // An action is queued only when a dialog should open, so ActionsLeft of 0 afterwards shows
        // the queued action was used and, in the no-dialog case, that nothing was queued.
        if (c.answer != aNoDialog)
            driver.Then([&](QWidget *dialog) {
                auto *closeFrm = qobject_cast<TfrmSV_CloseFrm *>(dialog);
                // ASSERT inside the lambda only leaves the lambda; Answer is then skipped for a
                // wrong dialog type.
                ASSERT_NE(closeFrm, nullptr) << c.name;
                title = closeFrm->windowTitle();
                Answer(*closeFrm, c);
            });
        bool show = c.show;
        EXPECT_EQ(ExitConfirm(show), c.result) << c.name;
        EXPECT_EQ(show, c.showAfter) << c.name;
        EXPECT_EQ(driver.ActionsLeft(), 0) << c.name;
        if (c.answer != aNoDialog) {
            EXPECT_EQ(title, QStringLiteral("Confirm Application Exit")) << c.name;
        }
    }
}

TEST(TfrmSV_WarningCommon, ExitConfirmationTextsHintsAndButtons)
{
    TfrmSV_CloseFrm dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Confirm Application Exit"));
    EXPECT_EQ(dialog.stxtCaption->text(), QStringLiteral("Are you sure you want to exit Kivo Rizi?"));
    EXPECT_EQ(dialog.cbMessageShow->text(), QStringLiteral("&Don't show this message again"));
    EXPECT_EQ(dialog.cbMessageShow->toolTip(),
              QStringLiteral("Check this checkbox if you do not want to receive this confirmation any more."));
    EXPECT_FALSE(dialog.cbMessageShow->isHidden());
    EXPECT_EQ(dialog.btnOk->text(), QStringLiteral("&Ok"));
    EXPECT_TRUE(dialog.btnOk->isDefault());
    EXPECT_EQ(dialog.btnOk->toolTip(), QStringLiteral("Close Application"));
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(dialog.btnCancel->toolTip(), QStringLiteral("Return to Kivo Rizi"));
    // The exit dialog offers no minimize or maximize buttons but keeps its close button, which the
    // aCloseBox case uses.
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(TfrmSV_WarningCommon, EachWarningShowsItsSystemIcon)
{
    TfrmSV_CloseFrm closeFrm;
    TfrmSV_PurgeConfirmDialog purge;
    TfrmSV_WarningNoFreeSpace noFreeSpace;
    const struct
    {
        TfrmSV_WarningCommon *dialog;
        QStyle::StandardPixmap icon;
    } cases[] = {
        {&closeFrm, QStyle::SP_MessageBoxQuestion},
        {&purge, QStyle::SP_MessageBoxQuestion},
        {&noFreeSpace, QStyle::SP_MessageBoxInformation},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.dialog->imgIcon->pixmap().toImage(), IconImage(c.icon, c.dialog))
            << c.dialog->objectName().toStdString();
        // WarningIconSet must replace the starting icon on each of the three dialog types alike.
        WarningIconSet(c.dialog, QStyle::SP_MessageBoxWarning);
        EXPECT_EQ(c.dialog->imgIcon->pixmap().toImage(), IconImage(QStyle::SP_MessageBoxWarning, c.dialog))
            << c.dialog->objectName().toStdString();
    }
}
