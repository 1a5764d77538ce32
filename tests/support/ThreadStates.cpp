/*
 * Builds a text snapshot of every thread of a process from /proc, for diagnosing a hang. For each
 * thread it lists the name, state, wait channel and current system call, followed by its kernel
 * stack. When a thread waits in futex, it reads the owner field of the lock word through
 * /proc/<pid>/mem. It names that owner only when the owner is a thread of the same process.
 */
#include "tests/support/ThreadStates.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QByteArray ProcRead(const QString &path)
{
    QFile file(path);
    // An unreadable file gives empty text, and callers treat that as absent.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The owner field of a glibc mutex whose lock word is at the address; 0 when it cannot be read.
int MutexOwnerRead(qint64 pid, quint64 address)
{
    const int fd = ::open(QStringLiteral("/proc/%1/mem").arg(pid).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int owner = 0;
    // Reads four bytes at 8 past the lock word. A short read counts as failure.
    const bool read = ::pread(fd, &owner, sizeof owner, off_t(address + 8)) == ssize_t(sizeof owner);
    ::close(fd);
    return read ? owner : 0;
}

} // namespace

QString ThreadStatesText(qint64 pid)
{
    const QString task = QStringLiteral("/proc/%1/task/").arg(pid);
    QStringList threads = QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Threads are sorted numerically, so 999 comes before 1000, which a string sort would reverse.
    std::sort(threads.begin(), threads.end(), [](const QString &a, const QString &b) { return a.toLongLong() < b.toLongLong(); });
    const QRegularExpression stateLine(QStringLiteral("^State:\\s*(.*)$"), QRegularExpression::MultilineOption);
    QString text = QStringLiteral("Threads of process %1 as the kernel shows them:\n").arg(pid);
    for (const QString &thread : threads) {
        const QString folder = task + thread + u'/';
        const QString status = QString::fromLatin1(ProcRead(folder + QStringLiteral("status")));
        // A thread that ended between the listing and this read has no status and is skipped.
        if (status.isEmpty())
            continue;
        // The first field of the syscall file is the call number, and the second is its first
        // argument in hex, here the futex address.
        const QStringList call = QString::fromLatin1(ProcRead(folder + QStringLiteral("syscall"))).split(u' ', Qt::SkipEmptyParts);
        text += QStringLiteral("thread %1 \"%2\" %3, in %4, system call %5")
                    .arg(thread, QString::fromLatin1(ProcRead(folder + QStringLiteral("comm"))).trimmed(),
                         stateLine.match(status).captured(1), QString::fromLatin1(ProcRead(folder + QStringLiteral("wchan"))),
                         call.join(u' ').trimmed());
        if (call.size() > 1 && call[0].toInt() == SYS_futex) {
            const int owner = MutexOwnerRead(pid, call[1].toULongLong(nullptr, 16));
            // An owner of 0, or an id that is not among this process's threads, adds nothing.
            if (owner > 0 && threads.contains(QString::number(owner)))
                text += QStringLiteral("; the mutex there is held by thread %1").arg(owner);
        }
        text += u'\n';
        // Each kernel stack frame is indented under its thread's line.
        const QStringList stack = QString::fromLatin1(ProcRead(folder + QStringLiteral("stack"))).split(u'\n', Qt::SkipEmptyParts);
        for (const QString &frame : stack)
            text += QStringLiteral("    ") + frame + u'\n';
    }
    return text;
}
