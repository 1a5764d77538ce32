#include "Source/Footage/SV_FreeSpaceQuery.h"

#include <cerrno>
#include <memory>

TSV_FreeSpaceQuery::TSV_FreeSpaceQuery(TProvider provider, TClock clock)
    : m_provider(std::move(provider)), m_worker("free space", std::move(clock))
{
}

void TSV_FreeSpaceQuery::ProviderSet(TProvider provider)
{
    m_provider = std::move(provider);
}

void TSV_FreeSpaceQuery::ClockSet(TClock clock)
{
    m_worker.ClockSet(std::move(clock));
}

quint64 TSV_FreeSpaceQuery::Ask(const QString &folder)
{
    m_askedFolder = folder;
    ++m_asked;
    // A query held on another folder tells nothing of this one: it is given up.
    if (m_posted && m_postedFolder != folder && NotAnswering()) {
        m_worker.Abandon();
        m_posted = false;
    }
    if (!m_posted)
        Start();
    return m_asked;
}

void TSV_FreeSpaceQuery::Start()
{
    m_posted = true;
    m_postedFolder = m_askedFolder;
    const quint64 number = m_asked;
    // What the worker needs is its own: it may outlive this object. A provider that raises leaves
    // the error of a query that failed.
    auto bytes = std::make_shared<qint64>(-qint64(EIO));
    m_worker.Post(
        m_postedFolder, [provider = m_provider, folder = m_postedFolder, bytes] { *bytes = provider(folder); },
        [this, number, folder = m_postedFolder, bytes] { Answered(number, folder, *bytes); });
}

void TSV_FreeSpaceQuery::Answered(quint64 number, const QString &folder, qint64 bytes)
{
    m_posted = false;
    m_latest = {number, folder, bytes};
    // Asked again meanwhile: the next query starts now.
    if (m_asked > number)
        Start();
    if (const std::function<void()> handler = m_onAnswered)
        handler();
}

TSV_FreeSpaceQuery::TUnderWay TSV_FreeSpaceQuery::UnderWay() const
{
    const TBoundedWorker::TBusy busy = m_worker.BusyGet();
    return {busy.what, busy.sinceMs};
}

bool TSV_FreeSpaceQuery::NotAnswering() const
{
    return m_worker.Held(BoundMs);
}
