/*
 * Runs a pad probe on the identity element's input, on the streaming thread, under m_dispatchLock.
 * Caps events refresh the cached layout (m_caps, m_format) under m_frameLock. Each buffer goes
 * either mapped to the slot handlers (buffer mode) or, wrapped in a GstSample, to the sample
 * handler, and may then become the kept last frame. The handlers sit in a table that is never
 * changed: HandlersReplace swaps in a changed copy, and DispatchWait passes through the dispatch
 * lock so a running call ends before the old table goes. The destructor removes the probe and
 * waits for Gone before it frees the copy pool and the references the probe used.
 */
#include "Components/DirectShow/DS_SampleGrabber.h"

#include "xuLib/Common/SysUtilsExt.h"

#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

// The handlers of every slot; a published table is never changed, only replaced.
struct TDS_SampleGrabber::Handlers
{
    TDS_BufferEvent buffer[DS_GrabberSlotCount];
    TDS_StopEvent stop[DS_GrabberSlotCount];
    TDS_SampleEvent sample;
};

namespace {

// Frame numbers, unique in the process: no two frames of any grabbers share one.
std::atomic<std::uint64_t> FrameNumbers{0};

// The grabber whose handlers run on this thread, if any.
thread_local const TDS_SampleGrabber *DispatchingGrabber = nullptr;

// Marks this thread as dispatching for one grabber and restores the earlier mark on exit, so a
// nested dispatch of another grabber on the same thread unwinds correctly. DispatchWait and
// DispatchFrameRef read the mark.
class DispatchScope
{
public:
    explicit DispatchScope(const TDS_SampleGrabber *grabber) : m_previous(DispatchingGrabber)
    {
        DispatchingGrabber = grabber;
    }
    ~DispatchScope() { DispatchingGrabber = m_previous; }
    DispatchScope(const DispatchScope &) = delete;
    DispatchScope &operator=(const DispatchScope &) = delete;

private:
    const TDS_SampleGrabber *m_previous;
};

// A handler's failure is logged; the frame goes on to the other handlers and downstream.
void HandlerFailed(const char *what)
{
    // Rethrows the exception being handled, so it may be called only from inside a catch block. A
    // std::exception adds its text; anything else logs just the label.
    try {
        throw;
    } catch (const std::exception &e) {
        qWarning("Sample grabber: %s failed: %s", what, e.what());
    } catch (...) {
        qWarning("Sample grabber: %s failed", what);
    }
}

double SampleTimeOf(GstBuffer *buffer)
{
    // Presentation time in seconds, for example a PTS of 1500000000 ns gives 1.5. A buffer without
    // a valid PTS gives 0.
    return GST_BUFFER_PTS_IS_VALID(buffer) ? double(GST_BUFFER_PTS(buffer)) / double(GST_SECOND) : 0.0;
}

} // namespace

// The probe's entry points; no exception leaves them.
struct TDS_GrabberProbe
{
    static GstPadProbeReturn Call(GstPad *, GstPadProbeInfo *info, gpointer data)
    {
        auto *grabber = static_cast<TDS_SampleGrabber *>(data);
        try {
            // Holding the dispatch lock for the whole call lets DispatchWait and ProbeRemove wait
            // for a running call just by taking the same lock.
            std::lock_guard<std::mutex> dispatch(grabber->m_dispatchLock);
            DispatchScope scope(grabber);
            if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
                grabber->BufferProbe(info);
            } else if (GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
                       event && GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
                // The caps belong to the event; CapsReceived takes its own reference before
                // keeping them.
                GstCaps *caps = nullptr;
                gst_event_parse_caps(event, &caps);
                grabber->CapsReceived(caps);
            }
        } catch (...) {
            HandlerFailed("the frame probe");
        }
        // The data always goes on downstream, also when a handler threw.
        return GST_PAD_PROBE_OK;
    }

    // Runs once the probe is removed and no call of it runs any more.
    static void Gone(gpointer data)
    {
        auto *grabber = static_cast<TDS_SampleGrabber *>(data);
        // The flag is set under m_probeLock so that ProbeRemove's wait cannot miss the
        // notification.
        std::lock_guard<std::mutex> guard(grabber->m_probeLock);
        grabber->m_probeGone = true;
        grabber->m_probeEnded.notify_all();
    }
};

TDS_SampleGrabber::TDS_SampleGrabber() : TDS_TransformFilter(QStringLiteral("identity"))
{
    NameSet(QStringLiteral("Sample Grabber"));
    // The element only carries the probe. Left to transform in place, it would copy every frame
    // that another holder shares (the tee's other branch, the kept last frame) into a buffer
    // sharing its memory, and the upstream pool would then drop the frame instead of taking it
    // back: a frame-sized allocation per frame. What the probe writes it copies itself.
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(ElementGet()), TRUE);
    // Starts with an empty table, so Load never gives null to the probe or to Notify.
    m_handlers.Exchange(std::make_shared<const Handlers>());
    m_probePad = gst_element_get_static_pad(ElementGet(), "sink");
    // The grabber is raw user data, so it must outlive every call; ProbeRemove makes sure of that
    // by waiting for Gone.
    m_probeId = gst_pad_add_probe(
        m_probePad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        TDS_GrabberProbe::Call, this, TDS_GrabberProbe::Gone);
}

TDS_SampleGrabber::~TDS_SampleGrabber()
{
    // Comes first. Once it returns no probe call can run, so the copy pool, the last buffer and
    // the caps can be dropped below without locks.
    ProbeRemove();
    CopyPoolFree();
    gst_object_unref(m_probePad);
    if (m_lastBuffer)
        gst_buffer_unref(m_lastBuffer);
    if (m_caps)
        gst_caps_unref(m_caps);
}

void TDS_SampleGrabber::ProbeRemove()
{
    // A second call, for example from a derived destructor and then from this one, returns at
    // once.
    if (m_probeId == 0)
        return;
    gst_pad_remove_probe(m_probePad, m_probeId);
    m_probeId = 0;
    {
        std::unique_lock<std::mutex> guard(m_probeLock);
        // Gone may fire on another thread once a running call ends. Waiting for it means no call
        // is still inside the probe.
        m_probeEnded.wait(guard, [this] { return m_probeGone; });
    }
    // Orders every finished call before what the caller frees next, also when the probe was
    // removed between two calls.
    std::lock_guard<std::mutex> passed(m_dispatchLock);
}

void TDS_SampleGrabber::BufferSamplesSet(bool value)
{
    m_bufferSamples.store(value);
    // Lets go of the kept buffer now rather than at the next frame.
    if (!value)
        LastBufferTake(nullptr);
}

void TDS_SampleGrabber::CallbackModeSet(int mode)
{
    // Accepts 0 to 2 only; for example 3 throws.
    if (mode < ModeNone || mode > ModeSample)
        throw ENotHandledCaseExpression(mode);
    m_callbackMode.store(mode);
}

void TDS_SampleGrabber::BufferHandlerSet(TDS_GrabberSlot slot, TDS_BufferEvent handler, TDS_StopEvent onStop)
{
    const int index = int(slot);
    if (index < 0 || index >= DS_GrabberSlotCount)
        throw ENotHandledCaseExpression(index);
    HandlersReplace([&](Handlers &handlers) {
        // A stop handler is kept only together with a buffer handler. Clearing a slot with an
        // empty handler drops its stop handler too.
        handlers.stop[index] = handler ? std::move(onStop) : TDS_StopEvent();
        handlers.buffer[index] = std::move(handler);
        bool anySet = false;
        for (const TDS_BufferEvent &item : handlers.buffer)
            anySet = anySet || bool(item);
        // Setting any slot forces buffer mode and clearing the last one forces none. This
        // overrides a sample mode chosen earlier through CallbackModeSet.
        CallbackModeSet(anySet ? ModeBuffer : ModeNone);
    });
}

void TDS_SampleGrabber::SampleHandlerSet(TDS_SampleEvent handler)
{
    HandlersReplace([&](Handlers &handlers) { handlers.sample = std::move(handler); });
}

void TDS_SampleGrabber::HandlersReplace(const std::function<void(Handlers &)> &change)
{
    std::shared_ptr<const Handlers> old;
    {
        std::lock_guard<std::mutex> guard(m_setLock);
        // Copies the current table, so calls already running keep reading their own unchanged one.
        // m_setLock makes concurrent setters take turns, so no change is lost between the copy and
        // the exchange.
        auto handlers = std::make_shared<Handlers>(*m_handlers.Load());
        change(*handlers);
        old = m_handlers.Exchange(std::move(handlers));
    }
    // New calls see the new table after the exchange. Waiting here lets a call that loaded the old
    // table finish before the old table is released.
    DispatchWait();
    // A call running on this thread keeps its own reference; otherwise the old handlers and what
    // they hold go here.
    old.reset();
}

void TDS_SampleGrabber::DispatchWait()
{
    // Inside a handler of this grabber, this thread already holds the non-recursive dispatch lock,
    // so taking it again would deadlock.
    if (DispatchingGrabber == this)
        return;
    std::lock_guard<std::mutex> wait(m_dispatchLock);
}

BITMAPINFOHEADER TDS_SampleGrabber::VideoHeaderGet() const
{
    std::lock_guard<std::mutex> guard(m_frameLock);
    // Before any caps event the format is not known, which raises the not-connected error.
    if (!m_format.known)
        throw EDS_Error(ErrorTextGet(VFW_E_NOT_CONNECTED));
    if (!m_format.video)
        throw EDS_Error(QStringLiteral("Invalid Media Format"));
    return m_format.header;
}

bool TDS_SampleGrabber::FrameFormatGet(BITMAPINFOHEADER &header, int &stride) const
{
    std::lock_guard<std::mutex> guard(m_frameLock);
    if (!m_format.video)
        return false;
    header = m_format.header;
    stride = m_format.stride;
    return true;
}

bool TDS_SampleGrabber::FrameBitmapGet(TBGRFrame &frame)
{
    GstBuffer *buffer = nullptr;
    Format format;
    {
        std::lock_guard<std::mutex> guard(m_frameLock);
        if (!m_lastBuffer)
            return false;
        buffer = gst_buffer_ref(m_lastBuffer);
        format = m_lastFormat;
    }
    // The frame reference takes its own hold, so the local reference is dropped at once; the
    // caller's frame then shares the held buffer.
    auto held = std::make_shared<TDS_FrameRef>(buffer, 0);
    gst_buffer_unref(buffer);
    if (!format.video)
        throw EDS_Error(QStringLiteral("Invalid Media Format"));
    const BITMAPINFOHEADER &header = format.header;
    const int width = header.biWidth;
    const int height = std::abs(header.biHeight);
    const int stride = format.stride;
    // Only uncompressed 24-bit rows pass. For example, a width of 640 needs a stride of at least
    // 1920 bytes.
    if (header.biBitCount != 24 || header.biCompression != BI_RGB || stride < width * 3 || !*held)
        return false;
    // The caps say how long a frame is; a buffer shorter than that gives nothing.
    if (held->Size() < std::size_t(stride) * std::size_t(height))
        return false;
    const TBGRFrameView view{held->Data(), width, height, stride};
    frame.Share(view, std::move(held));
    return true;
}

TDS_FrameRef TDS_SampleGrabber::DispatchFrameRef() const
{
    // Outside this grabber's dispatch on this thread, or in sample mode where no dispatch buffer
    // is set, the reference is empty.
    if (DispatchingGrabber != this || !m_dispatchBuffer)
        return TDS_FrameRef();
    return TDS_FrameRef(m_dispatchBuffer, m_frameNumber);
}

void TDS_SampleGrabber::Notify(TDS_FilterNotification notification)
{
    if (notification != TDS_FilterNotification::Stopping)
        return;
    {
        // Stop handlers run under the dispatch lock and marked as dispatching. A stop handler may
        // then clear its own slot without waiting on itself, and a setter on another thread waits
        // for it.
        std::lock_guard<std::mutex> dispatch(m_dispatchLock);
        DispatchScope scope(this);
        const std::shared_ptr<const Handlers> handlers = m_handlers.Load();
        for (const TDS_StopEvent &onStop : handlers->stop) {
            if (!onStop)
                continue;
            try {
                onStop(this);
            } catch (...) {
                HandlerFailed("a stop handler");
            }
        }
    }
    LastBufferTake(nullptr);
}

void TDS_SampleGrabber::BufferReceived(const std::uint8_t *buffer, std::size_t length, double sampleTime)
{
    // The local reference keeps this table alive through every call, even if a setter replaces it
    // meanwhile.
    const std::shared_ptr<const Handlers> handlers = m_handlers.Load();
    for (const TDS_BufferEvent &handler : handlers->buffer) {
        if (!handler)
            continue;
        try {
            handler(this, buffer, length, sampleTime);
        } catch (...) {
            HandlerFailed("a frame handler");
        }
    }
}

void TDS_SampleGrabber::SampleReceived(GstSample *sample, double sampleTime)
{
    const std::shared_ptr<const Handlers> handlers = m_handlers.Load();
    if (handlers->sample)
        handlers->sample(this, sample, sampleTime);
}

void TDS_SampleGrabber::BufferProbe(GstPadProbeInfo *info)
{
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    // The mode is read once per buffer, so the copy decision and the dispatch agree even if a
    // setter changes the mode in between.
    const int mode = m_callbackMode.load();
    if (mode != ModeNone) {
        const bool writable = mode == ModeBuffer && BufferWriteWanted();
        if (writable) {
            // A buffer shared with another branch (a tee) is copied first, so what is written
            // here never reaches the other branch.
            buffer = WritableGet(buffer);
            // Downstream receives the buffer the handlers write into. WritableGet has already
            // passed the probe's reference over to it.
            GST_PAD_PROBE_INFO_DATA(info) = buffer;
        }
        Dispatch(buffer, mode, writable);
    }
    // The kept frame is the buffer that was dispatched, which may be the written copy, so
    // FrameBitmapGet sees what the handlers wrote.
    if (m_bufferSamples.load())
        LastBufferTake(buffer);
}

GstBuffer *TDS_SampleGrabber::WritableGet(GstBuffer *buffer)
{
    // A buffer held only by this caller, with writable memory, is used as it is, without a copy.
    if (gst_buffer_is_writable(buffer) && gst_buffer_is_all_memory_writable(buffer))
        return buffer;
    const gsize size = gst_buffer_get_size(buffer);
    // The pool is made again when the frame size changes, for example from 640x480 BGR (921600
    // bytes) to 1280x720 (2764800 bytes).
    if (!m_copyPool || size != m_copySize) {
        CopyPoolFree();
        m_copyPool = FramePoolNew(m_copiesMade);
        GstStructure *config = gst_buffer_pool_get_config(m_copyPool);
        gst_buffer_pool_config_set_params(config, nullptr, guint(size), 0, 0);
        if (!gst_buffer_pool_set_config(m_copyPool, config) || !gst_buffer_pool_set_active(m_copyPool, TRUE)) {
            CopyPoolFree();
            // If the pool cannot be configured or activated, gst_buffer_make_writable makes the
            // copy from a fresh allocation.
            return gst_buffer_make_writable(buffer);
        }
        m_copySize = size;
    }
    GstBuffer *copy = nullptr;
    if (gst_buffer_pool_acquire_buffer(m_copyPool, &copy, nullptr) != GST_FLOW_OK)
        return gst_buffer_make_writable(buffer);
    // Copies only the metadata (timestamps, flags); the bytes follow below, limited to the shorter
    // of the two sizes.
    gst_buffer_copy_into(copy, buffer, GstBufferCopyFlags(GST_BUFFER_COPY_METADATA), 0, gsize(-1));
    GstMapInfo from;
    GstMapInfo to;
    if (gst_buffer_map(buffer, &from, GST_MAP_READ)) {
        if (gst_buffer_map(copy, &to, GST_MAP_WRITE)) {
            std::memcpy(to.data, from.data, std::min(from.size, to.size));
            gst_buffer_unmap(copy, &to);
        }
        gst_buffer_unmap(buffer, &from);
    }
    // Drops the caller's reference to the shared original; the copy takes its place.
    gst_buffer_unref(buffer);
    return copy;
}

void TDS_SampleGrabber::CopyPoolFree()
{
    if (!m_copyPool)
        return;
    gst_buffer_pool_set_active(m_copyPool, FALSE);
    gst_object_unref(m_copyPool);
    m_copyPool = nullptr;
    m_copySize = 0;
}

void TDS_SampleGrabber::Dispatch(GstBuffer *buffer, int mode, bool writable)
{
    const double sampleTime = SampleTimeOf(buffer);
    if (mode == ModeBuffer) {
        GstMapInfo map;
        // A buffer that cannot be mapped reaches no handler.
        if (!gst_buffer_map(buffer, &map, writable ? GST_MAP_READWRITE : GST_MAP_READ))
            return;
        m_dispatchWritable = writable;
        m_dispatchBuffer = buffer;
        // fetch_add returns the value before the add, so the first frame gets 1 and 0 is never
        // handed out.
        m_frameNumber = FrameNumbers.fetch_add(1, std::memory_order_relaxed) + 1;
        try {
            BufferReceived(map.data, map.size, sampleTime);
        } catch (...) {
            HandlerFailed("a frame handler");
        }
        // Cleared before the unmap, so no pointer to the buffer outlives the call.
        m_dispatchBuffer = nullptr;
        m_dispatchWritable = false;
        gst_buffer_unmap(buffer, &map);
        return;
    }
    GstCaps *caps = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_frameLock);
        if (m_caps)
            caps = gst_caps_ref(m_caps);
    }
    // The sample holds its own references to the buffer and the caps, so the local caps reference
    // is dropped once it goes.
    GstSample *sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    try {
        SampleReceived(sample, sampleTime);
    } catch (...) {
        HandlerFailed("the sample handler");
    }
    gst_sample_unref(sample);
    if (caps)
        gst_caps_unref(caps);
}

void TDS_SampleGrabber::LastBufferTake(GstBuffer *buffer)
{
    // The reference is taken before the lock. The old buffer is released after the lock, so
    // returning it to its pool never runs under m_frameLock.
    if (buffer)
        gst_buffer_ref(buffer);
    GstBuffer *old = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_frameLock);
        old = m_lastBuffer;
        m_lastBuffer = buffer;
        // Ties the kept frame to the layout that applied when it was kept, even if new caps arrive
        // later.
        m_lastFormat = m_format;
    }
    if (old)
        gst_buffer_unref(old);
}

void TDS_SampleGrabber::CapsReceived(GstCaps *caps)
{
    Format format;
    format.known = true;
    GstVideoInfo info;
    // Features are checked only for caps with exactly one structure.
    const GstCapsFeatures *features = gst_caps_get_size(caps) == 1 ? gst_caps_get_features(caps, 0) : nullptr;
    // Only fixed raw video caps in system memory get a bitmap header; any other caps leave the
    // format known but not video.
    if (gst_caps_is_fixed(caps)
        && std::strcmp(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/x-raw") == 0
        && (!features || gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY))
        && gst_video_info_from_caps(&info, caps)) {
        try {
            if (const std::optional<VIDEOINFOHEADER> video = TDS_MediaType::FromCaps(caps).VideoInfoGet()) {
                format.video = true;
                format.header = video->bmiHeader;
                // Row length from GstVideoInfo plane 0. For example, BGR at 641 pixels wide is
                // 1923 bytes, rounded up to 1924.
                format.stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
            }
        } catch (const EDS_Error &) {
            // A raw format without a bitmap header of its own.
        }
    }
    GstCaps *old = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_frameLock);
        old = m_caps;
        // All caps are kept, including non-video ones, so sample mode still gets them.
        m_caps = gst_caps_ref(caps);
        m_format = format;
    }
    if (old)
        gst_caps_unref(old);
}
