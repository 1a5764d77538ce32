#pragma once

#include "Platform/Devices/DeviceTree.h"

#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>

// Device setup classes that DeviceInstanceIdsGet knows.
// USB devices (root hubs, hubs and every other USB device node): "usb" devices of type usb_device.
inline const QUuid GUID_DEVCLASS_USB{QStringLiteral("{36FC9E60-C465-11CF-8056-444553540000}")};
// Imaging devices: the device carrying a video capture node, for a USB camera its USB interface.
inline const QUuid GUID_DEVCLASS_IMAGE{QStringLiteral("{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}")};

// Fills the list with the device instance ids of a setup class: the sysfs paths of its devices,
// in sysfs order. A null class id lists the devices of every class; a class this routine does not
// know has no devices. A non-empty enumerator keeps the devices of that bus only ("USB": subsystem
// usb; case ignored). Every device the tree shows is present, so presentOnly changes nothing.
void DeviceInstanceIdsGet(QStringList &list, const QUuid &classId, const QString &enumerator, bool presentOnly);

// The device-change event code of "a device was added to or removed from the system".
constexpr int DBT_DEVNODES_CHANGED = 0x0007;

// Turns the arrival and removal of USB and video devices into the device-nodes-changed slot: one
// call per burst of events (a plugged-in camera brings several), on the thread that made the object.
class TDeviceMessages
{
public:
    // How long a burst is quiet before the slot runs, in ms.
    static constexpr int BurstQuietTime = 250;

    // Watches the device tree of DeviceTreeGet(); raises EDeviceTree when it cannot.
    TDeviceMessages();
    ~TDeviceMessages();

    TDeviceMessages(const TDeviceMessages &) = delete;
    TDeviceMessages &operator=(const TDeviceMessages &) = delete;

    std::function<void(TDeviceMessages *sender)> OnDevNodesChanged;

private:
    void DevNodesChanged();

    QTimer m_burst;
    std::unique_ptr<DeviceMonitor> m_monitor;
};
