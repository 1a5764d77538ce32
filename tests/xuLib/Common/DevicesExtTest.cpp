/*
 * Tests device listing and device-change notices. DeviceInstanceIdsGet fills a list with the sysfs
 * paths of devices matching a class GUID and a bus enumerator. The paths are checked on a fake
 * machine built with UsbTestbed and on the real machine. TDeviceMessages calls OnDevNodesChanged
 * once per burst of relevant changes. Its tests wait three times BurstQuietTime to show no second
 * call follows, using either the testbed or an in-memory tree installed with DeviceTreeSet.
 */
#include "xuLib/Common/DevicesExt.h"

#include "Platform/Devices/MemoryDeviceTree.h"
#include "tests/support/EventWait.h"
#include "tests/support/UsbTestbed.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// USB 2.0 bus 1: a hub with a camera and a keyboard, a camera on a port of its own;
// USB 1.1 bus 2: a camera; outside USB: a capture device on a platform device.
struct FakeMachine
{
    // Members are set up in declaration order, so the testbed comes first. Each later member uses
    // paths made by the ones above it.
    UsbTestbed testbed;
    QString root1 = testbed.RootHubAdd(1, QStringLiteral("480"));
    QString hub = testbed.HubAdd(root1, 1);
    QString cameraOnHub = testbed.CameraAdd(hub, 2, 0);
    QString keyboard = testbed.DeviceAdd(hub, 3);
    QString cameraOnRoot = testbed.CameraAdd(root1, 2, 2);
    QString root2 = testbed.RootHubAdd(2, QStringLiteral("12"));
    QString cameraOnUsb11 = testbed.CameraAdd(root2, 1, 4);
    QString platformCamera = testbed.PlatformCameraAdd(QStringLiteral("vivid.0"), 6);
};

// Drops the last path component: "/a/b/c" gives "/a/b". A camera's id sits one level below its USB
// device, so this yields the device path. A text without '/' comes back whole, because left()
// treats -1 as the full length.
QString parentOf(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')));
}

} // namespace

TEST(DevicesExt, DeviceInstanceIdsGetListsTheDevicesOfClassAndBus)
{
    FakeMachine m;
    const QStringList usbDevices{m.root1,
                                 m.hub,
                                 parentOf(m.cameraOnHub),
                                 m.keyboard,
                                 parentOf(m.cameraOnRoot),
                                 m.root2,
                                 parentOf(m.cameraOnUsb11)};
    const QStringList usbCameras{m.cameraOnHub, m.cameraOnRoot, m.cameraOnUsb11};
    struct Case
    {
        const char *name;
        QUuid classId;
        QString enumerator;
        bool presentOnly;
        QStringList expected;
    };
    const Case cases[] = {
        {"USB cameras", GUID_DEVCLASS_IMAGE, QStringLiteral("USB"), true, usbCameras},
        {"enumerator case ignored", GUID_DEVCLASS_IMAGE, QStringLiteral("usb"), true, usbCameras},
        {"not only present", GUID_DEVCLASS_IMAGE, QStringLiteral("USB"), false, usbCameras},
        {"cameras of every bus", GUID_DEVCLASS_IMAGE, QString(), true, usbCameras + QStringList{m.platformCamera}},
        {"cameras of another bus", GUID_DEVCLASS_IMAGE, QStringLiteral("PCI"), true, {}},
        {"USB devices", GUID_DEVCLASS_USB, QStringLiteral("USB"), true, usbDevices},
        {"unknown class", QUuid(QStringLiteral("{4D36E96B-E325-11CE-BFC1-08002BE10318}")), QString(), true, {}},
    };
    for (const Case &c : cases) {
        // The list starts non-empty to show the call replaces its contents rather than appending.
        QStringList list{QStringLiteral("left from before")};
        DeviceInstanceIdsGet(list, c.classId, c.enumerator, c.presentOnly);
        EXPECT_EQ(list, c.expected) << c.name;
    }

    QStringList all;
    DeviceInstanceIdsGet(all, QUuid(), QStringLiteral("USB"), true);
    EXPECT_EQ(all.size(), 7 + 3 * 2 + 1); // the devices, each camera's two interfaces, the keyboard's
    for (const QString &id : usbDevices + usbCameras)
        EXPECT_TRUE(all.contains(id)) << id.toStdString();
    DeviceInstanceIdsGet(all, QUuid(), QString(), true);
    EXPECT_EQ(all.size(), 14 + 3 * 2 + 2); // and every video node, the platform device
}

TEST(DevicesExt, DeviceInstanceIdsGetFollowsUnpluggedCameras)
{
    FakeMachine m;
    // Only the unplugged camera's device goes away, and the other two cameras are still listed.
    m.testbed.Remove(parentOf(m.cameraOnHub), false);
    QStringList list;
    DeviceInstanceIdsGet(list, GUID_DEVCLASS_IMAGE, QStringLiteral("USB"), true);
    EXPECT_EQ(list, (QStringList{m.cameraOnRoot, m.cameraOnUsb11}));
}

// The machine's own devices through libudev: every id is a sysfs path, each listed once.
TEST(DevicesExt, DeviceInstanceIdsGetOnThisMachine)
{
    QStringList all;
    DeviceInstanceIdsGet(all, QUuid(), QString(), true);
    for (const QString &id : all)
        EXPECT_TRUE(id.startsWith(QLatin1String("/sys/"))) << id.toStdString();
    // Equal sizes mean no id appears twice.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size());
    QStringList cameras;
    DeviceInstanceIdsGet(cameras, GUID_DEVCLASS_IMAGE, QStringLiteral("USB"), true);
    for (const QString &id : cameras)
        EXPECT_TRUE(all.contains(id)) << id.toStdString();
}

TEST(TDeviceMessages, PluggingAndUnpluggingACameraFiresOncePerBurst)
{
    UsbTestbed testbed;
    const QString root = testbed.RootHubAdd(1, QStringLiteral("480"));
    const QString hub = testbed.HubAdd(root, 1);
    TDeviceMessages messages;
    int calls = 0;
    messages.OnDevNodesChanged = [&](TDeviceMessages *sender) {
        EXPECT_EQ(sender, &messages);
        ++calls;
    };

    const QString camera = testbed.CameraAdd(hub, 4, 0);
    ASSERT_TRUE(EventWait::Until([&] { return calls == 1; }));
    // Waiting three quiet periods after the first call shows no second call belongs to the same
    // burst.
    EventWait::For(3 * TDeviceMessages::BurstQuietTime);
    EXPECT_EQ(calls, 1);

    testbed.Remove(parentOf(camera));
    ASSERT_TRUE(EventWait::Until([&] { return calls == 2; }));
    EventWait::For(3 * TDeviceMessages::BurstQuietTime);
    EXPECT_EQ(calls, 2);
}

class TDeviceMessagesInMemory : public ::testing::Test
{
protected:
    // The in-memory tree is installed before the test body builds TDeviceMessages. The destructor
    // removes it before the tree member is destroyed, so later tests see the real devices again.
    TDeviceMessagesInMemory() { DeviceTreeSet(&tree); }
    ~TDeviceMessagesInMemory() override { DeviceTreeSet(nullptr); }

    static DeviceNode node(const QString &sysPath, const QString &subsystem)
    {
        DeviceNode result;
        result.sysPath = sysPath;
        result.subsystem = subsystem;
        return result;
    }

    MemoryDeviceTree tree;
};

TEST_F(TDeviceMessagesInMemory, OtherDevicesDoNotFire)
{
    TDeviceMessages messages;
    int calls = 0;
    messages.OnDevNodesChanged = [&](TDeviceMessages *) { ++calls; };
    // An input device and a block device are not the kind of change that fires a notice.
    tree.Add(node(QStringLiteral("/sys/devices/platform/i8042/serio0/input/input3"), QStringLiteral("input")));
    tree.Add(node(QStringLiteral("/sys/devices/virtual/block/loop0"), QStringLiteral("block")));
    EventWait::For(3 * TDeviceMessages::BurstQuietTime);
    EXPECT_EQ(calls, 0);
}

TEST_F(TDeviceMessagesInMemory, FailingHandlerKeepsLaterBurstsComing)
{
    TDeviceMessages messages;
    int calls = 0;
    // The first call throws, and the next burst must still be delivered.
    messages.OnDevNodesChanged = [&](TDeviceMessages *) {
        if (++calls == 1)
            throw Exception(QStringLiteral("camera list busy"));
    };
    tree.Add(node(QStringLiteral("/sys/devices/usb1/1-1"), QStringLiteral("usb")));
    ASSERT_TRUE(EventWait::Until([&] { return calls == 1; }));
    tree.Remove(QStringLiteral("/sys/devices/usb1/1-1"));
    ASSERT_TRUE(EventWait::Until([&] { return calls == 2; }));

    // With no handler set, a burst still happens but nothing is counted.
    messages.OnDevNodesChanged = nullptr;
    tree.Add(node(QStringLiteral("/sys/devices/usb1/1-2"), QStringLiteral("usb")));
    EventWait::For(3 * TDeviceMessages::BurstQuietTime);
    EXPECT_EQ(calls, 2);
}
