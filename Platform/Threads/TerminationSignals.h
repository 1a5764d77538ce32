#pragma once

// SIGTERM, SIGINT and SIGHUP as calls on the main thread. While an object lives, the handler of
// the three signals only writes the signal's number into a pipe (a write is safe whatever the
// signal interrupts). A thread of the object's own reads the pipe: it passes each signal to the
// filter at once, also while the main thread is busy or stuck, and then, unless the filter kept it,
// queues a call of the handler to the thread that made the object, once per signal received. A
// signal that comes while no loop runs waits in that thread's queue for the next one; one that
// comes before the application exists waits for its loop. A signal that was ignored when the object
// was made (nohup ignores SIGHUP) stays ignored; the others are unblocked on the making thread, so
// one held back by an inherited mask comes at once. The object puts the previous handling of the
// signals back when it goes. One object at a time per process; made and freed on the main thread.

#include "Platform/Runtime/Exception.h"

#include <QString>

#include <functional>
#include <memory>
#include <thread>

#include <csignal>

class QObject;

KIVO_DECLARE_EXCEPTION(ETerminationSignals, Exception);

class TTerminationSignals
{
public:
    using THandler = std::function<void(int signal)>;
    // On the object's own thread: true passes the signal on to the handler.
    using TFilter = std::function<bool(int signal)>;

    // Raises ETerminationSignals when the pipe or the thread cannot be made or another object lives.
    explicit TTerminationSignals(THandler handler, TFilter filter = {});
    ~TTerminationSignals();
    TTerminationSignals(const TTerminationSignals &) = delete;
    TTerminationSignals &operator=(const TTerminationSignals &) = delete;

    // "SIGTERM", "SIGINT", "SIGHUP", else "signal N".
    static QString SignalName(int signal);
    // Any thread: the signal with its default action, which ends the process.
    [[noreturn]] static void DefaultActionTake(int signal);

private:
    void PipeRead();

    THandler m_handler;
    TFilter m_filter;
    int m_readFd = -1;
    // Receives the queued calls on the thread that made the object.
    std::unique_ptr<QObject> m_receiver;
    std::thread m_reader;
    // Which of the signals this object handles: not those ignored when it was made.
    bool m_taken[3] = {};
    struct sigaction m_previous[3];
};
