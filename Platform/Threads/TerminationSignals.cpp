/*
 * Block saves the starter's mask once and blocks the signals. The constructor opens a signalfd and
 * an eventfd and starts two threads: SignalsTake polls both files and hands calls to TellerRun
 * through a locked queue. End queues the last words, waits a bounded time and takes the signal's
 * default action. g_living allows one object at a time. The destructor writes the eventfd to end
 * the signals thread, then stops the teller, then closes the files.
 */
#include "Platform/Threads/TerminationSignals.h"

#include "Platform/Runtime/Lifelong.h"

#include <QObject>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <system_error>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

// Claimed by the constructor with a compare-exchange, so a second live object throws; undo and the
// destructor give it back.
std::atomic<bool> g_living{false};
// The calling thread's mask before the first Block, set once before g_starterMaskKept.
sigset_t g_starterMask;
// Stored with release after g_starterMask is written, so ChildMaskRestore reads the mask only once
// it is complete.
std::atomic<bool> g_starterMaskKept{false};

// Those of the signals that are not ignored now.
sigset_t SignalsNotIgnored()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : Signals) {
        struct sigaction current;
        ::sigaction(signal, nullptr, &current);
        // A signal set to SIG_IGN is left out, so it is neither blocked nor taken and stays
        // ignored.
        if (current.sa_handler != SIG_IGN)
            sigaddset(&set, signal);
    }
    return set;
}

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

void TTerminationSignals::Block()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const sigset_t set = SignalsNotIgnored();
        ::pthread_sigmask(SIG_BLOCK, &set, &g_starterMask);
        g_starterMaskKept.store(true, std::memory_order_release);
    });
}

void TTerminationSignals::ChildMaskRestore() noexcept
{
    // Before Block has run the child's mask is left as it is; the call does only an atomic load
    // and pthread_sigmask.
    if (g_starterMaskKept.load(std::memory_order_acquire))
        ::pthread_sigmask(SIG_SETMASK, &g_starterMask, nullptr);
}

TTerminationSignals::TTerminationSignals(THandler handler, TTold told, TLastWords lastWords,
                                         std::chrono::milliseconds bound)
    : m_handler(std::move(handler)), m_told(std::move(told)), m_lastWords(std::move(lastWords)), m_bound(bound)
{
    Block();
    bool expected = false;
    // Claimed before any file opens; each failure after this point runs undo, which gives the
    // claim back.
    if (!g_living.compare_exchange_strong(expected, true))
        throw ETerminationSignals(QStringLiteral("The termination signals are handled already"));
    // Whoever started the program chose to ignore those (nohup, a service manager).
    const sigset_t taken = SignalsNotIgnored();
    ::pthread_sigmask(SIG_BLOCK, &taken, nullptr);
    // Unmade: the signals take their default action in this thread at least.
    const auto undo = [this, &taken] {
        FilesClose();
        ::pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
        g_living = false;
    };
    m_signalFd = ::signalfd(-1, &taken, SFD_CLOEXEC);
    // Kept before eventfd can overwrite errno, so the error thrown is signalfd's whenever signalfd
    // failed.
    const int signalError = errno;
    m_endFd = ::eventfd(0, EFD_CLOEXEC);
    if (m_signalFd < 0 || m_endFd < 0) {
        const int error = m_signalFd < 0 ? signalError : errno;
        undo();
        throw ETerminationSignals(QStringLiteral("Can't take the termination signals: ") + SystemText(error));
    }
    m_receiver = std::make_unique<QObject>();
    try {
        // The teller starts first; if the signals thread cannot start, the teller is stopped and
        // joined before undo.
        m_teller = std::thread([this] { TellerRun(); });
        m_signals = std::thread([this] { SignalsTake(); });
    } catch (const std::system_error &e) {
        if (m_teller.joinable())
            TellerStop();
        undo();
        throw ETerminationSignals(QStringLiteral("Can't start the threads for the termination signals: ")
                                  + QString::fromLocal8Bit(e.what()));
    }
}

TTerminationSignals::~TTerminationSignals()
{
    const std::uint64_t one = 1;
    // Wakes the signals thread's poll; the write is retried on EINTR only.
    while (::write(m_endFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    // The signals thread ends before the teller stops, so no call is handed over once TellerStop
    // has begun.
    m_signals.join();
    TellerStop();
    // A call of the handler still queued goes with its receiver.
    m_receiver.reset();
    FilesClose();
    g_living = false;
}

void TTerminationSignals::ProcessEndKeep(std::unique_ptr<TTerminationSignals> object)
{
    // Read by the signals thread while the exit handlers run.
    static TLifelong<std::unique_ptr<TTerminationSignals>> kept;
    // The teller stops before m_kept is set; a Tell racing with this returns false.
    object->TellerStop();
    object->m_kept = true;
    // A call of the handler still queued goes with its receiver.
    object->m_receiver.reset();
    *kept = std::move(object);
}

void TTerminationSignals::FilesClose()
{
    if (m_signalFd >= 0)
        ::close(m_signalFd);
    if (m_endFd >= 0)
        ::close(m_endFd);
}

QString TTerminationSignals::SignalName(int signal)
{
    switch (signal) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QStringLiteral("signal %1").arg(signal);
    }
}

// Restores SIG_DFL, unblocks the signal in this thread alone and raises it here, so it is
// delivered at once; should the default not end the process, the exit status is 128 plus the
// signal (SIGTERM, 15, gives 143).
void TTerminationSignals::DefaultActionTake(int signal)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    // A signal whose default is not to end the process.
    std::_Exit(128 + signal);
}

void TTerminationSignals::SignalsTake()
{
    // 0 until a signal comes; afterwards the first signal, whose bound ends at boundEnd.
    int first = 0;
    std::chrono::steady_clock::time_point boundEnd;
    for (;;) {
        int timeoutMs = -1;
        if (first != 0) {
            // Rounded up, so a remainder below a millisecond still polls once more (0.4 ms left
            // gives 1); nothing left ends with the first signal.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(boundEnd - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                End(first, TEnd::BoundOver);
            // poll takes an int timeout; a longer wait is cut to INT_MAX.
            timeoutMs = int(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX));
        }
        pollfd files[2] = {{m_signalFd, POLLIN, 0}, {m_endFd, POLLIN, 0}};
        if (::poll(files, 2, timeoutMs) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The end file wins over a signal that came at the same time.
        if (files[1].revents != 0)
            return;
        if (files[0].revents == 0)
            continue;
        signalfd_siginfo taken;
        const ssize_t count = ::read(m_signalFd, &taken, sizeof taken);
        if (count < 0 && errno == EINTR)
            continue;
        // A signalfd read gives whole records; any other count ends the thread.
        if (count != ssize_t(sizeof taken))
            return;
        const int signal = int(taken.ssi_signo);
        // A second signal ends the process at once; End never returns.
        if (first != 0)
            End(signal, TEnd::SignalAgain);
        first = signal;
        // The bound less EndMs, floored at zero: a bound of 3000 ms gives 2000 ms until End; one
        // of 800 ms gives 0, so the next pass ends at once.
        const auto untilEnd = std::max(m_bound - std::chrono::milliseconds(EndMs), std::chrono::milliseconds(0));
        boundEnd = std::chrono::steady_clock::now() + untilEnd;
        // Once kept, only the bound is set: nothing is allocated or handed over.
        if (m_kept)
            continue;
        // told is queued first, so it runs before the handler's call is posted.
        if (m_told)
            Tell([this, signal] { m_told(signal); });
        Tell([this, signal] {
            // Posted from the teller; the handler then runs on the receiver's thread, the one that
            // made the object.
            QMetaObject::invokeMethod(m_receiver.get(), [this, signal] { m_handler(signal); }, Qt::QueuedConnection);
        });
    }
}

void TTerminationSignals::End(int signal, TEnd end)
{
    // Once kept, nothing is left to tell them to.
    if (m_lastWords && !m_kept) {
        // Shared with the teller's call, which may still set it after the wait has run out.
        const auto said = std::make_shared<std::promise<void>>();
        std::future<void> saying = said->get_future();
        // The teller may be held (a log on a disk that stopped answering): the end comes all the same.
        if (Tell([this, signal, end] { m_lastWords(signal, end); }) && Tell([said] { said->set_value(); }))
            saying.wait_for(std::chrono::milliseconds(LastWordsMs));
    }
    // Reached whether the last words returned, ran out of time or were never told.
    DefaultActionTake(signal);
}

bool TTerminationSignals::Tell(std::function<void()> call)
{
    {
        const std::lock_guard lock(m_tellLock);
        if (m_tellerEnd)
            return false;
        m_tells.push_back(std::move(call));
    }
    m_tellChanged.notify_all();
    return true;
}

void TTerminationSignals::TellerStop()
{
    {
        const std::lock_guard lock(m_tellLock);
        // The teller still runs what is already queued: it returns only once the end is set and
        // the queue is empty, and the join waits for that.
        m_tellerEnd = true;
    }
    m_tellChanged.notify_all();
    m_teller.join();
}

void TTerminationSignals::TellerRun()
{
    for (;;) {
        std::function<void()> call;
        {
            std::unique_lock lock(m_tellLock);
            // Wakes on a new call or on the end; the queue is drained before the end is honoured.
            m_tellChanged.wait(lock, [this] { return m_tellerEnd || !m_tells.empty(); });
            if (m_tells.empty())
                return;
            call = std::move(m_tells.front());
            m_tells.pop_front();
        }
        try {
            // Run outside the lock, so a slow call never holds up Tell on other threads.
            call();
        } catch (...) {
            // Nothing is left to tell it to.
        }
    }
}
