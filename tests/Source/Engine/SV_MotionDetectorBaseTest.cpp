#include "Source/Engine/SV_MotionDetectorBase.h"

#include "Source/Footage/SV_Catalogue.h"
#include "tests/Source/Engine/FakeMotionClock.h"
#include "tests/support/EventServing.h"
#include "tests/support/FatStick.h"
#include "tests/support/FootageTree.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/WarningCapture.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include <pthread.h>
#include <sys/stat.h>

namespace {

QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0)
{
    return FootageTree::at(year, month, day, hour, minute, second, msec);
}

// A detector that only keeps the log.
class LogDetector : public TSV_MotionDetectorBase
{
public:
    using TSV_MotionDetectorBase::TSV_MotionDetectorBase;

protected:
    void DoEnable(bool) override {}
};

// An enabled log detector of camera 7 over a fresh footage root, on a clock at `start`.
struct LogFixture
{
    explicit LogFixture(const QDateTime &start, const QString &rootFolder = QString())
        : root(rootFolder.isEmpty() ? TestEnvironment::newFolder(QStringLiteral("footage")) : rootFolder), clock(start),
          detector(&clock)
    {
        catalogue.RootValueSet(root);
        detector.CatalogueSet(&catalogue);
        detector.CameraNumberSet(7);
        detector.EnabledSet(true);
    }

    // The level at the clock's time plus `ms`.
    void LevelAfter(qint64 ms, std::uint8_t level)
    {
        clock.Advance(ms);
        detector.LevelSet(level);
    }

    // Whether the writer has written (or found unwritable) every line handed to it.
    bool Written() { return EventServing::ServeUntil([this] { return !detector.MotionLogPending(); }); }

    // The first level and ten seconds more: ten lines handed to the writer.
    void TenSeconds(std::uint8_t level)
    {
        detector.LevelSet(level);
        for (int second = 1; second <= 10; ++second)
            LevelAfter(1000, level);
    }

    QByteArray Log(const char *day)
    {
        EXPECT_TRUE(Written());
        return FileRead(root + u'/' + QLatin1String(day) + QStringLiteral("/7.mdl"));
    }

    QString root;
    TSV_Catalogue catalogue{nullptr};
    FakeMotionClock clock;
    LogDetector detector;
};

// A log fixture over a FUSE stick that is held from the start until Release (none without a stick).
struct HeldStickLog
{
    HeldStickLog()
    {
        if (!stick.Unavailable().isEmpty())
            return;
        log = std::make_unique<LogFixture>(at(2024, 3, 5, 12), stick.Root());
        hold = std::make_unique<FatStickHold>(stick, 60);
    }

    FatStick stick;
    std::unique_ptr<LogFixture> log;
    // Last: lets the stick go before the detector and the stick go.
    std::unique_ptr<FatStickHold> hold;
};

// The warnings that begin with the text, one a line.
std::string WarningsStarting(const WarningCapture &warnings, const QString &text)
{
    QStringList found;
    for (const QString &warning : warnings.texts())
        if (warning.startsWith(text))
            found.append(warning);
    return found.join(u'\n').toStdString();
}

// The names of this process's threads, as the system shows them.
QStringList ThreadNames()
{
    QStringList names;
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        names.append(QString::fromUtf8(FileRead(tasks + u'/' + task + QStringLiteral("/comm"))).trimmed());
    return names;
}

} // namespace

TEST(TSV_MotionDetectorBase, ASecondOfLevelsBecomesOneLineWithTheAverageOfAllThatCloseIt)
{
    LogFixture log(at(2024, 3, 5, 10, 0, 0, 200));
    log.detector.LevelSet(10);
    log.LevelAfter(500, 20);
    log.LevelAfter(600, 30);
    EXPECT_EQ(log.Log("20240305"), QByteArray("<missing>"));
    log.detector.EnabledSet(false);
    EXPECT_EQ(log.Log("20240305"), QByteArray("0.416668981481052,20\r\n"));
}

TEST(TSV_MotionDetectorBase, NoonIsHalfADayAndTheAverageIsTruncated)
{
    LogFixture log(at(2024, 3, 5, 12));
    log.detector.LevelSet(10);
    log.LevelAfter(300, 21);
    log.LevelAfter(700, 0);
    log.LevelAfter(500, 5);
    log.detector.EnabledSet(false);
    EXPECT_EQ(log.Log("20240305"), QByteArray("0.5,10\r\n0.50001157407678,5\r\n"));
}

TEST(TSV_MotionDetectorBase, NineLinesWaitAndTheTenthWritesThemAll)
{
    LogFixture log(at(2024, 3, 5, 12));
    log.detector.LevelSet(15);
    for (int second = 1; second <= 9; ++second)
        log.LevelAfter(1000, 15);
    EXPECT_EQ(log.Log("20240305"), QByteArray("<missing>"));
    log.LevelAfter(1000, 15);
    const QList<QByteArray> lines = log.Log("20240305").split('\n');
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines.first(), QByteArray("0.5,15\r"));
    EXPECT_EQ(lines.at(9), QByteArray("0.500104166669189,15\r"));
    EXPECT_EQ(lines.last(), QByteArray());
}

TEST(TSV_MotionDetectorBase, SwitchingOffWritesTheOpenSecondAndStartsAfresh)
{
    LogFixture log(at(2024, 3, 5, 12));
    log.detector.LevelSet(40);
    log.detector.EnabledSet(false);
    EXPECT_EQ(log.Log("20240305"), QByteArray("0.5,40\r\n"));
    log.detector.EnabledSet(false);
    EXPECT_EQ(log.Log("20240305"), QByteArray("0.5,40\r\n"));

    log.clock.Advance(250);
    log.detector.EnabledSet(true);
    log.detector.LevelSet(60);
    log.detector.EnabledSet(false);
    EXPECT_EQ(log.Log("20240305"), QByteArray("0.5,40\r\n0.500002893517376,60\r\n"));
}

TEST(TSV_MotionDetectorBase, ASecondBeforeMidnightGoesToItsOwnDaysFile)
{
    LogFixture log(at(2024, 2, 29, 23, 59, 59, 600));
    log.detector.LevelSet(40);
    log.LevelAfter(700, 60);
    log.LevelAfter(700, 2);
    log.LevelAfter(300, 4);
    log.detector.EnabledSet(false);
    EXPECT_EQ(log.Log("20240229"), QByteArray("0.999995370373654,34\r\n"));
    EXPECT_EQ(log.Log("20240301"), QByteArray("0.0000115740767796524,4\r\n"));
}

// The time is the fraction of the bucket's start date-time in general form, 15 significant digits:
// fixed from 0.00001 on, below it a mantissa with "E" and the exponent.
TEST(TSV_MotionDetectorBase, TheTimeIsTheFractionOfTheStartDateTimeInGeneralForm)
{
    const struct
    {
        QDateTime start;
        const char *line;
    } cases[] = {
        {at(2026, 12, 14, 12, 0, 1, 100), "0.500012731477909,25\r\n"},
        {at(2024, 3, 5, 12), "0.5,25\r\n"},
        {at(2024, 3, 5, 6), "0.25,25\r\n"},
        {at(2024, 3, 5, 0, 0, 1), "0.0000115740767796524,25\r\n"},
        {at(2024, 3, 5, 0, 0, 0, 500), "5.78703475184739E-6,25\r\n"},
        {at(2024, 3, 5), "0,25\r\n"},
    };
    for (const auto &c : cases) {
        LogFixture log(c.start);
        log.detector.LevelSet(25);
        log.detector.EnabledSet(false);
        EXPECT_EQ(log.Log(qPrintable(c.start.toString(QStringLiteral("yyyyMMdd")))), QByteArray(c.line))
            << qPrintable(c.start.toString(Qt::ISODateWithMs));
    }
}

TEST(TSV_MotionDetectorBase, NumbersUseAPointWhateverTheLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        LogFixture log(at(2024, 3, 5, 12));
        log.detector.LevelSet(15);
        log.detector.EnabledSet(false);
        EXPECT_EQ(log.Log("20240305"), QByteArray("0.5,15\r\n"));
    }
    QLocale::setDefault(saved);
}

TEST(TSV_MotionDetectorBase, AClockSetBackClosesTheSecond)
{
    LogFixture log(at(2024, 3, 5, 12, 0, 5));
    log.detector.LevelSet(10);
    log.clock.Set(at(2024, 3, 5, 12, 0, 2));
    log.detector.LevelSet(30);
    log.detector.LevelSet(50);
    log.detector.EnabledSet(false);
    EXPECT_EQ(log.Log("20240305"), QByteArray("0.500057870369346,20\r\n0.500023148146283,50\r\n"));
}

TEST(TSV_MotionDetectorBase, WriteFailuresOnTheCaptureThreadAreLoggedAndTheLinesDropped)
{
    LogFixture log(at(2024, 3, 5, 12));
    // A file where the day folder must go.
    FileWrite(log.root + QStringLiteral("/20240305"), "in the way");
    WarningCapture warnings;
    log.detector.LevelSet(1);
    for (int second = 1; second <= 10; ++second)
        EXPECT_NO_THROW(log.LevelAfter(1000, 1));
    EXPECT_TRUE(log.Written());
    EXPECT_TRUE(warnings.contains(QStringLiteral("Motion level log of camera 7 not written"))) << qPrintable(warnings.texts().join('\n'));

    // The lines that failed are not tried again; the second still open then is written.
    QFile::remove(log.root + QStringLiteral("/20240305"));
    log.clock.Set(at(2024, 3, 6, 12));
    log.detector.LevelSet(3);
    log.LevelAfter(1000, 3);
    log.detector.EnabledSet(false);
    EXPECT_EQ(log.Log("20240305"), QByteArray("0.500115740738693,3\r\n"));
    EXPECT_EQ(log.Log("20240306"), QByteArray("0.5,3\r\n"));
}

TEST(TSV_MotionDetectorBase, WithoutACatalogueCaptureGoesOnAndSwitchingOffRaises)
{
    FakeMotionClock clock(at(2024, 3, 5, 12));
    LogDetector detector(&clock);
    EXPECT_EQ(ErrorOf([&] { detector.CatalogueGet(); }), QStringLiteral("Motion Detector Catalog is not assigned"));
    detector.EnabledSet(true);
    WarningCapture warnings;
    for (int second = 0; second <= 10; ++second) {
        EXPECT_NO_THROW(detector.LevelSet(9));
        clock.Advance(1000);
    }
    EXPECT_TRUE(warnings.contains(QStringLiteral("Motion Detector Catalog is not assigned")));
    detector.LevelSet(9);
    EXPECT_EQ(ErrorOf([&] { detector.EnabledSet(false); }), QStringLiteral("Motion Detector Catalog is not assigned"));
    EXPECT_FALSE(detector.EnabledGet());
    EXPECT_EQ(detector.LevelGet(), 0);
}

// The capture thread hands ten lines over while the stick is held; neither it nor the main
// thread (reading the level, switching the detector off) waits for the stick, and once it answers
// the writer writes what was handed over, the held batch first.
TEST(TSV_MotionDetectorBase, AStickThatDoesNotAnswerHoldsNeitherCaptureNorTheMainThread)
{
    HeldStickLog held;
    if (!held.stick.Unavailable().isEmpty())
        GTEST_SKIP() << held.stick.Unavailable().toStdString();
    ASSERT_TRUE(held.hold->Held());
    LogFixture &log = *held.log;
    std::atomic<bool> captured = false;
    std::thread capture([&] {
        log.detector.LevelSet(15);
        for (int second = 1; second <= 12; ++second)
            log.LevelAfter(1000, 15);
        captured = true;
    });
    EXPECT_TRUE(EventServing::ServeUntil([&] { return captured.load(); }));
    capture.join();
    EXPECT_EQ(log.detector.LevelGet(), 15);
    log.detector.EnabledSet(false);
    EXPECT_TRUE(log.detector.MotionLogPending());
    EXPECT_TRUE(held.hold->Release());

    const QList<QByteArray> lines = log.Log("20240305").split('\n');
    ASSERT_GE(lines.size(), 11);
    EXPECT_EQ(lines.first(), QByteArray("0.5,15\r"));
    EXPECT_EQ(lines.at(9), QByteArray("0.500104166669189,15\r"));
}

// Destroyed while its writer is held, the detector goes at once and counts the lines its writer
// has not written (the level that closes a second belongs to it: eleven lines).
TEST(TSV_MotionDetectorBase, ADetectorGoneWhileTheStickIsHeldCountsWhatWasNotWritten)
{
    HeldStickLog held;
    if (!held.stick.Unavailable().isEmpty())
        GTEST_SKIP() << held.stick.Unavailable().toStdString();
    ASSERT_TRUE(held.hold->Held());
    held.log->TenSeconds(15);
    held.log->LevelAfter(1000, 15);
    held.log->detector.EnabledSet(false);
    ASSERT_TRUE(EventServing::ServeUntil([] { return FatStick::CallsWaiting() > 0; }));
    WarningCapture warnings;
    held.log.reset();
    EXPECT_TRUE(
        warnings.contains(QStringLiteral("11 motion level lines of camera 7 not written: the disk does not answer")))
        << qPrintable(warnings.texts().join('\n'));
    EXPECT_TRUE(held.hold->Release());
    // The given-up writer is let go: nothing may wait on the stick when it goes.
    EXPECT_TRUE(EventServing::ServeUntil([] { return FatStick::CallsWaiting() == 0; }));
}

// While the writer is held, at most LinesWaitingMax lines wait for it; the rest are counted, and
// the count is logged once it answers again.
TEST(TSV_MotionDetectorBase, LinesBeyondWhatMayWaitForAHeldStickAreCounted)
{
    HeldStickLog held;
    if (!held.stick.Unavailable().isEmpty())
        GTEST_SKIP() << held.stick.Unavailable().toStdString();
    ASSERT_TRUE(held.hold->Held());
    LogFixture &log = *held.log;
    log.TenSeconds(15);
    ASSERT_TRUE(EventServing::ServeUntil([] { return FatStick::CallsWaiting() > 0; }));
    const int beyond = 50;
    for (std::size_t second = 0; second < TSV_MotionDetectorBase::LinesWaitingMax + beyond; ++second)
        log.LevelAfter(1000, 15);
    WarningCapture warnings;
    EXPECT_TRUE(held.hold->Release());
    EXPECT_TRUE(log.Written());
    // Told by the writer once it has nothing left to write.
    const QString told = QStringLiteral("%1 motion level lines of camera 7 not written: the disk did not answer").arg(beyond);
    EXPECT_TRUE(EventServing::ServeUntil([&] { return warnings.contains(told); })) << qPrintable(warnings.texts().join('\n'));
}

// A footage folder that cannot be written is logged once, with its own error, however many lines
// fail; when lines are written again, the lines lost meanwhile are counted once.
TEST(TSV_MotionDetectorBase, AFailingFolderIsLoggedOnceWithItsErrorAndItsLostLinesCountedWhenItWorksAgain)
{
    FatStick stick;
    const struct
    {
        const char *what;
        const char *error;
    } cases[] = {
        {"missing", nullptr},
        {"a link to itself", "Too many levels of symbolic links"},
        {"on a pulled stick", "Transport endpoint is not connected"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString what = QString::fromLatin1(c.what);
        const QString folder = TestEnvironment::newFolder(QStringLiteral("footage"));
        QString root = folder + QStringLiteral("/root");
        if (what == QStringLiteral("a link to itself")) {
            ASSERT_TRUE(QFile::link(root, root));
        } else if (what == QStringLiteral("on a pulled stick")) {
            // Left out without FUSE.
            if (!stick.Unavailable().isEmpty())
                continue;
            root = stick.Root();
            ASSERT_TRUE(stick.Kill());
            // The kernel fails the calls once the daemon has gone.
            ASSERT_TRUE(EventServing::ServeUntil([&] {
                struct stat status;
                return ::stat(QFile::encodeName(root).constData(), &status) != 0 && errno == ENOTCONN;
            }));
        }
        LogFixture log(at(2024, 3, 5, 12), root);
        WarningCapture warnings;
        log.TenSeconds(15);
        for (int second = 1; second <= 20; ++second)
            log.LevelAfter(1000, 15);
        ASSERT_TRUE(log.Written());
        const QString failure = c.error ? QStringLiteral("The footage folder \"%1\" cannot be used: %2").arg(root, c.error)
                                        : QStringLiteral("The footage folder \"%1\" does not exist").arg(root);
        EXPECT_EQ(WarningsStarting(warnings, QStringLiteral("Motion level log of camera 7")),
                  (QStringLiteral("Motion level log of camera 7 not written: ") + failure).toStdString());

        // A working folder: the next ten lines are written and the thirty before them counted.
        log.root = TestEnvironment::newFolder(QStringLiteral("footage"));
        log.catalogue.RootValueSet(log.root);
        for (int second = 1; second <= 10; ++second)
            log.LevelAfter(1000, 15);
        EXPECT_EQ(log.Log("20240305").count('\n'), 10);
        EXPECT_EQ(WarningsStarting(warnings, QStringLiteral("The motion level log of camera 7")),
                  "The motion level log of camera 7 is written again; 30 lines were not written meanwhile");
    }
}

// A detector that goes while its writes fail counts the lines they lost.
TEST(TSV_MotionDetectorBase, ADetectorGoneWhileWritingFailsCountsTheLinesLost)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("footage")) + QStringLiteral("/gone");
    auto log = std::make_unique<LogFixture>(at(2024, 3, 5, 12), root);
    log->TenSeconds(15);
    ASSERT_TRUE(log->Written());
    WarningCapture warnings;
    log.reset();
    EXPECT_EQ(WarningsStarting(warnings, QStringLiteral("10 motion level lines")),
              QStringLiteral("10 motion level lines of camera 7 not written: The footage folder \"%1\" does not exist")
                  .arg(root)
                  .toStdString());
}

// The writer's thread is named after its job, not after the capture thread that handed it its
// first lines.
TEST(TSV_MotionDetectorBase, TheWritersThreadIsNamedAfterItsJob)
{
    LogFixture log(at(2024, 3, 5, 12));
    std::thread capture([&] {
        pthread_setname_np(pthread_self(), "videotestsrc7:s");
        log.TenSeconds(15);
    });
    capture.join();
    ASSERT_TRUE(log.Written());
    const QStringList names = ThreadNames();
    EXPECT_FALSE(names.contains(QStringLiteral("videotestsrc7:s"))) << qPrintable(names.join(u','));
    EXPECT_TRUE(names.contains(QStringLiteral("motion log"))) << qPrintable(names.join(u','));
}
