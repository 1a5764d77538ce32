#pragma once

// The machine's USB root hubs, each with the devices below it, so that the cameras on one hub can
// share its bandwidth. Read from DeviceTreeGet(); made and refreshed on the main thread under the
// camera list's lock, and owned by the camera list. Callers keep no hub between refreshes. The
// hubs' "speed" attribute is outside input: a speed the table does not know counts as 12 Mbit/s.

#include "Platform/Devices/DeviceTree.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A device's identifier: its sysfs path ("/sys/devices/...").
QString DeviceIdGet(const DeviceNode &device);

// One root hub: a "usb_device" with no usb parent. Its descendants are the usb devices and
// interfaces below its sysfs path that have no usb children: a camera is represented by its
// interfaces (one of them its identity), and hubs between the root hub and a device are left out.
class TSV_USBRootHub
{
public:
    // The hub and every usb node of the tree, among which its descendants are found.
    TSV_USBRootHub(const DeviceNode &hub, const QList<DeviceNode> &usbNodes);

    QString IdGet() const { return m_id; }
    // True from 480 Mbit/s up.
    bool IsUSB20() const { return m_usb20; }
    // Whether the identifier is a descendant; case is ignored.
    bool Contains(const QString &id) const;
    // Bytes per second the hub carries, and the part of it kept in reserve.
    qint64 BandwidthGet() const { return m_bandwidth; }
    qint64 ReserveGet() const { return m_reserve; }

private:
    QString m_id;
    bool m_usb20 = false;
    qint64 m_bandwidth = 0;
    qint64 m_reserve = 0;
    QStringList m_descendants; // sorted, case ignored
};

class TSV_USBRootHubs
{
public:
    // Lists the hubs at once (Refresh).
    TSV_USBRootHubs();

    // Lists the hubs again, in the tree's order; the hubs from before are freed. Raises EDeviceTree
    // when the tree cannot be read, leaving the hubs from before.
    void Refresh();
    int CountGet() const { return int(m_hubs.size()); }
    TSV_USBRootHub *ItemGet(int index) const { return m_hubs.at(size_t(index)).get(); }
    // The first hub that contains the identifier, or null.
    TSV_USBRootHub *HubOf(const QString &id) const;

private:
    std::vector<std::unique_ptr<TSV_USBRootHub>> m_hubs;
};
