#include "Platform/Threads/ProcessEndNotifier.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

TProcessEndNotifier::TProcessEndNotifier(qint64 processId, std::function<void()> handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler))
{
    if (processId > 0)
        m_fd = int(::syscall(SYS_pidfd_open, pid_t(processId), 0));
    if (m_fd < 0 && processId > 0 && errno != ESRCH) {
        // A kernel without process descriptors (before 5.3): the process is looked at twice a second.
        auto *look = new QTimer(this);
        connect(look, &QTimer::timeout, this, [this, look, processId] {
            if (::kill(pid_t(processId), 0) == 0 || errno != ESRCH)
                return;
            look->stop();
            Ended();
        });
        look->start(500);
        return;
    }
    if (m_fd < 0) {
        QTimer::singleShot(0, this, [this] { Ended(); });
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { Ended(); });
}

TProcessEndNotifier::~TProcessEndNotifier()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void TProcessEndNotifier::Ended()
{
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (m_handler)
        m_handler();
}
