/*
 * Runs parts of a test in other processes of the same test executable. TestChildProcess starts a
 * child filtered to one test and passes the parent's settings and runtime folders in two
 * environment variables. It then exchanges newline-terminated, tab-separated lines with the child.
 * On the child side, Serve or ServeEvents prefixes each answer with "reply:", so Reply can skip
 * the test framework's own output. FreshProcessRun reruns the current test in a new process and
 * uses a third variable to tell the rerun from the original. Finish closes the child's input,
 * which ends its serving loop.
 */
#include "tests/support/TestChildProcess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace {
// These are needed because the child's own TestEnvironment::setUp overwrites XDG_CONFIG_HOME and
// XDG_RUNTIME_DIR with its own sandbox. The Adopt functions restore the parent's values from these
// variables.
const char ParentSettingsVariable[] = "KIVO_TEST_PARENT_CONFIG";
const char ParentRuntimeVariable[] = "KIVO_TEST_PARENT_RUNTIME";
// Holds the full "Suite.Name" of the test that a rerun should execute.
const char FreshTestVariable[] = "KIVO_TEST_FRESH_PROCESS";
const QByteArray ReplyPrefix = "reply:";
// A safety net against a hung child, not a timing check; below the per-test limit of CTest.
constexpr int ChildWaitMs = 240000;
} // namespace

TestChildProcess::TestChildProcess(const QString &testName)
{
    // Reads this process's current XDG values, which nextTest has already pointed at the running
    // test's folders.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ParentSettingsVariable), qEnvironmentVariable("XDG_CONFIG_HOME"));
    environment.insert(QString::fromLatin1(ParentRuntimeVariable), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Disabled tests run only with this flag, so the child tests stay out of normal runs and run
    // only when a parent asks for them.
    m_process.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + testName});
    EXPECT_TRUE(m_process.waitForStarted(ChildWaitMs)) << m_process.errorString().toStdString();
}

TestChildProcess::~TestChildProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(ChildWaitMs);
    }
}

void TestChildProcess::Send(const QStringList &words)
{
    // The words must not contain tabs or newlines, or the child would see a different split.
    m_process.write(words.join(u'\t').toUtf8() + '\n');
    // QProcess writes from its event loop or a wait on this process: deliver the request now, so
    // several children can work at the same time.
    EXPECT_TRUE(m_process.waitForBytesWritten(ChildWaitMs)) << m_process.errorString().toStdString();
}

QString TestChildProcess::Reply()
{
    for (;;) {
        qsizetype end;
        // m_output keeps whatever follows a reply, so a reply that has already arrived is returned
        // on the next call without waiting. Lines without the prefix, such as the framework's "[
        // RUN ]" lines, are dropped.
        while ((end = m_output.indexOf('\n')) >= 0) {
            const QByteArray line = m_output.left(end);
            m_output.remove(0, end + 1);
            if (line.startsWith(ReplyPrefix))
                return QString::fromUtf8(line.mid(ReplyPrefix.size()));
        }
        // Fails when nothing arrives within ChildWaitMs or when the child has ended. The message
        // tells which of the two happened.
        if (!m_process.waitForReadyRead(ChildWaitMs)) {
            ADD_FAILURE() << (m_process.state() == QProcess::NotRunning
                                  ? "the child process ended without a reply"
                                  : "the child process gave no reply in time");
            return QString();
        }
        m_output += m_process.readAllStandardOutput();
    }
}

int TestChildProcess::Finish()
{
    // Closing the write channel gives the child end-of-input, which ends Serve and ServeEvents.
    m_process.closeWriteChannel();
    // A child that ended by itself may have been reaped already by this process's event loop.
    if (m_process.state() != QProcess::NotRunning) {
        EXPECT_TRUE(m_process.waitForFinished(ChildWaitMs));
    }
    // A crash or kill gives -1, so it can never pass as exit code 0.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

namespace TestChild {

bool AdoptParentSettings()
{
    const QByteArray folder = qgetenv(ParentSettingsVariable);
    if (folder.isEmpty())
        return false;
    qputenv("XDG_CONFIG_HOME", folder);
    return true;
}

bool AdoptParentMessageFolder()
{
    const QByteArray folder = qgetenv(ParentRuntimeVariable);
    if (folder.isEmpty())
        return false;
    qputenv("XDG_RUNTIME_DIR", folder);
    return true;
}

namespace {

bool FreshProcessRun(bool signalsBlocked)
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromUtf8(test->test_suite_name()) + u'.' + QString::fromUtf8(test->name());
    // In the rerun the variable holds this test's name, so the function returns false and the body
    // runs. Comparing the name, rather than only checking that the variable is set, means a
    // different test in that process would still be rerun.
    if (qEnvironmentVariable(FreshTestVariable) == name)
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(FreshTestVariable), name);
    QProcess child;
    child.setProcessEnvironment(environment);
    // The rerun's output appears in this process's log, which the failure message below refers to.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    if (signalsBlocked)
        TerminationSignalsBlockedSet(child);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + name});
    if (!child.waitForStarted(ChildWaitMs)) {
        ADD_FAILURE() << "the test's own process did not start: " << child.errorString().toStdString();
        // Returning true makes the caller return, so the body never runs in the original process.
        return true;
    }
    if (!child.waitForFinished(ChildWaitMs)) {
        // After the timeout the child is killed and reaped, so no stray rerun outlives the test.
        child.kill();
        child.waitForFinished(ChildWaitMs);
        ADD_FAILURE() << "the test's own process did not end in time";
        return true;
    }
    EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        << "the test failed in its own process (its output is above)";
    return true;
}

} // namespace

bool RunInFreshProcess()
{
    return FreshProcessRun(false);
}

bool RunInFreshProcessSignalsBlocked()
{
    return FreshProcessRun(true);
}

void TerminationSignalsBlockedSet(QProcess &process)
{
    // The modifier runs in the child between fork and exec. The blocked mask carries across exec,
    // so the new program starts with these signals blocked.
    process.setChildProcessModifier([] {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&set, signal);
        ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    });
}

bool LineWait(QProcess &process, const QByteArray &line)
{
    for (;;) {
        while (process.canReadLine()) {
            // trimmed makes a line ending in "\r\n" or trailing spaces still match.
            if (process.readLine().trimmed() == line)
                return true;
        }
        if (!process.waitForReadyRead(ChildWaitMs))
            return false;
    }
}

void ServeEvents(const std::function<QString(const QStringList &words)> &handler)
{
    QEventLoop loop;
    // Reading stdin through a notifier lets requests arrive while the loop also serves timers and
    // windows.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // End-of-input (0) and a read error (negative) both stop the loop.
        if (count <= 0) {
            input.setEnabled(false);
            loop.quit();
            return;
        }
        // A partial line waits in pending until its newline arrives in a later read.
        pending.append(buffer, count);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            const QString reply = handler(line.split(u'\t'));
            // std::endl flushes, so the parent's waitForReadyRead sees the reply at once.
            std::cout << ReplyPrefix.constData() << reply.toStdString() << std::endl;
        }
    });
    loop.exec();
}

void Serve(const std::function<QString(const QStringList &words)> &handler)
{
    std::string line;
    // getline blocks this thread and strips the newline. No events are processed between requests.
    while (std::getline(std::cin, line)) {
        const QString reply = handler(QString::fromStdString(line).split(u'\t'));
        std::cout << ReplyPrefix.constData() << reply.toStdString() << std::endl;
    }
}

} // namespace TestChild
