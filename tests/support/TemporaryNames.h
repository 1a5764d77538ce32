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
inline TTemporaryRun RunOfProcess(pid_t process)
{
    TTemporaryRun run = TemporaryRunOwn();
    run.process = process;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(run.process));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        run.started = line.mid(line.lastIndexOf(')') + 2).split(' ').value(22 - 3).toULongLong();
    }
    return run;
}

inline TTemporaryRun RunningParent()
{
    return RunOfProcess(::getppid());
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

// The same run seen from another machine that shares the folder.
inline TTemporaryRun OtherMachine(TTemporaryRun run)
{
    run.machine = run.machine == "01234567" ? QByteArray("76543210") : QByteArray("01234567");
    return run;
}

// The run as an older version's mark tells it: without the machine.
inline TTemporaryRun Older(TTemporaryRun run)
{
    run.machine.clear();
    run.older = true;
    return run;
}

// The temporary name of name an older version's run made: its mark has the whole 16 digits of the
// boot id and no machine.
inline QString OfOlder(const QString &name, const TTemporaryRun &run, quint32 random = 0x5a17)
{
    const QByteArray boot = run.boot.isEmpty() ? QByteArray(16, '0') : run.boot;
    return u'.' + name +
           QStringLiteral(".~kivo-%1-%2-%3-%4")
               .arg(QString::fromLatin1(boot))
               .arg(run.process)
               .arg(run.started)
               .arg(random, 0, 36);
}

// The temporary name of name made by the run.
inline QString Of(const QString &name, const TTemporaryRun &run, quint32 random = 0x5a17)
{
    return QFile::decodeName(TemporaryNameBuild(QFile::encodeName(name), run, random));
}

} // namespace TemporaryNames
