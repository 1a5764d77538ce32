#pragma once

// The overlay painter: a sample grabber on a camera's preview branch that lets the live pane draw
// texts and marks into every 24-bit preview frame. The pane's handler draws with a QPainter on an
// ARGB32 overlay of the frame's size; every overlay pixel whose colour (low 24 bits) is not 0
// then replaces the frame's pixel, and is cleared. Pure black is therefore transparent. A pane
// whose overlay changes seldom keeps it (OverlayKeptSet): drawn once per change, only the
// rectangle drawn on is merged into frames.
//
// Threads: the handler and the merge run on the streaming thread; EnabledSet and PaintHandlerSet
// on any thread (the pane's: the main thread). Owned by the camera's capture graph. The frames
// come from a device: the merge writes only within the buffer's real length.

#include "Components/DirectShow/DS_SampleGrabber.h"

#include <QImage>
#include <QRect>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QPainter;
class TDS_Painter;

// Draws the overlay of one frame (canvas of width by height pixels, kept from the frame before
// unless merged). False leaves the frame unchanged and keeps what was drawn for the next frame.
using TDS_PaintEvent = std::function<bool(TDS_Painter *sender, QPainter &canvas, int height, int width)>;

// Copies every set pixel of the ARGB32 overlay into the BGR24 frame of the same size, whose rows
// are `stride` bytes apart in `length` bytes, and clears those overlay pixels. False, with frame
// and overlay untouched, when the frame is shorter than the overlay's rows or a row does not fit
// its stride.
bool OverlayMerge(QImage &overlay, std::uint8_t *frame, std::size_t length, int stride);
// The smallest rectangle holding every set pixel of the ARGB32 overlay; empty when none is set.
QRect OverlayBounds(const QImage &overlay);
// Copies the set pixels of the overlay's rectangle into the frame as OverlayMerge does, without
// clearing them; the same checks of the frame's length and stride, and the rectangle is clipped
// to the overlay.
bool OverlayTileMerge(const QImage &overlay, const QRect &tile, std::uint8_t *frame, std::size_t length,
                      int stride);

class TDS_Painter : public TDS_SampleGrabber
{
public:
    TDS_Painter();
    ~TDS_Painter() override;

    // Painting on: frames are kept and handed to the paint handler; off: neither.
    void EnabledSet(bool value);
    bool EnabledGet() const { return m_enabled.load(); }
    // Replaces the paint handler (empty: none). Clearing it from another thread returns only when
    // no call of the old handler still runs; from inside that handler it does not wait.
    void PaintHandlerSet(TDS_PaintEvent handler);
    // Kept overlays: the handler draws the same overlay until OverlayChanged says otherwise, so it
    // is called once per change (and frame size), and only the rectangle it drew on is merged
    // into each frame (the overlay is cleared before the next drawing instead of after each
    // merge). Off: the handler draws every frame.
    void OverlayKeptSet(bool value);
    void OverlayChanged() { m_generation.fetch_add(1); }

protected:
    void BufferReceived(const std::uint8_t *buffer, std::size_t length, double sampleTime) override;
    bool BufferWriteWanted() const override;

private:
    std::mutex m_stateLock;
    std::atomic<bool> m_enabled{false};
    TDS_SharedCell<TDS_PaintEvent> m_onPaint;
    std::atomic<bool> m_kept{false};
    std::atomic<std::uint64_t> m_generation{1};
    // Touched only by the streaming thread; made again when the frame size changes.
    QImage m_overlay;
    // Kept overlays: the generation drawn (0: none), whether it is merged, and where it lies.
    std::uint64_t m_drawnGeneration = 0;
    bool m_tileMerged = false;
    QRect m_tile;
};
