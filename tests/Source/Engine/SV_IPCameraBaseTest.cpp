/*
 * Tests the network camera class against a loopback HTTP server that serves a multipart JPEG
 * stream. The tests cover snapshot bytes, capture while the main thread is blocked, a stream that
 * is down or stalls, the pane's shared stream, refused activation, the motion detector and failure
 * reporting. The first fixture owns a catalogue, a snapshot queue and a camera list, and every
 * camera it adds sends its snapshots to that queue. The second fixture adds cameras through a list
 * built with short reconnect and state-check intervals and a clock the test moves by hand, and it
 * counts matching lines in the program log.
 */
#include "Source/Engine/SV_IPCameraBase.h"

#include "Source/Engine/SV_IPCameras.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Footage/SV_Catalogue.h"
#include "tests/Source/Engine/NetworkCameraPeers.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>

using namespace NetworkCameraPeers;
using Server = LoopbackHttpServer;

namespace {

// The only path the camera asks for; the first test checks that every logged request went here.
const QByteArray VideoPath = "/mjpg/video.mjpg";

// The served pictures, in the order the stream sends them.
QByteArray Picture(int index)
{
    // Cycles through four test pictures, so index 5 serves the same bytes as index 1; Served
    // compares against these same four.
    return TestJpeg(index % 4);
}

// A loopback camera and the list that adds it; snapshots go to a real snapshot queue.
class IPCameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Points the program log and the footage root at folders from the test environment before
        // any camera exists.
        LogProgramFileSet(TestEnvironment::newFolder(QStringLiteral("program")) + QStringLiteral("/Kivo"));
        catalogue.RootValueSet(TestEnvironment::newFolder(QStringLiteral("footage")));
        // Runs when the list adds a camera, so it must be set before Add; it gives each camera's
        // motion detector the fixture's catalogue.
        cameras.AddedHandlerSet([this](TSV_IPCameraBase &camera, int) { camera.MotionDetectorGet().CatalogueSet(&catalogue); });
    }

    TSV_IPCameraBase &Add(const QString &userName = QString(), const QString &password = QString())
    {
        // Adds a camera for the loopback server's port; by default it has an empty user name and
        // password.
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

    // Declared in this order so the list is built after the settings it takes, and destroyed
    // before the server, queue and catalogue its cameras use.
    TSV_Settings settings;
    TSV_Catalogue catalogue{nullptr};
    TSV_SnapshotQueue queue{nullptr};
    Server server;
    TSV_IPCameras cameras{settings};
};

} // namespace

TEST_F(IPCameraTest, SnapshotsAreTheServedPicturesByteForByte)
{
    // The stream is wrapped in digest authentication with the same credentials the camera is
    // given.
    server.route(VideoPath, Server::digestAuth("root", "s3cret", Server::multipartStream("myboundary", Picture, -1, 50)));
    TSV_IPCameraBase &camera = Add(QStringLiteral("root"), QStringLiteral("s3cret"));
    ASSERT_TRUE(EventWait::Until([&] { return queue.Count() >= 3; }));
    // Deactivating stops new snapshots, so the three pops below see a fixed queue.
    camera.ActiveSet(false);
    const QString folder = TestEnvironment::newFolder(QStringLiteral("saved"));
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<TSV_Snapshot> snapshot = queue.Pop();
        EXPECT_EQ(snapshot->CameraNumber(), camera.CameraNumberGet());
        EXPECT_FALSE(snapshot->EmailAlert());
        EXPECT_EQ(snapshot->Bitmap().Width(), 32);
        // The picture's size comes from the check's decode, not from a second reading.
        EXPECT_EQ(snapshot->JpegGet().Width(), snapshot->Bitmap().Width());
        EXPECT_EQ(snapshot->JpegGet().Height(), snapshot->Bitmap().Height());
        ASSERT_TRUE(Served(*snapshot)) << i;
        const QString path = folder + QStringLiteral("/%1.jpg").arg(i);
        // Saving must write the stored JPEG bytes unchanged; the read-back file is compared to
        // them.
        TSV_SnapshotImage(*snapshot).SaveToFile(folder, path, false, QString());
        EXPECT_EQ(FileRead(path), snapshot->JpegGet().Data()) << i;
    }
    for (const Server::Request &request : server.requests()) {
        EXPECT_EQ(request.path, VideoPath);
        // With digest authentication the password must never appear in clear text in any request
        // header.
        EXPECT_FALSE(request.header("Authorization").contains("s3cret"));
    }
}

TEST_F(IPCameraTest, ItsTimerRecordsWhileTheMainThreadIsBusy)
{
    server.route(VideoPath, Server::multipartStream("myboundary", Picture, -1, 50));
    TSV_IPCameraBase &camera = Add();
    // The main thread runs no event loop from here on: it waits on the queue itself.
    int taken = 0;
    while (taken < 2) {
        // Snapshots keep arriving while this thread blocks here, which shows the capture timer
        // does not depend on the main thread's event loop.
        ASSERT_EQ(queue.NotEmptyEvent().WaitFor(20000), wrSignaled) << "snapshots taken: " << taken;
        ASSERT_TRUE(Served(*queue.Pop()));
        ++taken;
    }
    camera.ActiveSet(false);
}

TEST_F(IPCameraTest, NoSnapshotWhileTheStreamIsNotUpOrStalls)
{
    // Shared with the handler: the camera may connect again until the fixture frees it.
    const auto up = std::make_shared<std::atomic<bool>>(false);
    server.route(VideoPath, [up](Server::Exchange &exchange) {
        // Until the test sets the flag, every connection is refused with 503, so the reader stays
        // in its connecting state.
        if (!*up) {
            Server::reply({503, "busy"})(exchange);
            return;
        }
        exchange.close();
        // Sends two pictures and then stalls without closing, so no further picture ever arrives
        // on that connection.
        if (exchange.writeHead(200, {{"Content-Type", "multipart/x-mixed-replace; boundary=myboundary"}})
            && exchange.writePart("myboundary", "image/jpeg", Picture(1)) && exchange.writePart("myboundary", "image/jpeg", Picture(2)))
            exchange.stall();
    });
    TSV_IPCameraBase &camera = Add();
    ASSERT_TRUE(server.waitForRequests(1));
    // Gives the camera half a second to react to the refusal before checking that it is still
    // active but captures nothing.
    EventWait::For(500);
    EXPECT_TRUE(camera.ActiveGet());
    EXPECT_FALSE(camera.CaptureManagerGet().CapturingGet());
    EXPECT_EQ(camera.SnapshotGet(), nullptr);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_TRUE(camera.StreamReaderGet().status() & MjpegReader::StatusConnecting);

    // The reader tries again on its schedule: restart it instead of waiting 20 s.
    *up = true;
    // Switching off and on again starts a new connection now, and this time the handler serves the
    // stream.
    camera.ActiveSet(false);
    camera.ActiveSet(true);
    ASSERT_TRUE(EventWait::Until([&] { return queue.Count() >= 1; }));
    ASSERT_TRUE(EventWait::Until([&] { return !camera.CaptureManagerGet().CapturingGet(); }));
    while (queue.Count() > 0)
        EXPECT_EQ(queue.Pop()->JpegGet().Data(), Picture(2));
    // A further second of stall must add no snapshot and leave the camera holding none.
    EventWait::For(1000);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(camera.SnapshotGet(), nullptr);
}

TEST_F(IPCameraTest, PanePlaysTheOneStreamWhateverTheActiveFlag)
{
    server.route(VideoPath, Server::multipartStream("myboundary", Picture, -1, 50));
    TSV_IPCameraBase &camera = Add();
    // Once the camera is inactive its reader is not playing, so the next call starts it only for
    // the pane.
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
    // Toggling the active flag while the pane plays neither stops the stream nor opens another
    // connection.
    EXPECT_EQ(server.requests().size(), playing);
    camera.StreamStop();
    EXPECT_FALSE(camera.StreamReaderGet().playing());
    // Stopping the pane's stream returns the reader to Ready, not to a connecting state.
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
        // Refuses activation and accepts the change back to inactive, so the handler is asked
        // twice: true, then false.
        return !active;
    });
    camera.ActiveSet(true);
    EXPECT_EQ(asked, (QList<bool>{true, false}));
    EXPECT_FALSE(camera.ActiveGet());
    // After the refusal the capture timer is off and the reader is not playing.
    EXPECT_FALSE(camera.CaptureManagerGet().CaptureTimerGet().Enabled());
    EXPECT_FALSE(camera.StreamReaderGet().playing());
}

TEST_F(IPCameraTest, MotionDetectorRunsWhileActiveWithTheLogSwitchOn)
{
    server.route(VideoPath, Server::multipartStream("myboundary", Picture, -1, 50));
    // The motion data path also needs digest authentication, so the motion receiver must use the
    // camera's credentials.
    server.route("/axis-cgi/motion/motiondata.cgi", Server::digestAuth("root", "s3cret", MotionData({10, 20, 30}, true)));
    TSV_IPCameraBase &camera = Add(QStringLiteral("root"), QStringLiteral("s3cret"));
    // With the log switch off, the motion detector stays off even while the camera is active.
    EXPECT_FALSE(camera.MotionDetectorGet().EnabledGet());
    camera.ActiveSet(false);
    // The switch is set while the camera is inactive; the detector turns on only when the next
    // activation happens.
    camera.SettingsWrapperGet().MotionLogEnabledSet(true);
    camera.ActiveSet(true);
    EXPECT_TRUE(camera.MotionDetectorGet().EnabledGet());
    ASSERT_TRUE(EventWait::Until([&] { return camera.MotionDetectorGet().LevelGet() == 20; }));
    camera.ActiveSet(false);
    EXPECT_FALSE(camera.MotionDetectorGet().EnabledGet());
    // The motion receiver's log must never contain the password.
    EXPECT_FALSE(MotionReceiverLog().join(u'\n').contains(QStringLiteral("s3cret")));
}

namespace {

// Cameras that try again every 20 ms, check their state every 10 ms and count drops by a clock the
// test moves.
class IPCameraFaultTest : public IPCameraTest
{
protected:
    static TSV_IPCameraBase::TOptions Options(std::shared_ptr<std::atomic<qint64>> now)
    {
        TSV_IPCameraBase::TOptions options;
        options.reader.schedule = ReconnectSchedule({{std::numeric_limits<qint64>::max(), 20}});
        options.reader.pictureTimeoutMs = 500;
        options.stateCheckIntervalMs = 10;
        // The camera's clock reads the shared counter, so the test moves time by adding to it; the
        // lambda's shared pointer keeps the counter alive.
        options.clock = [now] { return now->load(); };
        return options;
    }

    void SetUp() override
    {
        IPCameraTest::SetUp();
        // The global logger is created after the base setup has set the log file, and it is freed
        // in TearDown.
        GlobalLoggerCreate();
    }

    void TearDown() override { GlobalLoggerFree(); }

    TSV_IPCameraBase &FaultyAdd()
    {
        TSV_IPCameraBase &camera = *faulty.Add(QStringLiteral("127.0.0.1"), server.port(), {}, {}).Camera;
        camera.SnapshotQueueSet(&queue);
        camera.CaptureManagerGet().CaptureTimerGet().IntervalSet(0, 40);
        return camera;
    }

    // The program log's lines that hold the text.
    static int LogLines(const QString &text)
    {
        // Waits for pending log writes before reading the file, so the count includes every line
        // logged so far.
        LogWritesWait(60000);
        const QString log = QString::fromUtf8(FileRead(GlobalLogFileNameGet()));
        // Log lines end with CR LF; this counts the lines that contain the text.
        return int(log.split(QStringLiteral("\r\n")).filter(text).size());
    }

    // Declared before the list so the counter exists when Options(now) runs while the list is
    // built.
    std::shared_ptr<std::atomic<qint64>> now = std::make_shared<std::atomic<qint64>>(0);
    TSV_IPCameras faulty{settings, Options(now)};
};

} // namespace

TEST_F(IPCameraFaultTest, OnlyPicturesThatDecodeAreStoredAndTheyStayTheCamerasBytes)
{
    using JpegFixtures::TDamage;
    struct Case
    {
        const char *name;
        TDamage damage;
        bool stored;
    };
    const Case cases[] = {
        {"whole", TDamage::None, true},
        // A warning keeps the picture: its bytes are the record.
        {"cut in the scan", TDamage::CutInScan, true},
        {"cut before the frame", TDamage::CutBeforeFrame, false},
        {"noise after the frame header", TDamage::Noise, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same function serves the parts and checks the stored bytes below; index % 3 cycles
        // through three damaged pictures.
        const auto part = [damage = c.damage](int index) {
            return JpegFixtures::Damaged(JpegFixtures::Picture(160, 120, index % 3), damage);
        };
        server.route(VideoPath, Server::multipartStream("myboundary", part, -1, 20));
        const WarningCapture warnings;
        TSV_IPCameraBase &camera = FaultyAdd();
        if (c.stored) {
            ASSERT_TRUE(EventWait::Until([&] { return queue.Count() >= 3; }));
            camera.ActiveSet(false);
            while (queue.Count() > 0) {
                const QByteArray stored = queue.Pop()->JpegGet().Data();
                EXPECT_TRUE(stored == part(0) || stored == part(1) || stored == part(2));
            }
            // Pictures that decode with a warning are stored and are not counted as drops.
            EXPECT_EQ(camera.StreamDropCountGet(), 0);
        } else {
            const QString first = QStringLiteral("a picture was not stored, it does not decode (JPEG decoder: ");
            const QString minute = QStringLiteral("not stored in the last minute, they do not decode (JPEG decoder: ");
            // The counts are taken before the camera's drops begin, so the checks below see only
            // lines this case added.
            const int firstBefore = LogLines(first);
            const int minuteBefore = LogLines(minute);
            ASSERT_TRUE(EventWait::Until([&] { return camera.StreamDropCountGet() >= 3; }));
            EXPECT_EQ(queue.Count(), 0);
            // The first drop is logged once, and later drops within the minute add no line.
            EXPECT_EQ(LogLines(first), firstBefore + 1);
            EXPECT_EQ(LogLines(minute), minuteBefore);
            // A minute on, the drops since are told with their count, once.
            *now += 60 * 1000;
            ASSERT_TRUE(EventWait::Until([&] { return LogLines(minute) > minuteBefore; }));
            camera.ActiveSet(false);
            EXPECT_EQ(LogLines(first), firstBefore + 1);
            EXPECT_EQ(LogLines(minute), minuteBefore + 1);
            EXPECT_EQ(queue.Count(), 0);
            // After deactivation the stream state is Idle even though every picture failed.
            EXPECT_EQ(camera.StreamStateGet().Kind, TSV_IPCameraStreamState::TKind::Idle);
        }
        EXPECT_FALSE(warnings.contains(QStringLiteral("Timer tick failed"))) << warnings.texts().join(u'\n').toStdString();
        // Deleting the camera and emptying the queue makes each case start with no camera and no
        // snapshots left.
        faulty.Delete(camera);
        while (queue.Count() > 0)
            queue.Pop();
    }
}

TEST_F(IPCameraFaultTest, AFailingStreamSaysWhyAndEachChangeIsLoggedOnce)
{
    // Parts whose header is over the cap of 16 KiB, then the camera closes the connection.
    const QByteArray hugeHeader = "--myboundary\r\nContent-Type: image/jpeg\r\nX-Pad: " + QByteArray(20000, 'x') + "\r\n\r\n";
    struct Case
    {
        const char *name;
        Server::Handler handler;
        QString reason;
    };
    const Case cases[] = {
        {"login refused", Server::basicAuth("root", "s3cret", Server::multipartStream("myboundary", Picture, -1, 20)),
         QStringLiteral("Login refused (401)")},
        {"not a stream", Server::reply({200, QByteArray(3000, '\x5a'), {{"Content-Type", "text/html"}}}),
         QStringLiteral("No picture stream")},
        {"parts over the cap",
         [hugeHeader](Server::Exchange &exchange) {
             exchange.close();
             if (!exchange.writeHead(200, {{"Content-Type", "multipart/x-mixed-replace; boundary=myboundary"}}))
                 return;
             // Writes the oversized header up to five times, sleeping between writes, and stops as
             // soon as a write or sleep fails; the loop body is empty.
             for (int i = 0; i < 5 && exchange.writeRaw(hugeHeader) && exchange.sleep(20); ++i) {
             }
         },
         QStringLiteral("No picture stream")},
        // The camera's port closes; its server comes back later on the same port.
        {"camera switched off", {}, QStringLiteral("Cannot connect: ")},
    };
    const auto stream = Server::multipartStream("myboundary", Picture, -1, 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server; for the switched-off case it is destroyed at once, so the
        // saved port refuses connections.
        auto camera = std::make_unique<Server>();
        const quint16 port = camera->port();
        if (c.handler)
            camera->route(VideoPath, c.handler);
        else
            camera.reset();
        TSV_IPCameraBase &added = *faulty.Add(QStringLiteral("127.0.0.1"), port, {}, {}).Camera;
        const QString line = QStringLiteral("Network camera %1: %2").arg(added.NameGet(), c.reason);
        const QString again = QStringLiteral("Network camera %1: pictures again after ").arg(added.NameGet());
        const int lineBefore = LogLines(line);
        const int againBefore = LogLines(again);
        ASSERT_TRUE(EventWait::Until([&] {
            const TSV_IPCameraStreamState state = added.StreamStateGet();
            // Waits until at least two tries have failed and the reason line is in the log, which
            // shows that repeated failures log the reason once.
            return state.FailedGet() && state.FailedTries >= 2 && LogLines(line) > lineBefore;
        }));
        EXPECT_TRUE(added.StreamStateGet().Reason.startsWith(c.reason)) << added.StreamStateGet().Reason.toStdString();
        EXPECT_EQ(LogLines(line), lineBefore + 1);
        // No recovery line may appear while the camera is still failing.
        EXPECT_EQ(LogLines(again), againBefore);

        // The camera comes back: told once, with the tries it took.
        if (camera)
            camera->route(VideoPath, stream);
        else
            (camera = std::make_unique<Server>(port))->route(VideoPath, stream);
        ASSERT_TRUE(EventWait::Until([&] { return LogLines(again) > againBefore; }));
        EXPECT_EQ(added.StreamStateGet().Kind, TSV_IPCameraStreamState::TKind::Pictures);
        EXPECT_EQ(LogLines(line), lineBefore + 1);
        // Recovery is logged exactly once, and the failure line is not logged again.
        EXPECT_EQ(LogLines(again), againBefore + 1);
        faulty.Delete(added);
    }
}
