/*
 * Checks the main window's rule functions with tables of plain inputs: which buttons are enabled,
 * how the motion button and start/stop caption read, when motion raises the window, when a camera
 * start is checked, when a balloon hint shows and how its text is filled, and when a close goes
 * ahead. No window or controller is made; each test builds a state, calls one function and
 * compares its results, labelling failures with the inputs.
 */
#include "Source/Forms/Main/SV_MainRules.h"

#include <gtest/gtest.h>

#include <QStringList>

TEST(SV_MainRules, ButtonsEnablingTruthTable)
{
    // Each row pairs an input state with the button flags expected; the rows with two cameras step
    // the started count through 0, 1 and 2.
    struct TCase
    {
        TSV_MainButtonsState state;
        TSV_MainButtonsEnabled enabled;
    };
    // previewPage, paneShown, controller, burning, started, count
    const TCase cases[] = {
        // No camera: Start All and Stop All disabled.
        {{true, false, true, false, 0, 0}, {true, false, false, false, true, false}},
        {{true, true, true, false, 0, 2}, {true, true, true, false, true, true}},
        {{true, true, true, false, 1, 2}, {true, true, true, true, true, true}},
        {{true, true, true, false, 2, 2}, {true, true, false, true, true, true}},
        // Without a controller Start All stays off even with a count mismatch.
        {{true, true, false, false, 0, 1}, {true, true, false, false, true, true}},
        // The logs page: nothing of the cameras.
        {{false, true, true, false, 1, 2}, {true, false, false, false, false, false}},
        // A burn disables Archive only.
        {{true, true, true, true, 1, 2}, {false, true, true, true, true, true}},
    };
    for (const TCase &c : cases) {
        // The trace prints the four flags run together, then started/count, so a failing row can
        // be told from its output.
        SCOPED_TRACE(::testing::Message() << c.state.previewPageActive << c.state.activePaneShown
                                          << c.state.controllerPresent << c.state.burning << " "
                                          << c.state.startedCameras << "/" << c.state.cameraCount);
        // Every field is compared on its own, so a failure names the one button that went wrong.
        const TSV_MainButtonsEnabled enabled = MainButtonsEnabled(c.state);
        EXPECT_EQ(enabled.archive, c.enabled.archive);
        EXPECT_EQ(enabled.fullScreen, c.enabled.fullScreen);
        EXPECT_EQ(enabled.startAll, c.enabled.startAll);
        EXPECT_EQ(enabled.stopAll, c.enabled.stopAll);
        EXPECT_EQ(enabled.cameraMenu, c.enabled.cameraMenu);
        EXPECT_EQ(enabled.cameraActions, c.enabled.cameraActions);
    }
}

TEST(SV_MainRules, MotionButtonFollowsThePaneKindAndStartStopTheRecording)
{
    // The argument picks the pane kind: false gives the motion-recording texts with an unset flag,
    // true the PTZ texts with a set flag.
    EXPECT_EQ(MotionButtonLook(false),
              (TSV_MotionButtonLook{"Enable Record On Motion", "Record on Motion On/Off", false}));
    EXPECT_EQ(MotionButtonLook(true), (TSV_MotionButtonLook{"Enable PTZ Controls", "PTZ Controls On/Off", true}));
    EXPECT_EQ(StartStopCaption(true), "&Stop Recording");
    EXPECT_EQ(StartStopCaption(false), "&Start Recording");
}

TEST(SV_MainRules, MaximizeOnMotionNeedsEveryCondition)
{
    // all is the state that raises the window; each row below flips one field of it through a
    // member pointer, and every flip must stop the raise, so each condition is needed.
    const TSV_MotionRaiseState all{true, true, true, false, true, false};
    EXPECT_TRUE(MaximizeOnMotion(all));
    // Each condition spoiled on its own keeps the window where it is.
    struct TCase
    {
        const char *name;
        bool TSV_MotionRaiseState::*field;
    };
    const TCase cases[] = {{"network camera", &TSV_MotionRaiseState::usbCamera},
                           {"not recording", &TSV_MotionRaiseState::recording},
                           {"setting off", &TSV_MotionRaiseState::maximizeOnMotion},
                           {"calibrating", &TSV_MotionRaiseState::calibrating},
                           {"no motion", &TSV_MotionRaiseState::inMotion},
                           {"program in front", &TSV_MotionRaiseState::programInForeground}};
    for (const TCase &c : cases) {
        TSV_MotionRaiseState state = all;
        // Negating through the member pointer works whichever way the field starts, true or false.
        state.*c.field = !(state.*c.field);
        EXPECT_FALSE(MaximizeOnMotion(state)) << c.name;
    }
}

TEST(SV_MainRules, CameraStartsAreCheckedDuringStartUpOrWithTheSkin)
{
    struct TCase
    {
        bool start;
        bool startingUp;
        bool skinActive;
        bool checked;
    };
    // The six rows agree with start && (startingUp || skinActive): a start is checked only with
    // one of the other two, and a stop never.
    const TCase cases[] = {{true, true, false, true},    {true, false, true, true},  {true, true, true, true},
                           {true, false, false, false},  {false, true, true, false}, {false, false, false, false}};
    for (const TCase &c : cases)
        EXPECT_EQ(CameraStartChecked(c.start, c.startingUp, c.skinActive), c.checked)
            << c.start << c.startingUp << c.skinActive;
}

TEST(SV_MainRules, BalloonHintsByControl)
{
    struct TCase
    {
        TSV_BalloonState state;
        bool shown;
        QString text;
    };
    const QString given = QStringLiteral("Open <~ApplicationName~> logs");
    // The placeholder is replaced in title and text only when the hint is shown; the
    // purge-interval row instead gets text built from the interval string, and hidden rows leave
    // given untouched.
    const TCase cases[] = {
        {{TSV_BalloonTarget::PageControl, true, false, false, {}}, true, "Open Kivo Rizi logs"},
        {{TSV_BalloonTarget::PageControl, true, true, false, {}}, false, given},
        {{TSV_BalloonTarget::PageControl, false, false, false, {}}, false, given},
        {{TSV_BalloonTarget::TakeSnapshotButton, false, false, false, {}}, false, given},
        {{TSV_BalloonTarget::PurgeIntervalPanel, false, false, true, "2 weeks"},
         true,
         "Kivo Rizi will delete footage more than 2 weeks old automatically"},
        {{TSV_BalloonTarget::PurgeIntervalPanel, false, false, false, "2 weeks"}, false, given},
        {{TSV_BalloonTarget::Other, false, false, false, {}}, true, "Open Kivo Rizi logs"},
    };
    for (const TCase &c : cases) {
        QString title = QStringLiteral("<~ApplicationName~>");
        QString text = given;
        // Title and text go in by reference and are compared after the call, along with the
        // returned flag.
        EXPECT_EQ(BalloonHintAllowed(c.state, title, text), c.shown) << int(c.state.target);
        EXPECT_EQ(text, c.text) << int(c.state.target);
        EXPECT_EQ(title, c.shown ? "Kivo Rizi" : "<~ApplicationName~>");
    }
}

TEST(SV_MainRules, CloseQueryTable)
{
    struct TCase
    {
        bool closeRequested;
        bool confirmExit;
        // The dialog's answer, and whether it clears the flag ("Don't show this message again").
        bool answer;
        bool clears;
        bool closes;
        bool storedFlag;
        bool asked;
    };
    // A requested close goes ahead without asking and keeps the flag; otherwise the callback runs,
    // its answer decides the close, and clearing show is written back to the stored flag.
    const TCase cases[] = {
        {true, true, false, false, true, true, false},
        {false, true, true, false, true, true, true},
        {false, true, false, false, false, true, true},
        {false, true, true, true, true, false, true},
        {false, false, true, false, true, false, true},
    };
    for (const TCase &c : cases) {
        bool flag = c.confirmExit;
        bool asked = false;
        // The callback's bool is the flag the function keeps, so setting it false stands for
        // ticking the box that stops the question.
        const bool closes = MainCloseAllowed(c.closeRequested, flag, [&](bool &show) {
            asked = true;
            if (c.clears)
                show = false;
            return c.answer;
        });
        EXPECT_EQ(closes, c.closes);
        EXPECT_EQ(flag, c.storedFlag);
        EXPECT_EQ(asked, c.asked);
    }
}
