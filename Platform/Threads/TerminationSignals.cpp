#include "Platform/Threads/TerminationSignals.h"

#include <QObject>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};
// Written by the destructor: ends the reading thread (no signal has the number 0).
constexpr unsigned char ReaderEnd = 0;

// The pipe's write end while an object lives, else -1.
std::atomic<int> g_writeFd{-1};

extern "C" void SignalWrite(int signal)
{
    const int saved = errno;
    const int fd = g_writeFd.load();
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        // A full pipe already holds signals enough to close.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = saved;
}

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

TTerminationSignals::TTerminationSignals(THandler handler, TFilter filter)
    : m_handler(std::move(handler)), m_filter(std::move(filter))
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw ETerminationSignals(QStringLiteral("Can't make the pipe for the termination signals: ") + SystemText(errno));
    // Only the signal handler's end must never block.
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    int expected = -1;
    if (!g_writeFd.compare_exchange_strong(expected, fds[1])) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw ETerminationSignals(QStringLiteral("The termination signals are handled already"));
    }
    m_readFd = fds[0];
    m_receiver = std::make_unique<QObject>();
    try {
        m_reader = std::thread([this] { PipeRead(); });
    } catch (const std::system_error &e) {
        ::close(g_writeFd.exchange(-1));
        ::close(m_readFd);
        throw ETerminationSignals(QStringLiteral("Can't start the thread for the termination signals: ")
                                  + QString::fromLocal8Bit(e.what()));
    }

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SignalWrite;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t taken;
    sigemptyset(&taken);
    for (int i = 0; i < 3; ++i) {
        ::sigaction(Signals[i], nullptr, &m_previous[i]);
        // Whoever started the program chose to ignore it (nohup, a service manager).
        m_taken[i] = m_previous[i].sa_handler != SIG_IGN;
        if (m_taken[i]) {
            ::sigaction(Signals[i], &action, nullptr);
            sigaddset(&taken, Signals[i]);
        }
    }
    // A mask inherited from the starter would hold them back for good; one that waits comes now.
    ::pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
}

TTerminationSignals::~TTerminationSignals()
{
    for (int i = 0; i < 3; ++i) {
        if (m_taken[i])
            ::sigaction(Signals[i], &m_previous[i], nullptr);
    }
    const int writeFd = g_writeFd.exchange(-1);
    // The pipe is never full for long: its reader takes a byte at a time until this one.
    while (::write(writeFd, &ReaderEnd, 1) != 1 && (errno == EINTR || errno == EAGAIN))
        std::this_thread::yield();
    m_reader.join();
    // Calls still queued go with their receiver.
    m_receiver.reset();
    ::close(writeFd);
    ::close(m_readFd);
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

void TTerminationSignals::PipeRead()
{
    for (;;) {
        unsigned char number;
        const ssize_t count = ::read(m_readFd, &number, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count != 1 || number == ReaderEnd)
            return;
        const int signal = number;
        if (m_filter && !m_filter(signal))
            continue;
        QMetaObject::invokeMethod(m_receiver.get(), [this, signal] { m_handler(signal); }, Qt::QueuedConnection);
    }
}
