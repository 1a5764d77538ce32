#pragma once

#include "Platform/Threads/Thread.h"
#include "Source/Footage/SV_Catalogue.h"
#include "xuLib/Common/DateTimeExt.h"
#include "xuLib/Common/KernelObjects.h"

#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>

// Walks the footage of a period on its own thread with the catalogue's period walk and hands every
// folder and file to the main thread, one at a time. A new `Start` cancels the walk in progress.
// The owner's calls never wait for the worker, so they are safe from inside its own handlers, and
// so is freeing it there: the worker then ends without touching it. Freeing it elsewhere waits for
// the walk to stop; an owner that must not wait for a walk the disk holds terminates it and gives
// it up (TThread::GiveUp) instead: terminated, it calls no handler, and it ends once the disk
// answers.
class TSV_CatalogueEnumerator : public TThread
{
public:
    // Called on the main thread for each folder and file; false ends the walk (no OnEnd).
    using TItemEvent = std::function<bool(TSV_Catalogue &catalogue, const QString &path,
                                          const TSV_CatalogueEnumRec &rec, const TSearchRec &entry)>;
    // Called on the main thread when a walk has run to its end.
    using TEndEvent = std::function<void(TSV_CatalogueEnumerator *sender)>;
    // Called on the worker thread with the exception that ended a walk.
    using TErrorEvent = std::function<void(TSV_CatalogueEnumerator *sender, const std::exception &error)>;

    // Starts the worker, which waits for a request.
    explicit TSV_CatalogueEnumerator(TSV_Catalogue *catalogue);
    // Ends the walk in progress and the worker, and waits for it.
    ~TSV_CatalogueEnumerator() override;

    // Walks from..to (-1 leaves an end open); a walk in progress stops at its next item.
    void Start(TDateTime from, TDateTime to);
    // Stops the walk in progress at its next item; no OnEnd follows.
    void Cancel();

    TSV_Catalogue *Catalogue() const;
    // A different catalogue while a walk runs raises "Cannot change Catalogue while enumerating".
    void CatalogueSet(TSV_Catalogue *catalogue);
    bool Enumerating() const { return m_enumerating.load(); }

    void OnItemSet(TItemEvent handler);
    void OnEndSet(TEndEvent handler);
    void OnErrorSet(TErrorEvent handler);

protected:
    void Execute() override;
    void TerminatedSet() override { m_requestEvent.SetEvent(); }

private:
    void Round(quint64 &taken);
    bool Stopped(quint64 taken) const;

    mutable std::mutex m_lock;
    TSV_Catalogue *m_catalogue;
    TDateTime m_from = 0;
    TDateTime m_to = 0;
    // Requests are numbered; the worker walks the newest and stops a walk that a newer one
    // replaced or that was cancelled.
    std::atomic<quint64> m_request{0};
    std::atomic<quint64> m_cancelled{0};
    std::atomic<bool> m_enumerating{false};
    TEvent m_requestEvent;
    TItemEvent m_onItem;
    TEndEvent m_onEnd;
    TErrorEvent m_onError;
};
