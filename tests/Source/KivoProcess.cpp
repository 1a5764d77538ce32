/*
 * Starts the Kivo program as a child process for the program tests and reads what it leaves
 * behind. FirstRunDone writes the settings a finished first run leaves. PrivateKivo places the
 * program in a fresh test folder, starts it with an environment built here, and reads the
 * Logs/Kivo.log beside it. Start must come before Signal and Finish, which act on the QProcess it
 * fills. The /proc readers tell which threads sleep waiting for a FUSE daemon and whether the main
 * thread has ended, for tests that hold a stick's daemon.
 */
#include "tests/Source/KivoProcess.h"

#include "Platform/Messages/WindowMessages.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Base/SV_SettingsKeys.h"
#include "xuLib/Common/DateTimeExt.h"

#include "tests/support/EventServing.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

const QString KivoMainClass = QStringLiteral("TfrmSV_Main");

QString FirstRunDone()
{
    // Each call makes a new footage folder and points the catalogue root at it, so the returned
    // root is the one Kivo records below.
    const QString root = TestEnvironment::newFolder(QStringLiteral("footage"));
    TSV_Settings settings;
    settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, root);
    settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Snapshots, TestEnvironment::newFolder(QStringLiteral("snapshots")));
    settings.WriteDateTime(SV_Upgrade::Section, SV_Upgrade::LastUpgradeCheck, DateTimeNow());
    return root;
}

bool KivoWaitUp()
{
    // Retries the message until it is Handled: each try waits up to 5 s, and the whole wait up to
    // 180 s.
    return EventServing::ServeUntil([] {
        return WindowMessages::MessageSend(KivoMainClass, WM_SHOWINSTANCE, 5000) == WindowMessages::TSendResult::Handled;
    }, 180000);
}

int JpegFilesCount(const QString &root)
{
    int count = 0;
    for (QDirIterator it(root, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++count;
    return count;
}

PrivateKivo::PrivateKivo()
{
    const QString folder = TestEnvironment::newFolder(QStringLiteral("program"));
    m_program = folder + QStringLiteral("/Kivo");
    // A symbolic link would not do: the program finds its folder through /proc/self/exe.
    if (::link(KIVO_PROGRAM_FILE, QFile::encodeName(m_program).constData()) != 0)
        QFile::copy(QStringLiteral(KIVO_PROGRAM_FILE), m_program);
    // The log lies in Logs below the program's own folder, so its path is known before the program
    // runs.
    m_log = folder + QStringLiteral("/Logs/Kivo.log");
}

void PrivateKivo::Start(const QProcessEnvironment &environment, const QStringList &prefix,
                        QProcess::ProcessChannelMode channels)
{
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(channels);
    // With a prefix, its first item is the program started and Kivo's path comes after its
    // arguments: {"xvfb-run", "-a"} runs "xvfb-run -a <folder>/Kivo".
    if (prefix.isEmpty())
        process.start(m_program, {});
    else
        process.start(prefix.first(), prefix.mid(1) + QStringList{m_program});
    ASSERT_TRUE(process.waitForStarted());
}

QStringList PrivateKivo::LogLines() const
{
    // Splits on LF and drops a trailing CR, so "a\r\nb\r\n" gives "a" and "b".
    QStringList lines = QString::fromUtf8(FileRead(m_log)).split(u'\n', Qt::SkipEmptyParts);
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

QString PrivateKivo::Folder() const
{
    return QFileInfo(m_program).path();
}

qint64 PrivateKivo::ProgramProcessId() const
{
    // Compares each /proc/<pid>/exe link target with the program's resolved path. This finds Kivo
    // even when a prefix such as setpriv or xvfb-run started it under another process id, and the
    // first match wins.
    const QString program = QFileInfo(m_program).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget() == program)
            return entry.toLongLong();
    }
    return 0;
}

void PrivateKivo::Signal(int signal)
{
    if (process.state() == QProcess::Running && process.processId() > 0)
        ::kill(pid_t(process.processId()), signal);
}

int PrivateKivo::Finish()
{
    // Gives -2 when the process still runs after 120 s. A crash exit, as from a signal, gives -1.
    if (!EventServing::ServeUntil([&] { return process.state() == QProcess::NotRunning; }, 120000))
        return -2;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void RecordingOnStickStart(PrivateKivo &kivo, const QString &root)
{
    QProcessEnvironment environment = TwoCamerasEnvironment();
    SanitizerOptionAdd(environment, QStringLiteral("detect_leaks=0"));
    kivo.Start(environment);
    ASSERT_TRUE(KivoWaitUp());
    ASSERT_TRUE(EventServing::ServeUntil([&] { return JpegFilesCount(root) >= 4; }, 120000))
        << kivo.LogLines().join(u'\n').toStdString();
}

QProcessEnvironment OffscreenEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Removed so that a camera count set in the caller's environment starts no test cameras.
    environment.remove(QStringLiteral("KIVO_TEST_CAMERAS"));
    return environment;
}

QProcessEnvironment TwoCamerasEnvironment()
{
    QProcessEnvironment environment = OffscreenEnvironment();
    environment.insert(QStringLiteral("KIVO_TEST_CAMERAS"), QStringLiteral("2"));
    environment.remove(QStringLiteral("KIVO_TEST_CAMERA_PATTERN"));
    return environment;
}

void SanitizerOptionAdd(QProcessEnvironment &environment, const QString &option)
{
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    // Options are joined by ':', so "abort_on_error=1" plus "detect_leaks=0" gives
    // "abort_on_error=1:detect_leaks=0".
    environment.insert(QStringLiteral("ASAN_OPTIONS"), (sanitizer.isEmpty() ? QString() : sanitizer + u':') + option);
}

QList<qint64> CallsAsleepOnFuse(qint64 processId)
{
    QList<qint64> calls;
    const QString tasks = QStringLiteral("/proc/%1/task/").arg(processId);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A thread whose kernel wait channel is request_wait_answer waits for a FUSE reply. The
        // first field of its syscall file is the number of the call it sleeps in.
        if (FileRead(tasks + task + QStringLiteral("/wchan")) == "request_wait_answer")
            calls << FileRead(tasks + task + QStringLiteral("/syscall")).split(' ').value(0).toLongLong();
    }
    return calls;
}

bool MainThreadEnded(qint64 processId)
{
    const QByteArray stat = FileRead(QStringLiteral("/proc/%1/stat").arg(processId));
    // The state letter follows the last ')' and a space, since the command name in parentheses may
    // itself hold ')': "42 (Kivo) Z 1 ..." reads as a zombie. An empty read counts as ended.
    return stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}
