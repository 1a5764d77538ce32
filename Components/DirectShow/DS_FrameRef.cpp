/*
 * Keeps a frame buffer referenced and mapped for reading, with the map record stored inside the
 * object itself. Reset unmaps and unreferences the buffer. The move operations hand over both the
 * reference and the map, leaving the source empty.
 */
#include "Components/DirectShow/DS_FrameRef.h"

#include <gst/gst.h>

#include <cstring>
#include <new>
#include <utility>

// The inline storage must fit the library's map record in both size and alignment.
static_assert(sizeof(GstMapInfo) <= 128 && alignof(GstMapInfo) <= 8);

namespace {

GstMapInfo &MapOf(unsigned char *storage)
{
    return *reinterpret_cast<GstMapInfo *>(storage);
}

} // namespace

TDS_FrameRef::TDS_FrameRef(GstBuffer *buffer, std::uint64_t number)
{
    if (!buffer)
        return;
    // The record is constructed in the storage before mapping. If mapping fails, m_buffer stays
    // null, so neither Reset nor the destructor ever unmaps it.
    GstMapInfo &map = *new (m_map) GstMapInfo;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    m_buffer = gst_buffer_ref(buffer);
    m_data = map.data;
    m_size = map.size;
    m_number = number;
}

TDS_FrameRef::TDS_FrameRef(TDS_FrameRef &&other) noexcept
{
    *this = std::move(other);
}

TDS_FrameRef &TDS_FrameRef::operator=(TDS_FrameRef &&other) noexcept
{
    if (this == &other)
        return *this;
    // This object's own frame is unmapped and released before the other object's map bytes
    // overwrite the storage.
    Reset();
    // GstMapInfo holds no pointer into itself: its bytes move as they are.
    std::memcpy(m_map, other.m_map, sizeof m_map);
    m_buffer = std::exchange(other.m_buffer, nullptr);
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_number = std::exchange(other.m_number, 0);
    return *this;
}

void TDS_FrameRef::Reset()
{
    if (!m_buffer)
        return;
    gst_buffer_unmap(m_buffer, &MapOf(m_map));
    gst_buffer_unref(std::exchange(m_buffer, nullptr));
    m_data = nullptr;
    m_size = 0;
    m_number = 0;
}
