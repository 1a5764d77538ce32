#pragma once

#include "xuLib/Common/LoggerExt.h"

#include <functional>

// The writing thread's id as the system numbers threads.
quint64 ThreadIdGet();

// The program log's logger: every line ends with " (" + the writing thread's id + ")".
class TSV_LoggerFile : public TLoggerFile
{
public:
    using TThreadIdGetter = std::function<quint64()>;

    // writer: as TLoggerFile's.
    TSV_LoggerFile(const QString &fileName, bool threadSafe, const TLoggerClock &clock = LoggerClockSystem(),
                   const TThreadIdGetter &threadId = &ThreadIdGet, TLogWriter *writer = nullptr);

    QString ClassName() const override { return QStringLiteral("TSV_LoggerFile"); }

protected:
    void Write(const QString &line, TLogMessageType type) override;

private:
    TThreadIdGetter m_threadId;
};

// The folder "Logs" beside the program, with a trailing "/".
QString LogFolderGet();
// Replaces the program file that the log folder and the program log's name derive from; empty
// restores the running program's file. For tests and tools that log on another program's behalf.
void LogProgramFileSet(const QString &programFile);

// The file name without its extension, "_" and the time's date as "yyyymmdd".
QString FileNameDated(const QString &fileName, TDateTime time);
// Appends "<time>: <text>" to the named log in the log folder: the name with ".log" for its
// extension, or when dated the name without extension, "_yyyymmdd" and ".log". Tried once, then the
// fallback file. Through the log writer while the program logger exists (see GlobalLoggerCreate).
void NamedLogWrite(const QString &text, const QString &logName, bool dated);

// Start-up item of the group "Final": creates the thread-safe program logger on
// <log folder>/<program name>.log and opens the process's log writer (TLogWriter), through which the
// program log's and the named logs' lines reach the disk from then on: no thread that logs waits on
// the log's disk. GlobalLoggerFree is its finalisation item: it logs "Log closed", frees the logger
// and closes the writer within LogCloseMs; lines not written by then are counted on the standard
// error output, and later lines are written by the threads that log them.
void GlobalLoggerCreate();
void GlobalLoggerFree();
constexpr int LogCloseMs = 1000;
// Waits until the lines logged so far are in their files, boundMs at most: whether they are. For
// tests and tools that read the logs this process writes; true at once while the writer is closed.
bool LogWritesWait(int boundMs);
// Whether a log line has been under way for boundMs or longer: the log's disk does not answer.
bool LogWriterHeld(qint64 boundMs);
// For a process about to end at once: waits boundMs at most for the lines logged so far; those not
// written by then are counted on the standard error output. Any thread.
void LogEndWait(int boundMs);
// Registers GlobalLoggerCreate as a "Final" start-up item and GlobalLoggerFree as its shut-down item.
void SV_LoggerRegister();
// The program logger, null while none exists; Log(GlobalLogger(), ...) is safe either way. It is
// created and freed while no other thread logs (start-up and shut-down items).
TSV_LoggerFile *GlobalLogger();
// The program log's full path; empty while the logger does not exist.
QString GlobalLogFileNameGet();

// The text, " (", the calling thread's id and ")".
QString ThreadIdAppend(const QString &text);
// Writes the text with the thread id as a named-log line into the program log ("Kivo.log" while
// the program logger does not exist).
void ThreadLogWrite(const QString &text);
