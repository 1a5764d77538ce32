#include "xuLib/Common/ClockChange.h"

#include "Platform/Threads/Thread.h"

#include <QtDebug>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

void warn(const char *what)
{
    qWarning("Clock change watch: %s failed: %s", what, std::strerror(errno));
}

// The thread that waits for the clock to be set and posts each notice to the main thread. It never
// waits on the main thread, so stopping it from there (or from a handler) cannot deadlock.
class TClockChangeWatcher
{
public:
    TClockChangeWatcher();
    ~TClockChangeWatcher();

    TClockChangeWatcher(const TClockChangeWatcher &) = delete;
    TClockChangeWatcher &operator=(const TClockChangeWatcher &) = delete;

private:
    // Only the cancellation matters: the expiry lies as late as the clock can count.
    bool Arm();
    void Run();

    int m_timer = -1;
    int m_stop = -1;
    std::thread m_thread;
};

struct TSubscriber
{
    unsigned long long id;
    std::function<void()> handler;
};

// The subscriptions and the watcher. The lock is held while handlers run, so a subscription
// destroyed on another thread waits for a running handler; it is recursive for handlers that
// subscribe or unsubscribe.
struct TSubscribers
{
    std::recursive_mutex lock;
    std::vector<TSubscriber> items;
    unsigned long long lastId = 0;
    std::unique_ptr<TClockChangeWatcher> watcher;
};

// Never freed: a notice posted late in the program's life may still look at it.
TSubscribers &subscribers()
{
    static TSubscribers *const instance = new TSubscribers;
    return *instance;
}

// Runs on the main thread.
void deliver()
{
    TSubscribers &all = subscribers();
    std::lock_guard lock(all.lock);
    std::vector<unsigned long long> ids;
    ids.reserve(all.items.size());
    for (const TSubscriber &item : all.items)
        ids.push_back(item.id);
    for (const unsigned long long id : ids) {
        std::function<void()> handler;
        for (const TSubscriber &item : all.items) {
            if (item.id == id)
                handler = item.handler;
        }
        // Gone: an earlier handler destroyed it.
        if (!handler)
            continue;
        try {
            handler();
        } catch (...) {
            qWarning("Clock change handler failed: %s", qUtf8Printable(TThread::ExceptionMessage(std::current_exception())));
        }
    }
}

TClockChangeWatcher::TClockChangeWatcher()
{
    m_timer = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timer < 0) {
        warn("timerfd_create");
        return;
    }
    m_stop = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_stop < 0) {
        warn("eventfd");
        return;
    }
    if (Arm())
        m_thread = std::thread([this] { Run(); });
}

TClockChangeWatcher::~TClockChangeWatcher()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        while (::write(m_stop, &one, sizeof one) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    if (m_stop >= 0)
        ::close(m_stop);
    if (m_timer >= 0)
        ::close(m_timer);
}

bool TClockChangeWatcher::Arm()
{
    itimerspec setting{};
    setting.it_value.tv_sec = std::numeric_limits<time_t>::max();
    if (::timerfd_settime(m_timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &setting, nullptr) == 0)
        return true;
    warn("timerfd_settime");
    return false;
}

void TClockChangeWatcher::Run()
{
    for (;;) {
        pollfd waits[2] = {{m_timer, POLLIN, 0}, {m_stop, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            warn("poll");
            return;
        }
        if (waits[1].revents != 0)
            return;
        if ((waits[0].revents & POLLIN) == 0)
            continue;
        std::uint64_t expiries = 0;
        if (::read(m_timer, &expiries, sizeof expiries) >= 0) {
            // The far expiry itself (a clock set beyond it): keep watching.
            if (!Arm())
                return;
        } else if (errno == ECANCELED) {
            if (!Arm())
                return;
            TThread::Queue(nullptr, &deliver);
        }
    }
}

} // namespace

TClockChangeSubscription::TClockChangeSubscription(std::function<void()> handler)
{
    TSubscribers &all = subscribers();
    std::lock_guard lock(all.lock);
    m_id = ++all.lastId;
    all.items.push_back({m_id, std::move(handler)});
    if (!all.watcher)
        all.watcher = std::make_unique<TClockChangeWatcher>();
}

TClockChangeSubscription::~TClockChangeSubscription()
{
    std::unique_ptr<TClockChangeWatcher> stopped;
    TSubscribers &all = subscribers();
    std::lock_guard lock(all.lock);
    std::erase_if(all.items, [this](const TSubscriber &item) { return item.id == m_id; });
    if (all.items.empty())
        stopped = std::move(all.watcher);
}

void ClockChangeNotify()
{
    TThread::Queue(nullptr, &deliver);
}
