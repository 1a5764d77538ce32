/*
 * Keeps one video frame as a bitmap header and a copy of its pixel bytes, and builds a QImage from
 * them on request. Assign fills both parts; HandleGet checks the header, then copies the stored
 * rows into a new image that it keeps until the next call.
 */
#include "Components/DirectShow/SV_Bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

TSV_Bitmap::TSV_Bitmap(std::size_t size) : m_pixels(size) {}

void TSV_Bitmap::Assign(const BITMAPINFOHEADER *header, const void *pixels, std::size_t length)
{
    // The header is set before the buffer is sized and filled, so a null header still leaves the
    // pixels stored. When length is above zero, pixels must point at that many readable bytes.
    HeaderSet(header);
    SizeSet(length);
    if (length > 0)
        std::memcpy(m_pixels.data(), pixels, length);
}

void TSV_Bitmap::HeaderSet(const BITMAPINFOHEADER *header)
{
    // Only the 40-byte header is read from the caller; the colour entry starts empty.
    if (header)
        m_header = Header{*header, {0}};
    else
        m_header.reset();
}

void TSV_Bitmap::SizeSet(std::size_t length)
{
    // Growing zero-fills the new bytes; a matching length keeps the buffer untouched.
    if (length != m_pixels.size())
        m_pixels.resize(length);
}

const QImage *TSV_Bitmap::HandleGet()
{
    // The earlier image is dropped first, so a null return also frees it.
    m_handle.reset();
    if (!m_header || m_pixels.empty())
        return nullptr;
    const BITMAPINFOHEADER &header = m_header->bmiHeader;
    QImage::Format format = QImage::Format_Invalid;
    // Only uncompressed, single-plane frames of 16, 24 or 32 bits are shown; any other depth stays
    // Format_Invalid and returns null.
    if (header.biCompression == BI_RGB && header.biPlanes == 1) {
        switch (header.biBitCount) {
        case 24: format = QImage::Format_BGR888; break;
        case 32: format = QImage::Format_RGB32; break;
        case 16: format = QImage::Format_RGB555; break;
        default: break;
        }
    }
    const int width = header.biWidth;
    // A negative height only states the row order, so its size is the absolute value.
    const int height = std::abs(header.biHeight);
    if (format == QImage::Format_Invalid || width <= 0 || height <= 0 || width > DS_MaxVideoSide
        || height > DS_MaxVideoSide)
        return nullptr;
    QImage image(width, height, format);
    if (image.isNull())
        return nullptr;
    // Rows are padded to 4 bytes as in the frame; a short buffer fills only the rows it holds.
    const std::size_t stride = std::size_t(image.bytesPerLine());
    // QImage pads each row to 4 bytes, as the frame does. For example, 3 pixels at 24 bits give
    // 12-byte rows, so 2 rows need 24 bytes; an 18-byte buffer copies 18 and zeroes 6.
    const std::size_t frameSize = stride * std::size_t(height);
    const std::size_t copied = std::min(frameSize, m_pixels.size());
    std::memcpy(image.bits(), m_pixels.data(), copied);
    std::memset(image.bits() + copied, 0, frameSize - copied);
    m_handle = std::move(image);
    return &*m_handle;
}
