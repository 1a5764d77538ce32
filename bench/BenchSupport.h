#pragma once

// Helpers shared by the benchmarks that run the engine on the main thread's event loop.

#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QTimer>

// Nanoseconds the thread has run, from the scheduler's own account.
inline qint64 ThreadCpuNs(int tid)
{
    QFile file(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().split(' ').value(0).toLongLong();
}

// Runs the event loop for that long.
inline void Serve(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
