#pragma once

// Starts a program detached from the calling process: from an argument vector, never through a
// shell, in a session of its own, as a grandchild that the system takes over (nothing waits for it
// or is told of its end). It gets the signal mask the calling program's own starter gave it
// (TTerminationSignals::ChildMaskRestore), not the program's, in which the termination signals are
// blocked, and SIGPIPE with its default action; everything else as exec leaves it (the environment,
// the standard files, ignored signals). Any thread; the call returns once the program runs or has
// failed to. It waits for no file of the caller's to be closed, as closing one on a disk that does
// not answer waits for that disk: the program's exec closes its copies of the caller's files that
// close on exec after the call has returned (a program that gets such a file starts once its disk
// answers).

#include <QString>
#include <QStringList>

// The program is looked for on PATH when its name holds no "/". The process id of the started
// program, or 0 when the program cannot be found, the working folder (empty: the calling
// process's) cannot be entered, or the program cannot be run.
qint64 DetachedProcessStart(const QString &program, const QStringList &arguments, const QString &workingFolder);
