/*
 * Checks the libudev-backed device tree against a fake USB tree built by UsbTestbed, and once
 * against the machine's real devices. Enumeration is expected with parents listed before their
 * children and with parent paths, udev properties and sysfs attributes filled in. DeviceGet
 * returns one node or nothing. Monitors deliver add and remove events filtered by subsystem, and
 * the tests wait for them with EventWait::Until since they arrive through the event loop.
 */
#include "Platform/Devices/UdevDeviceTree.h"

#include "tests/support/EventWait.h"
#include "tests/support/UsbTestbed.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

QStringList pathsOf(const QList<DeviceNode> &nodes)
{
    QStringList result;
    for (const DeviceNode &node : nodes)
        result.append(node.sysPath);
    return result;
}

QStringList eventsText(const QList<DeviceEvent> &events)
{
    QStringList result;
    for (const DeviceEvent &event : events)
        result.append(event.action + QLatin1Char(' ') + event.device.sysPath);
    return result;
}

} // namespace

TEST(UdevDeviceTree, EnumeratesFakeTreeWithParentsPropertiesAndAttributes)
{
    UsbTestbed testbed;
    const QString root = testbed.RootHubAdd(1, QStringLiteral("480"));
    const QString hub = testbed.HubAdd(root, 1);
    const QString camera = testbed.CameraAdd(hub, 2, 0);
    // CameraAdd returns an interface path; its parent USB device is built by hand from the root
    // path for the comparisons below.
    const QString cameraDevice = root + QStringLiteral("/1-1/1-1.2");

    UdevDeviceTree tree;
    // The usb subsystem holds the root hub, the hub, the camera device and two of its interfaces,
    // while the video nodes hang under the interface CameraAdd returned.
    EXPECT_EQ(pathsOf(tree.Enumerate({QStringLiteral("usb")})),
              (QStringList{root, hub, cameraDevice, camera, cameraDevice + QStringLiteral("/1-1.2:1.1")}));
    const QList<DeviceNode> video = tree.Enumerate({QStringLiteral("video4linux")});
    // The camera has two video nodes, video0 and video1 as the monitor test shows; only the first
    // is checked in detail.
    ASSERT_EQ(video.size(), 2);
    EXPECT_EQ(video[0].sysPath, camera + QStringLiteral("/video4linux/video0"));
    EXPECT_EQ(video[0].parentPath, camera);
    EXPECT_EQ(video[0].property(QStringLiteral("ID_V4L_CAPABILITIES")), QStringLiteral(":capture:"));
    EXPECT_EQ(video[0].attribute(QStringLiteral("name")), QStringLiteral("Webcam C270"));
    // Seven nodes in all: five usb and two video4linux.
    EXPECT_EQ(pathsOf(tree.Enumerate({})).size(), 7);

    const std::optional<DeviceNode> rootNode = tree.DeviceGet(root);
    ASSERT_TRUE(rootNode.has_value());
    EXPECT_EQ(rootNode->subsystem, QStringLiteral("usb"));
    EXPECT_EQ(rootNode->devType, QStringLiteral("usb_device"));
    EXPECT_EQ(rootNode->attribute(QStringLiteral("speed")), QStringLiteral("480"));
    // A root hub reports no parent path.
    EXPECT_TRUE(rootNode->parentPath.isEmpty());
    const std::optional<DeviceNode> interface = tree.DeviceGet(camera);
    ASSERT_TRUE(interface.has_value());
    EXPECT_EQ(interface->devType, QStringLiteral("usb_interface"));
    EXPECT_EQ(interface->parentPath, cameraDevice);
    // An unknown path gives an empty optional rather than an exception.
    EXPECT_FALSE(tree.DeviceGet(root + QStringLiteral("/1-9")).has_value());
}

TEST(UdevDeviceTree, MonitorReportsArrivalAndRemovalOfItsSubsystemsOnly)
{
    UsbTestbed testbed;
    const QString root = testbed.RootHubAdd(1, QStringLiteral("480"));
    UdevDeviceTree tree;
    QList<DeviceEvent> all;
    QList<DeviceEvent> video;
    const auto allMonitor = tree.MonitorCreate({QStringLiteral("usb"), QStringLiteral("video4linux")},
                                               [&](const DeviceEvent &event) { all.append(event); });
    const auto videoMonitor = tree.MonitorCreate({QStringLiteral("video4linux")},
                                                 [&](const DeviceEvent &event) { video.append(event); });

    const QString camera = testbed.CameraAdd(root, 1, 0);
    const QString device = root + QStringLiteral("/1-1");
    // One camera gives five events to the usb-and-video monitor (the device, two interfaces, two
    // video nodes) and two to the video-only one.
    ASSERT_TRUE(EventWait::Until([&] { return all.size() == 5 && video.size() == 2; })) << all.size();
    // Arrivals come parent first: device, first interface, its two video nodes, then the second
    // interface.
    EXPECT_EQ(eventsText(all), (QStringList{
                                   QStringLiteral("add ") + device,
                                   QStringLiteral("add ") + camera,
                                   QStringLiteral("add ") + camera + QStringLiteral("/video4linux/video0"),
                                   QStringLiteral("add ") + camera + QStringLiteral("/video4linux/video1"),
                                   QStringLiteral("add ") + device + QStringLiteral("/1-1:1.1"),
                               }));
    EXPECT_EQ(video[0].device.property(QStringLiteral("ID_V4L_CAPABILITIES")), QStringLiteral(":capture:"));

    all.clear();
    testbed.Remove(device);
    // Removal sends the same five events as removes, the last-added interface first and the device
    // last; the video monitor then holds two adds and two removes.
    ASSERT_TRUE(EventWait::Until([&] { return all.size() == 5; })) << all.size();
    EXPECT_EQ(all.first().action, QStringLiteral("remove"));
    EXPECT_EQ(all.first().device.sysPath, device + QStringLiteral("/1-1:1.1"));
    EXPECT_EQ(all.last().device.sysPath, device);
    EXPECT_EQ(video.size(), 4);
}

// The machine's own devices through libudev: nothing about them is known but their form.
TEST(UdevDeviceTree, EnumeratesThisMachine)
{
    UdevDeviceTree tree;
    const QList<DeviceNode> nodes = tree.Enumerate({});
    for (const DeviceNode &node : nodes) {
        // Every node lies under /sys and, when it has a parent, somewhere below that parent's
        // path.
        EXPECT_TRUE(node.sysPath.startsWith(QLatin1String("/sys/"))) << node.sysPath.toStdString();
        EXPECT_TRUE(node.parentPath.isEmpty() || node.sysPath.startsWith(node.parentPath + QLatin1Char('/')))
            << node.sysPath.toStdString();
    }
    const QStringList paths = pathsOf(nodes);
    // No path is listed twice.
    EXPECT_EQ(QSet<QString>(paths.begin(), paths.end()).size(), paths.size());
    for (const DeviceNode &node : tree.Enumerate({QStringLiteral("usb")}))
        EXPECT_EQ(node.subsystem, QStringLiteral("usb"));
}
