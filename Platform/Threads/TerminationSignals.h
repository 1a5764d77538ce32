#pragma once

// SIGTERM, SIGINT and SIGHUP as calls on the main thread. While an object lives, the handler of
// the three signals only writes the signal's number into a pipe (a write is safe whatever the
// signal interrupts); a socket notifier on the pipe's other end calls the object's handler from
// the event loop of the thread that made it, once per signal received. A signal that comes while
// no loop runs waits in the pipe for the next one. The object puts the previous handling of the
// signals back when it goes. One object at a time per process; made and freed on the main thread.

#include "Platform/Runtime/Exception.h"

#include <QString>

#include <functional>
#include <memory>

#include <csignal>

class QSocketNotifier;

KIVO_DECLARE_EXCEPTION(ETerminationSignals, Exception);

class TTerminationSignals
{
public:
    using THandler = std::function<void(int signal)>;

    // Raises ETerminationSignals when the pipe cannot be made or another object lives.
    explicit TTerminationSignals(THandler handler);
    ~TTerminationSignals();
    TTerminationSignals(const TTerminationSignals &) = delete;
    TTerminationSignals &operator=(const TTerminationSignals &) = delete;

    // "SIGTERM", "SIGINT", "SIGHUP", else "signal N".
    static QString SignalName(int signal);

private:
    void PipeRead();

    THandler m_handler;
    int m_readFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_previous[3];
};
