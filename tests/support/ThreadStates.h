#pragma once

#include <QString>

// What each thread of a process is doing as the kernel shows it, read from /proc without stopping
// the process: a debugger's attach waits for every thread to stop, and a thread asleep in a call
// that a held FUSE daemon does not answer never stops. One block per thread: its id, name and
// state, the kernel function it sleeps in, its system call (number, arguments, stack pointer and
// instruction pointer as /proc gives them) and its kernel stack (readable by root only). A thread
// waiting on a futex that is a locked pthread mutex is shown with the thread that holds it.
// Threads that end while they are read are left out. Any thread of the test may call it.
//
//   if (!answered)
//       ADD_FAILURE() << ThreadStatesText(pid).toStdString();
QString ThreadStatesText(qint64 pid);
