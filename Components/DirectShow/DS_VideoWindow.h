#pragma once

// The renderers at the ends of a camera's graph: the null renderer that ends the capture branch,
// and the video window that ends the preview branch. The window draws nothing itself: it hands
// each frame as a QImage of its own pixels to its owner, by queued call on the main thread, and
// the owner (the live pane) paints it. When frames come faster than the main thread takes them,
// only the newest waits. While not taking (nothing shows it), a frame is dropped as it arrives:
// nothing is converted and the main thread is not woken.
//
// Threads: frames are converted on the streaming thread; the owner's handler runs on the main
// thread; every setter is for the main thread. The window is made and freed on the main thread
// by its owner; its element may outlive it in a graph, and then drops its frames. Outside input:
// frame sizes and lengths come from a device and are checked against the buffer's real length.

#include "Components/DirectShow/DS_Filters.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QObject;
struct TDS_WindowRelay;

class TDS_NullRenderer : public TDS_OutputFilter
{
public:
    TDS_NullRenderer();
};

// Receives one frame on the main thread.
using TDS_FrameEvent = std::function<void(const QImage &frame)>;

class TDS_VideoWindow : public TDS_OutputFilter
{
public:
    TDS_VideoWindow();
    ~TDS_VideoWindow() override;

    // Names the receiver: each frame goes to onFrame while owner lives (a freed owner gets
    // nothing more); a null owner drops the frames.
    void OwnerSet(QObject *owner, TDS_FrameEvent onFrame);
    QObject *OwnerGet() const { return m_owner; }
    // Off: frames are dropped on the streaming thread (any thread may switch it).
    void TakingSet(bool on);
    // Frames handed on to the main thread so far.
    int FramesPostedGet() const;

    // Stored for the owner, which places and decorates the picture itself.
    QString CaptionGet() const { return m_caption; }
    void CaptionSet(const QString &caption) { m_caption = caption; }
    void MessageDrainSet(QObject *drain) { m_messageDrain = drain; }
    QObject *MessageDrainGet() const { return m_messageDrain; }
    void WindowStyleSet(std::uint32_t style) { m_style = style; }
    std::uint32_t WindowStyleGet() const { return m_style; }
    void WindowStyleExSet(std::uint32_t style) { m_styleEx = style; }
    std::uint32_t WindowStyleExGet() const { return m_styleEx; }
    void PositionSet(const QRect &position) { m_position = position; }
    QRect PositionGet() const { return m_position; }

private:
    // Hands a frame that arrived to the owner, on the main thread.
    void FrameDeliver(const QImage &frame);

    std::shared_ptr<TDS_WindowRelay> m_relay;
    std::unique_ptr<QObject> m_receiver;
    QPointer<QObject> m_owner;
    TDS_FrameEvent m_onFrame;
    QString m_caption;
    QPointer<QObject> m_messageDrain;
    std::uint32_t m_style = 0;
    std::uint32_t m_styleEx = 0;
    QRect m_position;
};
