/*
 * Tests the network camera pane against a loopback HTTP server that streams JPEG frames as a
 * multipart MJPEG stream. The fixture adds the camera switched off and gives it a snapshot queue.
 * It then shows a pane on the camera and deletes that pane in TearDown, before the fixture's
 * members go. Picture cycles through four test JPEGs, so any snapshot can be matched against the
 * bytes served.
 */
#include "Source/Forms/SV_VideoWindowAxis.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Footage/SV_Snapshot.h"
#include "tests/Source/Engine/NetworkCameraPeers.h"
#include "tests/support/EventWait.h"

#include <gtest/gtest.h>

using namespace NetworkCameraPeers;
using Server = LoopbackHttpServer;

namespace {

QByteArray Picture(int index)
{
    // The index wraps over four pictures, so index 5 serves picture 1.
    return TestJpeg(index % 4);
}

// A network camera on a loopback stream, switched off, with its pane shown.
class VideoWindowAxisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.route("/mjpg/video.mjpg", Server::multipartStream("myboundary", Picture, -1, 50));
        camera = cameras.Add(QStringLiteral("127.0.0.1"), server.port(), QString(), QString()).Camera;
        // The camera is switched off so that only the pane's preview drives the stream.
        camera->ActiveSet(false);
        camera->SnapshotQueueSet(&queue);
        pane = new TfrSV_VideoWindowAxis();
        pane->CameraSet(*camera);
        pane->resize(320, 260);
        pane->show();
    }
    void TearDown() override { delete pane; }

    TSV_Settings settings;
    TSV_SnapshotQueue queue{nullptr};
    Server server;
    TSV_IPCameras cameras{settings};
    TSV_IPCameraBase *camera = nullptr;
    TfrSV_VideoWindowAxis *pane = nullptr;
};

} // namespace

TEST_F(VideoWindowAxisTest, PreviewPlaysTheStreamAndSnapshotsAreTheServedBytes)
{
    EXPECT_EQ(pane->LiveSnapshotGet(), nullptr);
    ASSERT_TRUE(pane->PreviewSet(true));
    ASSERT_TRUE(EventWait::Until([&] { return pane->CapturingPossible(); }));
    std::unique_ptr<TSV_Snapshot> snapshot = camera->SnapshotGet();
    ASSERT_NE(snapshot, nullptr);
    bool served = false;
    // The snapshot may hold any of the four frames, so a match with any one of them counts.
    for (int index = 0; index < 4; ++index)
        served = served || snapshot->JpegGet().Data() == Picture(index);
    EXPECT_TRUE(served);
    EXPECT_TRUE(pane->PreviewSet(false));
    EXPECT_FALSE(pane->CapturingPossible());
}

TEST_F(VideoWindowAxisTest, PreviewOffIsRefusedWhileActive)
{
    ASSERT_TRUE(pane->PreviewSet(true));
    ASSERT_TRUE(EventWait::Until([&] { return pane->CapturingPossible(); }));
    camera->ActiveSet(true);
    ASSERT_TRUE(camera->ActiveGet());
    // While the camera is active, turning the preview off is refused and the stream keeps
    // capturing.
    EXPECT_FALSE(pane->PreviewSet(false));
    EXPECT_TRUE(pane->CapturingPossible());
    camera->ActiveSet(false);
}

TEST_F(VideoWindowAxisTest, PTZSwitchTwiceReturnsToPlainViewing)
{
    EXPECT_EQ(pane->actRecordOnMotion->text(), QStringLiteral("Enable PTZ Controls"));
    EXPECT_FALSE(pane->sbtnEmailAlert->isVisible());
    // The record-on-motion toggle of this pane switches the PTZ controls, as its "Enable PTZ
    // Controls" label says. A second toggle turns them off.
    pane->RecordOnMotionToggle();
    EXPECT_TRUE(pane->PTZEnabledGet());
    pane->RecordOnMotionToggle();
    EXPECT_FALSE(pane->PTZEnabledGet());
}
