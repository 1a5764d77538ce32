// Kivo kept on a stick with its footage: its log folder is on the stick too, and the stick stops
// answering while two cameras record.
#include "Platform/Messages/WindowMessages.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Base/SV_SettingsKeys.h"
#include "Source/Engine/SV_SaveFailures.h"
#include "xuLib/Common/DateTimeExt.h"

#include "tests/support/AnswerProbes.h"
#include "tests/support/EventServing.h"
#include "tests/support/FatStick.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using WindowMessages::TSendResult;

namespace {

const QString MainClass = QStringLiteral("TfrmSV_Main");

// Kivo started from a folder of the test's own whose "Logs" is a folder on the stick, with its footage
// on the stick and its standard error output in a file.
class KivoOnAStick
{
public:
    explicit KivoOnAStick(const FatStick &stick)
        : root(stick.Root() + QStringLiteral("/Footage")), log(stick.Root() + QStringLiteral("/Logs/Kivo.log"))
    {
        const QString folder = TestEnvironment::newFolder(QStringLiteral("program"));
        m_program = folder + QStringLiteral("/Kivo");
        // The program finds its folder through /proc/self/exe: a hard link, not a symbolic one.
        if (::link(KIVO_PROGRAM_FILE, QFile::encodeName(m_program).constData()) != 0)
            QFile::copy(QStringLiteral(KIVO_PROGRAM_FILE), m_program);
        QDir().mkpath(root);
        QDir().mkpath(stick.Root() + QStringLiteral("/Logs"));
        QFile::link(stick.Root() + QStringLiteral("/Logs"), folder + QStringLiteral("/Logs"));
        errors = folder + QStringLiteral("/stderr.txt");

        TSV_Settings settings;
        settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, root);
        settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Snapshots, TestEnvironment::newFolder(QStringLiteral("snapshots")));
        settings.WriteDateTime(SV_Upgrade::Section, SV_Upgrade::LastUpgradeCheck, DateTimeNow());
    }

    void Start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("KIVO_TEST_CAMERAS"), QStringLiteral("2"));
        environment.remove(QStringLiteral("KIVO_TEST_CAMERA_PATTERN"));
        // The leak check at exit stops every thread first, and a thread the stick holds never stops.
        const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           (sanitizer.isEmpty() ? QString() : sanitizer + u':') + QStringLiteral("detect_leaks=0"));
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(errors);
        process.start(m_program, {});
    }

    // Read only while the stick answers.
    QStringList LogLines() const
    {
        return QString::fromUtf8(FileRead(log)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    int PicturesCount() const
    {
        int count = 0;
        for (QDirIterator it(root, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
            ++count;
        return count;
    }
    // The process is gone, or all that is left of it are threads in a call the stick's daemon took
    // before it was held, which only the daemon lets go.
    bool MainThreadEnded() const
    {
        const QByteArray stat = FileRead(QStringLiteral("/proc/%1/stat").arg(process.processId()));
        return stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
    }

    const QString root;
    const QString log;
    QString errors;
    QProcess process;

private:
    QString m_program;
};

bool Answers()
{
    return WindowMessages::MessageSend(MainClass, WM_SHOWINSTANCE, 1000) == TSendResult::Handled;
}

// The first line that matches, with the time it begins with.
struct LoggedLine
{
    QString text;
    QDateTime time;
};

LoggedLine LineFind(const QStringList &lines, const QRegularExpression &pattern)
{
    const QStringList found = lines.filter(pattern);
    if (found.isEmpty())
        return {};
    return {found.first(), QDateTime::fromString(found.first().left(19), QStringLiteral("yyyy/MM/dd HH:mm:ss"))};
}

} // namespace

// While the stick holds every call, the window answers its messages over many of its one-second
// ticks and past the bound after which a disk counts as not answering, and says so: for the footage
// and for the log, whose lines wait for the stick and reach it, in their order, once it answers.
// Held again, a SIGTERM ends Kivo within the close's bound, and the lines the stick kept from the
// log are counted on the standard error output.
TEST(KivoLogDisk, TheWindowAnswersAndSaysSoWhileTheLogsDiskHoldsEveryCall)
{
    // exFAT: fusefat opens no file again for writing, so a log could not grow there.
    FatStick stick(512, FatStick::FileSystem::ExFat);
    if (!stick.Unavailable().isEmpty())
        GTEST_SKIP() << "no FUSE exFAT stick: " << stick.Unavailable().toStdString();
    KivoOnAStick kivo(stick);
    kivo.Start();
    ASSERT_TRUE(kivo.process.waitForStarted());
    ASSERT_TRUE(EventServing::ServeUntil(Answers, 60000));
    ASSERT_TRUE(EventServing::ServeUntil([&] { return kivo.PicturesCount() >= 4; }, 120000))
        << kivo.LogLines().join(u'\n').toStdString();

    QDateTime released;
    {
        // Nothing here touches the stick while it is held.
        FatStickHold hold(stick, 120);
        ASSERT_TRUE(hold.Held());
        // Over three times the bound: the footage's saves are held past it first, and the log's
        // line that tells them is then held past it as well.
        const AnswerProbes answers = AnswersProbe(Answers, 3 * TSV_SaveFailures::DiskAnswerMs);
        EXPECT_EQ(answers.answered, answers.probes) << "the slowest answer took " << answers.slowestMs << " ms";
        released = QDateTime::currentDateTime();
        ASSERT_TRUE(hold.Release());
    }
    // Said while the stick held them, written once it answered.
    const QRegularExpression footage(QStringLiteral("Saving snapshots fails \\(camera [\\d, ]+\\): Snapshots cannot be saved "
                                                    "in \"%1\": the disk does not answer")
                                         .arg(QRegularExpression::escape(kivo.root)));
    const QRegularExpression logDisk(QStringLiteral("WN: The disk of \".*/Logs/\" does not answer: the log waits for it"));
    const QRegularExpression logAgain(QStringLiteral("The disk of \".*/Logs/\" answers again: the log is written"));
    ASSERT_TRUE(EventServing::ServeUntil([&] { return !kivo.LogLines().filter(logAgain).isEmpty(); }, 120000))
        << kivo.LogLines().join(u'\n').toStdString();
    const QStringList lines = kivo.LogLines();
    for (const QRegularExpression &pattern : {footage, logDisk}) {
        const LoggedLine line = LineFind(lines, pattern);
        ASSERT_FALSE(line.text.isEmpty()) << pattern.pattern().toStdString() << "\n" << lines.join(u'\n').toStdString();
        EXPECT_LE(line.time, released) << line.text.toStdString();
    }
    EXPECT_LT(lines.indexOf(LineFind(lines, logDisk).text), lines.indexOf(LineFind(lines, logAgain).text));

    FatStickHold hold(stick, 120);
    ASSERT_TRUE(hold.Held());
    QElapsedTimer closing;
    closing.start();
    ::kill(pid_t(kivo.process.processId()), SIGTERM);
    ASSERT_TRUE(EventServing::ServeUntil([&] { return kivo.MainThreadEnded(); }, 120000));
    // The close's bound (18 s), and what the test's own polling adds on a loaded machine.
    EXPECT_LE(closing.elapsed(), 18000 + 5000);
    EXPECT_TRUE(QString::fromUtf8(FileRead(kivo.errors))
                    .contains(QRegularExpression(QStringLiteral("\\d+ log lines not written at the close: the disk of "
                                                                "\".*/Logs/\" does not answer"))))
        << FileRead(kivo.errors).toStdString();
    ASSERT_TRUE(hold.Release());
    ASSERT_TRUE(EventServing::ServeUntil([&] { return kivo.process.state() == QProcess::NotRunning; }, 120000));
    // The close's own end, or the signal's at the bound.
    const bool bySignal = kivo.process.exitStatus() == QProcess::CrashExit && kivo.process.exitCode() == SIGTERM;
    EXPECT_TRUE((kivo.process.exitStatus() == QProcess::NormalExit && kivo.process.exitCode() == 0) || bySignal)
        << kivo.process.exitCode();
}
