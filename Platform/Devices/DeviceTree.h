#pragma once

#include "Platform/Runtime/Exception.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

KIVO_DECLARE_EXCEPTION(EDeviceTree, Exception);

// One device of the system's device tree, as sysfs shows it.
struct DeviceNode
{
    QString sysPath;    // "/sys/devices/...": the device's identity
    QString parentPath; // the nearest parent device's sysPath; empty at the top
    QString subsystem;  // "usb", "video4linux", "platform", ...
    QString devType;    // "usb_device", "usb_interface", ... or empty
    QHash<QString, QString> properties; // udev properties (ID_V4L_CAPABILITIES, ...)
    QHash<QString, QString> attributes; // the sysfs attributes of DeviceAttributeNames() it has

    QString property(const QString &name) const { return properties.value(name); }
    QString attribute(const QString &name) const { return attributes.value(name); }
};

// The sysfs attributes a DeviceNode carries: USB speed ("12", "480", ...), ids, classes and names.
const QStringList &DeviceAttributeNames();

// A device that came ("add"), went ("remove") or changed ("change", "bind", "unbind", ...).
struct DeviceEvent
{
    QString action;
    DeviceNode device;
};

using DeviceEventHandler = std::function<void(const DeviceEvent &event)>;

// Watches device events while it lives. Events reach the handler from the event loop of the thread
// that made the monitor; none arrives after the monitor is destroyed. A handler must not destroy
// its own monitor.
class DeviceMonitor
{
public:
    virtual ~DeviceMonitor() = default;
};

// A source of the device tree: the system's (UdevDeviceTree) or one built in memory.
class DeviceTree
{
public:
    virtual ~DeviceTree() = default;

    // The devices present, in sysPath order (parents before their children), of the given
    // subsystems; every subsystem when the list is empty.
    virtual QList<DeviceNode> Enumerate(const QStringList &subsystems) const = 0;
    // Starts watching the events of the given subsystems (every subsystem when empty).
    virtual std::unique_ptr<DeviceMonitor> MonitorCreate(const QStringList &subsystems,
                                                         DeviceEventHandler handler) = 0;
    // The device at the path, or none when it is not present.
    virtual std::optional<DeviceNode> DeviceGet(const QString &sysPath) const = 0;
};

// The device tree that the device routines use: the system's unless another one was set.
DeviceTree &DeviceTreeGet();
// Puts a tree in place of the system's (nullptr brings the system's back). The caller keeps
// ownership and resets it before the tree is destroyed.
void DeviceTreeSet(DeviceTree *tree);
