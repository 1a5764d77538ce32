#include "Platform/Threads/ProcessEndNotifier.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>

TProcessEndNotifier::TProcessEndNotifier(TProcessHandle process, std::function<void()> handler, QObject *parent)
    : QObject(parent), m_process(std::move(process)), m_handler(std::move(handler))
{
    if (m_process.Descriptor() >= 0) {
        m_notifier = new QSocketNotifier(m_process.Descriptor(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { Ended(); });
        return;
    }
    if (m_process.Gone()) {
        QTimer::singleShot(0, this, [this] { Ended(); });
        return;
    }
    // A kernel without process descriptors (before 5.3): the process is looked at twice a second.
    auto *look = new QTimer(this);
    connect(look, &QTimer::timeout, this, [this, look] {
        if (::kill(pid_t(m_process.ProcessId()), 0) == 0 || errno != ESRCH)
            return;
        look->stop();
        Ended();
    });
    look->start(500);
}

// The notifier goes before the handle closes the descriptor it watches.
TProcessEndNotifier::~TProcessEndNotifier()
{
    delete m_notifier;
}

void TProcessEndNotifier::Ended()
{
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (m_handler)
        m_handler();
}
