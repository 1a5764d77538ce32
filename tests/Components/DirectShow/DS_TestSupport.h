#pragma once

#include "Components/DirectShow/DS_DeviceSource.h"

#include <gst/gst.h>

#include <mutex>

// Initialises GStreamer once per test process.
inline void GstTestInit()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// A first base of fixtures whose members make elements.
struct GstTestFixture
{
    GstTestFixture() { GstTestInit(); }
};

// The moniker of a test camera showing a moving ball, as the device enumeration lists it; another
// display name puts it where a test wants it (a USB interface of a device tree in memory).
inline TMoniker TestCameraMoniker(const QString &displayName = QStringLiteral("kivo:test-camera:1"),
                                  const QString &friendlyName = QStringLiteral("Test Camera 1"),
                                  const QString &pattern = QStringLiteral("ball"))
{
    return TMoniker(displayName, TPropertyBag({{QStringLiteral("FriendlyName"), friendlyName},
                                               {TestPatternProperty, pattern}}));
}
