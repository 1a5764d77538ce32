#pragma once

// The point where frames leave a capture graph: a pass-through element (identity) whose input
// carries a probe. Every frame is handed, on the streaming thread, to the handlers of the set
// slots; the last frame and the stream's caps are kept by reference, so the main thread can copy
// the current frame at any moment without waiting for one.
//
// Threads: the probe runs on the streaming thread; the setters, VideoHeaderGet and FrameBitmapGet
// may be called from any thread. The owner (a camera's capture graph) frees the grabber on the
// thread that made it; the element may still be in a running pipeline then: the destructor waits
// for a running probe call to end. Outside input: frame sizes and lengths come from a device; the
// caps say how a frame is laid out and every copy is checked against the buffer's real length.

#include "Components/DirectShow/DS_Filters.h"
#include "Components/DirectShow/DS_FramePool.h"
#include "Components/DirectShow/DS_FrameRef.h"
#include "Components/DirectShow/DS_MediaTypes.h"
#include "Source/Media/JpegImage.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

typedef struct _GstSample GstSample;
typedef struct _GstBuffer GstBuffer;
typedef struct _GstCaps GstCaps;
typedef struct _GstBufferPool GstBufferPool;
typedef struct _GstPadProbeInfo GstPadProbeInfo;

class TDS_SampleGrabber;

// Fixed handler slots: every set slot gets every frame.
enum class TDS_GrabberSlot { FrameSkipper = 0, MotionDetector = 1, EmailAlertDetector = 2 };
constexpr int DS_GrabberSlotCount = 3;

// Called on the streaming thread; the buffer is valid only during the call.
using TDS_BufferEvent = std::function<void(TDS_SampleGrabber *sender, const std::uint8_t *buffer,
                                           std::size_t length, double sampleTime)>;
// Called when the graph stops the grabber (the filter's Stopping notification), once per set slot.
using TDS_StopEvent = std::function<void(TDS_SampleGrabber *sender)>;
// Called on the streaming thread in sample mode; the sample is the caller's and lives for the call.
using TDS_SampleEvent = std::function<void(TDS_SampleGrabber *sender, GstSample *sample, double sampleTime)>;

// Handlers shared between setters and the streaming thread: a call takes its own reference under
// a short lock and runs without it, so a replacement never waits for a running call.
template <typename T>
class TDS_SharedCell
{
public:
    std::shared_ptr<const T> Load() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_value;
    }
    // Stores the value; the old one is returned for the caller to let go.
    std::shared_ptr<const T> Exchange(std::shared_ptr<const T> value)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_value.swap(value);
        return value;
    }

private:
    mutable std::mutex m_lock;
    std::shared_ptr<const T> m_value;
};

class TDS_SampleGrabber : public TDS_TransformFilter
{
public:
    // Callback modes.
    enum { ModeNone = 0, ModeBuffer = 1, ModeSample = 2 };

    TDS_SampleGrabber();
    ~TDS_SampleGrabber() override;

    // Whether the last frame is kept for FrameBitmapGet; switching it off lets the frame go.
    void BufferSamplesSet(bool value);
    // 0 none, 1 buffer handlers, 2 sample handler; any other value raises.
    void CallbackModeSet(int mode);
    int CallbackModeGet() const { return m_callbackMode.load(std::memory_order_relaxed); }
    // Replaces the slot's handlers (empty handler: clears the slot), then selects buffer mode
    // while any slot is set and no callbacks when none is. Clearing from another thread returns
    // only when no call of the old handler still runs; from inside a handler it does not wait.
    // So never call it while holding a lock that a handler takes.
    void BufferHandlerSet(TDS_GrabberSlot slot, TDS_BufferEvent handler, TDS_StopEvent onStop = {});
    // The handler of sample mode, with the same replacing rules.
    void SampleHandlerSet(TDS_SampleEvent handler);
    // The header of the frames passed on, from caps cached at each caps event (cheap; any thread).
    // Raises EDS_Error "Invalid Media Format" for caps that are not raw video, and the text of
    // a missing connection before any caps arrived.
    BITMAPINFOHEADER VideoHeaderGet() const;
    // Gives the caller's frame the last frame, by reference (TBGRFrame::Share: the buffer is held,
    // not copied, until the frame is changed or goes); false (frame untouched) when there is none,
    // the frame is not 24-bit BGR or its buffer is shorter than its caps say. Raises "Invalid
    // Media Format" when the last frame is not raw video.
    bool FrameBitmapGet(TBGRFrame &frame);
    // Inside a buffer handler of this grabber, on the streaming thread: a reference to the frame
    // being handed out, with a number no other frame of any grabber has; elsewhere an empty
    // reference.
    TDS_FrameRef DispatchFrameRef() const;
    // The copies of shared frames that the grabber's pool made for writing (any thread).
    TDS_FramesMade CopiesMadeGet() const { return m_copiesMade->Get(); }

    // Stopping: the stop handler of every set slot, on the caller's thread; then the kept frame
    // is let go, so a stopped device gets all its buffers back.
    void Notify(TDS_FilterNotification notification) override;

protected:
    // Fires the handler of every set slot.
    virtual void BufferReceived(const std::uint8_t *buffer, std::size_t length, double sampleTime);
    // Fires the sample handler when set.
    virtual void SampleReceived(GstSample *sample, double sampleTime);
    // Whether BufferReceived wants to write into the buffer: the probe then hands it a buffer of
    // its own, never one shared with another branch.
    virtual bool BufferWriteWanted() const { return false; }
    // Inside BufferReceived: whether the buffer may be written.
    bool BufferWritable() const { return m_dispatchWritable; }
    // The header and row length in bytes of the frames passed on; false before raw video caps.
    bool FrameFormatGet(BITMAPINFOHEADER &header, int &stride) const;
    // Returns once no call of the handlers started before it still runs; inside a call of this
    // grabber's handlers on this thread, at once.
    void DispatchWait();
    // Ends the calls of the probe, waiting for a running one. A kind that overrides
    // BufferReceived calls it in its own destructor, before its members go.
    void ProbeRemove();

private:
    struct Handlers;
    friend struct TDS_GrabberProbe;
    // How the frames of one set of caps are laid out.
    struct Format
    {
        bool known = false;
        bool video = false;
        BITMAPINFOHEADER header{};
        int stride = 0;
    };

    void BufferProbe(GstPadProbeInfo *info);
    void CapsReceived(GstCaps *caps);
    void Dispatch(GstBuffer *buffer, int mode, bool writable);
    void HandlersReplace(const std::function<void(Handlers &)> &change);
    void LastBufferTake(GstBuffer *buffer);
    // The buffer itself when nothing else holds it, else a copy from the grabber's pool (the
    // caller's reference passes to the copy); never a fresh allocation per frame.
    GstBuffer *WritableGet(GstBuffer *buffer);
    void CopyPoolFree();

    TDS_SharedCell<Handlers> m_handlers;
    std::mutex m_setLock;
    // Held around every call of the probe and of the stop handlers; DispatchWait passes through it.
    std::mutex m_dispatchLock;
    bool m_dispatchWritable = false;
    // The buffer being handed to the handlers and its number (unique among all grabbers' frames).
    GstBuffer *m_dispatchBuffer = nullptr;
    std::uint64_t m_frameNumber = 0;
    std::atomic<int> m_callbackMode{ModeNone};
    std::atomic<bool> m_bufferSamples{false};

    // The caps, their layout and the last frame with the layout it came with.
    mutable std::mutex m_frameLock;
    GstCaps *m_caps = nullptr;
    Format m_format;
    GstBuffer *m_lastBuffer = nullptr;
    Format m_lastFormat;

    // The pool of WritableGet's copies; streaming thread only (freed after the probe's end).
    GstBufferPool *m_copyPool = nullptr;
    std::size_t m_copySize = 0;
    const std::shared_ptr<TDS_FrameCounter> m_copiesMade = std::make_shared<TDS_FrameCounter>();

    GstPad *m_probePad = nullptr;
    unsigned long m_probeId = 0;
    std::mutex m_probeLock;
    std::condition_variable m_probeEnded;
    bool m_probeGone = false;
};
