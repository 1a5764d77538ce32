/*
 * Tests how running programs are closed before an upgrade: one closing pass over a list of window
 * class and display name pairs, the modal closing dialog with its timer and Close button, and the
 * blocking AppsClose call. TWindowThread hosts message windows of this process on a thread of
 * their own, so they can answer while the main thread is blocked in a pass. TProgram starts
 * separate helper processes that rerun this executable's disabled AppsCloseChild test.
 * TCloseDialogWatch polls for the modal dialog while it runs, records each new message and can act
 * on the dialog, for example by pressing Close.
 */
#include "Tools/PictoLinkUpdate/ApplicationCloseForm.h"
#include "Tools/PictoLinkUpdate/ApplicationsClosing.h"

#include "Platform/Messages/WindowMessages.h"
#include "tests/Tools/PictoLinkUpdate/AppsCloseProgram.h"
#include "tests/support/TestChildProcess.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <memory>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Message windows of this process served by a thread of their own, so that they answer while the
// main thread waits in a closing pass.
class TWindowThread
{
public:
    // The thread's event loop must be running before Open, because Open's blocking invocations
    // only return once m_thread has run them.
    TWindowThread() { m_thread.start(); }
    ~TWindowThread()
    {
        // Each window lives on m_thread, so it is deleted there, and the call blocks until that is
        // done. The loop is quit only afterwards, because a call queued to a stopped loop would
        // never run.
        for (MessageWindow *window : m_windows)
            QMetaObject::invokeMethod(window, [window] { delete window; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    TWindowThread(const TWindowThread &) = delete;
    TWindowThread &operator=(const TWindowThread &) = delete;

    // A window of the class that handles each message with onMessage (by default it ignores it).
    bool Open(const QString &className, std::function<void(int)> onMessage = [](int) {})
    {
        auto *window = new MessageWindow;
        // After this move, m_thread handles the window's messages. That is what lets it answer a
        // close request while the test thread is busy inside AppsClosePass.
        window->moveToThread(&m_thread);
        m_windows.append(window);
        bool listening = false;
        // The lambda captures window, onMessage and listening by reference. That is valid only
        // because BlockingQueuedConnection waits until the lambda has run on m_thread.
        QMetaObject::invokeMethod(
            window,
            [&] {
                window->OnMessage = onMessage;
                listening = window->listen(className);
            },
            Qt::BlockingQueuedConnection);
        return listening;
    }

private:
    QThread m_thread;
    QList<MessageWindow *> m_windows;
};

// Samples the closing dialog while it runs modally and lets a test act on it.
class TCloseDialogWatch
{
public:
    explicit TCloseDialogWatch(std::function<void(TfrmApplicationClose *dialog)> action = {})
        : m_action(std::move(action))
    {
        // AppsClose shows the dialog modally, so the test's own code does not resume until it
        // returns. Timers still fire in the dialog's nested event loop, which is why the watch
        // polls every 10 ms.
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<TfrmApplicationClose *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // A text is added only when it differs from the last one recorded. A message that
            // stays up for 50 ticks is therefore recorded once.
            if (messages.isEmpty() || messages.last() != dialog->lblMessage->text())
                messages << dialog->lblMessage->text();
            if (m_action)
                m_action(dialog);
        });
        m_poll.start(10);
    }

    QStringList messages;

private:
    QTimer m_poll;
    std::function<void(TfrmApplicationClose *dialog)> m_action;
};

} // namespace

// The DISABLED_ prefix keeps this test out of ordinary runs, and TProgram starts it by name in a
// second process. When AdoptParentMessageFolder returns false, the test is not running as such a
// child and skips.
TEST(AppsCloseChild, DISABLED_Program)
{
    if (!TestChild::AdoptParentMessageFolder())
        GTEST_SKIP() << "runs only as a helper process";
    QPointer<MessageWindow> window;
    // Each request is the list of words TProgram sends: word 1 is the class, word 2 the instancing
    // and word 3 the behaviour. The reply "listening <pid>" gives the parent the child's process
    // id, and "taken" reports that listen failed.
    TestChild::ServeEvents([&](const QStringList &words) {
        window = new MessageWindow;
        const QString behaviour = words.value(3);
        // This checks for WM_CLOSEREQUEST only; every other message, and every message under
        // "ignore", is dropped.
        window->OnMessage = [&window, behaviour](int message) {
            if (message != WM_CLOSEREQUEST || behaviour == QStringLiteral("ignore"))
                return;
            if (behaviour == QStringLiteral("exit")) {
                QCoreApplication::exit(0);
                return;
            }
            // With "linger", the window disappears at once but the process lives another 2000 ms.
            // The class then has no window while its process still runs.
            window->deleteLater();
            QTimer::singleShot(2000, [] { QCoreApplication::exit(0); });
        };
        const auto instancing = words.value(2) == QStringLiteral("multi") ? MessageWindow::MultiInstance
                                                                           : MessageWindow::SingleInstance;
        if (!window->listen(words.value(1), instancing))
            return QStringLiteral("taken");
        return QStringLiteral("listening %1").arg(QCoreApplication::applicationPid());
    });
    // window is a QPointer, so it is already null once a lingering window's deleteLater has run.
    // Deleting a null pointer does nothing.
    delete window.data();
}

// Each case gets a new TWindowThread inside the loop body, so its windows are deleted at the end
// of the iteration and the next case starts with none.
TEST(AppsClosePass, MessageNamesTheProgramsStillRunning)
{
    struct Case
    {
        const char *name;
        TAOS programs;
        QStringList windows;       // classes with a window that ignores the close request
        QStringList silentWindows; // classes with a window that does not answer in time
        bool closed;
        QString message;
    };
    // Only names of programs that still run appear in the message: one name gives "Closing X...",
    // two give "Closing: X, Y...". An empty name is dropped unless it is the only one, which gives
    // "Closing ...". In the last case a TfrmSV_Main window exists, but none of the listed
    // malformed classes find a window, so the pass reports everything closed.
    const Case cases[] = {
        {"nothing running", {"TfrmSV_Main", "Kivo Rizi"}, {}, {}, true, ""},
        {"one name", {"TfrmSV_Main", "Kivo Rizi", "TfrmSVP_Main", "Kivo Rizi Player"}, {"TfrmSV_Main"}, {}, false,
         "Closing Kivo Rizi..."},
        {"two names", {"TfrmSV_Main", "Kivo Rizi", "TfrmSVP_Main", "Kivo Rizi Player"},
         {"TfrmSV_Main", "TfrmSVP_Main"}, {}, false, "Closing: Kivo Rizi, Kivo Rizi Player..."},
        {"an empty name dropped", {"TfrmSV_Main", "Kivo Rizi", "TfrmTool", ""}, {"TfrmSV_Main", "TfrmTool"}, {},
         false, "Closing Kivo Rizi..."},
        {"only an empty-named one", {"TfrmSV_Main", "Kivo Rizi", "TfrmTool", ""}, {"TfrmTool"}, {}, false,
         "Closing ..."},
        {"names are not trimmed", {"TfrmSV_Main", " Kivo Rizi "}, {"TfrmSV_Main"}, {}, false, "Closing  Kivo Rizi ..."},
        {"a window that does not answer still runs", {"TfrmSV_Main", "Kivo Rizi"}, {}, {"TfrmSV_Main"}, false,
         "Closing Kivo Rizi..."},
        {"classes that are no window class have no window",
         {"", "Empty", "../TfrmSV_Main", "Escaping", "Tfrm SV", "Spaced"}, {"TfrmSV_Main"}, {}, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWindowThread windows;
        for (const QString &className : c.windows)
            ASSERT_TRUE(windows.Open(className));
        for (const QString &className : c.silentWindows)
            ASSERT_TRUE(windows.Open(className, [](int) { QThread::msleep(AppsCloseSendTimeout + 500); }));
        TAppsCloseWatch watch;
        // The message starts out non-empty, so the checks prove that the pass sets it, even to an
        // empty text when everything has closed.
        QString message = QStringLiteral("untouched");
        EXPECT_EQ(AppsClosePass(c.programs, true, message, watch), c.closed);
        EXPECT_EQ(message, c.message);
    }
}

// The forked child waits in pause until a signal arrives. It is registered with the watch without
// any window, so only its process id shows whether it still runs.
TEST(AppsClosePass, ProgramWithoutWindowRunsUntilItsProcessEnds)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // In the child, _exit ends the process without running the atexit handlers of the forked copy
    // of the test process.
    if (child == 0) {
        ::pause();
        _exit(0);
    }
    const TAOS programs{"TfrmSV_Main", "Kivo Rizi"};
    TAppsCloseWatch watch;
    watch.Add(QStringLiteral("TfrmSV_Main"), child);
    QString message;
    EXPECT_FALSE(AppsClosePass(programs, true, message, watch));
    EXPECT_EQ(message, QStringLiteral("Closing Kivo Rizi..."));
    EXPECT_TRUE(ProcessRunning(child));

    // Ended but not yet reaped: a zombie has ended.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    siginfo_t info{};
    // WNOWAIT waits for the child to end but leaves it unreaped, so the child is a zombie while
    // ProcessRunning is checked. The test expects a zombie to count as ended.
    ASSERT_EQ(::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(ProcessRunning(child));
    EXPECT_TRUE(AppsClosePass(programs, true, message, watch));
    // After the child is reaped, its pid no longer names a process. Pid 0 must also report false,
    // while the test's own pid reports true.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(ProcessRunning(child));
    EXPECT_FALSE(ProcessRunning(0));
    EXPECT_TRUE(ProcessRunning(::getpid()));
}

// now starts at 5000 ms, which becomes the time of the first tick. The Close button appears only
// when more than 120000 ms have passed since then: at 119000 and at exactly 120000 it stays
// hidden, and at 121000 it shows.
TEST(TfrmApplicationClose, CloseButtonShowsOnlyAfterMoreThanTwoMinutes)
{
    qint64 now = 5000;
    // A program whose process runs keeps the dialog waiting.
    TAppsCloseWatch watch;
    // The watch holds the test process itself, which is always running, so the dialog never
    // finishes waiting by itself.
    watch.Add(QStringLiteral("TfrmSV_Main"), ::getpid());
    TfrmApplicationClose dialog({"TfrmSV_Main", "Kivo Rizi"}, watch, [&] { return now; });
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kivo Rizi Upgrade"));
    EXPECT_EQ(dialog.btClose->text(), QStringLiteral("&Close"));
    EXPECT_TRUE(dialog.tmrClose->isActive());
    EXPECT_EQ(dialog.tmrClose->interval(), 500);
    QSignalSpy rejected(&dialog, &QDialog::rejected);

    // The tick is called directly instead of waiting for the 500 ms timer, and the clock is the
    // injected lambda. This keeps the test independent of real time.
    dialog.tmrCloseTimer();
    EXPECT_EQ(dialog.lblMessage->text(), QStringLiteral("Closing Kivo Rizi..."));
    EXPECT_TRUE(dialog.tmrClose->isActive());
    const struct
    {
        qint64 sinceFirstTickMs;
        bool shown;
    } ticks[] = {{119000, false}, {120000, false}, {121000, true}};
    for (const auto &tick : ticks) {
        SCOPED_TRACE(tick.sinceFirstTickMs);
        // Escape does nothing while the Close button is hidden.
        dialog.reject();
        EXPECT_EQ(rejected.count(), 0);
        now = 5000 + tick.sinceFirstTickMs;
        dialog.tmrCloseTimer();
        EXPECT_EQ(!dialog.btClose->isHidden(), tick.shown);
    }
    // Clicking Close rejects the dialog exactly once and stops the timer. Closed stays false
    // because the watched process still runs.
    dialog.btClose->click();
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_FALSE(dialog.Closed());
    EXPECT_FALSE(dialog.tmrClose->isActive());
}

TEST(AppsClose, ShowsNoDialogWhenNothingRuns)
{
    TCloseDialogWatch watch;
    // None of the classes has a window, so the call returns true without ever showing the dialog.
    // An empty class paired with a name does not change this.
    EXPECT_TRUE(AppsClose({"TfrmSV_Main", "Kivo Rizi", "", "Nameless"}));
    EXPECT_TRUE(watch.messages.isEmpty());
}

TEST(AppsClose, ReturnsOnlyOnceEveryProgramHasEnded)
{
    TProgram main(QStringLiteral("TfrmSV_Main"), QStringLiteral("single"), QStringLiteral("exit"));
    // The lingering tool removes its window at once but exits two seconds later, so AppsClose must
    // wait for the process and not only for the window.
    TProgram tool(QStringLiteral("TfrmKivoTool"), QStringLiteral("single"), QStringLiteral("linger"));
    TCloseDialogWatch watch;
    EXPECT_TRUE(AppsClose({"TfrmSV_Main", "Kivo Rizi", "TfrmKivoTool", "Kivo Tool"}));
    // The tool's window went at once; its process kept the dialog up until it ended.
    EXPECT_FALSE(ProcessRunning(main.processId));
    EXPECT_FALSE(ProcessRunning(tool.processId));
    // If the check fails, the output includes every message the watch recorded.
    EXPECT_TRUE(watch.messages.contains(QStringLiteral("Closing Kivo Tool..."))) << watch.messages.join(" | ").toStdString();
    EXPECT_EQ(main.process.Finish(), 0);
    EXPECT_EQ(tool.process.Finish(), 0);
}

TEST(AppsClose, ClosesEveryPlayer)
{
    TProgram first(QStringLiteral("TfrmSVP_Main"), QStringLiteral("multi"), QStringLiteral("exit"));
    TProgram second(QStringLiteral("TfrmSVP_Main"), QStringLiteral("multi"), QStringLiteral("exit"));
    // Both players use the same multi-instance class, so there are two windows of that class, and
    // AppsClose has to end both processes.
    EXPECT_NE(first.processId, second.processId);
    EXPECT_EQ(WindowMessages::WindowsFind(QStringLiteral("TfrmSVP_Main")).size(), 2);
    EXPECT_TRUE(AppsClose({"TfrmSVP_Main", "Kivo Rizi Player"}));
    EXPECT_FALSE(ProcessRunning(first.processId));
    EXPECT_FALSE(ProcessRunning(second.processId));
    EXPECT_EQ(first.process.Finish(), 0);
    EXPECT_EQ(second.process.Finish(), 0);
}

TEST(AppsClose, ReturnsFalseWhenTheUserGivesUp)
{
    TProgram stubborn(QStringLiteral("TfrmSV_Main"), QStringLiteral("single"), QStringLiteral("ignore"));
    QElapsedTimer shown;
    // The first poll starts the timer, and the first poll after more than 1500 ms presses Close.
    // The program that ignores close requests then keeps running, and AppsClose returns false.
    TCloseDialogWatch watch([&](TfrmApplicationClose *dialog) {
        // Gives up after the dialog has asked again a few times.
        if (!shown.isValid())
            shown.start();
        else if (shown.elapsed() > 1500)
            dialog->btCloseClick();
    });
    EXPECT_FALSE(AppsClose({"TfrmSV_Main", "Kivo Rizi"}));
    EXPECT_TRUE(ProcessRunning(stubborn.processId));
}
