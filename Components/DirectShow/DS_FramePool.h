#pragma once

// Frame pools that count the frames they make. A pool makes a frame only when none it got back is
// free, so once it holds as many frames as are ever in flight at once it makes no more: what it
// made is the memory its frames hold. Counting costs two atomic additions per frame made and
// nothing per frame handed out again; the count is read from any thread.

#include <atomic>
#include <cstdint>
#include <memory>

typedef struct _GstBufferPool GstBufferPool;

// Frames made and their bytes, as read at one moment.
struct TDS_FramesMade
{
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
};

// What the frame pools of one owner made; shared by the owner and its pools, which may outlive it
// while frames of theirs are still held.
class TDS_FrameCounter
{
public:
    void Add(std::uint64_t bytes)
    {
        m_frames.fetch_add(1, std::memory_order_relaxed);
        m_bytes.fetch_add(bytes, std::memory_order_relaxed);
    }
    TDS_FramesMade Get() const
    {
        return TDS_FramesMade{m_frames.load(std::memory_order_relaxed), m_bytes.load(std::memory_order_relaxed)};
    }

private:
    std::atomic<std::uint64_t> m_frames{0};
    std::atomic<std::uint64_t> m_bytes{0};
};

// A new buffer pool of plain memory (as gst_buffer_pool_new makes, configured the same way) that
// adds every frame it makes to the counter. The caller owns the returned reference.
GstBufferPool *FramePoolNew(std::shared_ptr<TDS_FrameCounter> counter);
