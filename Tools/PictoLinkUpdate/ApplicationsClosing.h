#pragma once

// Closing the running programs before a setup starts: one pass asks every window of each listed
// class to close and tells which programs still run. Main thread; a pass blocks for at most
// AppsCloseSendTimeout however many windows do not answer. The program list comes from the update
// page and is trusted for nothing: a class name that is not a valid window class names no window.
// A program counts as running while a window of its class is live or a process that had such a
// window has not ended, so a program still shutting down keeps the setup waiting.

#include "xuLib/Common/StringExt.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// How long one pass waits for the windows to acknowledge the close request, in milliseconds.
constexpr int AppsCloseSendTimeout = 1000;

// The processes seen with a window of each class, kept from pass to pass until they end.
class TAppsCloseWatch
{
public:
    void Add(const QString &className, qint64 processId);
    // Whether a process seen for the class still runs; ended ones are forgotten.
    bool AnyRunning(const QString &className);

private:
    QHash<QString, QSet<qint64>> m_processes;
};

// Whether the process exists and has not ended (a zombie has ended).
bool ProcessRunning(qint64 processId);

// "Closing", then ": " for more than one name or " " otherwise, the names joined by ", ", "...".
QString AppsCloseMessage(const QStringList &names);

// programs: pairs of window class and display name. Sends WM_CLOSEREQUEST to each live window of
// each class when requestsSend is set, then looks again. True when none of the programs runs;
// otherwise message names the running ones (empty display names are left out).
bool AppsClosePass(const TAOS &programs, bool requestsSend, QString &message, TAppsCloseWatch &watch);
