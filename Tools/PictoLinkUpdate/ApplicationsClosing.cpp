/*
 * Implements the closing pass. Each pass may send WM_CLOSEREQUEST to every window of each listed
 * class, records in a TAppsCloseWatch the process ids that answered or still own a window, and
 * reports a program as running while a window remains or a recorded process lives. The caller
 * keeps the watch across passes, so a process whose windows are gone but which has not exited
 * keeps the wait going.
 */
#include "Tools/PictoLinkUpdate/ApplicationsClosing.h"

#include "Platform/Messages/WindowMessages.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <csignal>

void TAppsCloseWatch::Add(const QString &className, qint64 processId)
{
    // Ids of zero or below are ignored, and a repeated id collapses in the set.
    if (processId > 0)
        m_processes[className].insert(processId);
}

bool TAppsCloseWatch::AnyRunning(const QString &className)
{
    const auto found = m_processes.find(className);
    if (found == m_processes.end())
        return false;
    // Ended ids are removed, so each class's set shrinks as its processes exit.
    found->removeIf([](qint64 processId) { return !ProcessRunning(processId); });
    return !found->isEmpty();
}

bool ProcessRunning(qint64 processId)
{
    if (processId <= 0)
        return false;
    // Signal 0 only tests for existence. Only ESRCH means the process is gone; EPERM means it
    // exists under another user and counts as running.
    if (::kill(pid_t(processId), 0) != 0 && errno == ESRCH)
        return false;
    // The state follows the command name, which ends at the last ')'.
    QFile status(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!status.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = status.read(1024);
    const qsizetype nameEnd = line.lastIndexOf(')');
    // An unreadable entry or an unexpected line counts as running, so the pass waits rather than
    // starting the setup.
    if (nameEnd < 0 || nameEnd + 2 >= line.size())
        return true;
    // Example: in "1234 (my (app)) Z ...", the last ')' ends the name even though the name
    // contains ')', and the state two characters on is 'Z'.
    const char state = line.at(nameEnd + 2);
    return state != 'Z' && state != 'X';
}

QString AppsCloseMessage(const QStringList &names)
{
    return QStringLiteral("Closing") + (names.size() > 1 ? QStringLiteral(": ") : QStringLiteral(" "))
        + names.join(QStringLiteral(", ")) + QStringLiteral("...");
}

bool AppsClosePass(const TAOS &programs, bool requestsSend, QString &message, TAppsCloseWatch &watch)
{
    // All classes share one deadline, and each send gets only the remaining time, so the whole
    // pass stays within AppsCloseSendTimeout.
    const QDeadlineTimer deadline(AppsCloseSendTimeout);
    bool closed = true;
    QStringList running;
    for (qsizetype i = 0; i < programs.size(); i += 2) {
        const QString &className = programs.at(i);
        // value() gives an empty name for a class with no name after it at the end of an odd-sized
        // list.
        const QString name = programs.value(i + 1);
        if (!WindowMessages::ClassNameValid(className))
            continue;
        if (requestsSend) {
            for (const WindowMessages::TWindowReply &reply :
                 WindowMessages::MessageSendEach(className, WM_CLOSEREQUEST, int(deadline.remainingTime())))
                watch.Add(className, reply.processId);
        }
        const QList<qint64> windows = WindowMessages::WindowProcessesFind(className);
        for (const qint64 processId : windows)
            watch.Add(className, processId);
        if (windows.isEmpty() && !watch.AnyRunning(className))
            continue;
        closed = false;
        if (!name.isEmpty())
            running << name;
    }
    message = closed ? QString() : AppsCloseMessage(running);
    return closed;
}
