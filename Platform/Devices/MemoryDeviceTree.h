#pragma once

#include "Platform/Devices/DeviceTree.h"

#include <QMap>

// A device tree kept in memory, put in place of the system's with DeviceTreeSet where no real or
// emulated devices can be used. Its monitors get their events from the event loop, as the system's do.
class MemoryDeviceTree : public DeviceTree
{
public:
    MemoryDeviceTree();
    ~MemoryDeviceTree() override;

    // Adds or replaces a device and reports "add" for it.
    void Add(const DeviceNode &node);
    // Removes a device with every device below it, reporting "remove" for each, children first.
    // An unknown path does nothing.
    void Remove(const QString &sysPath);

    QList<DeviceNode> Enumerate(const QStringList &subsystems) const override;
    std::unique_ptr<DeviceMonitor> MonitorCreate(const QStringList &subsystems,
                                                 DeviceEventHandler handler) override;
    std::optional<DeviceNode> DeviceGet(const QString &sysPath) const override;

private:
    class Monitor;
    void report(const QString &action, const DeviceNode &node);

    QMap<QString, DeviceNode> m_nodes; // by sysPath
    QList<Monitor *> m_monitors;
};
