#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// A second process of the running test executable that runs one disabled test (its name starts
// with DISABLED_) with this process's settings folder, and answers request lines on its input.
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
    // Closes the child's input and returns its exit code.
    int Finish();

private:
    QProcess m_process;
    QByteArray m_output;
};

namespace TestChild {

// In the child: points XDG_CONFIG_HOME at the parent's settings folder; false when this process
// was not started by TestChildProcess.
bool AdoptParentSettings();
// In the child: answers every request line until the input ends.
void Serve(const std::function<QString(const QStringList &words)> &handler);

} // namespace TestChild
