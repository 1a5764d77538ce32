/*
 * Checks an in-memory device tree keyed by sysfs-style paths, where node() derives each parent
 * path by cutting the last path component. Nodes added in any order are enumerated sorted by path
 * and can be filtered by subsystem. Removing a node removes its descendants too, and monitors
 * created with a subsystem filter receive removal events later, from the event loop.
 */
#include "Platform/Devices/MemoryDeviceTree.h"

#include "tests/support/EventWait.h"

#include <gtest/gtest.h>

namespace {

DeviceNode node(const QString &sysPath, const QString &subsystem)
{
    DeviceNode result;
    result.sysPath = sysPath;
    // For Hub this gives "/sys/devices", a path never added, so Hub acts as a root.
    result.parentPath = sysPath.left(sysPath.lastIndexOf(QLatin1Char('/')));
    result.subsystem = subsystem;
    return result;
}

const QString Hub = QStringLiteral("/sys/devices/usb1");
const QString Device = QStringLiteral("/sys/devices/usb1/1-1");
const QString Interface = QStringLiteral("/sys/devices/usb1/1-1/1-1:1.0");
const QString Video = QStringLiteral("/sys/devices/usb1/1-1/1-1:1.0/video4linux/video0");

} // namespace

TEST(MemoryDeviceTree, EnumeratesInPathOrderAndRemovesWholeBranches)
{
    MemoryDeviceTree tree;
    // Added out of path order so that the sorted result is really checked.
    tree.Add(node(Video, QStringLiteral("video4linux")));
    tree.Add(node(Interface, QStringLiteral("usb")));
    tree.Add(node(Hub, QStringLiteral("usb")));
    tree.Add(node(Device, QStringLiteral("usb")));

    QStringList usb;
    for (const DeviceNode &n : tree.Enumerate({QStringLiteral("usb")}))
        usb.append(n.sysPath);
    EXPECT_EQ(usb, (QStringList{Hub, Device, Interface}));
    EXPECT_EQ(tree.Enumerate({}).size(), 4);
    ASSERT_TRUE(tree.DeviceGet(Video).has_value());

    tree.Remove(Device);
    EXPECT_EQ(tree.Enumerate({}).size(), 1);
    EXPECT_FALSE(tree.DeviceGet(Video).has_value());
    // Removing an unknown path changes nothing and throws nothing.
    tree.Remove(QStringLiteral("/sys/devices/none"));
    EXPECT_EQ(tree.Enumerate({}).size(), 1);
}

TEST(MemoryDeviceTree, MonitorsGetTheirSubsystemsFromTheEventLoopChildrenFirst)
{
    MemoryDeviceTree tree;
    tree.Add(node(Hub, QStringLiteral("usb")));
    tree.Add(node(Device, QStringLiteral("usb")));
    tree.Add(node(Interface, QStringLiteral("usb")));
    tree.Add(node(Video, QStringLiteral("video4linux")));

    QStringList seen;
    QStringList gone;
    const auto monitor = tree.MonitorCreate({QStringLiteral("usb")}, [&](const DeviceEvent &event) {
        seen.append(event.action + QLatin1Char(' ') + event.device.sysPath);
    });
    auto dropped = tree.MonitorCreate({}, [&](const DeviceEvent &event) { gone.append(event.device.sysPath); });
    tree.Remove(Device);
    // Remove does not call handlers itself: the list stays empty until the event loop runs.
    EXPECT_TRUE(seen.isEmpty());
    // A monitor destroyed before the loop runs gets none of the events already queued for it.
    dropped.reset();
    ASSERT_TRUE(EventWait::Until([&] { return seen.size() == 2; }));
    // Children come before their parents, and the video node is left out by the usb filter.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("remove ") + Interface, QStringLiteral("remove ") + Device}));
    EventWait::For(20);
    EXPECT_TRUE(gone.isEmpty());
}
