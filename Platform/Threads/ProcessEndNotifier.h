#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Runs a handler on the thread that made the notifier, from its event loop, once a process has
// ended (the kernel's process descriptor turns readable): a wait on the process itself, not a poll.
// A process that has ended already counts as ended; the handler then also runs from the event loop,
// never inside the constructor. A kernel without process descriptors gets a look twice a second.
class TProcessEndNotifier : public QObject
{
public:
    TProcessEndNotifier(qint64 processId, std::function<void()> handler, QObject *parent = nullptr);
    ~TProcessEndNotifier() override;

    TProcessEndNotifier(const TProcessEndNotifier &) = delete;
    TProcessEndNotifier &operator=(const TProcessEndNotifier &) = delete;

private:
    void Ended();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    std::function<void()> m_handler;
};
