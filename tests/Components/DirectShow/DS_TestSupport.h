#pragma once

#include <gst/gst.h>

#include <mutex>

// Initialises GStreamer once per test process.
inline void GstTestInit()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}
