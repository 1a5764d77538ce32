#include "Source/Base/SV_Logger.h"

#include "Platform/Runtime/Lifelong.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/Common/LogWriter.h"
#include "xuLib/Common/ModulesExt.h"

#include "xuLib/Common/FileSystemExt.h"

#include <QFile>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

#include <unistd.h>

namespace {

// Each lives for the process: a thread given up at the close may still log during the exit.
TLifelong<std::mutex> g_stateLock;
TLifelong<QString> g_programFile;  // empty: the running program's file
TLifelong<QString> g_logFolder;    // cached: finding out whether the program folder is writable costs a probe
TLifelong<QString> g_logFileName;
TLifelong<std::unique_ptr<TSV_LoggerFile>> g_logger;
std::atomic<TSV_LoggerFile *> g_loggerReference{nullptr};

QString ProgramFileGet()
{
    return g_programFile->isEmpty() ? ModuleFileNameGet() : *g_programFile;
}

// The file name without the extension of its last component.
QString ExtensionRemoved(const QString &fileName)
{
    const QString name = PathLastNameGet(fileName);
    const int dot = name.lastIndexOf(u'.');
    return dot > 0 ? fileName.left(fileName.size() - name.size() + dot) : fileName;
}

QString LogFolderLocked()
{
    if (g_logFolder->isEmpty())
        *g_logFolder = PathBackslashAdd(
            PathJoin(BesideProgramFolderFor(ParentFolderGet(ProgramFileGet())), QStringLiteral("Logs")));
    return *g_logFolder;
}

// The line that takes the place of lines a held disk made the writer drop.
QString NotKeptLine(qint64 lines)
{
    return LogTimeToStr(DateTimeNow()) + QStringLiteral(": ") +
           ThreadIdAppend(QStringLiteral("%1 log lines not written: the disk did not answer").arg(lines));
}

// Lives for the process: a thread given up at the close may still log during the exit.
TLogWriter &LogWriter()
{
    static TLifelong<TLogWriter> writer(&NotKeptLine);
    return *writer;
}

// Tells the lines that the log's disk held past the end where nothing waits on that disk.
void LostTell(qint64 lines)
{
    if (lines > 0)
        std::fprintf(stderr, "%lld log lines not written at the close: the disk of \"%s\" does not answer\n", lines,
                     qUtf8Printable(LogFolderGet()));
}

} // namespace

quint64 ThreadIdGet()
{
    return quint64(::gettid());
}

TSV_LoggerFile::TSV_LoggerFile(const QString &fileName, bool threadSafe, const TLoggerClock &clock,
                               const TThreadIdGetter &threadId, TLogWriter *writer)
    : TLoggerFile(fileName, threadSafe, clock, writer), m_threadId(threadId)
{
}

void TSV_LoggerFile::Write(const QString &line, TLogMessageType type)
{
    TLoggerFile::Write(line + QStringLiteral(" (") + QString::number(m_threadId()) + u')', type);
}

QString LogFolderGet()
{
    std::lock_guard guard(*g_stateLock);
    return LogFolderLocked();
}

void LogProgramFileSet(const QString &programFile)
{
    std::lock_guard guard(*g_stateLock);
    *g_programFile = programFile;
    g_logFolder->clear();
}

QString FileNameDated(const QString &fileName, TDateTime time)
{
    const QDate date = DateTimeDate(time);
    return ExtensionRemoved(fileName) + u'_' + QString::number(date.year()).rightJustified(4, u'0') +
           QString::number(date.month()).rightJustified(2, u'0') +
           QString::number(date.day()).rightJustified(2, u'0');
}

void NamedLogWrite(const QString &text, const QString &logName, bool dated)
{
    const TDateTime now = DateTimeNow();
    const QString name = dated ? FileNameDated(logName, now) : ExtensionRemoved(logName);
    LogWriter().Post(LogFolderGet() + name + QStringLiteral(".log"), LogTimeToStr(now) + QStringLiteral(": ") + text, 0,
                     0);
}

void GlobalLoggerCreate()
{
    std::lock_guard guard(*g_stateLock);
    g_loggerReference.store(nullptr);
    g_logger->reset();
    *g_logFileName = LogFolderLocked() + ExtensionRemoved(PathLastNameGet(ProgramFileGet())) + QStringLiteral(".log");
    LogWriter().Open();
    *g_logger = std::make_unique<TSV_LoggerFile>(*g_logFileName, true, LoggerClockSystem(), &ThreadIdGet, &LogWriter());
    g_loggerReference.store(g_logger->get());
}

void GlobalLoggerFree()
{
    {
        std::lock_guard guard(*g_stateLock);
        // The last line tells an orderly end from a killed process.
        if (*g_logger)
            (*g_logger)->Log(QStringLiteral("Log closed"));
        g_loggerReference.store(nullptr);
        g_logger->reset();
        g_logFileName->clear();
    }
    // Without the state's lock: a named log's line may come meanwhile.
    LostTell(LogWriter().Close(LogCloseMs));
}

bool LogWritesWait(int boundMs)
{
    return LogWriter().Wait(std::chrono::milliseconds(boundMs));
}

bool LogWriterHeld(qint64 boundMs)
{
    return LogWriter().Held(boundMs);
}

void LogEndWait(int boundMs)
{
    if (!LogWriter().Wait(std::chrono::milliseconds(boundMs)))
        LostTell(LogWriter().Waiting());
}

TSV_LoggerFile *GlobalLogger()
{
    return g_loggerReference.load();
}

QString GlobalLogFileNameGet()
{
    std::lock_guard guard(*g_stateLock);
    return *g_logFileName;
}

QString ThreadIdAppend(const QString &text)
{
    return text + QStringLiteral(" (") + QString::number(ThreadIdGet()) + u')';
}

void ThreadLogWrite(const QString &text)
{
    const QString logFile = GlobalLogFileNameGet();
    NamedLogWrite(ThreadIdAppend(text), logFile.isEmpty() ? QStringLiteral("Kivo.log") : PathLastNameGet(logFile),
                  false);
}

void SV_LoggerRegister()
{
    InitializeItemRegister(GlobalLoggerCreate, QStringLiteral("Final"));
    FinalizeItemRegister(GlobalLoggerFree, QString());
}
