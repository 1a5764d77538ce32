/*
 * Merges a drawn overlay onto 24-bit RGB video frames passing through the painter's probe. For
 * each buffer, BufferReceived sizes a 32-bit ARGB overlay to the frame, lets the paint handler
 * draw on it, then copies each non-black overlay pixel into the frame, so black counts as
 * transparent. Without keeping, OverlayMerge copies and clears pixels, so the overlay is empty for
 * the next frame. With keeping, the drawing is reused until m_generation changes, and only its
 * bounding rectangle from OverlayBounds is copied into later frames by OverlayTileMerge.
 */
#include "Components/DirectShow/DS_Painter.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Alpha is ignored: only the low 24 bits decide whether a pixel is set.
constexpr std::uint32_t ColourMask = 0x00FFFFFFu;
// The same mask for two pixels read as one 64-bit word, so one test covers a pair.
constexpr std::uint64_t PairColourMask = 0x00FFFFFF00FFFFFFull;

// Writes an overlay pixel that is not black into the frame's pixel x; false for a black one.
inline bool PixelCopy(std::uint32_t pixel, std::uint8_t *row, int x)
{
    if ((pixel & ColourMask) == 0)
        return false;
    // Frame pixels are 3 bytes; the value's low byte (blue in 0xAARRGGBB) goes first, giving the
    // blue-green-red order of a 24-bit BI_RGB frame.
    std::uint8_t *target = row + std::size_t(x) * 3;
    target[0] = std::uint8_t(pixel);
    target[1] = std::uint8_t(pixel >> 8);
    target[2] = std::uint8_t(pixel >> 16);
    return true;
}

// Clears the overlay pixel after copying it, so an unkept overlay holds nothing once merged.
inline void PixelMerge(std::uint32_t *line, std::uint8_t *row, int x)
{
    if (PixelCopy(line[x], row, x))
        line[x] = 0;
}

} // namespace

// Changes nothing and returns false unless the overlay is a non-empty ARGB32 image and the frame
// holds height rows of stride bytes, each at least width*3; e.g. 640x480 needs stride >= 1920 and
// length >= stride*480. Returns true once the checks pass, even if no pixel was set.
bool OverlayMerge(QImage &overlay, std::uint8_t *frame, std::size_t length, int stride)
{
    const int width = overlay.width();
    const int height = overlay.height();
    if (overlay.format() != QImage::Format_ARGB32 || width <= 0 || height <= 0 || !frame
        || std::int64_t(stride) < std::int64_t(width) * 3
        || length < std::size_t(stride) * std::size_t(height))
        return false;
    std::uint8_t *bits = overlay.bits();
    // Overlay rows are addressed by bytesPerLine, which need not equal width*4.
    const std::size_t lineBytes = std::size_t(overlay.bytesPerLine());
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<std::uint32_t *>(bits + std::size_t(y) * lineBytes);
        std::uint8_t *row = frame + std::size_t(y) * std::size_t(stride);
        int x = 0;
        // Eight pixels at a time: runs of unset pixels are skipped quickly.
        for (; x + 8 <= width; x += 8) {
            std::uint64_t words[4];
            // memcpy reads the 32 bytes without assuming 8-byte alignment of the row.
            std::memcpy(words, line + x, sizeof words);
            if (((words[0] | words[1] | words[2] | words[3]) & PairColourMask) == 0)
                continue;
            for (int i = 0; i < 8; ++i)
                PixelMerge(line, row, x + i);
        }
        for (; x < width; ++x)
            PixelMerge(line, row, x);
    }
    return true;
}

QRect OverlayBounds(const QImage &overlay)
{
    if (overlay.format() != QImage::Format_ARGB32)
        return QRect();
    int left = overlay.width();
    int right = -1;
    int top = -1;
    int bottom = -1;
    // left starts at width and right at -1, so the first set row fixes both.
    for (int y = 0; y < overlay.height(); ++y) {
        const auto *line = reinterpret_cast<const std::uint32_t *>(overlay.constScanLine(y));
        int first = -1;
        int last = -1;
        for (int x = 0; x < overlay.width(); ++x) {
            if ((line[x] & ColourMask) == 0)
                continue;
            if (first < 0)
                first = x;
            last = x;
        }
        if (first < 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    // The two-corner QRect is inclusive: a single set pixel at (5,7) gives a 1x1 rectangle; with
    // no set pixel the result is null.
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

bool OverlayTileMerge(const QImage &overlay, const QRect &tile, std::uint8_t *frame, std::size_t length, int stride)
{
    const int width = overlay.width();
    const int height = overlay.height();
    if (overlay.format() != QImage::Format_ARGB32 || width <= 0 || height <= 0 || !frame
        || std::int64_t(stride) < std::int64_t(width) * 3
        || length < std::size_t(stride) * std::size_t(height))
        return false;
    // Only the tile's part inside the overlay is copied, and overlay pixels are not cleared, so a
    // kept drawing can be copied again into later frames.
    const QRect area = tile.intersected(overlay.rect());
    for (int y = area.top(); y <= area.bottom() && !area.isEmpty(); ++y) {
        const auto *line = reinterpret_cast<const std::uint32_t *>(overlay.constScanLine(y));
        std::uint8_t *row = frame + std::size_t(y) * std::size_t(stride);
        for (int x = area.left(); x <= area.right(); ++x)
            PixelCopy(line[x], row, x);
    }
    return true;
}

TDS_Painter::TDS_Painter()
{
    NameSet(QStringLiteral("Painter"));
}

TDS_Painter::~TDS_Painter()
{
    ProbeRemove();
}

void TDS_Painter::EnabledSet(bool value)
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    // Repeating the current value does nothing, so BufferSamplesSet and CallbackModeSet run only
    // on a real change.
    if (m_enabled.load() == value)
        return;
    m_enabled.store(value);
    BufferSamplesSet(value);
    CallbackModeSet(value ? ModeBuffer : ModeNone);
}

void TDS_Painter::PaintHandlerSet(TDS_PaintEvent handler)
{
    std::shared_ptr<const TDS_PaintEvent> old;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        std::shared_ptr<const TDS_PaintEvent> replacement;
        if (handler)
            replacement = std::make_shared<const TDS_PaintEvent>(std::move(handler));
        // The old handler is released outside the lock and only after DispatchWait returns.
        old = m_onPaint.Exchange(std::move(replacement));
    }
    DispatchWait();
    old.reset();
}

void TDS_Painter::OverlayKeptSet(bool value)
{
    m_kept.store(value);
    OverlayChanged();
}

bool TDS_Painter::BufferWriteWanted() const
{
    return m_enabled.load() && m_onPaint.Load() != nullptr;
}

void TDS_Painter::BufferReceived(const std::uint8_t *buffer, std::size_t length, double)
{
    if (length == 0 || !BufferWritable())
        return;
    const std::shared_ptr<const TDS_PaintEvent> onPaint = m_onPaint.Load();
    if (!onPaint)
        return;
    BITMAPINFOHEADER header;
    int stride = 0;
    if (!FrameFormatGet(header, stride) || header.biBitCount != 24 || header.biCompression != BI_RGB)
        return;
    const int width = header.biWidth;
    // biHeight's sign only gives row order and frames are top-down here, so its absolute value is
    // the row count.
    const int height = std::abs(header.biHeight);
    // The frame size comes from a device: no overlay above the largest picture.
    if (width <= 0 || height <= 0 || qint64(width) * height > TJPEGImage::PixelsMax)
        return;
    // A size change drops any kept drawing: m_drawnGeneration 0 forces a redraw. If allocation
    // fails the frame passes unchanged.
    if (m_overlay.width() != width || m_overlay.height() != height) {
        m_overlay = QImage(width, height, QImage::Format_ARGB32);
        m_drawnGeneration = 0;
        m_tile = QRect();
        if (m_overlay.isNull())
            return;
        m_overlay.fill(0);
    }
    // The probe mapped this buffer for writing (BufferWritable), so the cast is sound.
    auto *frame = const_cast<std::uint8_t *>(buffer);
    const bool kept = m_kept.load();
    const std::uint64_t generation = m_generation.load();
    // Kept drawing still current: the handler is skipped and the tile is copied again only if the
    // last drawing was accepted.
    if (kept && m_drawnGeneration == generation) {
        if (m_tileMerged)
            OverlayTileMerge(m_overlay, m_tile, frame, length, stride);
        return;
    }
    // What the last kept drawing left is cleared before the handler draws afresh.
    if (!m_tile.isEmpty()) {
        const QRect area = m_tile.intersected(m_overlay.rect());
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::memset(m_overlay.scanLine(y) + std::size_t(area.left()) * 4, 0, std::size_t(area.width()) * 4);
        m_tile = QRect();
    }
    bool accepted = false;
    {
        QPainter canvas(&m_overlay);
        // The handler gets height before width; false leaves the frame unchanged.
        accepted = (*onPaint)(this, canvas, height, width);
    }
    // 0 marks nothing as kept, so the next frame draws again.
    m_drawnGeneration = kept ? generation : 0;
    m_tileMerged = false;
    if (!accepted)
        return;
    if (!kept) {
        OverlayMerge(m_overlay, frame, length, stride);
        return;
    }
    // Kept: the overlay stays as drawn and its bounds limit later copies and the next clear to
    // that area.
    m_tile = OverlayBounds(m_overlay);
    m_tileMerged = true;
    OverlayTileMerge(m_overlay, m_tile, frame, length, stride);
}
