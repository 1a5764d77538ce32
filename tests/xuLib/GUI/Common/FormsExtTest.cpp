/*
 * Tests the guards that keep exceptions thrown in slots, timer ticks and plain calls from
 * escaping. The tests check which errors reach the user as an error prompt, which are only logged
 * or shown as a notice, and which, like EAbort, are dropped. A scripted prompter answers and
 * records every prompt, and a warning capture collects the log lines, so each test can count both.
 * The tick guard test runs one table of steps through a single guarded slot, so each step's
 * outcome depends on the steps before it. The last test checks the application-wide tooltip pause.
 */
#include "xuLib/GUI/Common/FormsExt.h"

#include "Platform/Runtime/Exception.h"
#include "tests/support/EventWait.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/WarningCapture.h"

#include <QHelpEvent>
#include <QMessageBox>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Casts the running application object to TApplicationExt; the tooltip test relies on the test
// binary's application being of that type.
TApplicationExt &Application()
{
    return *static_cast<TApplicationExt *>(QCoreApplication::instance());
}

} // namespace

// A timer's tick that fails: nothing waits for the user (no prompt), the error is logged once per
// change, its notice follows the text without blocking and closes when a tick runs through again.
TEST(FormsExt, TickGuardLogsOncePerChangeAndShowsANoticeThatClosesOnRecovery)
{
    // One tick of the table: what the tick throws, whether it is thrown as EAbort, and whether a
    // new warning line is expected.
    struct Step
    {
        const char *name;
        const char *thrown; // null: the tick runs through
        bool abort;
        bool logged;
    };
    // Order matters. A repeat of the same text is not logged again, but a new text is. EAbort
    // leaves both the log and the notice as they were. After a clean tick the same text counts as
    // new again, as the last step shows.
    const Step steps[] = {
        {"fine", nullptr, false, false},
        {"fails", "Free space query failed", false, true},
        {"fails again", "Free space query failed", false, false},
        {"another reason", "Camera list is locked", false, true},
        {"abort", "told already", true, false},
        {"recovers", nullptr, false, false},
        {"fine again", nullptr, false, false},
        {"fails after recovery", "Camera list is locked", false, true},
    };
    QWidget owner;
    // No scripted answers are given: any prompt would be recorded, and the end of the test
    // requires none.
    TScriptedPrompter prompter(QList<int>{});
    const Step *current = nullptr;
    // The lambda reads current by reference, so one guarded slot serves every step.
    const auto tick = GuardedTickSlot(&owner, [&current] {
        if (!current->thrown)
            return;
        if (current->abort)
            throw EAbort(QString::fromLatin1(current->thrown));
        throw Exception(QString::fromLatin1(current->thrown));
    });
    QString shown;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        current = &step;
        // Created per step so that each count covers this tick alone.
        WarningCapture warnings;
        tick();
        const QStringList logged = warnings.texts().filter(QStringLiteral("Timer tick failed: "));
        EXPECT_EQ(logged.size(), step.logged ? 1 : 0);
        if (step.logged) {
            EXPECT_TRUE(logged.value(0).contains(QString::fromLatin1(step.thrown)));
        }
        // Tracks what the notice should show. A real failure replaces the text, and a clean tick
        // clears it. EAbort keeps the previous text, so "Camera list is locked" is still expected
        // after the abort step.
        if (step.thrown && !step.abort)
            shown = QString::fromLatin1(step.thrown);
        else if (!step.thrown)
            shown.clear();
        const auto *notice = owner.findChild<QMessageBox *>(QStringLiteral("TickFailureNotice"));
        if (shown.isEmpty()) {
            // Closed; it goes from the event loop.
            EXPECT_TRUE(!notice || !notice->isVisible());
        } else {
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(notice->text(), shown);
            EXPECT_EQ(notice->windowModality(), Qt::NonModal);
        }
        // The notice never blocks: at no step is a modal widget active.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    EXPECT_TRUE(prompter.Prompts().isEmpty());
}

// GuardedCall returns true only when the handler finishes. Any failure other than EAbort gives
// exactly one error prompt with an OK button and a warning holding the same text; a thrown int
// shows "Unknown exception".
TEST(FormsExt, GuardShowsTheTextOnceAndSwallowsAbort)
{
    struct Case
    {
        const char *name;
        std::function<void()> handler;
        QString shown; // empty: no box
    };
    const Case cases[] = {
        {"Exception", [] { throw Exception(QStringLiteral("Camera 007 is gone")); }, QStringLiteral("Camera 007 is gone")},
        {"derived", [] { throw ERangeError(QStringLiteral("Range check error")); }, QStringLiteral("Range check error")},
        {"std", [] { throw std::runtime_error("disk full"); }, QStringLiteral("disk full")},
        {"foreign", [] { throw 42; }, QStringLiteral("Unknown exception")},
        {"EAbort", [] { throw EAbort(QStringLiteral("told already")); }, QString()},
        {"none", [] {}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One OK answer is scripted only where a box is expected.
        TScriptedPrompter prompter(c.shown.isEmpty() ? QList<int>{} : QList<int>{mrOk});
        WarningCapture warnings;
        const bool ranThrough = GuardedCall(c.handler);
        // Only the "none" case runs through; EAbort also counts as not running through, even
        // though nothing is shown.
        EXPECT_EQ(ranThrough, QString::fromLatin1(c.name) == QLatin1String("none"));
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(prompter.Prompts().isEmpty());
            EXPECT_TRUE(warnings.texts().isEmpty());
            continue;
        }
        ASSERT_EQ(prompter.Prompts().size(), 1);
        EXPECT_EQ(prompter.Last().message, c.shown);
        EXPECT_EQ(prompter.Last().type, mtError);
        EXPECT_EQ(prompter.Last().buttons, TMsgDlgButtons{mbOK});
        EXPECT_TRUE(warnings.contains(c.shown));
    }
}

// Two of the three throwing slots should prompt: the queued EAbort stays silent, so exactly two OK
// answers are scripted.
TEST(FormsExt, ThrowingSlotsAreShownOnceAndTheLoopGoesOn)
{
    TScriptedPrompter prompter({mrOk, mrOk});
    // Unguarded: the application's event delivery is the last net.
    QTimer::singleShot(0, [] { throw Exception(QStringLiteral("queued slot failed")); });
    QTimer::singleShot(0, [] { throw EAbort(QStringLiteral("silent")); });
    // Guarded at the connection.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, GuardedSlot([] { throw Exception(QStringLiteral("timer slot failed")); }));
    timer.start(0);
    bool later = false;
    // The 20 ms timer fires after the zero-delay ones, so waiting for it lets all three run. The
    // extra 20 ms wait gives late prompts a chance to appear before counting.
    QTimer::singleShot(20, [&] { later = true; });

    ASSERT_TRUE(EventWait::Until([&] { return later; }));
    EventWait::For(20);
    ASSERT_EQ(prompter.Prompts().size(), 2);
    QStringList shown;
    for (const TPrompt &prompt : prompter.Prompts())
        shown.append(prompt.message);
    // Sorted because the order in which the two failures are delivered is not what is tested.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("queued slot failed"), QStringLiteral("timer slot failed")}));
}

TEST(FormsExt, GuardedSlotPassesTheSignalArguments)
{
    TScriptedPrompter prompter;
    QWidget widget;
    QString title;
    // GuardedSlot forwards the signal's QString argument to the wrapped lambda.
    QObject::connect(&widget, &QWidget::windowTitleChanged, GuardedSlot([&](const QString &text) { title = text; }));
    widget.setWindowTitle(QStringLiteral("Kivo Rizi"));
    EXPECT_EQ(title, QStringLiteral("Kivo Rizi"));
}

TEST(FormsExt, TooltipsStayForTheHintHidePause)
{
    QWidget form;
    form.resize(200, 100);
    QWidget plain(&form);
    plain.setGeometry(0, 0, 100, 100);
    plain.setToolTip(QStringLiteral("Plain"));
    QWidget ownTime(&form);
    ownTime.setGeometry(100, 0, 100, 100);
    ownTime.setToolTip(QStringLiteral("Own time"));
    ownTime.setToolTipDuration(3000);
    form.show();
    // Forever is applied to a control that sets no duration of its own, while ownTime keeps its
    // 3000 ms.
    Application().HintHidePauseSet(TApplicationExt::HintHidePauseForever);

    for (QWidget *control : {&plain, &ownTime}) {
        QHelpEvent help(QEvent::ToolTip, QPoint(50, 50), control->mapToGlobal(QPoint(50, 50)));
        QApplication::sendEvent(control, &help);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), control->toolTip());
    }
    EXPECT_EQ(plain.toolTipDuration(), TApplicationExt::HintHidePauseForever);
    EXPECT_EQ(ownTime.toolTipDuration(), 3000);
    // Restores the setting and hides the tip so later tests start without them.
    Application().HintHidePauseSet(-1);
    QToolTip::hideText();
}
