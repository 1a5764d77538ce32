#pragma once

// The hidden names the durable writers (DurableFiles) give their temporaries, for tests that lay
// out what a run left: a running run's and ended runs' of several kinds.

#include "xuLib/Common/DurableFiles.h"

#include <QFile>
#include <QString>

#include <unistd.h>

namespace TemporaryNames {

// The run of the test process itself, which is running.
inline TTemporaryRun Running()
{
    return TemporaryRunOwn();
}

// The run of the process that started the test, which runs on meanwhile: its start is field 22 of
// its /proc/<pid>/stat, after the command in parentheses.
inline TTemporaryRun RunningParent()
{
    TTemporaryRun run = TemporaryRunOwn();
    run.process = ::getppid();
    QFile stat(QStringLiteral("/proc/%1/stat").arg(run.process));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        run.started = line.mid(line.lastIndexOf(')') + 2).split(' ').value(22 - 3).toULongLong();
    }
    return run;
}

// The test process's id and boot with another start: a run whose process id was reused since.
inline TTemporaryRun EndedProcessIdReused()
{
    TTemporaryRun run = TemporaryRunOwn();
    run.started += 1;
    return run;
}

// A run of an earlier boot.
inline TTemporaryRun EndedEarlierBoot()
{
    TTemporaryRun run = TemporaryRunOwn();
    run.boot = run.boot == "0123456789abcdef" ? QByteArray("fedcba9876543210") : QByteArray("0123456789abcdef");
    return run;
}

// The temporary name of name made by the run.
inline QString Of(const QString &name, const TTemporaryRun &run, quint32 random = 0x5a17)
{
    return QFile::decodeName(TemporaryNameBuild(QFile::encodeName(name), run, random));
}

} // namespace TemporaryNames
