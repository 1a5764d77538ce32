#include "Source/Engine/SV_IPCameraBase.h"

#include "Source/Engine/SV_IPCameras.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Footage/SV_Catalogue.h"
#include "tests/Source/Engine/NetworkCameraPeers.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace NetworkCameraPeers;
using Server = LoopbackHttpServer;

namespace {

const QByteArray VideoPath = "/mjpg/video.mjpg";

// The served pictures, in the order the stream sends them.
QByteArray Picture(int index)
{
    return TestJpeg(index % 4);
}

// A loopback camera and the list that adds it; snapshots go to a real snapshot queue.
class IPCameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogProgramFileSet(TestEnvironment::newFolder(QStringLiteral("program")) + QStringLiteral("/Kivo"));
        catalogue.RootValueSet(TestEnvironment::newFolder(QStringLiteral("footage")));
        cameras.AddedHandlerSet([this](TSV_IPCameraBase &camera, int) { camera.MotionDetectorGet().CatalogueSet(&catalogue); });
    }

    TSV_IPCameraBase &Add(const QString &userName = QString(), const QString &password = QString())
    {
        TSV_IPCameraBase &camera = *cameras.Add(QStringLiteral("127.0.0.1"), server.port(), userName, password).Camera;
        camera.SnapshotQueueSet(&queue);
        return camera;
    }

    // True when the snapshot is one of the served pictures, byte for byte.
    static bool Served(TSV_Snapshot &snapshot)
    {
        for (int index = 0; index < 4; ++index) {
            if (snapshot.JpegGet().Data() == Picture(index))
                return true;
        }
        return false;
    }

    TSV_Settings settings;
    TSV_Catalogue catalogue{nullptr};
    TSV_SnapshotQueue queue{nullptr};
    Server server;
    TSV_IPCameras cameras{settings};
};

} // namespace

TEST_F(IPCameraTest, SnapshotsAreTheServedPicturesByteForByte)
{
    server.route(VideoPath, Server::digestAuth("root", "s3cret", Server::multipartStream("myboundary", Picture, -1, 50)));
    TSV_IPCameraBase &camera = Add(QStringLiteral("root"), QStringLiteral("s3cret"));
    ASSERT_TRUE(EventWait::Until([&] { return queue.Count() >= 3; }));
    camera.ActiveSet(false);
    const QString folder = TestEnvironment::newFolder(QStringLiteral("saved"));
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<TSV_Snapshot> snapshot = queue.Pop();
        EXPECT_EQ(snapshot->CameraNumber(), camera.CameraNumberGet());
        EXPECT_FALSE(snapshot->EmailAlert());
        EXPECT_EQ(snapshot->Bitmap().Width(), 32);
        ASSERT_TRUE(Served(*snapshot)) << i;
        const QString path = folder + QStringLiteral("/%1.jpg").arg(i);
        TSV_SnapshotImage(*snapshot).SaveToFile(folder, path, false, QString());
        EXPECT_EQ(FileRead(path), snapshot->JpegGet().Data()) << i;
    }
    for (const Server::Request &request : server.requests()) {
        EXPECT_EQ(request.path, VideoPath);
        EXPECT_FALSE(request.header("Authorization").contains("s3cret"));
    }
}

TEST_F(IPCameraTest, NoSnapshotWhileTheStreamIsNotUpOrStalls)
{
    // Shared with the handler: the camera may connect again until the fixture frees it.
    const auto up = std::make_shared<std::atomic<bool>>(false);
    server.route(VideoPath, [up](Server::Exchange &exchange) {
        if (!*up) {
            Server::reply({503, "busy"})(exchange);
            return;
        }
        exchange.close();
        if (exchange.writeHead(200, {{"Content-Type", "multipart/x-mixed-replace; boundary=myboundary"}})
            && exchange.writePart("myboundary", "image/jpeg", Picture(1)) && exchange.writePart("myboundary", "image/jpeg", Picture(2)))
            exchange.stall();
    });
    TSV_IPCameraBase &camera = Add();
    ASSERT_TRUE(server.waitForRequests(1));
    EventWait::For(500);
    EXPECT_TRUE(camera.ActiveGet());
    EXPECT_FALSE(camera.CaptureManagerGet().CapturingGet());
    EXPECT_EQ(camera.SnapshotGet(), nullptr);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_TRUE(camera.StreamReaderGet().status() & MjpegReader::StatusConnecting);

    // The reader tries again on its schedule: restart it instead of waiting 20 s.
    *up = true;
    camera.ActiveSet(false);
    camera.ActiveSet(true);
    ASSERT_TRUE(EventWait::Until([&] { return queue.Count() >= 1; }));
    ASSERT_TRUE(EventWait::Until([&] { return !camera.CaptureManagerGet().CapturingGet(); }));
    while (queue.Count() > 0)
        EXPECT_EQ(queue.Pop()->JpegGet().Data(), Picture(2));
    EventWait::For(1000);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(camera.SnapshotGet(), nullptr);
}

TEST_F(IPCameraTest, PanePlaysTheOneStreamWhateverTheActiveFlag)
{
    server.route(VideoPath, Server::multipartStream("myboundary", Picture, -1, 50));
    TSV_IPCameraBase &camera = Add();
    camera.ActiveSet(false);
    EXPECT_FALSE(camera.StreamReaderGet().playing());
    camera.StreamPlay();
    ASSERT_TRUE(EventWait::Until([&] { return camera.StreamCapturingPossible(); }));
    // Counted once the pane's stream runs: the connection of the camera's first activation may
    // reach the server's log late on a loaded machine.
    const int playing = server.requests().size();
    camera.ActiveSet(true);
    camera.ActiveSet(false);
    EXPECT_TRUE(camera.StreamReaderGet().playing());
    EXPECT_TRUE(camera.StreamCapturingPossible());
    EXPECT_EQ(server.requests().size(), playing);
    camera.StreamStop();
    EXPECT_FALSE(camera.StreamReaderGet().playing());
    EXPECT_EQ(camera.StreamReaderGet().status(), MjpegReader::StatusReady);
}

TEST_F(IPCameraTest, RefusedActivationLeavesTheCameraIdle)
{
    server.route(VideoPath, Server::multipartStream("myboundary", Picture, -1, 50));
    TSV_IPCameraBase &camera = Add();
    camera.ActiveSet(false);
    QList<bool> asked;
    camera.ActiveChangeHandlerSet([&](TSV_IPCameraBase &, bool active) {
        asked.append(active);
        return !active;
    });
    camera.ActiveSet(true);
    EXPECT_EQ(asked, (QList<bool>{true, false}));
    EXPECT_FALSE(camera.ActiveGet());
    EXPECT_FALSE(camera.CaptureManagerGet().CaptureTimerGet().Enabled());
    EXPECT_FALSE(camera.StreamReaderGet().playing());
}

TEST_F(IPCameraTest, MotionDetectorRunsWhileActiveWithTheLogSwitchOn)
{
    server.route(VideoPath, Server::multipartStream("myboundary", Picture, -1, 50));
    server.route("/axis-cgi/motion/motiondata.cgi", Server::digestAuth("root", "s3cret", MotionData({10, 20, 30}, true)));
    TSV_IPCameraBase &camera = Add(QStringLiteral("root"), QStringLiteral("s3cret"));
    EXPECT_FALSE(camera.MotionDetectorGet().EnabledGet());
    camera.ActiveSet(false);
    camera.SettingsWrapperGet().MotionLogEnabledSet(true);
    camera.ActiveSet(true);
    EXPECT_TRUE(camera.MotionDetectorGet().EnabledGet());
    ASSERT_TRUE(EventWait::Until([&] { return camera.MotionDetectorGet().LevelGet() == 20; }));
    camera.ActiveSet(false);
    EXPECT_FALSE(camera.MotionDetectorGet().EnabledGet());
    EXPECT_FALSE(MotionReceiverLog().join(u'\n').contains(QStringLiteral("s3cret")));
}
