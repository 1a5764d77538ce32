/*
 * Checks the message-dialog helpers: each button kind's name, its caption with its & marker and
 * its modal result, and the caption for each dialog type. It checks how the default and cancel
 * buttons are chosen under the request-order and priority policies. It also checks that
 * MessageDlgEx, MessageDlgWnd and the warning helpers go through the installed prompter. The tests
 * install a TScriptedPrompter that records every prompt, answers with its scripted results in
 * order and puts back the previous prompter when it goes away. Without one, the cancel button's
 * result answers.
 */
#include "xuLib/Common/Prompter.h"

#include "xuLib/Common/SysUtilsExt.h"

#include "tests/support/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

TEST(Prompter, ButtonKindsHaveTheirNamesCaptionsAndModalResults)
{
    struct Case
    {
        TMsgDlgBtn kind;
        const char *name;
        const char *caption;
        int modalResult;
    };
    const Case cases[] = {
        {mbYes, "Yes", "&Yes", 6},
        {mbNo, "No", "&No", 7},
        {mbOK, "OK", "OK", 1},
        {mbCancel, "Cancel", "Cancel", 2},
        {mbAbort, "Abort", "&Abort", 3},
        {mbRetry, "Retry", "&Retry", 4},
        {mbIgnore, "Ignore", "&Ignore", 5},
        {mbAll, "All", "&All", 8},
        {mbNoToAll, "NoToAll", "N&o to All", 9},
        {mbYesToAll, "YesToAll", "Yes to &All", 10},
        {mbHelp, "Help", "&Help", 0},
        {mbSkip, "Skip", "&Skip", 101},
        {mbSkipToAll, "SkipToAll", "S&kip to All", 102},
        {mbReload, "Reload", "Re&load", 103},
        {mbReparse, "Reparse", "Re&parse", 104},
    };
    // One row per button kind, so a new kind fails this check until it gets a row. The first value
    // past the range throws ENotHandledCaseExpression.
    ASSERT_EQ(std::size(cases), std::size_t(MsgDlgBtnCount));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MsgDlgButtonName(c.kind), QLatin1String(c.name));
        EXPECT_EQ(MsgDlgButtonCaption(c.kind), QLatin1String(c.caption));
        EXPECT_EQ(MsgDlgButtonModalResult(c.kind), c.modalResult);
    }
    EXPECT_THROW(MsgDlgButtonName(TMsgDlgBtn(MsgDlgBtnCount)), ENotHandledCaseExpression);
}

TEST(Prompter, TypeCaptionsAndTheApplicationTitleForCustom)
{
    // mtCustom has no fixed caption and uses the application name.
    QCoreApplication::setApplicationName(QStringLiteral("Kivo Rizi"));
    EXPECT_EQ(MsgDlgTypeCaption(mtWarning), QStringLiteral("Warning"));
    EXPECT_EQ(MsgDlgTypeCaption(mtError), QStringLiteral("Error"));
    EXPECT_EQ(MsgDlgTypeCaption(mtInformation), QStringLiteral("Information"));
    EXPECT_EQ(MsgDlgTypeCaption(mtConfirmation), QStringLiteral("Confirm"));
    EXPECT_EQ(MsgDlgTypeCaption(mtCustom), QStringLiteral("Kivo Rizi"));
}

TEST(Prompter, DefaultAndCancelButtonByPolicy)
{
    struct Case
    {
        TMsgDlgButtons buttons;
        TMsgDlgButtonPolicy policy;
        int defaultIndex;
        int cancelIndex;
    };
    // Where the policies differ: {Retry, OK} takes Retry first in request order but OK under
    // priority. {Ignore, No} cancels with Ignore in request order but with No under priority. A
    // single OK is both default and cancel, and no buttons gives -1 for both.
    const Case cases[] = {
        // Request order: each list scanned in the order the buttons were asked for.
        {{mbNo, mbYes}, bpRequestOrder, 1, 0},
        {{mbAbort, mbSkip}, bpRequestOrder, 0, 1},
        {{mbOK, mbCancel, mbRetry}, bpRequestOrder, 0, 1},
        {{mbRetry, mbOK}, bpRequestOrder, 0, 1},
        {{mbIgnore, mbNo}, bpRequestOrder, 0, 0},
        {{mbCancel, mbNo, mbRetry, mbYes}, bpRequestOrder, 2, 0},
        {{mbSkip, mbReload}, bpRequestOrder, 0, 1},
        {{mbOK}, bpRequestOrder, 0, 0},
        {{}, bpRequestOrder, -1, -1},
        // Priority: Yes, OK, Retry for the default; Cancel, No, Ignore for the cancel button.
        {{mbNo, mbYes}, bpPriority, 1, 0},
        {{mbAbort, mbSkip}, bpPriority, 0, 1},
        {{mbOK, mbCancel, mbRetry}, bpPriority, 0, 1},
        {{mbRetry, mbOK}, bpPriority, 1, 1},
        {{mbIgnore, mbNo}, bpPriority, 0, 1},
        {{mbCancel, mbNo, mbRetry, mbYes}, bpPriority, 3, 0},
        {{mbSkip, mbReload}, bpPriority, 0, 1},
        {{mbOK}, bpPriority, 0, 0},
        {{}, bpPriority, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(MsgDlgDefaultButtonIndex(c.buttons, c.policy), c.defaultIndex);
        EXPECT_EQ(MsgDlgCancelButtonIndex(c.buttons, c.policy), c.cancelIndex);
    }
}

TEST(Prompter, MessageBoxesGoThroughTheInstalledPrompter)
{
    // The answers are used in order and returned as they are, even mrSkip for a dialog that
    // offered no Skip button.
    TScriptedPrompter prompter({mrSkip, mrNo});
    QObject owner;

    // MessageDlgEx records the request-order policy and no owner. MessageDlgWnd records the
    // priority policy and the given owner.
    EXPECT_EQ(MessageDlgEx(QStringLiteral("Check for newer version?"), mtConfirmation, {mbYes, mbNo}, 7), mrSkip);
    EXPECT_EQ(MessageDlgWnd(QStringLiteral("Quit?"), mtWarning, {mbYes, mbNo}, 0, &owner), mrNo);

    ASSERT_EQ(prompter.Prompts().size(), 2);
    const TPrompt &older = prompter.Prompts()[0];
    EXPECT_EQ(older.message, QStringLiteral("Check for newer version?"));
    EXPECT_EQ(older.type, mtConfirmation);
    EXPECT_EQ(older.buttons, (TMsgDlgButtons{mbYes, mbNo}));
    EXPECT_EQ(older.helpContext, 7);
    EXPECT_EQ(older.policy, bpRequestOrder);
    EXPECT_EQ(older.owner, nullptr);
    const TPrompt &classBased = prompter.Prompts()[1];
    EXPECT_EQ(classBased.policy, bpPriority);
    EXPECT_EQ(classBased.owner, &owner);
}

TEST(Prompter, WarningsShowOnceThenAbortSilently)
{
    QObject owner;
    struct Case
    {
        std::function<void()> warn;
        TMsgDlgButtonPolicy policy;
        QObject *owner;
    };
    // WarningShowAndAbort uses request order, and WarningAbort uses priority with whatever owner
    // it receives, including null.
    const Case cases[] = {
        {[] { WarningShowAndAbort(QStringLiteral("Please specify camera name")); }, bpRequestOrder, nullptr},
        {[&owner] { WarningAbort(QStringLiteral("Please specify camera name"), &owner); }, bpPriority, &owner},
        {[] { WarningAbort(QStringLiteral("Please specify camera name"), nullptr); }, bpPriority, nullptr},
    };
    for (const Case &c : cases) {
        TScriptedPrompter prompter({mrOk});
        // Each helper shows one OK-only warning and then throws EAbort.
        EXPECT_THROW(c.warn(), EAbort);
        ASSERT_EQ(prompter.Prompts().size(), 1);
        EXPECT_EQ(prompter.Last().type, mtWarning);
        EXPECT_EQ(prompter.Last().message, QStringLiteral("Please specify camera name"));
        EXPECT_EQ(prompter.Last().buttons, TMsgDlgButtons{mbOK});
        EXPECT_EQ(prompter.Last().policy, c.policy);
        EXPECT_EQ(prompter.Last().owner, c.owner);
    }
}

TEST(Prompter, WithoutAnInstalledPrompterTheCancelButtonAnswers)
{
    // The answer follows the request-order cancel choice: {Skip, Reload} cancels with Reload,
    // {Yes, No, Cancel} with Cancel, and no buttons gives mrNone.
    EXPECT_EQ(MessageDlgEx(QStringLiteral("text"), mtError, {mbSkip, mbReload}, 0), mrReload);
    EXPECT_EQ(MessageDlgWnd(QStringLiteral("text"), mtError, {mbYes, mbNo, mbCancel}, 0, nullptr), mrCancel);
    EXPECT_EQ(MessageDlgEx(QStringLiteral("text"), mtError, {}, 0), mrNone);
}

TEST(Prompter, ScriptedPrompterRestoresThePreviousOne)
{
    TScriptedPrompter outer({mrYes});
    {
        // The inner prompter answers while it exists, and its destruction makes the outer one
        // answer again.
        TScriptedPrompter inner({mrNo});
        EXPECT_EQ(MessageDlgEx(QStringLiteral("inner"), mtConfirmation, {mbYes, mbNo}, 0), mrNo);
    }
    EXPECT_EQ(MessageDlgEx(QStringLiteral("outer"), mtConfirmation, {mbYes, mbNo}, 0), mrYes);
    EXPECT_EQ(outer.Last().message, QStringLiteral("outer"));
}
