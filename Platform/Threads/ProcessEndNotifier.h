#pragma once

#include "Platform/Threads/ProcessHandle.h"

#include <QObject>

#include <functional>

class QSocketNotifier;

// Runs a handler on the thread that made the notifier, from its event loop, once the process of a
// handle has ended (its descriptor turns readable): a wait on that process itself, not a poll, and
// never on another one that got its id later. A process that had ended before the handle was
// opened counts as ended; the handler then also runs from the event loop, never inside the
// constructor. A handle without a descriptor (an old kernel) gets a look at its id twice a second.
class TProcessEndNotifier : public QObject
{
public:
    TProcessEndNotifier(TProcessHandle process, std::function<void()> handler, QObject *parent = nullptr);
    ~TProcessEndNotifier() override;

    TProcessEndNotifier(const TProcessEndNotifier &) = delete;
    TProcessEndNotifier &operator=(const TProcessEndNotifier &) = delete;

private:
    void Ended();

    TProcessHandle m_process;
    QSocketNotifier *m_notifier = nullptr;
    std::function<void()> m_handler;
};
