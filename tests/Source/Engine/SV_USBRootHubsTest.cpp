/*
 * Checks how TSV_USBRootHubs turns a simulated USB tree into budgets for each root hub, and how it
 * maps interface ids back to their root hub. Each test fills a UsbTestbed first and only then
 * builds TSV_USBRootHubs, which reads the tree when it is constructed. After the testbed changes,
 * Refresh must be called before the hubs show the change. Case tables drive the checks, and
 * SCOPED_TRACE or a streamed name identifies a failing row.
 */
#include "Source/Engine/SV_USBRootHubs.h"

#include "tests/support/UsbTestbed.h"

#include <gtest/gtest.h>

namespace {

// Cuts off the last path element, so "a/b/c" gives "a/b". With no slash, lastIndexOf gives -1 and
// left(-1) returns the whole string.
QString parentOf(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')));
}

} // namespace

TEST(TSV_USBRootHubs, BudgetsFollowEachHubsSpeed)
{
    struct Case
    {
        const char *speed;
        qint64 bandwidth;
        qint64 reserve;
        bool usb20;
    };
    // Bandwidth is the speed in Mbit/s times 125,000 bytes (480 gives 60,000,000), and the reserve
    // is a fifth of it. Only speeds of 480 and above count as USB 2.0.
    const Case cases[] = {
        {"12", 1'500'000, 300'000, false},
        {"480", 60'000'000, 12'000'000, true},
        {"5000", 625'000'000, 125'000'000, true},
        {"", 1'500'000, 300'000, false}, // a speed not known counts as the least
    };
    UsbTestbed testbed;
    QStringList roots;
    // Root hubs are numbered 1 to 4 in table order, so ItemGet(i) is expected to follow the order
    // in which they were added.
    for (const Case &c : cases)
        roots.append(testbed.RootHubAdd(roots.size() + 1, QString::fromLatin1(c.speed)));

    const TSV_USBRootHubs hubs;
    ASSERT_EQ(hubs.CountGet(), int(std::size(cases)));
    for (int i = 0; i < hubs.CountGet(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.speed);
        const TSV_USBRootHub *hub = hubs.ItemGet(i);
        EXPECT_EQ(hub->IdGet(), roots[i]);
        EXPECT_EQ(hub->BandwidthGet(), c.bandwidth);
        EXPECT_EQ(hub->ReserveGet(), c.reserve);
        EXPECT_EQ(hub->IsUSB20(), c.usb20);
    }
}

TEST(TSV_USBRootHubs, CameraBehindAnExternalHubBelongsToItsRootHub)
{
    UsbTestbed testbed;
    const QString root1 = testbed.RootHubAdd(1, QStringLiteral("480"));
    const QString hub = testbed.HubAdd(root1, 1);
    const QString cameraOnHub = testbed.CameraAdd(hub, 2, 0);
    const QString keyboard = testbed.DeviceAdd(hub, 3);
    const QString root2 = testbed.RootHubAdd(2, QStringLiteral("12"));
    const QString cameraOnRoot2 = testbed.CameraAdd(root2, 1, 2);

    const TSV_USBRootHubs hubs;
    ASSERT_EQ(hubs.CountGet(), 2);
    const TSV_USBRootHub *first = hubs.ItemGet(0);
    const TSV_USBRootHub *second = hubs.ItemGet(1);
    struct Case
    {
        const char *name;
        QString id;
        const TSV_USBRootHub *hub;
    };
    // Only interfaces map to a hub: the external hub, a device and a root hub all give nullptr.
    // Matching ignores letter case.
    const Case cases[] = {
        {"camera's video interface", cameraOnHub, first},
        {"camera's streaming interface", parentOf(cameraOnHub) + QStringLiteral("/1-1.2:1.1"), first},
        {"keyboard's interface", keyboard + QStringLiteral("/1-1.3:1.0"), first},
        {"camera on the other root hub", cameraOnRoot2, second},
        {"the external hub", hub, nullptr},
        {"a camera's device, represented by its interfaces", parentOf(cameraOnHub), nullptr},
        {"a root hub itself", root1, nullptr},
        {"empty", QString(), nullptr},
        {"in upper case", cameraOnHub.toUpper(), first},
        {"in mixed case", QString(cameraOnRoot2).replace(QStringLiteral("usb2"), QStringLiteral("USB2")), second},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hubs.HubOf(c.id), c.hub) << c.name;
    // Contains answers for each hub on its own: the second root hub must not claim a camera that
    // sits behind the first.
    EXPECT_FALSE(second->Contains(cameraOnHub));
}

TEST(TSV_USBRootHubs, UnpluggedCameraHasNoHubAfterRefresh)
{
    UsbTestbed testbed;
    const QString root = testbed.RootHubAdd(1, QStringLiteral("480"));
    const QString camera = testbed.CameraAdd(root, 1, 0);
    const QString other = testbed.CameraAdd(root, 2, 2);
    TSV_USBRootHubs hubs;
    ASSERT_NE(hubs.HubOf(camera), nullptr);

    // Removes the device above the camera's interface; HubOf only sees the change once Refresh has
    // run.
    testbed.Remove(parentOf(camera), false);
    hubs.Refresh();
    EXPECT_EQ(hubs.HubOf(camera), nullptr);
    ASSERT_EQ(hubs.CountGet(), 1);
    EXPECT_EQ(hubs.HubOf(other), hubs.ItemGet(0));

    // With the root hub gone no hubs remain, and the other camera loses its hub as well.
    testbed.Remove(root, false);
    hubs.Refresh();
    EXPECT_EQ(hubs.CountGet(), 0);
    EXPECT_EQ(hubs.HubOf(other), nullptr);
}
