/*
 * Shows video through an appsink that accepts only BGR frames. On the streaming thread, the sink's
 * new-sample callback turns each sample into a QImage and hands it to a shared TDS_WindowRelay.
 * The relay posts at most one event at a time to a receiver that lives on the main thread, and the
 * receiver takes the newest frame and passes it to FrameDeliver. The window and the sink's
 * callback data share the relay; RelayFree releases the sink's share. The destructor clears the
 * relay's target before the receiver goes.
 */
#include "Components/DirectShow/DS_VideoWindow.h"

#include "Source/Media/JpegImage.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// Registered once, so the receiver can tell its frame events from all other events.
const QEvent::Type FrameEvent = QEvent::Type(QEvent::registerEventType());

} // namespace

// What the sink's callbacks share with the window: the newest frame waits here for the main
// thread. Lives as long as either side.
struct TDS_WindowRelay
{
    std::mutex lock;
    QObject *target = nullptr;
    QImage pending;
    // True while an event is queued; later frames only replace pending, so at most one frame event
    // waits at a time.
    bool posted = false;
    std::atomic<bool> taking{true};
    std::atomic<int> framesPosted{0};

    void Post(QImage frame)
    {
        // Declared before the guard, so the replaced frame is released after the lock is; freeing
        // it can unmap and unref a GStreamer buffer, and that work then happens outside the lock.
        QImage dropped;
        std::lock_guard<std::mutex> guard(lock);
        if (!target)
            return;
        dropped = std::exchange(pending, std::move(frame));
        framesPosted.fetch_add(1, std::memory_order_relaxed);
        if (!posted) {
            posted = true;
            QCoreApplication::postEvent(target, new QEvent(FrameEvent));
        }
    }

    QImage Take()
    {
        std::lock_guard<std::mutex> guard(lock);
        // Reset here so the next Post queues a fresh event.
        posted = false;
        return std::exchange(pending, QImage());
    }
};

namespace {

// Receives the posted frames on the main thread.
class TDS_WindowReceiver : public QObject
{
public:
    TDS_WindowReceiver(TDS_WindowRelay &relay, std::function<void(const QImage &)> deliver)
        : m_relay(relay), m_deliver(std::move(deliver))
    {
    }

    bool event(QEvent *event) override
    {
        if (event->type() != FrameEvent)
            return QObject::event(event);
        const QImage frame = m_relay.Take();
        // The frame is null when TakingSet or the destructor cleared pending after the event was
        // queued; nothing is delivered then.
        if (!frame.isNull())
            m_deliver(frame);
        return true;
    }

private:
    TDS_WindowRelay &m_relay;
    std::function<void(const QImage &)> m_deliver;
};

// A mapped frame buffer that an image reads in place; freed with the image.
struct MappedFrame
{
    GstBuffer *buffer;
    GstMapInfo map;
};

void MappedFrameFree(void *data)
{
    auto *frame = static_cast<MappedFrame *>(data);
    gst_buffer_unmap(frame->buffer, &frame->map);
    gst_buffer_unref(frame->buffer);
    delete frame;
}

// The BGR frame as an image that reads the buffer in place (the buffer is held until the image
// goes; rows not aligned to 4 bytes are copied), or a null image when the buffer is shorter than
// its caps say or the frame is larger than the largest picture.
QImage ImageFromSample(GstSample *sample)
{
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)
        || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGR)
        return QImage();
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    // The product is taken in 64 bits so a huge frame cannot overflow the limit check; a stride
    // under three bytes per pixel cannot hold a row.
    if (width <= 0 || height <= 0 || qint64(width) * height > TJPEGImage::PixelsMax || stride < width * 3)
        return QImage();
    auto frame = std::make_unique<MappedFrame>();
    frame->buffer = gst_buffer_ref(buffer);
    if (!gst_buffer_map(buffer, &frame->map, GST_MAP_READ)) {
        gst_buffer_unref(buffer);
        return QImage();
    }
    const std::uint8_t *pixels = frame->map.data;
    QImage image;
    if (frame->map.size < std::size_t(stride) * std::size_t(height)) {
        MappedFrameFree(frame.release());
        return image;
    }
    // QImage's in-place constructor needs 32-bit aligned rows, so both the stride and the start
    // address are checked. On success the image owns the MappedFrame and frees it through
    // MappedFrameFree.
    if (stride % 4 == 0 && reinterpret_cast<std::uintptr_t>(pixels) % 4 == 0) {
        image = QImage(pixels, width, height, stride, QImage::Format_BGR888, MappedFrameFree, frame.get());
        if (!image.isNull()) {
            frame.release();
            return image;
        }
    }
    // Otherwise each row's width × 3 bytes are copied, leaving out the stride padding, and the
    // buffer is released at once. A null image from a failed allocation stops the loop.
    image = QImage(width, height, QImage::Format_BGR888);
    for (int y = 0; y < height && !image.isNull(); ++y)
        std::memcpy(image.scanLine(y), pixels + std::size_t(y) * std::size_t(stride), std::size_t(width) * 3);
    MappedFrameFree(frame.release());
    return image;
}

GstFlowReturn SampleArrived(GstAppSink *sink, gpointer data)
{
    // data is the heap shared_ptr handed over in the constructor, so the relay outlives the window
    // for as long as the sink can still call here.
    TDS_WindowRelay &relay = **static_cast<std::shared_ptr<TDS_WindowRelay> *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    // When taking is off, the sample is still pulled and then dropped, so the sink keeps flowing.
    if (!relay.taking.load(std::memory_order_relaxed)) {
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    // Exceptions must not cross back into GStreamer's C code, so a failed frame is logged and the
    // stream goes on.
    try {
        QImage frame = ImageFromSample(sample);
        if (!frame.isNull())
            relay.Post(std::move(frame));
    } catch (const std::exception &e) {
        qWarning("Video window: a frame was lost: %s", e.what());
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void RelayFree(gpointer data)
{
    delete static_cast<std::shared_ptr<TDS_WindowRelay> *>(data);
}

} // namespace

TDS_NullRenderer::TDS_NullRenderer() : TDS_OutputFilter(QStringLiteral("fakesink"))
{
    NameSet(QStringLiteral("Null Renderer"));
}

TDS_VideoWindow::TDS_VideoWindow() : TDS_OutputFilter(QStringLiteral("appsink"))
{
    NameSet(QStringLiteral("Video Window"));
    m_relay = std::make_shared<TDS_WindowRelay>();
    // The receiver is moved to the application's thread so FrameEvent is handled there even when
    // the window is built on another thread; target is set only after the move.
    m_receiver = std::make_unique<TDS_WindowReceiver>(*m_relay, [this](const QImage &frame) { FrameDeliver(frame); });
    if (QCoreApplication *application = QCoreApplication::instance())
        m_receiver->moveToThread(application->thread());
    m_relay->target = m_receiver.get();

    GstAppSink *sink = GST_APP_SINK(ElementGet());
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", nullptr);
    gst_app_sink_set_caps(sink, caps);
    gst_caps_unref(caps);
    // A preview shows the newest frame: nothing queues up behind a slow main thread.
    gst_app_sink_set_max_buffers(sink, 1);
    gst_app_sink_set_drop(sink, TRUE);
    g_object_set(sink, "sync", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = SampleArrived;
    // The sink gets its own share of the relay, and RelayFree drops it when the callbacks are
    // replaced or the sink goes.
    gst_app_sink_set_callbacks(sink, &callbacks, new std::shared_ptr<TDS_WindowRelay>(m_relay), RelayFree);
}

TDS_VideoWindow::~TDS_VideoWindow()
{
    {
        std::lock_guard<std::mutex> guard(m_relay->lock);
        // Done under the lock, so a Post on the streaming thread either finishes before this or
        // finds no target and posts nothing more.
        m_relay->target = nullptr;
        m_relay->pending = QImage();
    }
    // Destroying a QObject discards the events still posted to it, so a queued FrameEvent never
    // reaches the freed receiver.
    m_receiver.reset();
}

void TDS_VideoWindow::OwnerSet(QObject *owner, TDS_FrameEvent onFrame)
{
    m_owner = owner;
    m_onFrame = owner ? std::move(onFrame) : TDS_FrameEvent();
}

void TDS_VideoWindow::TakingSet(bool on)
{
    m_relay->taking.store(on, std::memory_order_relaxed);
    if (!on) {
        std::lock_guard<std::mutex> guard(m_relay->lock);
        // Drops a frame that is already waiting, so a queued event delivers nothing.
        m_relay->pending = QImage();
    }
}

int TDS_VideoWindow::FramesPostedGet() const
{
    return m_relay->framesPosted.load(std::memory_order_relaxed);
}

void TDS_VideoWindow::FrameDeliver(const QImage &frame)
{
    // Both an owner and a handler are needed; OwnerSet with a null owner clears the handler.
    if (!m_owner || !m_onFrame)
        return;
    // Runs from the event loop: a failing handler is logged, never thrown into it.
    try {
        m_onFrame(frame);
    } catch (const std::exception &e) {
        qWarning("Video window: showing a frame failed: %s", e.what());
    } catch (...) {
        qWarning("Video window: showing a frame failed");
    }
}
