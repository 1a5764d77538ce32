/*
 * Builds the root hubs from the device tree's usb nodes, each with the bandwidth of its speed and
 * the sorted ids of the leaf devices under it, so HubOf can tell which hub a device sits under. A
 * device is under a hub when its id starts with the hub's id and a slash. Refresh replaces every
 * hub, so a pointer from HubOf is good only until the next Refresh.
 */
#include "Source/Engine/SV_USBRootHubs.h"

#include <QSet>

#include <algorithm>

namespace {

// What a root hub carries by its "speed" (Mbit/s): Mbit/s x 125,000 bytes per second, one fifth of
// it kept in reserve, the USB 2.0 flag from 480 up. An unknown speed takes the first row.
struct HubSpeed
{
    const char *speed;
    qint64 bandwidth;
    qint64 reserve;
    bool usb20;
};

// Example of the rule: 480 x 125,000 = 60,000,000 bytes per second, a fifth of it 12,000,000.
constexpr HubSpeed HubSpeeds[] = {
    {"12", 1'500'000, 300'000, false},
    {"480", 60'000'000, 12'000'000, true},
    {"5000", 625'000'000, 125'000'000, true},
    {"10000", 1'250'000'000, 250'000'000, true},
    {"20000", 2'500'000'000, 500'000'000, true},
};

const HubSpeed &HubSpeedOf(const QString &speed)
{
    for (const HubSpeed &row : HubSpeeds)
        if (speed == QLatin1String(row.speed))
            return row;
    // A missing or unknown speed counts as 12 Mbit/s.
    return HubSpeeds[0];
}

bool IdLess(const QString &a, const QString &b)
{
    // The same case-insensitive order sorts and searches the ids, as binary_search needs.
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

const QString UsbSubsystem = QStringLiteral("usb");

} // namespace

QString DeviceIdGet(const DeviceNode &device)
{
    return device.sysPath;
}

TSV_USBRootHub::TSV_USBRootHub(const DeviceNode &hub, const QList<DeviceNode> &usbNodes)
    : m_id(DeviceIdGet(hub))
{
    const HubSpeed &speed = HubSpeedOf(hub.attribute(QStringLiteral("speed")));
    m_usb20 = speed.usb20;
    m_bandwidth = speed.bandwidth;
    m_reserve = speed.reserve;

    // A node named as some usb node's parent has usb children; only nodes named by none, the
    // leaves, are kept, so hubs between are not listed.
    QSet<QString> withUsbChildren;
    for (const DeviceNode &node : usbNodes)
        withUsbChildren.insert(node.parentPath);
    // The slash keeps a hub ".../usb1" from matching ".../usb10/...".
    const QString below = m_id + QLatin1Char('/');
    for (const DeviceNode &node : usbNodes) {
        const QString id = DeviceIdGet(node);
        if (!id.isEmpty() && id.startsWith(below) && !withUsbChildren.contains(id))
            m_descendants.append(id);
    }
    std::sort(m_descendants.begin(), m_descendants.end(), IdLess);
}

bool TSV_USBRootHub::Contains(const QString &id) const
{
    // True only for leaf ids under the hub, never for the hub's own id.
    return std::binary_search(m_descendants.cbegin(), m_descendants.cend(), id, IdLess);
}

TSV_USBRootHubs::TSV_USBRootHubs()
{
    Refresh();
}

void TSV_USBRootHubs::Refresh()
{
    const QList<DeviceNode> usbNodes = DeviceTreeGet().Enumerate({UsbSubsystem});
    QSet<QString> usbIds;
    for (const DeviceNode &node : std::as_const(usbNodes))
        usbIds.insert(DeviceIdGet(node));

    std::vector<std::unique_ptr<TSV_USBRootHub>> hubs;
    // A root hub is a usb_device whose parent is no usb node; one with an empty id is skipped.
    for (const DeviceNode &node : std::as_const(usbNodes))
        if (node.devType == QLatin1String("usb_device") && !DeviceIdGet(node).isEmpty()
            && !usbIds.contains(node.parentPath))
            hubs.push_back(std::make_unique<TSV_USBRootHub>(node, usbNodes));
    m_hubs = std::move(hubs);
}

TSV_USBRootHub *TSV_USBRootHubs::HubOf(const QString &id) const
{
    // The first hub in enumeration order that holds the id; null when none does.
    for (const std::unique_ptr<TSV_USBRootHub> &hub : m_hubs)
        if (hub->Contains(id))
            return hub.get();
    return nullptr;
}
