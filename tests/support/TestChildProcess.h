#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// A second process of the running test executable that runs one disabled test (its name starts
// with DISABLED_) with this process's settings and message folders, and answers request lines on
// its input.
// Requests and replies are tab-separated words.
class TestChildProcess
{
public:
    // testName: "Suite.DISABLED_Name".
    explicit TestChildProcess(const QString &testName);
    ~TestChildProcess();

    // Delivers the request at once; the reply waits for Reply.
    void Send(const QStringList &words);
    // The next reply of the child; empty with a test failure when the child ends without one.
    QString Reply();
    QString Request(const QStringList &words)
    {
        Send(words);
        return Reply();
    }
    // Closes the child's input and returns its exit code, also of a child that has ended already.
    int Finish();

private:
    QProcess m_process;
    QByteArray m_output;
};

namespace TestChild {

// In the child: points XDG_CONFIG_HOME at the parent's settings folder; false when this process
// was not started by TestChildProcess.
bool AdoptParentSettings();
// In the child: points XDG_RUNTIME_DIR at the parent's, so both see the same message windows.
bool AdoptParentMessageFolder();
// For a test of the first use of process-wide state. In the test's own process: runs the running
// test again, alone in a new process of this executable, fails the test when it fails there and
// returns true, upon which the test returns. In that new process: returns false, and the test goes on.
bool RunInFreshProcess();
// As RunInFreshProcess, with the new process started as TerminationSignalsBlockedSet starts one.
bool RunInFreshProcessSignalsBlocked();
// The process starts with SIGTERM, SIGINT and SIGHUP blocked, as a program's main blocks them first
// (TTerminationSignals::Block): none of its threads takes one, so it waits for a signals thread.
void TerminationSignalsBlockedSet(QProcess &process);
// Waits for the line among the process's output (the test framework writes its own lines too);
// false when the process ended first or gave no such line for minutes.
bool LineWait(QProcess &process, const QByteArray &line);
// In the child: answers every request line until the input ends.
void Serve(const std::function<QString(const QStringList &words)> &handler);
// In the child: answers request lines from this thread's event loop, so a handler may start work
// that needs the loop (message windows, timers); returns when the input ends or the application
// is told to exit.
void ServeEvents(const std::function<QString(const QStringList &words)> &handler);

} // namespace TestChild
