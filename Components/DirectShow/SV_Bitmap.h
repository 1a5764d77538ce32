#pragma once

#include "Components/DirectShow/DS_MediaTypes.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// One video frame kept as raw bitmap data: its header and a copy of its pixel bytes. Rows are
// top-down, each padded to a multiple of 4 bytes. Not locked: the owner serialises access.
class TSV_Bitmap
{
public:
    // The header as kept: a BITMAPINFOHEADER and one colour-table entry (44 bytes).
    struct Header
    {
        BITMAPINFOHEADER bmiHeader;
        std::uint32_t bmiColors[1];
    };
    static_assert(sizeof(Header) == 44);

    // No header, a pixel buffer of the given length.
    explicit TSV_Bitmap(std::size_t size = 0);

    // Copies the header (none: the header is freed) and `length` pixel bytes.
    void Assign(const BITMAPINFOHEADER *header, const void *pixels, std::size_t length);
    void HeaderSet(const BITMAPINFOHEADER *header);
    // Resizes the pixel buffer, keeping the contents up to the shorter length.
    void SizeSet(std::size_t length);

    const Header *HeaderGet() const { return m_header ? &*m_header : nullptr; }
    const std::uint8_t *PixelsGet() const { return m_pixels.data(); }
    std::uint8_t *PixelsGet() { return m_pixels.data(); }
    std::size_t SizeGet() const { return m_pixels.size(); }

    // A new image of the stored frame, replacing the one made before; null when there is no
    // header or pixels or the header describes no image it can show. Valid until the next
    // HandleGet, HandleFree or destruction.
    const QImage *HandleGet();
    void HandleFree() { m_handle.reset(); }

private:
    std::optional<Header> m_header;
    std::vector<std::uint8_t> m_pixels;
    std::optional<QImage> m_handle;
};
