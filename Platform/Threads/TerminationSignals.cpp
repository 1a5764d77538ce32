#include "Platform/Threads/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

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

QString SystemText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

TTerminationSignals::TTerminationSignals(THandler handler) : m_handler(std::move(handler))
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw ETerminationSignals(QStringLiteral("Can't make the pipe for the termination signals: ") + SystemText());
    int expected = -1;
    if (!g_writeFd.compare_exchange_strong(expected, fds[1])) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw ETerminationSignals(QStringLiteral("The termination signals are handled already"));
    }
    m_readFd = fds[0];
    m_notifier = std::make_unique<QSocketNotifier>(m_readFd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { PipeRead(); });

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SignalWrite;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(Signals[i], &action, &m_previous[i]);
}

TTerminationSignals::~TTerminationSignals()
{
    for (int i = 0; i < 3; ++i)
        ::sigaction(Signals[i], &m_previous[i], nullptr);
    m_notifier.reset();
    ::close(g_writeFd.exchange(-1));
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

void TTerminationSignals::PipeRead()
{
    unsigned char numbers[16];
    ssize_t count;
    while ((count = ::read(m_readFd, numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            m_handler(numbers[i]);
    }
}
