/*
 * Checks the Axis motion detector of camera 3 against a loopback HTTP server that serves the
 * motion-data path, on a fake clock fixed at noon. Each test routes a reply, switches the detector
 * on, and then polls the level, the enabled flag or the receiver log, because the receiver works
 * apart from the test thread.
 */
#include "Source/Engine/SV_MotionDetectorAxis.h"

#include "Source/Footage/SV_Catalogue.h"
#include "tests/Source/Engine/FakeMotionClock.h"
#include "tests/Source/Engine/NetworkCameraPeers.h"
#include "tests/support/EventWait.h"
#include "tests/support/FootageTree.h"
#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace NetworkCameraPeers;
using Server = LoopbackHttpServer;

namespace {

const QByteArray MotionPath = "/axis-cgi/motion/motiondata.cgi";

// The detector of camera 3 of the loopback camera, over a fresh footage root, on a clock that
// stands at 12:00 on 5 March 2024.
class MotionDetectorAxisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogProgramFileSet(TestEnvironment::newFolder(QStringLiteral("program")) + QStringLiteral("/Kivo"));
        catalogue.RootValueSet(root);
        detector.CatalogueSet(&catalogue);
        detector.CameraNumberSet(3);
        detector.ReceiverBackOffSet({50, 200});
    }

    QString root = TestEnvironment::newFolder(QStringLiteral("footage"));
    TSV_Catalogue catalogue{nullptr};
    FakeMotionClock clock{FootageTree::at(2024, 3, 5, 12)};
    Server server;
    TSV_MotionDetectorAxis detector{QStringLiteral("127.0.0.1"), server.port(), &clock};
};

} // namespace

TEST_F(MotionDetectorAxisTest, LevelsReachTheMotionLogWithTheStoredLogin)
{
    server.route(MotionPath, Server::digestAuth("root", "s3cret", MotionData({10, 20, 30}, true)));
    detector.CredentialsSet(QStringLiteral("root"), QStringLiteral("s3cret"));
    EXPECT_FALSE(detector.EnabledGet());
    detector.EnabledSet(true);
    EXPECT_TRUE(detector.EnabledGet());
    // Two records fill the first 48-byte read; the third waits for bytes that never come.
    ASSERT_TRUE(EventWait::Until([&] { return detector.LevelGet() == 20; }));
    detector.EnabledSet(false);
    EXPECT_FALSE(detector.EnabledGet());
    ASSERT_TRUE(EventWait::Until([&] { return !detector.MotionLogPending(); }));
    // Both levels fall in one second because the clock never moves: noon is 0.5 of the day, and
    // (10 + 20) / 2 gives 15.
    EXPECT_EQ(FileRead(root + QStringLiteral("/20240305/3.mdl")), QByteArray("0.5,15\r\n"));
}

TEST_F(MotionDetectorAxisTest, ReceiverThatGaveUpSwitchesTheDetectorOffUntilEnabledAgain)
{
    server.route(MotionPath, Server::reply({404, "none"}));
    detector.EnabledSet(true);
    ASSERT_TRUE(EventWait::Until([&] { return !detector.EnabledGet(); }));
    EXPECT_TRUE(MotionReceiverLog().contains(
        QStringLiteral("Showing error message to user: The server has not found anything matching the request")));
    // The old receiver run has ended before the detector is switched on again.
    ASSERT_TRUE(EventWait::Until([&] { return MotionReceiverLog().endsWith(QStringLiteral("Execute finished")); }));

    server.route(MotionPath, MotionData({40, 50, 60}, true));
    detector.EnabledSet(true);
    EXPECT_TRUE(detector.EnabledGet());
    ASSERT_TRUE(EventWait::Until([&] { return detector.LevelGet() == 50; }));
    // One request comes from the failed run and one from the new run, so the receiver that gave up
    // did not ask again.
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(MotionDetectorAxisTest, SwitchingOffAndFreeingDoNotWaitForAStalledCamera)
{
    server.route(MotionPath, MotionData({}, true));
    // This detector has no catalogue because it only tests timing; the empty motion data leaves
    // its receiver waiting on a reply that sends no records.
    auto stalled = std::make_unique<TSV_MotionDetectorAxis>(QStringLiteral("127.0.0.1"), server.port(), &clock);
    for (int round = 0; round < 2; ++round) {
        stalled->EnabledSet(true);
        ASSERT_TRUE(server.waitForRequests(round + 1));
        // Gives the receiver time to settle into reading before the switch-off is timed.
        EventWait::For(100);
        QElapsedTimer timer;
        timer.start();
        stalled->EnabledSet(false);
        EXPECT_LT(timer.elapsed(), 1000) << round;
    }
    stalled->EnabledSet(true);
    ASSERT_TRUE(server.waitForRequests(3));
    QElapsedTimer timer;
    timer.start();
    stalled.reset();
    EXPECT_LT(timer.elapsed(), 1000);
    // There is one finished run per enable, including the run cut off by destruction.
    EXPECT_EQ(MotionReceiverLog().count(QStringLiteral("Execute finished")), 3);
}
