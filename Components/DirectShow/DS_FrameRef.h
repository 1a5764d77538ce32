#pragma once

// A counted reference to a frame buffer that a grabber passed on, mapped for reading: its bytes
// stay valid and unchanged while the reference lives (the stream copies a buffer before writing
// into one that others hold), so keeping a frame costs no copy. Move-only; freed on any thread.
// The number tells frames apart: no two frames handed out by grabbers share one.

#include <cstddef>
#include <cstdint>

typedef struct _GstBuffer GstBuffer;

class TDS_FrameRef
{
public:
    TDS_FrameRef() = default;
    // References and maps the buffer; an empty reference when it cannot be mapped.
    TDS_FrameRef(GstBuffer *buffer, std::uint64_t number);
    ~TDS_FrameRef() { Reset(); }
    TDS_FrameRef(TDS_FrameRef &&other) noexcept;
    TDS_FrameRef &operator=(TDS_FrameRef &&other) noexcept;
    TDS_FrameRef(const TDS_FrameRef &) = delete;
    TDS_FrameRef &operator=(const TDS_FrameRef &) = delete;

    explicit operator bool() const { return m_buffer != nullptr; }
    const std::uint8_t *Data() const { return m_data; }
    std::size_t Size() const { return m_size; }
    std::uint64_t Number() const { return m_number; }
    void Reset();

private:
    GstBuffer *m_buffer = nullptr;
    const std::uint8_t *m_data = nullptr;
    std::size_t m_size = 0;
    std::uint64_t m_number = 0;
    // A GstMapInfo, kept in place (no allocation per frame).
    alignas(8) unsigned char m_map[128] = {};
};
