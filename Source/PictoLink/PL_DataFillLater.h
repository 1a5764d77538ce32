#pragma once

// The part of a data answer that its handler leaves to a worker, as a search of the footage disk,
// which may not answer. The worker finishes it (Done) with a fill for the response; the post thread
// that answers the command waits for that (Fill) within the bound and applies it, or applies the
// fallback when the bound passes first, the worker gives none (it was not asked), or the post
// thread is terminated, and tells which.
//
// Shared (std::shared_ptr) by the handler, the worker's call and the post thread: the worker's call
// may outlive the post thread. Done and Cancel: any thread; Fill: the post thread, once. A fill runs
// on the post thread only, so it may write the response, which nothing else touches by then; an
// exception it raises reaches Fill's caller.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class TPL_DataResponse;

class TPL_DataFillLater
{
public:
    using TFill = std::function<void(TPL_DataResponse &response)>;

    // How Fill ended: with the worker's fill, or with the fallback because the bound passed, the
    // worker gave none or the wait was cancelled.
    enum class TOutcome { Filled, BoundPassed, NoFill, Cancelled };

    TPL_DataFillLater(int boundMs, TFill fallback);

    // The worker's answer; none: the footage was not asked, as it is not answering (the fallback).
    // Only the first call counts.
    void Done(TFill fill);
    // Ends Fill's wait at once, with the fallback unless Done came first.
    void Cancel();
    // Waits for Done within the bound and applies its fill, else the fallback.
    TOutcome Fill(TPL_DataResponse &response);

    int BoundMs() const { return m_boundMs; }

private:
    const int m_boundMs;
    const TFill m_fallback;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_done = false;
    bool m_cancelled = false;
    TFill m_fill;
};

using TPL_DataFillLaterPtr = std::shared_ptr<TPL_DataFillLater>;
