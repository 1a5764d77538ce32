#pragma once

#include "xuLib/Common/DateTimeExt.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <ctime>

// File times <-> date-times. A file time is the system's wall-clock time (seconds and nanoseconds
// since 1970-01-01 UTC). The date-time 0 and dates before 1601-01-01 give a zero file time.
timespec DateTimeToFileTime(bool isUTC, TDateTime dateTime);
// A failing conversion gives 0. Without keepUTC the result is in local time.
TDateTime FileTimeToDateTime(const timespec &fileTime, bool keepUTC);

// The version text a program carries in its file, every "," replaced by "."; empty when the file
// cannot be read or carries no version.
QString FileVersionGet(const QString &fileName);
// The version compiled into this program.
QString ProgramVersionGet();

// Version classes of the Windows family; any other system is wvUnknown.
enum TWindowsVersion {
    wvUnknown = 0,
    wvWin95 = 1,
    wvWin98 = 2,
    wvWinME = 3,
    wvWinNT4 = 4,
    wvWin2000 = 5,
    wvWinXP = 6,
    wvWin2003 = 7,
    wvWinVista = 8,
};

// Platform ids of the version table.
constexpr int VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr int VER_PLATFORM_WIN32_NT = 2;

// The version class of a platform id with its major and minor version.
TWindowsVersion WindowsVersionClassify(int platformId, int major, int minor);
// The class of the running system (wvUnknown on every system outside the Windows family).
TWindowsVersion WindowsVersionGet();

struct TProcessInformation
{
    qint64 processId = 0;
};

// Starts a process from an argument vector, never through a shell, without waiting for it. With an
// empty application the first element of commandLine names the program and the rest are its
// arguments; otherwise application is the program and commandLine holds only its arguments. An
// empty workingFolder keeps the caller's. The child gets the caller's environment, and the signal
// mask the program was started with (DetachedProcessStart).
bool ProcessCreate(const QString &application, const QStringList &commandLine,
                   const QString &workingFolder, TProcessInformation &processInformation);

// The shell's "OPEN" verb (also an empty verb or "EXPLORE", any case): an executable file is started
// with the parameters, anything else (a folder, a document, a URL) is handed to the desktop's
// opener (xdg-open). Returns the new process's id, or 0 when nothing was started or the verb is
// not supported.
qint64 ShellExecuteProcess(const QString &verb, const QString &file, const QStringList &parameters,
                           const QString &folder);

// Wait results of the kernel objects' waits.
constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_ABANDONED = 0x80;
constexpr uint32_t WAIT_TIMEOUT = 258;
constexpr uint32_t WAIT_FAILED = 0xFFFFFFFF;

enum TWaitResult { wrSignaled = 0, wrAbandoned = 1, wrTimeout = 2, wrFailed = 3 };

// WAIT_ABANDONED, WAIT_TIMEOUT and WAIT_FAILED map to their results; every other value is signalled.
TWaitResult WaitResultMap(uint32_t waitResult);
