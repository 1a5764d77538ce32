/*
 * Exercises the logging layer: a file logger driven by an injected clock and thread-id source,
 * dated file names, a process-wide global logger that is created and freed around writes,
 * per-thread writes, named logs with an optional date suffix, and concurrent writers. Each test
 * first points logging at a program file in a fresh folder, so its logs land in that folder's Logs
 * subfolder. Before reading a file, the tests wait for pending global writes with LogWritesWait.
 * They then split the file into CRLF-terminated lines and match each line against a timestamp
 * pattern.
 */
#include "Source/Base/SV_Logger.h"

#include "xuLib/Common/FileSystemExt.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

// The log folder of a program file placed in a fresh folder.
QString programIn(const QString &hint, const QString &programName)
{
    const QString folder = TestEnvironment::newFolder(hint);
    // Setting the program file moves the log folder to <folder>/Logs/, as the global-logger test
    // confirms.
    LogProgramFileSet(folder + u'/' + programName);
    return folder;
}

QString dateOf(TDateTime time)
{
    // The yyyyMMdd form matches the suffix that dated log file names carry.
    return DateTimeDate(time).toString(QStringLiteral("yyyyMMdd"));
}

// Groups 1 to 3 capture year, month and day, so they can rebuild a dated file suffix. Group 4 is
// everything after the seconds.
const QRegularExpression kNamedLine(QStringLiteral("^(\\d{4})/(\\d\\d)/(\\d\\d) \\d\\d:\\d\\d:\\d\\d: (.*)$"));

QStringList linesOf(const QString &file)
{
    QString content = QString::fromUtf8(FileRead(file));
    // Every file must end in CRLF. A file missing it is reported as a failure but still split.
    EXPECT_TRUE(content.isEmpty() || content.endsWith(QStringLiteral("\r\n"))) << file.toStdString();
    // Drops the final CRLF so splitting yields no trailing empty entry; an empty file stays empty
    // and gives an empty list.
    content.chop(2);
    return content.isEmpty() ? QStringList() : content.split(QStringLiteral("\r\n"));
}

} // namespace

TEST(TSV_LoggerFile, LineEndsWithTheThreadId)
{
    const QString file = TestEnvironment::newFolder("global") + "/Logs/Kivo.log";
    // Shared so the clock's copied lambda sees the tick value set after the logger is built.
    auto ticks = std::make_shared<qint64>(0);
    const TLoggerClock clock{[ticks] { return *ticks; }, 1000000,
                             [] { return DateTimeEncode(QDate(2024, 5, 17), QTime(9, 3, 7)); }};
    // The injected thread-id source makes the closing "(4242)" fixed instead of depending on the
    // running thread.
    TSV_LoggerFile logger(file, true, clock, [] { return quint64(4242); });
    *ticks = 1520;
    // The tick value 1520 set just before this write appears as "(1.52)" after the timestamp. A
    // warning is tagged "WN".
    logger.Log(QStringLiteral("Capabilities are not assigned"), lmtWarning);
    EXPECT_EQ(FileRead(file), QByteArray("2024/05/17 09:03:07 (1.52): WN: Capabilities are not assigned (4242)\r\n"));
}

TEST(SV_Logger, FileNameDated)
{
    // A time one second before midnight still gives that day's date in the suffix.
    const TDateTime day = DateTimeEncode(QDate(2007, 3, 15), QTime(23, 59, 59));
    const struct
    {
        const char *name;
        const char *dated;
    } cases[] = {
        {"CommandListenerError", "CommandListenerError_20070315"},
        {"EmailSendFailure.log", "EmailSendFailure_20070315"},
        {"/a.b/Logs/MotionReceiver", "/a.b/Logs/MotionReceiver_20070315"},
    };
    // The date is added as _yyyyMMdd before any .log extension, which is dropped. Dots in folder
    // names such as "/a.b/" are left alone.
    for (const auto &c : cases)
        EXPECT_EQ(FileNameDated(QString::fromLatin1(c.name), day), QString::fromLatin1(c.dated)) << c.name;
}

TEST(SV_Logger, GlobalLoggerBesideTheProgram)
{
    const QString folder = programIn("A", QStringLiteral("Kivo"));
    EXPECT_EQ(LogFolderGet(), folder + QStringLiteral("/Logs/"));
    // Before GlobalLoggerCreate there is no logger and no file name, and Log must accept the null
    // logger without failing.
    EXPECT_EQ(GlobalLogger(), nullptr);
    EXPECT_EQ(GlobalLogFileNameGet(), QString());
    Log(GlobalLogger(), QStringLiteral("nobody listens"), lmtError);

    GlobalLoggerCreate();
    ASSERT_NE(GlobalLogger(), nullptr);
    // The global logger is thread-safe and writes to a log named after the program, inside the
    // program's Logs folder.
    EXPECT_TRUE(GlobalLogger()->ThreadSafe());
    EXPECT_EQ(GlobalLogFileNameGet(), folder + QStringLiteral("/Logs/Kivo.log"));
    Log(GlobalLogger(), QStringLiteral("hello"), lmtError);
    ASSERT_TRUE(LogWritesWait(60000));
    const QStringList lines = linesOf(folder + QStringLiteral("/Logs/Kivo.log"));
    ASSERT_EQ(lines.size(), 1);
    // An error line is tagged "Er" and ends with the id of the thread that logged it.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("): Er: hello (") + QString::number(ThreadIdGet()) + u')'))
        << lines[0].toStdString();

    // Freeing appends a "Log closed" line. A Log call afterwards gets a null logger and writes
    // nothing, so the file holds exactly two lines.
    GlobalLoggerFree();
    EXPECT_EQ(GlobalLogger(), nullptr);
    Log(GlobalLogger(), QStringLiteral("after the end"));
    const QStringList closed = linesOf(folder + QStringLiteral("/Logs/Kivo.log"));
    ASSERT_EQ(closed.size(), 2);
    EXPECT_TRUE(closed[1].endsWith(QStringLiteral(": Log closed (") + QString::number(ThreadIdGet()) + u')'))
        << closed[1].toStdString();
}

TEST(SV_Logger, ThreadLogWriteGoesToTheProgramLog)
{
    const QString folder = programIn("A", QStringLiteral("KivoPlayer"));
    // With no global logger, the line goes to a log file whose name is fixed, not taken from the
    // program name. It uses the plain timestamp format that kNamedLine matches.
    ThreadLogWrite(QStringLiteral("before"));
    const QString suffix = QStringLiteral(" (") + QString::number(ThreadIdGet()) + u')';
    const QStringList early = linesOf(folder + QStringLiteral("/Logs/Kivo.log"));
    ASSERT_EQ(early.size(), 1);
    const QRegularExpressionMatch match = kNamedLine.match(early[0]);
    ASSERT_TRUE(match.hasMatch()) << early[0].toStdString();
    EXPECT_EQ(match.captured(4), QStringLiteral("before") + suffix);

    GlobalLoggerCreate();
    // Once the global logger exists, thread writes go to the log named after the program. That
    // file also gets the closing line at free, hence two lines.
    ThreadLogWrite(QStringLiteral("after"));
    ASSERT_TRUE(LogWritesWait(60000));
    GlobalLoggerFree();
    const QStringList later = linesOf(folder + QStringLiteral("/Logs/KivoPlayer.log"));
    ASSERT_EQ(later.size(), 2);
    EXPECT_TRUE(later[0].endsWith(QStringLiteral(": after") + suffix)) << later[0].toStdString();
    // Appends a space and the calling thread's id in parentheses.
    EXPECT_EQ(ThreadIdAppend(QStringLiteral("x")), QStringLiteral("x") + suffix);
}

TEST(SV_Logger, NamedLogs)
{
    const QString folder = programIn("A", QStringLiteral("Kivo"));
    const struct
    {
        const char *name;
        bool dated;
    } logs[] = {
        {"MotionReceiver", true},       {"FootageUpload", false},      {"FootageUploadFailed", false},
        {"CommandListenerError", true}, {"CommandListenerInfo", true}, {"EmailSendFailure", true},
    };
    for (const auto &log : logs) {
        const QString name = QString::fromLatin1(log.name);
        const TDateTime before = DateTimeNow();
        // Undated logs are given an empty text to show that an empty body still produces one
        // timestamped line.
        NamedLogWrite(log.dated ? QStringLiteral("text of ") + name : QString(), name, log.dated);
        const TDateTime after = DateTimeNow();
        QString file = folder + QStringLiteral("/Logs/") + name + QStringLiteral(".log");
        // Reading the clock on both sides covers a write that crosses midnight: if no file carries
        // the earlier day, the line must be in the later day's file.
        if (log.dated) {
            // The file's date is that of the line's own time.
            const QString date = QFileInfo::exists(folder + "/Logs/" + name + '_' + dateOf(before) + ".log")
                                     ? dateOf(before)
                                     : dateOf(after);
            file = folder + QStringLiteral("/Logs/") + name + u'_' + date + QStringLiteral(".log");
        }
        const QStringList lines = linesOf(file);
        ASSERT_EQ(lines.size(), 1) << file.toStdString();
        const QRegularExpressionMatch match = kNamedLine.match(lines[0]);
        ASSERT_TRUE(match.hasMatch()) << lines[0].toStdString();
        EXPECT_EQ(match.captured(4), log.dated ? QStringLiteral("text of ") + name : QString());
        if (log.dated) {
            // The date in the file name must equal the date printed at the start of its own line.
            EXPECT_TRUE(file.endsWith(match.captured(1) + match.captured(2) + match.captured(3) + ".log"));
        }
    }
    // No write fell back to the fallback file, so every line reached its intended log.
    EXPECT_FALSE(QFileInfo::exists(LogFallbackFileNameGet()));
}

// Four writer pairs run at once. One thread of each pair writes 100 named lines; the other
// alternates global-logger and thread writes. That should leave 400 lines in the named log and
// 800, plus the closing line, in the program log.
TEST(SV_Logger, ConcurrentWritersLoseNoLine)
{
    const QString folder = programIn("A", QStringLiteral("Kivo"));
    GlobalLoggerCreate();
    constexpr int writers = 4;
    constexpr int lines = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < writers; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < lines; ++i)
                NamedLogWrite(QStringLiteral("named %1-%2").arg(t).arg(i), QStringLiteral("FootageUpload"), false);
        });
        threads.emplace_back([t] {
            for (int i = 0; i < lines; ++i) {
                // GlobalLogger is read on every call; ThreadLogWrite reaches the program log
                // because the global logger exists for the whole run.
                Log(GlobalLogger(), QStringLiteral("global %1-%2").arg(t).arg(i));
                ThreadLogWrite(QStringLiteral("thread %1-%2").arg(t).arg(i));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // All threads are joined and pending writes flushed before the logger is freed, so no write
    // races the closing line.
    ASSERT_TRUE(LogWritesWait(60000));
    GlobalLoggerFree();

    // Every line whole and each text exactly once.
    const auto textsOf = [](const QStringList &lines, const QString &pattern) {
        // Each line must match the whole pattern. The captured texts are sorted so thread
        // interleaving does not matter, while a lost, duplicated or torn line shows up as a list
        // mismatch.
        QStringList texts;
        const QRegularExpression whole(pattern);
        for (const QString &line : lines) {
            const QRegularExpressionMatch match = whole.match(line);
            EXPECT_TRUE(match.hasMatch()) << line.toStdString();
            texts << match.captured(1);
        }
        texts.sort();
        return texts;
    };
    QStringList namedTexts;
    QStringList programTexts;
    for (int t = 0; t < writers; ++t)
        for (int i = 0; i < lines; ++i) {
            namedTexts << QStringLiteral("named %1-%2").arg(t).arg(i);
            programTexts << QStringLiteral("global %1-%2").arg(t).arg(i) << QStringLiteral("thread %1-%2").arg(t).arg(i);
        }
    namedTexts.sort();
    programTexts.sort();
    EXPECT_EQ(textsOf(linesOf(folder + QStringLiteral("/Logs/FootageUpload.log")),
                      QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d: (named \\d+-\\d+)$")),
              namedTexts);
    QStringList programLines = linesOf(folder + QStringLiteral("/Logs/Kivo.log"));
    ASSERT_FALSE(programLines.isEmpty());
    // The closing line written by GlobalLoggerFree is removed before the line bodies are compared.
    EXPECT_TRUE(programLines.takeLast().contains(QStringLiteral(": Log closed (")));
    // The parenthesized elapsed time is optional, so lines with and without it both match; every
    // line must still end with a thread id.
    EXPECT_EQ(textsOf(programLines,
                      QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d(?: \\( *[ \\d]*\\.\\d\\d\\))?: "
                                     "((?:global|thread) \\d+-\\d+) \\(\\d+\\)$")),
              programTexts);
    EXPECT_FALSE(QFileInfo::exists(LogFallbackFileNameGet()));
}
