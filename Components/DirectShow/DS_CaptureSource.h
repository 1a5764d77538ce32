#pragma once

// Capture devices as filters: the frame duration rule and the device identity that matches a device
// with the USB device tree.

#include "Components/DirectShow/DS_Time.h"

#include <QString>

// The frame duration reported for a device: held within 333,333 (30 frames a second) and
// 10,000,000 (one a second); no rate (0 or less) gives 10,000,000.
REFERENCE_TIME FrameDurationClamp(REFERENCE_TIME duration);

// The device instance identifier of a device's display name. On Linux the display name already is
// it (the sysfs path of the device's USB interface), so it is returned unchanged.
QString DeviceInstanceIdGet(const QString &displayName);
