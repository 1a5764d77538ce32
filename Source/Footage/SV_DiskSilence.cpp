/*
 * Keeps, under a lock, the folder whose disk a worker asks, and in an atomic the time its wait
 * began; NotAnswering compares that time with Now against TSV_DiskAsk::BoundMs. Now uses the
 * tests' clock under its own lock, else the steady clock.
 */
#include "Source/Footage/SV_DiskSilence.h"

#include "Source/Footage/SV_DiskAsk.h"

namespace {

std::mutex g_clockLock;
TSV_DiskSilence::TClock g_clock;

} // namespace

void TSV_DiskSilence::Asking(const QString &folder)
{
    const std::lock_guard lock(m_lock);
    m_folder = folder;
    m_sinceMs = Now();
}

void TSV_DiskSilence::Answered()
{
    m_sinceMs = Now();
}

void TSV_DiskSilence::Idle()
{
    const std::lock_guard lock(m_lock);
    m_folder.clear();
    m_sinceMs = -1;
}

QString TSV_DiskSilence::Folder() const
{
    const std::lock_guard lock(m_lock);
    return m_folder;
}

bool TSV_DiskSilence::NotAnswering() const
{
    // Read once so a concurrent Idle cannot change it mid-check: a start of 1000 and a clock of
    // 6000 give 5000, the bound, so true.
    const qint64 since = m_sinceMs;
    return since >= 0 && Now() - since >= TSV_DiskAsk::BoundMs;
}

QString TSV_DiskSilence::NotAnsweringText(const QString &folder)
{
    return QStringLiteral("The disk of \"%1\" does not answer. Waiting for it...").arg(folder);
}

void TSV_DiskSilence::ClockSet(TClock clock)
{
    const std::lock_guard lock(g_clockLock);
    g_clock = std::move(clock);
}

qint64 TSV_DiskSilence::Now()
{
    {
        const std::lock_guard lock(g_clockLock);
        if (g_clock)
            return g_clock();
    }
    return TBoundedWorker::SteadyMs();
}
