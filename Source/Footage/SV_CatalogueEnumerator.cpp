/*
 * Runs footage walks on a worker thread and hands each item to the main thread. Start and Cancel
 * only record a numbered request under the lock and signal an event, so they never wait for the
 * worker. Execute wakes on that event, and Round takes the newest request, walks it through the
 * catalogue's Enumerate and passes each item through Synchronize. Every step checks Stopped
 * against the number it took, so a newer Start, a Cancel or termination ends the walk at its next
 * item. Handlers are copied under the lock and called outside it.
 */
#include "Source/Footage/SV_CatalogueEnumerator.h"

#include "xuLib/Common/SysUtilsExt.h"

#include <sys/resource.h>
#include <unistd.h>

TSV_CatalogueEnumerator::TSV_CatalogueEnumerator(TSV_Catalogue *catalogue) : m_catalogue(catalogue)
{
    TThread::Start();
}

TSV_CatalogueEnumerator::~TSV_CatalogueEnumerator()
{
    Terminate();
    WaitFor();
}

void TSV_CatalogueEnumerator::Start(TDateTime from, TDateTime to)
{
    std::lock_guard lock(m_lock);
    m_from = from;
    m_to = to;
    // If Start is called twice before the worker wakes, only one signal remains: Round takes only
    // the newest number, so request 2 is walked and request 1 never is.
    ++m_request;
    m_requestEvent.SetEvent();
}

void TSV_CatalogueEnumerator::Cancel()
{
    // Marks the current number as cancelled. If this comes right after Start, before the worker
    // took request 3, Round still takes 3, but Stopped(3) is true at its first item and no OnEnd
    // follows. A later Start makes 4, which this mark does not match.
    m_cancelled = m_request.load();
}

TSV_Catalogue *TSV_CatalogueEnumerator::Catalogue() const
{
    std::lock_guard lock(m_lock);
    return m_catalogue;
}

void TSV_CatalogueEnumerator::CatalogueSet(TSV_Catalogue *catalogue)
{
    std::lock_guard lock(m_lock);
    if (catalogue == m_catalogue)
        return;
    if (m_enumerating)
        throw Exception(QStringLiteral("Cannot change Catalogue while enumerating"));
    m_catalogue = catalogue;
}

void TSV_CatalogueEnumerator::OnItemSet(TItemEvent handler)
{
    std::lock_guard lock(m_lock);
    m_onItem = std::move(handler);
}

void TSV_CatalogueEnumerator::OnEndSet(TEndEvent handler)
{
    std::lock_guard lock(m_lock);
    m_onEnd = std::move(handler);
}

void TSV_CatalogueEnumerator::OnErrorSet(TErrorEvent handler)
{
    std::lock_guard lock(m_lock);
    m_onError = std::move(handler);
}

bool TSV_CatalogueEnumerator::Stopped(quint64 taken) const
{
    return Terminated() || m_request.load() != taken || m_cancelled.load() == taken;
}

void TSV_CatalogueEnumerator::Execute()
{
    // Below normal priority.
    ::setpriority(PRIO_PROCESS, ::gettid(), ::getpriority(PRIO_PROCESS, ::gettid()) + 1);
    quint64 taken = 0;
    while (!Terminated()) {
        // Waits in 500 ms slices so that termination is noticed even with no event; TerminatedSet
        // also signals the event to wake the worker at once.
        const int result = m_requestEvent.WaitFor(500);
        if (result == wrTimeout)
            continue;
        if (result != wrSignaled)
            Win32ErrorRaise(QStringLiteral("TSV_CatalogueEnumerator: waiting for a request"));
        if (Terminated())
            break;
        try {
            Round(taken);
        } catch (const std::exception &error) {
            TErrorEvent handler;
            {
                std::lock_guard lock(m_lock);
                handler = m_onError;
            }
            if (handler)
                handler(this, error);
        }
    }
}

// One walk of the newest request. No lock is held while the main thread is waited for, so the
// owner may call anything of the enumerator from its handlers.
void TSV_CatalogueEnumerator::Round(quint64 &taken)
{
    TSV_Catalogue *catalogue;
    TDateTime from;
    TDateTime to;
    {
        std::lock_guard lock(m_lock);
        // A wake with no new number walks nothing, whether it came from the termination signal or
        // from a request already walked.
        if (m_request.load() == taken)
            return;
        taken = m_request.load();
        catalogue = m_catalogue;
        from = m_from;
        to = m_to;
        m_enumerating = true;
    }
    const quint64 request = taken;
    std::exception_ptr failure;
    try {
        if (!catalogue)
            throw Exception(QStringLiteral("TSV_CatalogueEnumerator: Catalogue is not assigned"));
        catalogue->Enumerate(
            nullptr,
            [&](TSV_Catalogue &walked, const QString &path, TSV_CatalogueEnumRec &rec, const TSearchRec &entry) {
                // Checked here before crossing to the main thread, and again inside, because Start
                // or Cancel may run on the main thread while Synchronize waits.
                if (Stopped(request))
                    return false;
                bool more = true;
                bool declined = false;
                Synchronize([&] {
                    TItemEvent handler;
                    {
                        std::lock_guard lock(m_lock);
                        handler = m_onItem;
                    }
                    // Nothing of the enumerator after the handler: it may have freed it.
                    if (Stopped(request))
                        more = false;
                    else if (handler && !handler(walked, path, rec, entry))
                        declined = true;
                });
                if (declined) {
                    // Recording the decline as a cancel makes Stopped true, which skips OnEnd
                    // below.
                    m_cancelled = request;
                    more = false;
                }
                return more;
            },
            from, to);
    } catch (...) {
        // Freed by a handler: the worker ends without touching it.
        if (ObjectFreed())
            throw;
        failure = std::current_exception();
    }
    m_enumerating = false;
    // An Enumerate that threw still gets OnEnd when not stopped; its exception then goes to
    // Execute, which passes it to OnError on the worker thread.
    if (!Stopped(request))
        Synchronize([&] {
            TEndEvent handler;
            {
                std::lock_guard lock(m_lock);
                handler = m_onEnd;
            }
            if (handler && !Stopped(request))
                handler(this);
        });
    if (failure)
        std::rethrow_exception(failure);
}
