#include "Platform/Threads/WakeNotifier.h"

#include "Platform/Runtime/Exception.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

TWakeNotifier::TWakeNotifier(std::function<void()> handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler))
{
    m_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_fd < 0)
        throw Exception(QStringLiteral("Cannot make a wake-up event: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TWakeNotifier::Activated);
}

TWakeNotifier::~TWakeNotifier()
{
    // The notifier goes before the file it watches.
    delete m_notifier;
    close(m_fd);
}

void TWakeNotifier::Signal() noexcept
{
    const std::uint64_t one = 1;
    // Only a counter at its maximum refuses the write, and a wake-up is then pending anyway.
    while (write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void TWakeNotifier::Activated()
{
    std::uint64_t count = 0;
    while (read(m_fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    if (m_handler)
        m_handler();
}
