/*
 * Exercises the logging helpers: precise date formatting, appending to files under a write lock
 * with retries and a fallback file, the stopwatch counters, and the line layout of TLoggerBase and
 * TLoggerFile. Contention for the lock is staged in two ways: HeldFile holds it through a second
 * descriptor in this process, and OtherProcessHolding holds it from a forked child that takes
 * flock. FakeClock and MemoryLogger make every formatted line fully determined, so expected
 * strings are compared byte for byte. Tests that read the fallback file go through
 * expectFallbackLine, which requires it to hold exactly one line.
 */
#include "xuLib/Common/LoggerExt.h"

#include "xuLib/Common/FileSystemExt.h"
#include "Platform/Runtime/Exception.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The tests add seconds to this value as fractions of 86400, so a TDateTime counts days.
TDateTime at(int year, int month, int day, int hour, int minute, int second, int msec = 0)
{
    return DateTimeEncode(QDate(year, month, day), QTime(hour, minute, second, msec));
}

// A clock the test moves: the counter counts microseconds.
struct FakeClock
{
    // Both fields sit behind shared pointers, so the lambdas copied into a logger's TLoggerClock
    // see every later change the test makes through this struct.
    std::shared_ptr<qint64> ticks = std::make_shared<qint64>(0);
    std::shared_ptr<TDateTime> now = std::make_shared<TDateTime>(at(2024, 5, 17, 9, 3, 7));

    TLoggerClock clock() const
    {
        // A frequency of 1000000 makes one tick one microsecond; the third function supplies the
        // wall-clock time.
        return TLoggerClock{[t = ticks] { return *t; }, 1000000, [n = now] { return *n; }};
    }
};

// Keeps the lines instead of writing them anywhere.
class MemoryLogger : public TLoggerBase
{
public:
    using TLoggerBase::TLoggerBase;
    QStringList lines;

protected:
    // Collects each finished line with all its decoration, so tests can compare exact text without
    // a file.
    void Write(const QString &line, TLogMessageType) override { lines << line; }
};

// Holds a file's write lock the way another program's logger would, through its own descriptor.
class HeldFile
{
public:
    explicit HeldFile(const QString &path)
    {
        // Opening with the lock flag holds the write lock on this descriptor, and the logger opens
        // its own, so it meets the lock even inside the same process.
        EXPECT_TRUE(FileOpenEx(path, fomWrite, 0, true, false, m_fd, 0)) << path.toStdString();
    }
    ~HeldFile() { release(); }
    // Closing the descriptor drops the lock; resetting to -1 makes a later call, such as the
    // destructor's after a test released early, do nothing.
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// A child process that holds the file's write lock until the parent lets it go.
class OtherProcessHolding
{
public:
    explicit OtherProcessHolding(const QString &path)
    {
        // ready carries one status byte from child to parent; m_release is never written, and the
        // child waits for its end-of-file instead.
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(m_release), 0);
        int fd = -1;
        // The child's open has no O_CREAT, so the file must already be there by the time it runs.
        EXPECT_TRUE(FileOpenEx(path, fomRead, 0, true, false, fd, 0));
        ::close(fd);
        const QByteArray name = path.toLocal8Bit();
        m_child = ::fork();
        if (m_child == 0) {
            ::close(m_release[1]);
            const int own = ::open(name.constData(), O_WRONLY);
            // 'L' reports that the exclusive non-blocking flock succeeded, 'F' that open or lock
            // failed; the lock lasts until the child exits.
            const char state = own >= 0 && ::flock(own, LOCK_EX | LOCK_NB) == 0 ? 'L' : 'F';
            ssize_t ignored = ::write(ready[1], &state, 1);
            char byte;
            // Blocks until the parent closes m_release[1] in the destructor; _exit then ends the
            // child without running the parent's destructors or test teardown.
            ignored = ::read(m_release[0], &byte, 1);
            (void)ignored;
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(m_release[0]);
        char state = 0;
        // Waiting for the byte makes the child hold the lock before the constructor returns, so
        // the test's write cannot run ahead of it.
        EXPECT_EQ(::read(ready[0], &state, 1), 1);
        EXPECT_EQ(state, 'L');
        ::close(ready[0]);
    }
    // Closing the write end wakes the child, which exits and drops the lock; waitpid reaps it, so
    // the lock is gone once the destructor returns.
    ~OtherProcessHolding()
    {
        ::close(m_release[1]);
        int status = 0;
        ::waitpid(m_child, &status, 0);
    }

private:
    pid_t m_child = -1;
    int m_release[2] = {-1, -1};
};

// Matches the 19-character timestamp LogTimeToStr produces, such as 2024/05/17 09:03:07.
const QRegularExpression kLogTime(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$"));

// The fallback file's one line, its time checked for form only.
void expectFallbackLine(const QString &fileName, const QString &text)
{
    const QString content = QString::fromUtf8(FileRead(LogFallbackFileNameGet()));
    ASSERT_TRUE(content.endsWith(QStringLiteral("\r\n"))) << content.toStdString();
    // Ending in "\r\n" with exactly one "\r\n" means one line; everything after the 19-character
    // timestamp must match byte for byte.
    EXPECT_EQ(content.count(QStringLiteral("\r\n")), 1) << content.toStdString();
    EXPECT_TRUE(kLogTime.match(content.left(19)).hasMatch()) << content.toStdString();
    EXPECT_EQ(content.mid(19), QStringLiteral(": Can't log to file \"") + fileName + QStringLiteral("\". Data=") +
                                   text + QStringLiteral("\r\n"));
}

} // namespace

TEST(LoggerExt, FormatDateTimePrecise)
{
    const TDateTime time = at(2024, 5, 17, 9, 3, 7, 250);
    const TDateTime early = at(1899, 12, 30, 9, 3, 7) + 0.123456 / 86400.0;
    // 0.9999996 s rounds up to a full second of microseconds, and the carry turns 07 into
    // 08.000000.
    const TDateTime nearlyNext = at(1899, 12, 30, 9, 3, 7) + 0.9999996 / 86400.0;
    // The time separator is always "-", so each ':' of a format shows as '-' and each '/' as the
    // given date separator. "mm" after "hh" reads as minutes, quoted text is copied, single
    // letters drop padding, zzz to zzzzzz give 3 to 6 digits, and -1.25 formats as 1899/12/29.
    struct Case
    {
        const char *format;
        TDateTime time;
        const char *dateSeparator;
        const char *expected;
    } cases[] = {
        {"yyyy/mm/dd hh:nn:ss", time, "/", "2024/05/17 09-03-07"},
        {"yyyy/mm/dd hh:nn:ss", time, ".", "2024.05.17 09-03-07"},
        {"yy m d h:n:s", time, "/", "24 5 17 9-3-7"},
        {"'at' hh:mm \"of\" dd", time, "/", "at 09-03 of 17"},
        {"hh:nn:ss.zzz", time, "/", "09-03-07.250"},
        {"hh:nn:ss.zzzz", time, "/", "09-03-07.2500"},
        {"hh:nn:ss.zzzzzz", early, "/", "09-03-07.123456"},
        {"hh:nn:ss.zzzzzz", nearlyNext, "/", "09-03-08.000000"},
        {"yyyy/mm/dd", -1.25, "/", "1899/12/29"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatDateTimePrecise(QString::fromLatin1(c.format), c.time, QString::fromLatin1(c.dateSeparator),
                                        QStringLiteral("-")),
                  QString::fromLatin1(c.expected))
            << c.format;
    // LogTimeToStr fixes '/' and ':' as separators and shows no fraction, so the 250 ms are
    // dropped.
    EXPECT_EQ(LogTimeToStr(time), QStringLiteral("2024/05/17 09:03:07"));
}

TEST(LoggerExt, FileAppend2EmptyTextTouchesNothing)
{
    const QString file = TestEnvironment::newFolder("append") + "/none/x.log";
    qint64 offset = 7;
    // Empty text returns false at once: offset stays 7, and neither the file nor its missing
    // folder is created.
    EXPECT_FALSE(FileAppend2(file, QString(), offset, 3, 0, true));
    EXPECT_EQ(offset, 7);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(file).path()));
}

TEST(LoggerExt, FileAppend2CreatesFoldersAndReportsOffsets)
{
    const QString file = TestEnvironment::newFolder("append") + "/a/b/c/x.log";
    // offset receives the position at which the text was written.
    qint64 offset = -1;
    ASSERT_TRUE(FileAppend2(file, QStringLiteral("abc"), offset, 0, 0, false));
    EXPECT_EQ(offset, 0);
    ASSERT_TRUE(FileAppend2(file, QStringLiteral("dé"), offset, 0, 0, false));
    // "abc" took three bytes, so the next append lands at 3; "é" is two bytes in UTF-8.
    EXPECT_EQ(offset, 3);
    EXPECT_TRUE(FileAppend(file, QStringLiteral("!"), 0, 0, false));
    // Neither call adds a line ending; FileAppend appends without reporting an offset.
    EXPECT_EQ(FileRead(file), QByteArray("abcd\xc3\xa9!"));
}

TEST(LoggerExt, LockedFileFailsAndFallsBack)
{
    const QString file = TestEnvironment::newFolder("locked") + "/x.log";
    HeldFile held(file);
    qint64 offset = -1;
    // Every attempt meets the held lock, so the line goes to the fallback file with a timestamp
    // and the target's name, and the target stays empty.
    EXPECT_FALSE(LogToFile(file, QStringLiteral("the line"), offset, 3, 10, true));
    EXPECT_EQ(FileRead(file), QByteArray());
    expectFallbackLine(file, QStringLiteral("the line"));

    // FileAppend with its last argument true reports the lock failure by throwing, with the file
    // name in the message.
    EXPECT_EQ(ErrorOf([&] { FileAppend(file, QStringLiteral("x"), 2, 0, true); }),
              QStringLiteral("FileLock(): An error ocurred while setting lock for file ") + file);
}

TEST(LoggerExt, LockedFileWithoutFallbackLeavesNoTrace)
{
    const QString file = TestEnvironment::newFolder("locked") + "/x.log";
    HeldFile held(file);
    qint64 offset = -1;
    // With the fallback turned off, the failure leaves no fallback file at all.
    EXPECT_FALSE(LogToFile(file, QStringLiteral("the line"), offset, 0, 0, false));
    EXPECT_FALSE(QFileInfo::exists(LogFallbackFileNameGet()));
}

TEST(LoggerExt, LockedFallbackFileIsTriedOnceAndGoesNowhereElse)
{
    const QString fallback = LogFallbackFileNameGet();
    HeldFile held(fallback);
    qint64 offset = -1;
    // When the target is the fallback file itself, the line is written nowhere else and the
    // fallback stays empty.
    EXPECT_FALSE(LogToFile(fallback, QStringLiteral("line"), offset, 0, 0, true));
    EXPECT_EQ(FileRead(fallback), QByteArray());
}

TEST(LoggerExt, RetriesUntilTheOtherWriterLetsGo)
{
    const QString file = TestEnvironment::newFolder("retry") + "/x.log";
    HeldFile held(file);
    // Drops the lock after 250 ms, while LogToFile, given the retry arguments 10 and 100, is still
    // trying.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        held.release();
    });
    qint64 offset = -1;
    const bool written = LogToFile(file, QStringLiteral("late line"), offset, 10, 100, true);
    releaser.join();
    EXPECT_TRUE(written);
    // A retry succeeded, so the file holds the line with "\r\n" and nothing went to the fallback.
    EXPECT_EQ(FileRead(file), QByteArray("late line\r\n"));
    EXPECT_FALSE(QFileInfo::exists(LogFallbackFileNameGet()));
}

TEST(LoggerExt, FileHeldByAnotherProcessFallsBack)
{
    const QString file = TestEnvironment::newFolder("process") + "/x.log";
    OtherProcessHolding other(file);
    qint64 offset = -1;
    // A flock held by another process makes LogToFile fail and fall back just as the in-process
    // lock does.
    EXPECT_FALSE(LogToFile(file, QStringLiteral("lost line"), offset, 2, 10, true));
    EXPECT_EQ(FileRead(file), QByteArray());
    expectFallbackLine(file, QStringLiteral("lost line"));
}

TEST(LoggerExt, ShortWriteIsAFailureAndLeavesNoPartialLine)
{
    const QString file = TestEnvironment::newFolder("short") + "/x.log";
    const QByteArray before(990, 'x');
    ASSERT_TRUE(FileAppend(file, QString::fromLatin1(before), 0, 0, false));
    const QString text(100, u'y');
    {
        // The file holds 990 bytes and the limit is 1000, so 100 more characters plus the line
        // ending cannot fit; the limit lasts only to the end of this block.
        FileSizeLimit limit(1000);
        qint64 offset = -1;
        EXPECT_FALSE(LogToFile(file, text, offset, 2, 0, true));
        // FileAppend reports the short write by throwing, and adds no fallback line:
        // expectFallbackLine below finds only LogToFile's.
        EXPECT_TRUE(ErrorOf([&] { FileAppend(file, text, 0, 0, true); })
                        .startsWith(QStringLiteral("FileAppend2 - FileWrite failed, LastWin32ErrorMessage: ")));
    }
    // The failed write left no partial line; the file still equals its first 990 bytes.
    EXPECT_EQ(FileRead(file), before);
    expectFallbackLine(file, text);
}

TEST(LoggerExt, AppendsOfOneProcessDoNotCollide)
{
    const QString file = TestEnvironment::newFolder("threads") + "/x.log";
    constexpr int threads = 6;
    constexpr int lines = 150;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < lines; ++i)
                EXPECT_TRUE(FileAppend(file, QStringLiteral("%1-%2\r\n").arg(t).arg(i), 0, 0, false));
        });
    for (std::thread &writer : writers)
        writer.join();
    const QList<QByteArray> written = FileRead(file).split('\n');
    // 6 threads times 150 lines gives 900 line endings, so the split yields 901 pieces, the last
    // empty; no fallback file means no append failed.
    EXPECT_EQ(written.size(), threads * lines + 1);
    EXPECT_FALSE(QFileInfo::exists(LogFallbackFileNameGet()));
}

TEST(LoggerExt, Stopwatch)
{
    TStopwatch stopwatch;
    // Set to 99 so that the check below proves StopwatchInit clears ticks.
    stopwatch.ticks = 99;
    StopwatchInit(stopwatch);
    EXPECT_EQ(stopwatch.ticks, 0);
    StopwatchStart(stopwatch);
    // The second start only raises nesting; startCounter keeps the outer start.
    StopwatchStart(stopwatch);
    const qint64 outerStart = stopwatch.startCounter;
    // The inner stop lowers nesting to 1 and adds no ticks.
    StopwatchStop(stopwatch);
    EXPECT_EQ(stopwatch.nesting, 1);
    EXPECT_EQ(stopwatch.ticks, 0);
    EXPECT_EQ(stopwatch.startCounter, outerStart);
    // Sleeping 2 ms lets the outer stop add positive ticks.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    StopwatchStop(stopwatch);
    EXPECT_EQ(stopwatch.nesting, 0);
    EXPECT_GT(stopwatch.ticks, 0);
    EXPECT_GE(PreciseCounterGet(), outerStart);
    // A frequency of 1000000000 counts nanoseconds.
    EXPECT_EQ(PreciseCounterFrequencyGet(), 1000000000);
}

TEST(TLoggerFile, LineLayoutByteForByte)
{
    // The missing folders are created by the first write.
    const QString file = TestEnvironment::newFolder("layout") + "/missing/Logs/Kivo.log";
    FakeClock clock;
    TLoggerFile logger(file, false, clock.clock());
    // The elapsed column starts four wide and never narrows: it grows to 7 for 1234.50 and 9 for
    // 123456.79, and later values are padded to that width, as in "    .04"; a zero whole part is
    // left blank. Labels WN:, Er:, IE: and SE: follow the colon; a mandatory line shows mn: with
    // no space instead; each indent level adds two spaces; types 5 and 6 have no label.
    struct Step
    {
        qint64 microseconds;
        TLogMessageType type;
        bool mandatory;
        int indent;
        const char *text;
        const char *line;
    } steps[] = {
        {250, lmtMessage, false, 0, "first", "2024/05/17 09:03:07 ( .25): first"},
        {1520, lmtWarning, false, 0, "Capabilities are not assigned",
         "2024/05/17 09:03:07 (1.52): WN: Capabilities are not assigned"},
        {999, lmtMessage, false, 0, "rounds up", "2024/05/17 09:03:07 (1.00): rounds up"},
        {1234500, lmtError, false, 1, "wide", "2024/05/17 09:03:07 (1234.50): Er:   wide"},
        {40, lmtInternalError, false, 2, "deep", "2024/05/17 09:03:07 (    .04): IE:     deep"},
        {0, lmtSystemError, false, 0, "sys", "2024/05/17 09:03:07 (    .00): SE: sys"},
        {123456789, 5, true, 0, "mandatory", "2024/05/17 09:03:07 (123456.79): mn:mandatory"},
        {5000, 6, false, 0, "plain", "2024/05/17 09:03:07 (     5.00): plain"},
        {5000, lmtMessage, true, 0, "must", "2024/05/17 09:03:07 (     5.00): mn:must"},
    };
    QByteArray expected;
    for (const Step &step : steps) {
        *clock.ticks += step.microseconds;
        logger.IndentLevelSet(step.indent);
        logger.Log(QString::fromLatin1(step.text), step.type, step.mandatory);
        expected += step.line;
        expected += "\r\n";
        // LastLogGet returns the whole line without its "\r\n".
        EXPECT_EQ(logger.LastLogGet(), QString::fromLatin1(step.line));
    }
    EXPECT_EQ(FileRead(file), expected);
}

TEST(TLoggerBase, DecorationAndHooks)
{
    FakeClock clock;
    MemoryLogger logger(false, false, clock.clock());
    *clock.now = at(2007, 3, 15, 23, 59, 58);
    logger.HighlightSet(QStringLiteral("<<"), QStringLiteral(">>"));
    // An indent unit of 3 puts three spaces after the label per level; the highlight wraps the
    // label and text.
    logger.IndentUnitSet(3);
    logger.IndentLevelSet(1);
    logger.Log(QStringLiteral("hot"), lmtWarning);
    // A warning is highlighted by default and a plain message is not.
    logger.Log(QStringLiteral("cold"), lmtMessage);
    // Afterwards only lmtMessage is important, so the error line below gets no highlight.
    logger.ImportantTypesSet(TLogMessageTypes().set(lmtMessage));
    logger.Log(QStringLiteral("now hot"), lmtMessage);
    // Without the elapsed column the ": " goes too, leaving the time text with a trailing space.
    logger.ElapsedColumnSet(false);
    // OnLog edits the time text and the text by reference before they are joined; the brackets
    // enclose the trailing space, and lmtError prints as 3.
    logger.OnLog = [](TLoggerBase *, QString &timeText, TLogMessageType type, QString &text) {
        timeText = QStringLiteral("[") + timeText + QStringLiteral("]");
        text += QStringLiteral(" #%1").arg(type);
    };
    logger.LogFmt(lmtError, false, "Case expression %d is not handled by %s", 7, "x");
    EXPECT_EQ(logger.lines, QStringList({
                                QStringLiteral("2007/03/15 23:59:58 ( .00): <<WN:    hot>>"),
                                QStringLiteral("2007/03/15 23:59:58 ( .00):    cold"),
                                QStringLiteral("2007/03/15 23:59:58 ( .00): <<   now hot>>"),
                                QStringLiteral("[2007/03/15 23:59:58 ]Er:    Case expression 7 is not handled by x #3"),
                            }));
}

TEST(TLoggerBase, PreciseModeCountsFromConstruction)
{
    FakeClock clock;
    *clock.now = at(1899, 12, 30, 9, 3, 7);
    *clock.ticks = 5000000;
    // Precise mode reads the wall clock once, here 09:03:07 at ticks 5000000, and counts later
    // times from the ticks.
    MemoryLogger logger(true, true, clock.clock());
    EXPECT_EQ(logger.TimeFormatGet(), QStringLiteral("hh:nn:ss.zzzzzz"));
    *clock.now = at(2030, 1, 1, 0, 0, 0);
    *clock.ticks += 1500250;
    // The wall clock now says 2030 but is ignored: 1500250 µs adds 1.500250 s to 09:03:07, and the
    // elapsed column reads 1500.25 ms.
    logger.Log(QStringLiteral("x"));
    EXPECT_EQ(logger.lines, QStringList(QStringLiteral("09:03:08.500250 (1500.25): x")));
}

TEST(TLoggerBase, NullLoggerDoesNothing)
{
    // Calls on a null logger return with no effect; with a logger they forward the type, and
    // LogFmt formats printf-style.
    Log(nullptr, QStringLiteral("x"), lmtError);
    LogFmt(nullptr, lmtError, true, "%s", "x");
    FakeClock clock;
    MemoryLogger logger(false, false, clock.clock());
    Log(&logger, QStringLiteral("y"), lmtWarning);
    LogFmt(&logger, lmtMessage, false, "%d", 5);
    ASSERT_EQ(logger.lines.size(), 2);
    EXPECT_TRUE(logger.lines[0].endsWith(QStringLiteral("WN: y")));
    EXPECT_TRUE(logger.lines[1].endsWith(QStringLiteral("): 5")));
}

TEST(TLoggerBase, LastLogDelete)
{
    FakeClock clock;
    MemoryLogger unsafe(false, false, clock.clock());
    // With nothing logged yet, LastLogDelete does nothing.
    unsafe.LastLogDelete();
    unsafe.Log(QStringLiteral("a"));
    unsafe.LastLogTemporarySet();
    // The next Log must delete the temporary line, and MemoryLogger has no deletion, so the base
    // throws.
    EXPECT_EQ(ErrorOf([&] { unsafe.Log(QStringLiteral("b")); }),
              QStringLiteral("TLoggerBase.LastLogDelete not implemented"));

    MemoryLogger safe(false, true, clock.clock());
    // The second constructor argument true marks the logger multithreaded, so LastLogDelete throws
    // at once; the logger keeps working.
    EXPECT_EQ(ErrorOf([&] { safe.LastLogDelete(); }),
              QStringLiteral("TLoggerBase.LastLogDelete(): can not be used in multithreaded application"));
    safe.Log(QStringLiteral("still usable"));
    EXPECT_EQ(safe.lines.size(), 1);
}

TEST(TLoggerFile, TemporaryLineIsReplacedByTheNextPlainMessage)
{
    const QString file = TestEnvironment::newFolder("temp") + "/x.log";
    FakeClock clock;
    TLoggerFile logger(file, false, clock.clock());
    // Without the elapsed column each line is timestamp, space, label and text.
    logger.ElapsedColumnSet(false);
    logger.Log(QStringLiteral("kept"));
    logger.Log(QStringLiteral("progress 10%"));
    logger.LastLogTemporarySet();
    // "progress 10%" was marked temporary, so the plain message "done" takes its place in the
    // file.
    logger.Log(QStringLiteral("done"));
    logger.Log(QStringLiteral("step"));
    logger.LastLogTemporarySet();
    // A warning does not replace the temporary line, so "step" stays.
    logger.Log(QStringLiteral("warning stays"), lmtWarning);
    logger.Log(QStringLiteral("end"));
    EXPECT_EQ(FileRead(file), QByteArray("2024/05/17 09:03:07 kept\r\n"
                                         "2024/05/17 09:03:07 done\r\n"
                                         "2024/05/17 09:03:07 step\r\n"
                                         "2024/05/17 09:03:07 WN: warning stays\r\n"
                                         "2024/05/17 09:03:07 end\r\n"));

    TLoggerFile safe(file, true, clock.clock());
    EXPECT_EQ(ErrorOf([&] { safe.LastLogDelete(); }),
              QStringLiteral("TLoggerFile.LastLogDelete(): can not be used in multithreaded application"));
}

TEST(TLoggerFile, LockedFileDelaysThenFallsBack)
{
    const QString file = TestEnvironment::newFolder("held") + "/Kivo.log";
    FakeClock clock;
    TLoggerFile logger(file, true, clock.clock());
    *clock.ticks += 1520;
    {
        OtherProcessHolding other(file);
        // Written while the child holds the lock, the whole formatted line goes to the fallback
        // instead.
        logger.Log(QStringLiteral("Capabilities are not assigned"), lmtWarning);
    }
    EXPECT_EQ(FileRead(file), QByteArray());
    expectFallbackLine(file, QStringLiteral("2024/05/17 09:03:07 (1.52): WN: Capabilities are not assigned"));
    // The child has exited, so the next line reaches the file.
    logger.Log(QStringLiteral("after"));
    EXPECT_TRUE(FileRead(file).endsWith("): after\r\n"));
}
