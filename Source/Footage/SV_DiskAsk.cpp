#include "Source/Footage/SV_DiskAsk.h"

#include <utility>

namespace {

struct TDiskAskSeams
{
    TSV_DiskAsk::TRunner runner;
    int boundMs = -1;
};

TDiskAskSeams &Seams()
{
    static TDiskAskSeams seams;
    return seams;
}

} // namespace

TSV_DiskAsk::TSV_DiskAsk() : m_self(std::make_shared<TSV_DiskAsk *>(this))
{
    m_bound.setSingleShot(true);
    QObject::connect(&m_bound, &QTimer::timeout, [this] { BoundPassed(); });
}

TSV_DiskAsk::~TSV_DiskAsk()
{
    // Given up at once: a held question is not waited for.
    if (m_worker)
        m_worker->Abandon();
}

void TSV_DiskAsk::RunnerSet(TRunner runner)
{
    Seams().runner = std::move(runner);
}

void TSV_DiskAsk::BoundSet(int boundMs)
{
    Seams().boundMs = boundMs;
}

void TSV_DiskAsk::Ask(const QString &what, TWork work, TWork answered, TWork notAnswering)
{
    // The question before, held by the disk, would hold this one behind it.
    if (m_waiting && m_worker)
        m_worker->Abandon();
    const quint64 number = ++m_number;
    m_waiting = true;
    m_notAnswering = false;
    m_onNotAnswering = std::move(notAnswering);
    m_bound.start(Seams().boundMs >= 0 ? Seams().boundMs : BoundMs);
    TWork done = [self = std::weak_ptr<TSV_DiskAsk *>(m_self), number, answered = std::move(answered)] {
        if (const std::shared_ptr<TSV_DiskAsk *> asker = self.lock())
            (*asker)->Answered(number, answered);
    };
    if (const TRunner runner = Seams().runner) {
        runner(what, std::move(work), std::move(done));
        return;
    }
    if (!m_worker)
        m_worker = std::make_unique<TBoundedWorker>();
    m_worker->Post(what, std::move(work), std::move(done));
}

void TSV_DiskAsk::Answered(quint64 number, const TWork &answered)
{
    if (number != m_number || !m_waiting)
        return;
    m_waiting = false;
    m_bound.stop();
    m_onNotAnswering = nullptr;
    if (answered)
        answered();
}

void TSV_DiskAsk::BoundPassed()
{
    if (!m_waiting)
        return;
    m_notAnswering = true;
    if (const TWork handler = std::exchange(m_onNotAnswering, nullptr))
        handler();
}
