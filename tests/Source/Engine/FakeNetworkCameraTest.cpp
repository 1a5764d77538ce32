// The fake network camera of tests/support, read by the program's own network camera: its stream
// reader, its motion detector and its pan/tilt/zoom URL.
#include "tests/support/FakeNetworkCamera.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Engine/SV_IPCameraBase.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Footage/SV_Catalogue.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestEnvironment.h"
#include "xuLib/Common/WinInetExt.h"

#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Small pictures, quickly: the sanitizers make encoding and decoding slow.
FakeNetworkCamera::Options Small(const QSize &size, const QByteArray &userName = {}, const QByteArray &password = {})
{
    // 20 frames and 20 motion records a second give the waits below several pictures and records;
    // the login fields are passed on as given, empty unless the test names them.
    FakeNetworkCamera::Options options;
    options.size = size;
    options.framesPerSecond = 20;
    options.motionRecordsPerSecond = 20;
    options.userName = userName;
    options.password = password;
    return options;
}

// Each test gets its own program log, footage root and snapshot queue; every camera added to the
// list is joined to the last two by the added handler.
class FakeNetworkCameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh folder per test keeps one test's log lines out of another's.
        LogProgramFileSet(TestEnvironment::newFolder(QStringLiteral("program")) + QStringLiteral("/Kivo"));
        catalogue.RootValueSet(TestEnvironment::newFolder(QStringLiteral("footage")));
        // The handler is set in SetUp, before any Add, so the first camera added is already joined
        // to the catalogue and queue.
        cameras.AddedHandlerSet([this](TSV_IPCameraBase &camera, int) {
            camera.MotionDetectorGet().CatalogueSet(&catalogue);
            camera.SnapshotQueueSet(&queue);
        });
    }

    TSV_IPCameraBase &Add(const FakeNetworkCamera &fake, const QString &userName = QString(),
                          const QString &password = QString())
    {
        // The program's camera connects to the fake's host and port, with the login the test
        // gives.
        return *cameras.Add(FakeNetworkCamera::host(), fake.port(), userName, password).Camera;
    }

    // The cycle position of a served picture; -1 for any other bytes.
    static int PositionOf(const FakeNetworkCamera &fake, const QByteArray &bytes)
    {
        // Pictures are compared byte for byte, so only a picture stored exactly as served is
        // found; for example bytes equal to picture(3) give 3.
        for (int index = 0; index < FakeNetworkCamera::CycleFrames; ++index) {
            if (fake.picture(index) == bytes)
                return index;
        }
        return -1;
    }

    TSV_Settings settings;
    TSV_Catalogue catalogue{nullptr};
    TSV_SnapshotQueue queue{nullptr};
    // Declared last, the camera list is built after the settings, catalogue and queue its cameras
    // use, and destroyed before them.
    TSV_IPCameras cameras{settings};
};

} // namespace

TEST_F(FakeNetworkCameraTest, PicturesAreDistinctJpegsOfTheAskedSizeWithTheMarkMovingThenResting)
{
    FakeNetworkCamera fake(Small(QSize(320, 240)));
    QSet<QByteArray> distinct;
    for (int index = 0; index < FakeNetworkCamera::CycleFrames; ++index) {
        const QImage image = QImage::fromData(fake.picture(index), "JPG");
        // Every picture decodes as a JPEG of exactly the asked size, and its motion level is above
        // zero just when it is a moving picture.
        ASSERT_EQ(image.size(), QSize(320, 240)) << index;
        distinct.insert(fake.picture(index));
        EXPECT_EQ(FakeNetworkCamera::motionLevel(index) > 0, FakeNetworkCamera::moving(index)) << index;
    }
    // As many distinct byte strings as pictures, so no two pictures of the cycle are the same.
    EXPECT_EQ(distinct.size(), FakeNetworkCamera::CycleFrames);
    // The mark moves between moving pictures, and stands between resting ones: compare the floor.
    const auto floor = [&](int index) {
        // The floor is the bottom third of the picture: rows 160 to 239 of 320 x 240, 25,600
        // pixels.
        return QImage::fromData(fake.picture(index), "JPG").copy(0, 160, 320, 80);
    };
    // Counts the pixels whose grey levels differ by more than 40.
    const auto differ = [](const QImage &a, const QImage &b) {
        int changed = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x)
                changed += qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 40;
        }
        return changed;
    };
    // The first moving picture and the one half-way through differ in over 200 floor pixels. The
    // first resting picture and the last of the cycle differ in under 20.
    EXPECT_GT(differ(floor(0), floor(FakeNetworkCamera::MovingFrames / 2)), 200);
    EXPECT_LT(differ(floor(FakeNetworkCamera::MovingFrames), floor(FakeNetworkCamera::CycleFrames - 1)), 20);
}

TEST_F(FakeNetworkCameraTest, NetworkCameraWithTheLoginRecordsTheServedPicturesAndItsMotionLevels)
{
    // The fake asks for a login, and the camera is given the same one.
    FakeNetworkCamera fake(Small(QSize(160, 120), "root", "s3cret"));
    TSV_IPCameraBase &camera = Add(fake, QStringLiteral("root"), QStringLiteral("s3cret"));
    camera.ActiveSet(false);
    // The motion log is switched on while the camera is stopped, and the camera is then started
    // again.
    camera.SettingsWrapperGet().MotionLogEnabledSet(true);
    camera.ActiveSet(true);
    // Up to 20,000 ms each for six snapshots in the queue and for a motion level above zero.
    ASSERT_TRUE(EventWait::Until([&] { return queue.Count() >= 6; }, 20000));
    ASSERT_TRUE(EventWait::Until([&] { return camera.MotionDetectorGet().LevelGet() > 0; }, 20000));
    camera.ActiveSet(false);
    QSet<int> positions;
    // The queue is drained until its count is 0, each snapshot checked as it is popped.
    while (queue.Count() > 0) {
        const std::unique_ptr<TSV_Snapshot> snapshot = queue.Pop();
        EXPECT_EQ(snapshot->CameraNumber(), camera.CameraNumberGet());
        EXPECT_EQ(snapshot->Bitmap().Width(), 160);
        // Each stored JPEG must be one of the fake's pictures byte for byte, so the picture is
        // kept as served.
        const int position = PositionOf(fake, snapshot->JpegGet().Data());
        ASSERT_GE(position, 0);
        positions.insert(position);
    }
    // At least two different cycle positions show that the stream moved on between snapshots.
    EXPECT_GE(positions.size(), 2);
    EXPECT_GT(fake.picturesServed(), 0);
    EXPECT_GT(fake.motionRecordsServed(), 0);
}

TEST_F(FakeNetworkCameraTest, WrongLoginGetsNoPicture)
{
    FakeNetworkCamera fake(Small(QSize(160, 120), "root", "s3cret"));
    TSV_IPCameraBase &camera = Add(fake, QStringLiteral("root"), QStringLiteral("wrong"));
    // The wrong password still makes the camera send requests; after two requests and another 500
    // ms, nothing was served or queued.
    ASSERT_TRUE(fake.server().waitForRequests(2));
    EventWait::For(500);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(fake.picturesServed(), 0);
    camera.ActiveSet(false);
}

TEST_F(FakeNetworkCameraTest, PanTiltZoomRequestsOnTheCamerasUrlAreKeptInOrder)
{
    QList<QByteArray> told;
    // The mutex guards told between the handler, run when the fake answers a request, and the
    // check at the end.
    std::mutex toldLock;
    FakeNetworkCamera::Options options = Small(QSize(64, 48));
    options.onPtz = [&](const QByteArray &query) {
        std::lock_guard guard(toldLock);
        told.append(query);
    };
    FakeNetworkCamera fake(options);
    TSV_IPCameraBase &camera = Add(fake);
    camera.ActiveSet(false);
    // Each request goes on its own connection to the camera's pan/tilt/zoom URL, with the query
    // after a '?', and must be answered with status 200.
    for (const QString &query : {QStringLiteral("move=left"), QStringLiteral("zoom=2500&camera=1")}) {
        TWIHttpConnection connection;
        connection.Get(camera.PTZURLGet() + u'?' + query);
        EXPECT_EQ(connection.StatusCodeGet(), 200);
        connection.RequestClose();
    }
    const QList<QByteArray> expected = {"move=left", "zoom=2500&camera=1"};
    // Both the fake's own record and the handler's copy must hold the two queries in the order
    // they were sent.
    EXPECT_EQ(fake.ptzRequests(), expected);
    std::lock_guard guard(toldLock);
    EXPECT_EQ(told, expected);
}
