#pragma once

#include "Platform/Devices/DeviceTree.h"

// The system's device tree through libudev: enumeration of sysfs and the udev event monitor.
class UdevDeviceTree : public DeviceTree
{
public:
    QList<DeviceNode> Enumerate(const QStringList &subsystems) const override;
    // Listens on the udev netlink socket; a failure raises EDeviceTree.
    std::unique_ptr<DeviceMonitor> MonitorCreate(const QStringList &subsystems,
                                                 DeviceEventHandler handler) override;
    std::optional<DeviceNode> DeviceGet(const QString &sysPath) const override;
};
