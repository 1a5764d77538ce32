/*
 * Provides a monotonic nanosecond counter, stopwatches with their own cost subtracted, a date-time
 * formatter with fractions finer than milliseconds, and appending to log files, plus a logger base
 * and a file logger built on these. TLoggerBase::Log takes the logger's lock when thread-safe,
 * then LogLocked builds the time text, the type prefix, indent and highlight, calls OnLog and
 * hands the line to the virtual Write. TLoggerFile::Write either posts the line to a TLogWriter or
 * appends it directly through LogToFile, which retries in FileAppend2 and on failure notes the
 * lost line in the fallback file. Shared state is the stopwatch overhead, measured once, and the
 * per-path append locks.
 */
#include "xuLib/Common/LoggerExt.h"

#include "xuLib/Common/LogWriter.h"

#include "Platform/Runtime/Lifelong.h"

#include "xuLib/Common/SysUtilsExt.h"

#include "xuLib/Common/FileSystemExt.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <memory>
#include <thread>

#include <time.h>
#include <unistd.h>

namespace {

constexpr qint64 kNanosecondsPerSecond = 1000000000;

// Nanoseconds from CLOCK_MONOTONIC, which wall-clock changes do not move; differences of two
// readings are what the stopwatches and loggers use.
qint64 MonotonicNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

// Nanoseconds that one start-stop pair costs, subtracted from each measured interval; it stays 0
// until PreciseCounterInit has run.
std::atomic<qint64> g_stopwatchOverhead{0};

// Only the outermost start records the counter, so nested start-stop pairs on one stopwatch
// measure a single interval.
void StopwatchStartRaw(TStopwatch &stopwatch)
{
    if (stopwatch.nesting++ == 0)
        stopwatch.startCounter = MonotonicNow();
}

void StopwatchStopRaw(TStopwatch &stopwatch)
{
    // A stop without a matching start is ignored, and inner stops only count down; after start,
    // start, stop, stop only the last stop adds time.
    if (stopwatch.nesting <= 0 || --stopwatch.nesting > 0)
        return;
    const qint64 elapsed = MonotonicNow() - stopwatch.startCounter;
    const qint64 overhead = g_stopwatchOverhead.load();
    // An interval shorter than the overhead adds nothing instead of a negative amount: elapsed 40
    // ns with overhead 60 adds 0, while elapsed 1000 adds 940.
    if (elapsed >= overhead)
        stopwatch.ticks += elapsed - overhead;
}

// The first use measures what a start-stop pair costs: the smallest of ten pairs 10 ms apart.
void PreciseCounterInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qint64 smallest = -1;
        for (int i = 0; i < 10; ++i) {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The raw calls are used because StopwatchStart calls PreciseCounterInit, which would
            // re-enter the call_once this runs in; the overhead is still 0 here, so each probe
            // holds the full pair cost.
            TStopwatch probe;
            StopwatchStartRaw(probe);
            StopwatchStopRaw(probe);
            if (smallest < 0 || probe.ticks < smallest)
                smallest = probe.ticks;
        }
        g_stopwatchOverhead.store(smallest);
    });
}

// Zero-pads without cutting: Padded(7, 2) gives "07", Padded(123, 2) gives "123".
QString Padded(int value, int width)
{
    return QString::number(value).rightJustified(width, u'0');
}

// Appends of this process to one file take turns here; the file lock only keeps other processes
// out. The table only grows: a process writes a handful of log files. It lives for the process, as
// a thread given up at the close may still log during the exit.
std::mutex &AppendLockFor(const QString &fileName)
{
    static TLifelong<std::mutex> tableLock;
    static TLifelong<QHash<QString, std::shared_ptr<std::mutex>>> table;
    // The path is made absolute and cleaned so "logs/../logs/a.log" and its absolute form share
    // one mutex. Each mutex lives on the heap, so the returned reference stays valid when the hash
    // grows.
    const QString key = QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
    std::lock_guard guard(*tableLock);
    std::shared_ptr<std::mutex> &lock = (*table)[key];
    if (!lock)
        lock = std::make_shared<std::mutex>();
    return *lock;
}

// Loops over partial writes and retries after EINTR. A write of 0 bytes is turned into EIO so the
// loop cannot spin, and errno holds the cause for the caller.
bool WriteAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

void PauseMs(int pause)
{
    if (pause > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
}

} // namespace

// Makes sure the overhead is measured before the first reading; dividing a counter difference by
// PreciseCounterFrequencyGet gives seconds.
qint64 PreciseCounterGet()
{
    PreciseCounterInit();
    return MonotonicNow();
}

qint64 PreciseCounterFrequencyGet()
{
    return kNanosecondsPerSecond;
}

void StopwatchInit(TStopwatch &stopwatch)
{
    stopwatch = TStopwatch{};
}

void StopwatchStart(TStopwatch &stopwatch)
{
    PreciseCounterInit();
    StopwatchStartRaw(stopwatch);
}

void StopwatchStop(TStopwatch &stopwatch)
{
    PreciseCounterInit();
    StopwatchStopRaw(stopwatch);
}

QString FormatDateTimePrecise(const QString &format, TDateTime time)
{
    return FormatDateTimePrecise(format, time, DateSeparator(), TimeSeparator());
}

QString FormatDateTimePrecise(const QString &format, TDateTime time, const QString &dateSeparator,
                              const QString &timeSeparator)
{
    // Only the first run of "z" is the fraction.
    int digits = 0;
    // Counts the first run of 'z' or 'Z' only: "hh:nn:ss.zzzzzz" gives 6, a format without z gives
    // 0.
    for (int i = format.indexOf(u'z', 0, Qt::CaseInsensitive); i >= 0 && i < format.size() &&
                                                               format.at(i).toLower() == u'z';
         ++i)
        ++digits;
    // The time of day counted in units of the finest field shown (at least milliseconds); seconds
    // and coarser fields are truncated as the toolkit does, the fraction's last digit is rounded.
    const int precision = std::clamp(digits, 3, 9);
    // Example with digits 2: precision 3, scale 1000, and 12.3456 s into the day gives units
    // 12346, seconds 12, fraction 346, and the loop below divides once to 34.
    qint64 scale = 1;
    for (int i = 0; i < precision; ++i)
        scale *= 10;
    // The whole part counts days from 1899-12-30 and the fraction is the time of day; fabs keeps
    // the time positive for values before that date.
    const double wholeDays = std::trunc(time);
    const double dayFraction = std::fabs(time - wholeDays);
    qint64 units = std::llround(dayFraction * 86400.0 * double(scale));
    // Rounding just before midnight could reach a full day of units, which would be hour 24; the
    // cap turns it into 23:59:59 with the largest fraction.
    units = std::min(units, 86400 * scale - 1);
    qint64 fraction = units % scale;
    for (int i = digits; i < precision; ++i)
        fraction /= 10;
    const qint64 seconds = units / scale;
    const QDate date = QDate(1899, 12, 30).addDays(qint64(wholeDays));
    const int hour = int(seconds / 3600);
    const int minute = int(seconds / 60 % 60);
    const int second = int(seconds % 60);

    const QLocale locale = QLocale::system();
    QString result;
    bool afterHour = false;
    bool fractionShown = false;
    for (int i = 0; i < format.size();) {
        const QChar c = format.at(i);
        // Quoted text is copied without its quotes, and an unclosed quote runs to the end of the
        // format.
        if (c == u'\'' || c == u'"') {
            const int end = format.indexOf(c, i + 1);
            const int stop = end < 0 ? format.size() : end;
            result += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        // '/' and ':' become the given separators and, like quoted text, leave afterHour as it
        // was, so the "mm" in "hh:mm" is read as minutes.
        if (c == u'/' || c == u':') {
            result += c == u'/' ? dateSeparator : timeSeparator;
            ++i;
            continue;
        }
        const QChar letter = c.toLower();
        int run = 1;
        while (i + run < format.size() && format.at(i + run).toLower() == letter)
            ++run;
        i += run;
        bool isHour = false;
        if (letter == u'y') {
            // "y" and "yy" give the year's last two digits, three or more letters the four-digit
            // year.
            result += run <= 2 ? Padded(date.year() % 100, 2) : Padded(date.year(), 4);
        } else if (letter == u'm' && afterHour) {
            result += Padded(minute, run >= 2 ? 2 : 1);
        } else if (letter == u'm') {
            // "mmm" gives the locale's short month name, "mmmm" or longer the long name, "m" and
            // "mm" the number padded to the run's length.
            result += run >= 4   ? locale.monthName(date.month(), QLocale::LongFormat)
                      : run == 3 ? locale.monthName(date.month(), QLocale::ShortFormat)
                                 : Padded(date.month(), run);
        } else if (letter == u'd') {
            result += run >= 4   ? locale.dayName(date.dayOfWeek(), QLocale::LongFormat)
                      : run == 3 ? locale.dayName(date.dayOfWeek(), QLocale::ShortFormat)
                                 : Padded(date.day(), run);
        } else if (letter == u'h') {
            result += Padded(hour, run >= 2 ? 2 : 1);
            isHour = true;
        } else if (letter == u'n') {
            result += Padded(minute, run >= 2 ? 2 : 1);
        } else if (letter == u's') {
            result += Padded(second, run >= 2 ? 2 : 1);
        } else if (letter == u'z') {
            // Only the first z run prints the fraction, padded to that run's length; later z runs
            // print nothing.
            if (!fractionShown)
                result += QString::number(fraction).rightJustified(digits, u'0');
            fractionShown = true;
        } else {
            // Other characters are copied as they stand and, by skipping the update below, keep
            // afterHour too.
            result += format.mid(i - run, run);
            continue;
        }
        afterHour = isHour;
    }
    return result;
}

QString LogTimeToStr(TDateTime time)
{
    // Fixed separators keep log lines the same whatever the system locale uses.
    return FormatDateTimePrecise(QStringLiteral("yyyy/mm/dd hh:nn:ss"), time, QStringLiteral("/"),
                                 QStringLiteral(":"));
}

bool FileAppend2(const QString &fileName, const QString &text, qint64 &startOffset, int attempts, int pause,
                 bool raiseOnFailure)
{
    // Empty text returns false without opening the file or raising.
    if (text.isEmpty())
        return false;
    const QByteArray bytes = text.toUtf8();
    // The lock is held over every attempt, pauses included, so the lines this process appends to
    // one file never interleave.
    std::lock_guard guard(AppendLockFor(fileName));
    bool opened = false;
    int writeError = 0;
    do {
        int fd = -1;
        // Only when a single attempt is left may the open raise; with attempts 10 and pause 100 a
        // failed open is retried up to ten times, 100 ms apart.
        opened = FileOpenEx(fileName, fomWrite, 0, true, raiseOnFailure && attempts <= 1, fd, 0);
        if (opened) {
            // The end offset goes into startOffset before the write so a caller can cut this text
            // back off later; a failed seek raises even when raiseOnFailure is false.
            const off_t end = ::lseek(fd, 0, SEEK_END);
            if (end < 0) {
                const int error = errno;
                ::close(fd);
                throw Exception(QStringLiteral("FileAppend2 - FileSeek failed, LastWin32ErrorMessage: ") +
                                qt_error_string(error));
            }
            startOffset = end;
            if (WriteAll(fd, bytes)) {
                ::close(fd);
                return true;
            }
            writeError = errno;
            // Cut off the piece that did get written, so no half line stays behind.
            if (::ftruncate(fd, end) != 0)
                writeError = errno;
            ::close(fd);
        }
        --attempts;
        PauseMs(pause);
    } while (attempts > 0);
    // Raises only when the last attempt opened the file and the write failed; if it could not
    // open, the result is just false.
    if (raiseOnFailure && opened)
        throw Exception(QStringLiteral("FileAppend2 - FileWrite failed, LastWin32ErrorMessage: ") +
                        qt_error_string(writeError));
    return false;
}

bool FileAppend(const QString &fileName, const QString &text, int attempts, int pause, bool raiseOnFailure)
{
    qint64 startOffset = 0;
    return FileAppend2(fileName, text, startOffset, attempts, pause, raiseOnFailure);
}

QString LogFallbackFileNameGet()
{
    return PathJoin(UserDataFolderGet(), QStringLiteral("LogFiles/ActionToFileLog.log"));
}

bool LogToFile(const QString &fileName, const QString &text, qint64 &startOffset, int attempts, int pause,
               bool fallbackOnFailure)
{
    // A CRLF ends each line, and FileAppend2 never raises here, so a failure shows as false.
    const bool written = FileAppend2(fileName, text + QStringLiteral("\r\n"), startOffset, attempts, pause, false);
    if (!written && fallbackOnFailure) {
        const QString fallback = LogFallbackFileNameGet();
        // The fallback file is not told about its own failure, which would otherwise log to itself
        // again; its note gets 0 attempts, which the loop still runs once.
        if (fileName != fallback)
            LogToFileWithTime(fallback, QStringLiteral("Can't log to file \"%1\". Data=%2").arg(fileName, text), 0,
                              DateTimeNow(), 0, true);
    }
    return written;
}

bool LogToFileWithTime(const QString &fileName, const QString &text, int attempts, TDateTime time, int pause,
                       bool fallbackOnFailure)
{
    qint64 startOffset = 0;
    return LogToFile(fileName, LogTimeToStr(time) + QStringLiteral(": ") + text, startOffset, attempts, pause,
                     fallbackOnFailure);
}

TLoggerClock LoggerClockSystem()
{
    // Counter in nanoseconds, a frequency of 10^9 per second, and the wall clock for times.
    return TLoggerClock{&PreciseCounterGet, PreciseCounterFrequencyGet(), &DateTimeNow};
}

TLoggerBase::TLoggerBase(bool precise, bool threadSafe, const TLoggerClock &clock)
    : m_clock(clock),
      m_precise(precise),
      m_timeFormat(precise ? QStringLiteral("hh:nn:ss.zzzzzz") : QStringLiteral("yyyy/mm/dd hh:nn:ss"))
{
    // In precise mode the wall time is read once and each line's time is that plus counter time,
    // so times inside a run never go backwards; otherwise each line reads the wall clock.
    m_lastCounter = m_clock.counter();
    if (m_precise) {
        m_startTime = m_clock.now();
        m_startCounter = m_lastCounter;
    }
    ThreadSafeSet(threadSafe);
}

TLoggerBase::~TLoggerBase() = default;

void TLoggerBase::ThreadSafeSet(bool on)
{
    m_threadSafe = on;
}

void TLoggerBase::HighlightSet(const QString &prefix, const QString &suffix)
{
    m_highlightPrefix = prefix;
    m_highlightSuffix = suffix;
}

void TLoggerBase::Log(const QString &text, TLogMessageType type, bool mandatory)
{
    // m_threadSafe is read without the lock, so ThreadSafeSet must be called before other threads
    // log.
    if (m_threadSafe) {
        std::lock_guard guard(m_lock);
        LogLocked(text, type, mandatory);
    } else {
        LogLocked(text, type, mandatory);
    }
}

void TLoggerBase::LogFmt(TLogMessageType type, bool mandatory, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const QString text = QString::vasprintf(format, arguments);
    va_end(arguments);
    Log(text, type, mandatory);
}

// Milliseconds since the last line, to two decimals: 0.45 ms becomes " .45".
QString TLoggerBase::ElapsedText(qint64 counter)
{
    const double elapsed = double(counter - m_lastCounter) / double(m_clock.frequency) * 1000.0;
    QString text = QString::number(elapsed, 'f', 2);
    // Below 1 ms (as shown) the 0 before the point becomes a blank.
    const int point = text.indexOf(u'.');
    if (point > 0 && text.at(point - 1) == u'0' && (point == 1 || !text.at(point - 2).isDigit()))
        text[point - 1] = u' ';
    // The width only grows, so once "123.40" has been shown a later " .45" is padded to six
    // characters and the column stays aligned.
    text = text.rightJustified(m_elapsedWidth, u' ');
    m_elapsedWidth = int(text.size());
    return text;
}

void TLoggerBase::LogLocked(const QString &text, TLogMessageType type, bool mandatory)
{
    const qint64 counter = m_clock.counter();
    const TDateTime time =
        m_precise ? m_startTime + double(counter - m_startCounter) / double(m_clock.frequency) / 86400.0
                  : m_clock.now();
    QString timeText = FormatDateTimePrecise(m_timeFormat, time, QStringLiteral("/"), QStringLiteral(":")) + u' ';
    if (m_elapsedColumn)
        timeText += u'(' + ElapsedText(counter) + QStringLiteral("): ");

    static const char *const prefixes[] = {"", "WN: ", "IE: ", "Er: ", "SE: "};
    // Types 1 to 4 take their prefix; any other type takes "mn:" when mandatory and nothing
    // otherwise.
    QString decorated = type >= 1 && type <= 4 ? QString::fromLatin1(prefixes[type])
                        : mandatory           ? QStringLiteral("mn:")
                                              : QString();
    decorated += QString(m_indentLevel * m_indentUnit, u' ') + text;
    // Highlights only types that fit in the bitset and are marked in it.
    if (type < m_importantTypes.size() && m_importantTypes.test(type))
        decorated = m_highlightPrefix + decorated + m_highlightSuffix;

    if (OnLog)
        OnLog(this, timeText, type, decorated);
    const QString line = timeText + decorated;
    // In single-threaded use an ordinary, non-mandatory message first removes the previous line if
    // it was marked temporary.
    if (type == lmtMessage && !mandatory && !m_threadSafe)
        LastLogDelete();
    Write(line, type);
    m_lastLog = line;
    m_lastLogTemporary = false;
    // Read after the write, so the next elapsed value does not include this line's write time.
    if (m_elapsedColumn)
        m_lastCounter = m_clock.counter();
}

void TLoggerBase::LastLogDelete()
{
    // With several threads another line may already follow the one to remove, so removal is
    // refused.
    if (m_threadSafe)
        throw Exception(ClassName() + QStringLiteral(".LastLogDelete(): can not be used in multithreaded application"));
    if (m_lastLogTemporary) {
        LastLogDeleteInternal();
        m_lastLogTemporary = false;
    }
}

void TLoggerBase::LastLogDeleteInternal()
{
    NotImplementedRaise(ClassName() + QStringLiteral(".LastLogDelete"));
}

TLoggerFile::TLoggerFile(const QString &fileName, bool threadSafe, const TLoggerClock &clock, TLogWriter *writer)
    : TLoggerBase(false, threadSafe, clock), m_fileName(fileName), m_writer(writer)
{
}

void TLoggerFile::LastLogDeleteInternal()
{
    // Cuts the file back to where the last directly appended line began; -1 means no such offset
    // is known. The append lock keeps this process's own appends from running meanwhile, and a
    // failed cut only warns.
    if (m_lastLogOffset != -1) {
        std::lock_guard guard(AppendLockFor(m_fileName));
        int fd = -1;
        if (FileOpenEx(m_fileName, fomWrite, 0, true, false, fd, 0)) {
            if (::ftruncate(fd, m_lastLogOffset) != 0)
                qWarning("TLoggerFile: cannot cut %s back", qUtf8Printable(m_fileName));
            ::close(fd);
        }
    }
    m_lastLogOffset = -1;
}

// The direct path passes m_lastLogOffset so LastLogDeleteInternal can cut the line back; a line
// given to the writer leaves the offset as it was.
void TLoggerFile::Write(const QString &line, TLogMessageType)
{
    constexpr int attempts = 10;
    constexpr int pause = 100;
    // Where a posted line lands is known to the writer alone: such a line cannot be cut back.
    if (m_writer)
        m_writer->Post(m_fileName, line, attempts, pause);
    else
        LogToFile(m_fileName, line, m_lastLogOffset, attempts, pause, true);
}

// A null logger is ignored, so callers may log without checking for one.
void Log(TLoggerBase *logger, const QString &text, TLogMessageType type, bool mandatory)
{
    if (logger)
        logger->Log(text, type, mandatory);
}

// A null logger returns before the arguments are formatted.
void LogFmt(TLoggerBase *logger, TLogMessageType type, bool mandatory, const char *format, ...)
{
    if (!logger)
        return;
    va_list arguments;
    va_start(arguments, format);
    const QString text = QString::vasprintf(format, arguments);
    va_end(arguments);
    logger->Log(text, type, mandatory);
}
