#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Lets any thread have a handler run on the thread that made the notifier (the main thread), without
// allocating and without waiting: `Signal` only counts on an event file. Signals given before the
// handler runs are one call. The handler runs from the event loop, never inside `Signal`.
//
// The notifier must outlive every `Signal` in progress: its owner stops the signalling threads from
// calling it before it destroys it.
class TWakeNotifier : public QObject
{
public:
    explicit TWakeNotifier(std::function<void()> handler, QObject *parent = nullptr);
    ~TWakeNotifier() override;

    TWakeNotifier(const TWakeNotifier &) = delete;
    TWakeNotifier &operator=(const TWakeNotifier &) = delete;

    // Any thread.
    void Signal() noexcept;

private:
    void Activated();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    std::function<void()> m_handler;
};
