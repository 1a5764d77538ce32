#pragma once

#include "xuLib/Common/DateTimeExt.h"

#include <QString>

#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <mutex>

// Message types 0..7; 5..7 carry no prefix.
using TLogMessageType = quint8;
constexpr TLogMessageType lmtMessage = 0;
constexpr TLogMessageType lmtWarning = 1;
constexpr TLogMessageType lmtInternalError = 2;
constexpr TLogMessageType lmtError = 3;
constexpr TLogMessageType lmtSystemError = 4;

using TLogMessageTypes = std::bitset<8>;

// The process-wide precise counter (a monotonic clock in nanoseconds). The first use measures the
// stopwatch overhead once, which takes about 90 ms.
qint64 PreciseCounterGet();
qint64 PreciseCounterFrequencyGet();

struct TStopwatch
{
    int nesting = 0;
    qint64 startCounter = 0;
    qint64 ticks = 0;
};

void StopwatchInit(TStopwatch &stopwatch);
// Only the outermost start reads the counter.
void StopwatchStart(TStopwatch &stopwatch);
// The outermost stop adds the elapsed ticks less the measured overhead, when they are not below it.
void StopwatchStop(TStopwatch &stopwatch);

// Formats a date-time with the letters y, m, d, h, n (minutes; "m" right after "h" too), s and z,
// text in single or double quotes taken literally, and "/" and ":" standing for the date and time
// separators (by default the user's). A run of "z" of any length is the fraction of the second
// with that many digits, rounded.
QString FormatDateTimePrecise(const QString &format, TDateTime time);
QString FormatDateTimePrecise(const QString &format, TDateTime time, const QString &dateSeparator,
                              const QString &timeSeparator);

// The time text of every log line: "yyyy/mm/dd hh:nn:ss" with "/" and ":" as they stand, so a log
// reads the same whatever the user's separators.
QString LogTimeToStr(TDateTime time);

// Appends the text (UTF-8) to the file, opened for writing under an exclusive lock while others may
// only read; a missing folder is created with its parents. A failed open or a short write is tried
// again up to the number of attempts with the pause (ms) after each failure (0 attempts try once);
// a short write is cut off again, so a line lands whole or not at all. startOffset gets where the
// text begins. Appends of one process to one file wait for each other, so the attempts only guard
// against other processes. An empty text returns false and touches nothing.
bool FileAppend2(const QString &fileName, const QString &text, qint64 &startOffset, int attempts, int pause,
                 bool raiseOnFailure);
bool FileAppend(const QString &fileName, const QString &text, int attempts, int pause, bool raiseOnFailure);

// The fixed fallback file: "ActionToFileLog.log" in "LogFiles" under the per-user data folder.
QString LogFallbackFileNameGet();

// FileAppend2 of the text and CR LF. When that fails and fallback is on, the line
// "Can't log to file "<file>". Data=<text>" goes with its time to the fallback file, tried once.
// The result is that of the first append.
bool LogToFile(const QString &fileName, const QString &text, qint64 &startOffset, int attempts, int pause,
               bool fallbackOnFailure);
// LogToFile of LogTimeToStr(time), ": " and the text.
bool LogToFileWithTime(const QString &fileName, const QString &text, int attempts, TDateTime time, int pause,
                       bool fallbackOnFailure);

// Where a logger takes its time from: the precise counter with its frequency, and the local time.
struct TLoggerClock
{
    std::function<qint64()> counter;
    qint64 frequency = 1;
    std::function<TDateTime()> now;
};

TLoggerClock LoggerClockSystem();

class TLoggerBase
{
public:
    // (sender, time text, type, decorated text): may change both texts before the line is written.
    using TLogEvent = std::function<void(TLoggerBase *sender, QString &timeText, TLogMessageType type,
                                         QString &text)>;

    TLoggerBase(bool precise, bool threadSafe, const TLoggerClock &clock = LoggerClockSystem());
    virtual ~TLoggerBase();
    TLoggerBase(const TLoggerBase &) = delete;
    TLoggerBase &operator=(const TLoggerBase &) = delete;

    virtual QString ClassName() const { return QStringLiteral("TLoggerBase"); }

    // Thread-safe mode serialises Log entirely. Set it before other threads log.
    void ThreadSafeSet(bool on);
    bool ThreadSafe() const { return m_threadSafe; }

    void Log(const QString &text, TLogMessageType type = lmtMessage, bool mandatory = false);
    // printf-style formatting, then Log.
    void LogFmt(TLogMessageType type, bool mandatory, const char *format, ...)
        __attribute__((format(printf, 4, 5)));

    // Removes the last line when it is marked temporary; raises in thread-safe mode.
    void LastLogDelete();
    // Marks the last line written as temporary (the next plain message replaces it).
    void LastLogTemporarySet() { m_lastLogTemporary = true; }
    QString LastLogGet() const { return m_lastLog; }

    QString TimeFormatGet() const { return m_timeFormat; }
    bool ElapsedColumnGet() const { return m_elapsedColumn; }
    void ElapsedColumnSet(bool on) { m_elapsedColumn = on; }
    int IndentLevelGet() const { return m_indentLevel; }
    void IndentLevelSet(int level) { m_indentLevel = level; }
    int IndentUnitGet() const { return m_indentUnit; }
    void IndentUnitSet(int blanks) { m_indentUnit = blanks; }
    TLogMessageTypes ImportantTypesGet() const { return m_importantTypes; }
    void ImportantTypesSet(TLogMessageTypes types) { m_importantTypes = types; }
    void HighlightSet(const QString &prefix, const QString &suffix);

    TLogEvent OnLog;

protected:
    virtual void LastLogDeleteInternal();
    // Hands the finished line to the medium.
    virtual void Write(const QString &line, TLogMessageType type) = 0;

private:
    void LogLocked(const QString &text, TLogMessageType type, bool mandatory);
    QString ElapsedText(qint64 counter);

    TLoggerClock m_clock;
    bool m_precise;
    TDateTime m_startTime = 0;
    qint64 m_startCounter = 0;
    QString m_timeFormat;
    bool m_elapsedColumn = true;
    int m_elapsedWidth = 4;
    qint64 m_lastCounter = 0;
    int m_indentLevel = 0;
    int m_indentUnit = 2;
    TLogMessageTypes m_importantTypes{0b00011110};
    QString m_highlightPrefix;
    QString m_highlightSuffix;
    QString m_lastLog;
    bool m_lastLogTemporary = false;
    std::atomic<bool> m_threadSafe{false};
    // Taken around the whole of Log in thread-safe mode; recursive so OnLog may log.
    std::recursive_mutex m_lock;
};

class TLogWriter;

// A logger that appends each line to a text file (10 attempts 100 ms apart, then the fallback): by
// the logging thread itself, or posted to a writer (borrowed; it must outlive the logger), which
// appends it on its worker while it is open.
class TLoggerFile : public TLoggerBase
{
public:
    TLoggerFile(const QString &fileName, bool threadSafe, const TLoggerClock &clock = LoggerClockSystem(),
                TLogWriter *writer = nullptr);

    QString ClassName() const override { return QStringLiteral("TLoggerFile"); }
    QString FileNameGet() const { return m_fileName; }

protected:
    void LastLogDeleteInternal() override;
    void Write(const QString &line, TLogMessageType type) override;

private:
    QString m_fileName;
    qint64 m_lastLogOffset = -1;
    TLogWriter *m_writer;
};

// Null-safe logging: a call on a null logger does nothing.
void Log(TLoggerBase *logger, const QString &text, TLogMessageType type = lmtMessage, bool mandatory = false);
void LogFmt(TLoggerBase *logger, TLogMessageType type, bool mandatory, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
