/*
 * Drives the network-camera pane against a loopback HTTP server that plays the camera's multipart
 * JPEG stream and answers its PTZ command path. Each test routes handlers for those paths, adds a
 * camera through the fixture (switched off, with the fixture's snapshot queue attached) and builds
 * the pane over it. It then waits on what the pane exposes (capturing, the REC mark, its message,
 * painted pictures) or on the requests the server recorded. The handlers below script stream
 * faults such as stalls, a part cut in half and refused logins, so the pane's error text,
 * recovery, paint rate and teardown can be checked. Tests that loop over cases delete their pane
 * and camera at the end of each iteration.
 */
#include "Source/Forms/Cameras/SV_VideoWindowAxis.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Footage/SV_Snapshot.h"
#include "Source/Forms/Cameras/SV_IPCameraAdd.h"
#include "Source/Forms/Cameras/SV_IPCameraAddressFrame.h"
#include "Source/Forms/Cameras/SV_IPCameraPropertiesDialog.h"
#include "tests/Source/Engine/NetworkCameraPeers.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestEnvironment.h"
#include "xuLib/GUI/Common/GraphicsExt.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <atomic>
#include <functional>

using namespace NetworkCameraPeers;
using Server = LoopbackHttpServer;

namespace {

// The server routes by these paths, and the helpers below count requests by them.
const QByteArray VideoPath = "/mjpg/video.mjpg";
const QByteArray PTZPath = "/axis-cgi/com/ptz.cgi";
// The login every added camera carries. The digestAuth handlers demand the same pair, so changing
// only one side turns the "good login" cases into refusals.
const QString UserName = QStringLiteral("root");
const QString Password = QStringLiteral("s3cret");

// Cycles through four fixture JPEGs, so any snapshot's bytes can be matched against a known set of
// four.
QByteArray Picture(int index)
{
    return TestJpeg(index % 4);
}

Server::Handler Stream()
{
    return Server::multipartStream("myboundary", Picture, -1, 50);
}

// Parts of the stream, then a stall: no byte more, the connection kept open.
Server::Handler StreamThenStall(int parts, int intervalMs = 50, const std::function<QByteArray(int)> &part = Picture)
{
    // Once a write or sleep fails (for example because the client has gone), the handler returns
    // instead of going on to stall.
    return [parts, intervalMs, part](Server::Exchange &exchange) {
        exchange.close();
        if (!exchange.writeHead(200, {{"Content-Type", "multipart/x-mixed-replace; boundary=myboundary"}}))
            return;
        for (int i = 0; i < parts; ++i)
            if (!exchange.writePart("myboundary", "image/jpeg", part(i)) || !exchange.sleep(intervalMs))
                return;
        // Keeps the connection open with nothing more sent, so the client sees a stream that went
        // quiet rather than one that ended.
        exchange.stall();
    };
}

// One part, then half of the next and the connection closes; later connections get nothing.
Server::Handler StreamClosedMidPart(std::shared_ptr<std::atomic<int>> served)
{
    return [served](Server::Exchange &exchange) {
        exchange.close();
        // fetch_add returns the previous count, so only the first connection gets pictures. Every
        // reconnect gets a 503, which keeps the pane from recovering.
        if (served->fetch_add(1) > 0) {
            Server::reply({503, "busy"})(exchange);
            return;
        }
        // After 300 ms, half of the next encoded part is sent. The reader is therefore inside an
        // unfinished part when the handler returns.
        const QByteArray next = Server::partBytes("myboundary", "image/jpeg", Picture(1));
        if (exchange.writeHead(200, {{"Content-Type", "multipart/x-mixed-replace; boundary=myboundary"}})
            && exchange.writePart("myboundary", "image/jpeg", Picture(0)) && exchange.sleep(300))
            exchange.writeRaw(next.left(next.size() / 2));
    };
}

// The ptz.cgi queries that came in with a login, oldest first.
QList<QByteArray> PTZQueries(const Server &server)
{
    QList<QByteArray> queries;
    // Requests without an Authorization header are skipped, so under a digest login each command
    // is counted once and not also as its refused first try.
    for (const Server::Request &request : server.requests())
        if (request.path == PTZPath && !request.header("Authorization").isEmpty())
            queries.append(request.query);
    return queries;
}

// When the widget's paint events came, in ms from the watch's start.
class PaintTimes : public QObject
{
public:
    // The clock starts here, so times are relative to construction and paints before it are not
    // seen.
    explicit PaintTimes(QWidget *watched)
    {
        m_clock.start();
        watched->installEventFilter(this);
    }

    QList<qint64> times;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returning false lets every paint go through. The filter only records.
        if (event->type() == QEvent::Paint)
            times.append(m_clock.elapsed());
        return false;
    }

private:
    QElapsedTimer m_clock;
};

int VideoRequests(const Server &server)
{
    int count = 0;
    // Counts every connection to the stream path, with or without a login.
    for (const Server::Request &request : server.requests())
        count += request.path == VideoPath ? 1 : 0;
    return count;
}

// A network camera on a loopback camera, switched off, and its pane (shown unless a test hides it).
class VideoWindowAxisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Points the program log at a fresh folder, so nothing carries over between tests.
        LogProgramFileSet(TestEnvironment::newFolder(QStringLiteral("program")) + QStringLiteral("/Kivo"));
    }

    // Tests that loop delete and null the pane themselves. Deleting a null pointer here does
    // nothing.
    void TearDown() override { delete pane; }

    // The camera with its login, off. Another host is a damaged stored address.
    TSV_IPCameraBase &CameraAdd(const QString &host = QStringLiteral("127.0.0.1"))
    {
        // The loopback host adds the camera with the login. Any other host is written as stored
        // settings under a new key ("stored1", "stored2", ...) and loaded, giving a camera whose
        // address cannot reach the server.
        if (host == QStringLiteral("127.0.0.1")) {
            camera = cameras.Add(host, server.port(), UserName, Password).Camera;
        } else {
            const QString key = QStringLiteral("stored%1").arg(++m_stored);
            TSV_CameraSettings stored(key, SV_Camera::TypeNetwork, &settings);
            stored.StringWrite(SV_Camera::URL, host);
            stored.IntegerWrite(SV_Camera::Port, server.port());
            camera = cameras.LoadOne(key).Camera;
        }
        // Off before any pane attaches, so nothing records until a test asks. The queue receives
        // the recording timer's snapshots, which tests count and drain.
        camera->ActiveSet(false);
        camera->SnapshotQueueSet(&queue);
        return *camera;
    }

    // A hidden pane (shown false) lets activation be checked without the pane being visible. The
    // camera is set only after sizing and showing.
    void PaneMake(bool shown = true)
    {
        pane = new TfrSV_VideoWindowAxis();
        pane->resize(320, 260);
        if (shown)
            pane->show();
        pane->CameraSet(*camera);
    }

    // Declaration order matters: cameras is built over settings, so settings must come first.
    TSV_Settings settings;
    TSV_SnapshotQueue queue{nullptr};
    Server server;
    TSV_IPCameras cameras{settings};
    TSV_IPCameraBase *camera = nullptr;
    TfrSV_VideoWindowAxis *pane = nullptr;
    int m_stored = 0;
};

} // namespace

TEST_F(VideoWindowAxisTest, TheStreamStatusDrivesCapturingAndTheRecMark)
{
    struct Case
    {
        const char *name;
        std::function<Server::Handler()> handler;
        QString password;
        bool pictures;
        // The pictures stop after a while.
        bool lost;
    };
    const Case cases[] = {
        {"stream", [] { return Stream(); }, Password, true, false},
        {"digest login", [] { return Server::digestAuth("root", "s3cret", Stream()); }, Password, true, false},
        {"wrong login", [] { return Server::digestAuth("root", "s3cret", Stream()); }, QStringLiteral("wrong"), false, false},
        {"stall", [] { return StreamThenStall(3); }, Password, true, true},
        {"closed mid-part", [] { return StreamClosedMidPart(std::make_shared<std::atomic<int>>(0)); }, Password, true, true},
    };
    // Each case routes its handler on the same path, replacing the previous case's. Switching
    // recording on must activate the camera and check the start/stop button at once.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.route(VideoPath, c.handler());
        TSV_IPCameraBase &added = CameraAdd();
        added.SettingsWrapperGet().PasswordSet(c.password);
        PaneMake();
        pane->RecordingSet(true);
        ASSERT_TRUE(added.ActiveGet());
        EXPECT_TRUE(pane->sbtnRecStart->isChecked());
        // With the wrong password, the wait is for two stream requests (the digest challenge and
        // the refused login). Then 500 ms more confirms that no capture or mark appears.
        if (c.pictures) {
            ASSERT_TRUE(EventWait::Until([&] { return pane->CapturingPossible() && pane->RecordingMarkGet(); }));
            EXPECT_TRUE(added.CaptureManagerGet().CapturingGet());
        } else {
            ASSERT_TRUE(server.waitForRequests(2));
            EventWait::For(500);
            EXPECT_FALSE(pane->CapturingPossible());
            EXPECT_FALSE(pane->RecordingMarkGet());
        }
        // Stalled and cut streams must drop capture, the mark and the live snapshot once the
        // pictures stop.
        if (c.lost) {
            ASSERT_TRUE(EventWait::Until([&] { return !pane->CapturingPossible() && !pane->RecordingMarkGet(); }));
            EXPECT_FALSE(added.CaptureManagerGet().CapturingGet());
            EXPECT_EQ(pane->LiveSnapshotGet(), nullptr);
        }
        // Switching recording off clears the mark at once, without any wait.
        pane->RecordingSet(false);
        EXPECT_FALSE(pane->RecordingMarkGet());
        delete pane;
        pane = nullptr;
        cameras.Delete(added);
    }
}

TEST_F(VideoWindowAxisTest, ThePaneShowsWhyTheStreamFailsAndClearsItWhenPicturesCome)
{
    // Valid-sized pictures damaged with noise: parts keep arriving, but none decodes.
    const auto noise = [](int index) {
        return JpegFixtures::Damaged(JpegFixtures::Picture(160, 120, index), JpegFixtures::TDamage::Noise);
    };
    struct Case
    {
        const char *name;
        Server::Handler handler;
        QString message;
    };
    const Case cases[] = {
        {"wrong login", Server::digestAuth("root", "other", Stream()), QStringLiteral("Login refused (401)\nreconnecting in ")},
        {"not a stream", Server::reply({200, "<html></html>", {{"Content-Type", "text/html"}}}),
         QStringLiteral("No picture stream\nreconnecting in ")},
        // What a wrong address in "Add Network Camera" gives: nobody answers there.
        {"nobody there", {}, QStringLiteral("Cannot connect: ")},
        {"pictures that do not decode", Server::multipartStream("myboundary", noise, -1, 50),
         QStringLiteral("Pictures do not decode")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The empty-handler case still routes a good stream, so the recovery below has one to
        // return to.
        server.route(VideoPath, c.handler ? c.handler : Stream());
        TSV_IPCameraBase &added = CameraAdd();
        if (!c.handler) {
            // gone is destroyed at the end of this block, so the camera's port is one that nobody
            // listens on any more.
            Server gone;
            added.SettingsWrapperGet().PortSet(gone.port());
        }
        PaneMake();
        EXPECT_TRUE(pane->MessageGet().isEmpty());
        pane->RecordingSet(true);
        // Messages are matched by prefix, since they end in a countdown or in system error text.
        ASSERT_TRUE(EventWait::Until([&] { return pane->MessageGet().startsWith(c.message); }))
            << pane->MessageGet().toStdString();
        // Pictures that do not decode come, but none is stored.
        EXPECT_EQ(pane->RecordingMarkGet(), c.message.startsWith(QStringLiteral("Pictures")));
        EXPECT_EQ(queue.Count(), 0);
        // Back to a good stream: the message goes with the first picture.
        if (!c.handler)
            added.SettingsWrapperGet().PortSet(server.port());
        server.route(VideoPath, Stream());
        // Played again at once rather than at the next try of the schedule.
        pane->RecordingSet(false);
        ASSERT_TRUE(pane->PreviewSet(false));
        ASSERT_TRUE(pane->PreviewSet(true));
        pane->RecordingSet(true);
        ASSERT_TRUE(EventWait::Until([&] { return pane->CapturingPossible() && pane->MessageGet().isEmpty(); }));
        pane->RecordingSet(false);
        // Draining keeps the next case's queue count starting from zero.
        while (queue.Count() > 0)
            queue.Pop();
        delete pane;
        pane = nullptr;
        cameras.Delete(added);
    }
}

TEST_F(VideoWindowAxisTest, ActivationIsAllowedByTheStreamStateAndTheChainedHandler)
{
    struct Case
    {
        const char *name;
        bool shown;
        bool validAddress;
        bool chainedAnswer;
        bool active;
    };
    const Case cases[] = {
        {"shown, connecting", true, true, true, true},
        {"hidden, source set", false, true, true, true},
        {"shown, no source", true, false, true, false},
        {"hidden, no source", false, false, true, false},
        {"refused by the chained handler", true, true, false, false},
    };
    // Headers and then silence: no picture ever arrives, so the pane stays connecting for every
    // case.
    server.route(VideoPath, StreamThenStall(0));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSV_IPCameraBase &added = CameraAdd(c.validAddress ? QStringLiteral("127.0.0.1") : QStringLiteral("no host"));
        QList<bool> asked;
        // Records each request and refuses only switching on, and only when the case says so.
        // Switching off always returns true.
        added.ActiveChangeHandlerSet([&](TSV_IPCameraBase &, bool active) {
            asked.append(active);
            return !active || c.chainedAnswer;
        });
        PaneMake(c.shown);
        added.ActiveSet(true);
        EXPECT_EQ(added.ActiveGet(), c.active);
        EXPECT_EQ(pane->sbtnRecStart->isChecked(), c.active);
        EXPECT_EQ(pane->miRecStart->text(), c.active ? QStringLiteral("&Stop Camera") : QStringLiteral("&Start Camera"));
        // Without a source the pane refuses before the chained handler is asked.
        EXPECT_EQ(!asked.isEmpty() && asked.first(), c.validAddress);
        // Switching off is always allowed.
        added.ActiveSet(false);
        EXPECT_FALSE(added.ActiveGet());
        EXPECT_FALSE(pane->sbtnRecStart->isChecked());
        delete pane;
        pane = nullptr;
        cameras.Delete(added);
    }
}

TEST_F(VideoWindowAxisTest, PreviewOffIsRefusedWhileActive)
{
    server.route(VideoPath, Stream());
    CameraAdd();
    PaneMake();
    ASSERT_TRUE(EventWait::Until([&] { return pane->CapturingPossible(); }));
    camera->ActiveSet(true);
    ASSERT_TRUE(camera->ActiveGet());
    // Refused while active, so the picture stays visible.
    EXPECT_FALSE(pane->PreviewSet(false));
    EXPECT_TRUE(pane->MediaControl->isVisible());
    // The picture is on top of the logo.
    const QPoint middle = pane->MediaControl->geometry().center();
    // At the picture's centre, the picture widget is the topmost child.
    EXPECT_EQ(pane->MediaControl->parentWidget()->childAt(middle), pane->MediaControl);
    EXPECT_TRUE(pane->CapturingPossible());
    camera->ActiveSet(false);
    EXPECT_TRUE(pane->PreviewSet(false));
    EXPECT_FALSE(pane->MediaControl->isVisible());
    // With preview off, another widget still covers that point.
    EXPECT_NE(pane->MediaControl->parentWidget()->childAt(middle), nullptr);
    // Capture ends some time after preview goes off, so this is waited for.
    EXPECT_TRUE(EventWait::Until([&] { return !pane->CapturingPossible(); }));
}

TEST_F(VideoWindowAxisTest, SnapshotsAreTheServedPartsByteForByte)
{
    server.route(VideoPath, Server::digestAuth("root", "s3cret", Stream()));
    CameraAdd();
    PaneMake();
    // No picture has arrived yet, so there is no live snapshot.
    EXPECT_EQ(pane->LiveSnapshotGet(), nullptr);
    ASSERT_TRUE(EventWait::Until([&] { return pane->CapturingPossible(); }));
    const std::unique_ptr<TSV_Snapshot> snapshot = camera->SnapshotGet();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->CameraNumber(), camera->CameraNumberGet());
    const QByteArray bytes = snapshot->JpegGet().Data();
    // The snapshot holds exactly one of the served parts, unchanged.
    EXPECT_TRUE(bytes == Picture(0) || bytes == Picture(1) || bytes == Picture(2) || bytes == Picture(3));

    // The recording timer's snapshots too.
    camera->ActiveSet(true);
    // Two queued snapshots show that the recording timer ran at least twice.
    ASSERT_TRUE(EventWait::Until([&] { return queue.Count() >= 2; }));
    camera->ActiveSet(false);
    while (queue.Count() > 0) {
        const QByteArray queued = queue.Pop()->JpegGet().Data();
        EXPECT_TRUE(queued == Picture(0) || queued == Picture(1) || queued == Picture(2) || queued == Picture(3));
    }
}

TEST_F(VideoWindowAxisTest, ThePictureFillsItsShapesLargestRectangleAtEverySize)
{
    // Blue on the left, red on the right, one picture and then nothing.
    TBGRFrame halves;
    halves.SizeSet(640, 480);
    // Byte 0 is set on the left half and byte 2 on the right, which the existing comment calls
    // blue and red.
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            std::uint8_t *pixel = halves.Row(y) + x * 3;
            pixel[0] = x < 320 ? 255 : 0;
            pixel[1] = 0;
            pixel[2] = x < 320 ? 0 : 255;
        }
    }
    TJPEGImage jpeg;
    jpeg.Assign(halves.View());
    const QByteArray picture = jpeg.Data();
    // A single picture and then a stall keep that picture on screen while the pane is resized.
    server.route(VideoPath, [picture](Server::Exchange &exchange) {
        exchange.close();
        if (exchange.writeHead(200, {{"Content-Type", "multipart/x-mixed-replace; boundary=myboundary"}})
            && exchange.writePart("myboundary", "image/jpeg", picture))
            exchange.stall();
    });
    CameraAdd();
    PaneMake();
    ASSERT_TRUE(EventWait::Until([&] { return pane->CapturingPossible(); }));
    // The designed size, a wide one, a tall one and one larger than the picture.
    for (const QSize size : {QSize(320, 260), QSize(700, 300), QSize(330, 600), QSize(900, 800)}) {
        pane->resize(size);
        const QImage shown = pane->MediaControl->grab().toImage();
        const QRect area(QPoint(), shown.size());
        // The expected placement comes from RectFitAspect itself, so the pane must fit the picture
        // the same way at every size.
        const QRect placed = RectFitAspect(QSize(640, 480), area);
        SCOPED_TRACE(QStringLiteral("%1 x %2 in %3 x %4")
                         .arg(placed.width())
                         .arg(placed.height())
                         .arg(area.width())
                         .arg(area.height())
                         .toStdString());
        // Each channel may be off by up to 24, to absorb JPEG colour shifts.
        const auto near = [](QRgb pixel, QRgb expected) {
            return std::abs(qRed(pixel) - qRed(expected)) <= 24 && std::abs(qGreen(pixel) - qGreen(expected)) <= 24
                && std::abs(qBlue(pixel) - qBlue(expected)) <= 24;
        };
        const int middle = placed.center().y();
        // The left edge, the quarter and three-quarter points of the middle row, and both right
        // corners: the picture is neither cropped nor mirrored.
        EXPECT_TRUE(near(shown.pixel(placed.left(), middle), qRgb(0, 0, 255)));
        EXPECT_TRUE(near(shown.pixel(placed.left() + placed.width() / 4, middle), qRgb(0, 0, 255)));
        EXPECT_TRUE(near(shown.pixel(placed.left() + placed.width() * 3 / 4, middle), qRgb(255, 0, 0)));
        EXPECT_TRUE(near(shown.pixel(placed.right(), placed.top()), qRgb(255, 0, 0)));
        EXPECT_TRUE(near(shown.pixel(placed.right(), placed.bottom()), qRgb(255, 0, 0)));
        // Beside the picture, the background.
        const QColor background = pane->MediaControl->palette().color(pane->MediaControl->backgroundRole());
        // When the fit leaves bars, the pixel just left of the picture is checked, or, if the
        // picture touches the left edge, the pixel just below it. Either must be the background
        // colour.
        if (placed != area) {
            const QPoint beside = placed.left() > 0 ? QPoint(placed.left() - 1, middle)
                                                    : QPoint(placed.center().x(), placed.bottom() + 1);
            EXPECT_EQ(shown.pixel(beside), background.rgb());
        }
    }
}

TEST_F(VideoWindowAxisTest, AZeroSizePictureGivesNoSnapshotAndNoError)
{
    // Every part is empty.
    server.route(VideoPath, Server::multipartStream("myboundary", [](int) { return QByteArray(); }, -1, 50));
    CameraAdd();
    PaneMake();
    ASSERT_TRUE(server.waitForRequests(1));
    camera->ActiveSet(true);
    EventWait::For(700);
    std::unique_ptr<TSV_Snapshot> snapshot;
    // Empty pictures must neither throw nor give a snapshot, queue anything or set the mark.
    EXPECT_NO_THROW(snapshot = pane->LiveSnapshotGet());
    EXPECT_EQ(snapshot, nullptr);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_FALSE(pane->RecordingMarkGet());
    camera->ActiveSet(false);
}

TEST_F(VideoWindowAxisTest, DestroyingThePaneOfAStalledCameraReturnsAtOnce)
{
    // The stream and the PTZ command both hang with their connections open.
    server.route(VideoPath, StreamThenStall(0));
    server.route(PTZPath, [](Server::Exchange &exchange) { exchange.stall(); });
    CameraAdd();
    PaneMake();
    ASSERT_TRUE(server.waitForRequests(1));
    // Turns on PTZ (see the PTZ switch test), so PTZZoom sends a command that then hangs.
    pane->RecordOnMotionToggle();
    pane->PTZZoom(1);
    // Two requests means the stream and the stalled command are both in flight when the pane is
    // deleted.
    ASSERT_TRUE(EventWait::Until([&] { return server.requests().size() >= 2; }));
    QElapsedTimer elapsed;
    elapsed.start();
    delete pane;
    pane = nullptr;
    // Far below the stream's and the commands' own time-outs.
    EXPECT_LT(elapsed.elapsed(), 5000);
}

TEST_F(VideoWindowAxisTest, ClickDragAndWheelSendTheCommandsWithTheLogin)
{
    server.route(VideoPath, Stream());
    server.route(PTZPath, Server::digestAuth("root", "s3cret", Server::reply({200, "ok"})));
    CameraAdd();
    PaneMake();
    // Turns on PTZ, which the next line requires.
    pane->RecordOnMotionToggle();
    ASSERT_TRUE(pane->PTZEnabledGet());
    QWidget *view = pane->MediaControl;
    // A fixed 320 x 240 view makes every click and drag query carry that size.
    view->setFixedSize(320, 240);
    const QByteArray size = "&imagewidth=320&imageheight=240";
    // Sends a wheel event at (10, 10) with the given vertical angle delta. 120 per notch gives
    // rzoom 100 per notch, as the wheel cases show.
    const auto wheel = [view](int delta) {
        const QPointF at(10, 10);
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    };
    struct Case
    {
        const char *name;
        std::function<void()> act;
        QByteArray query;
    };
    // Drags go from press to release in either direction. The expected zoom is 100 times the
    // smaller of 320/width and 240/height, around the rectangle's centre. For example, 40 x 200 at
    // (10, 20) to (50, 220) gives 240/200 = 1.2, centre 30,120, so areazoom=30,120,120.
    const Case cases[] = {
        {"click", [&] { QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(80, 60)); }, "center=80,60" + size},
        // A rectangle of half the picture's width and height doubles the zoom around its middle.
        {"drag",
         [&] {
             QTest::mousePress(view, Qt::LeftButton, {}, QPoint(240, 180));
             QTest::mouseMove(view, QPoint(160, 120));
             QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(80, 60));
         },
         "areazoom=160,120,200" + size},
        {"narrow drag", [&] {
             QTest::mousePress(view, Qt::LeftButton, {}, QPoint(10, 20));
             QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(50, 220));
         },
         "areazoom=30,120,120" + size},
        {"wheel up", [&] { wheel(120); }, "rzoom=100"},
        {"wheel two notches down", [&] { wheel(-240); }, "rzoom=-200"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Counting before each action makes each case look only at the query it caused.
        const qsizetype before = PTZQueries(server).size();
        c.act();
        ASSERT_TRUE(EventWait::Until([&] { return PTZQueries(server).size() > before; }));
        EXPECT_EQ(PTZQueries(server).constLast(), c.query);
    }
    // Under digest, the password never travels in any request header.
    for (const Server::Request &request : server.requests())
        EXPECT_FALSE(request.header("Authorization").contains("s3cret"));
}

TEST_F(VideoWindowAxisTest, ThePTZSwitchTakesTheMotionCommandAndTwiceGivesPlainViewing)
{
    server.route(VideoPath, Stream());
    server.route(PTZPath, Server::reply({200, "ok"}));
    CameraAdd();
    PaneMake();
    // The motion command is relabelled as the PTZ switch on this pane, and the e-mail alert is
    // hidden.
    EXPECT_EQ(pane->actRecordOnMotion->text(), QStringLiteral("Enable PTZ Controls"));
    EXPECT_EQ(pane->miRecordOnMotion->text(), QStringLiteral("Enable PTZ Controls"));
    EXPECT_EQ(pane->sbtnRecordOnMotion->toolTip(), QStringLiteral("PTZ Controls On/Off"));
    EXPECT_FALSE(pane->sbtnRecordOnMotion->icon().isNull());
    EXPECT_TRUE(pane->sbtnEmailAlert->isHidden());
    EXPECT_FALSE(pane->miEmailAlert->isVisible());
    ASSERT_TRUE(EventWait::Until([&] { return pane->CapturingPossible(); }));
    // Stream requests so far. Any later request, of any kind, would break the equality below.
    const int streams = VideoRequests(server);

    // Two triggers: the first turns PTZ on, the second turns it off again.
    pane->actRecordOnMotion->trigger();
    EXPECT_TRUE(pane->PTZEnabledGet());
    EXPECT_TRUE(pane->actRecordOnMotion->isChecked());
    pane->actRecordOnMotion->trigger();
    EXPECT_FALSE(pane->PTZEnabledGet());
    EXPECT_FALSE(pane->actRecordOnMotion->isChecked());
    QTest::mouseClick(pane->MediaControl, Qt::LeftButton, {}, QPoint(20, 20));
    EventWait::For(300);
    EXPECT_TRUE(PTZQueries(server).isEmpty());
    // Toggling PTZ neither sends a command nor reopens the stream.
    EXPECT_EQ(server.requests().size(), streams);
    EXPECT_TRUE(pane->CapturingPossible());
}

TEST_F(VideoWindowAxisTest, CameraAdjustmentsOpenTheCamerasSettingsPage)
{
    CameraAdd();
    PaneMake();
    QStringList opened;
    // Records the URL opened, with " new" when a new window is asked for.
    pane->URLOpenerSet([&](const QString &url, QWidget *, bool newWindow) {
        opened.append(url + (newWindow ? QStringLiteral(" new") : QString()));
        return true;
    });
    // The fixture's pane outlives the list.
    const auto detach = qScopeGuard([this] { pane->URLOpenerSet(nullptr); });
    EXPECT_EQ(pane->miAdjustments->text(), QStringLiteral("Camera &Adjustments..."));
    pane->actAdjustments->trigger();
    // The settings page is on the camera's own host and port, opened in a new window.
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://127.0.0.1:%1/operator/basic.shtml new").arg(server.port())});
}

TEST_F(VideoWindowAxisTest, ConfigureRestartsTheStreamOnlyForAChangedAddressOrLogin)
{
    // A second server, so the port change moves the stream somewhere it can be seen.
    Server other;
    other.route(VideoPath, Stream());
    server.route(VideoPath, Stream());
    using TEdit = std::function<void(TfrmSV_IPCameraAdd &)>;
    struct Case
    {
        const char *name;
        // The change in the address dialog; none: only the name changes.
        TEdit edit;
        bool restarted;
    };
    const Case cases[] = {
        {"name only", {}, false},
        {"port", [&](TfrmSV_IPCameraAdd &dialog) { dialog.frSV_IPCameraAddress->PortSet(other.port()); }, true},
        {"user", [](TfrmSV_IPCameraAdd &dialog) { dialog.edUserName->setText(QStringLiteral("admin")); }, true},
        {"password", [](TfrmSV_IPCameraAdd &dialog) { dialog.edPassword->setText(QStringLiteral("changed")); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSV_IPCameraBase &added = CameraAdd();
        PaneMake();
        ASSERT_TRUE(EventWait::Until([&] { return pane->CapturingPossible(); }));
        // Counts both servers together, since the port case moves the stream from one to the
        // other.
        const int before = VideoRequests(server) + VideoRequests(other);
        // The first modal dialog is the camera settings: rename it, then either open the address
        // dialog or confirm.
        TModalDialogDriver driver({[&](QWidget *shown) {
            auto *settings = qobject_cast<TfrmSV_IPCameraPropertiesDialog *>(shown);
            ASSERT_NE(settings, nullptr);
            settings->edName->setText(QStringLiteral("Porch"));
            if (c.edit)
                settings->btnCameraAddress->click();
            else
                settings->btnOk->click();
        }});
        if (c.edit) {
            driver.Then([&](QWidget *shown) {
                auto *address = qobject_cast<TfrmSV_IPCameraAdd *>(shown);
                ASSERT_NE(address, nullptr);
                c.edit(*address);
                address->btnOk->click();
            });
            // The settings dialog again, once the address dialog has closed.
            driver.Then([](QWidget *shown) {
                auto *settings = qobject_cast<TfrmSV_IPCameraPropertiesDialog *>(shown);
                ASSERT_NE(settings, nullptr);
                settings->btnOk->click();
            });
        }
        // Runs the dialogs modally, and the driver answers each one in turn before trigger
        // returns.
        pane->actConfigure->trigger();
        // Every scripted step ran, so the dialogs came in the expected order.
        EXPECT_EQ(driver.ActionsLeft(), 0);
        EXPECT_EQ(added.NameGet(), QStringLiteral("Porch"));
        if (c.restarted) {
            EXPECT_TRUE(EventWait::Until([&] { return VideoRequests(server) + VideoRequests(other) > before; }));
            EXPECT_TRUE(EventWait::Until([&] { return pane->CapturingPossible(); }));
        } else {
            // Half a second without a new stream request shows that renaming alone does not
            // reconnect.
            EventWait::For(500);
            EXPECT_EQ(VideoRequests(server) + VideoRequests(other), before);
        }
        delete pane;
        pane = nullptr;
        cameras.Delete(added);
    }
    // Only the port case ever reached the other server, and it did so once.
    EXPECT_EQ(VideoRequests(other), 1);
}

TEST_F(VideoWindowAxisTest, PicturesArePaintedAsTheyComeAtMostAtThePaintRateAndTheLastOneToo)
{
    // Pictures far faster than the paint rate, each its own, then a stall after the last one.
    constexpr int Parts = 30;
    // Thirty distinct pictures 5 ms apart, far faster than the pane paints, then a stall that
    // keeps the last one waiting.
    server.route(VideoPath, StreamThenStall(Parts, 5, TestJpeg));
    CameraAdd();
    PaneMake();
    // Paints are recorded from here on, after the pane exists.
    const PaintTimes paints(pane->MediaControl);
    // The last picture came within the paint interval of the one before: it is painted once the rate allows.
    ASSERT_TRUE(EventWait::Until([&] { return pane->PictureShownGet() == TestJpeg(Parts - 1); }));
    ASSERT_FALSE(paints.times.isEmpty());
    const qint64 span = paints.times.last() - paints.times.first();
    // span / PaintIntervalMs is how many paints the rate allows between the first and last. Three
    // more are slack.
    EXPECT_LE(paints.times.size(), span / TfrSV_VideoWindowAxis::PaintIntervalMs + 3)
        << paints.times.size() << " paints in " << span << " ms";
}

TEST_F(VideoWindowAxisTest, WhileThePictureIsNotSeenNoneIsDecodedOrPaintedAndTheCurrentOneShowsWhenSeenAgain)
{
    server.route(VideoPath, Server::multipartStream("myboundary", TestJpeg, -1, 20));
    CameraAdd();
    // The pane on the first page of a window; the second page covers it.
    QStackedWidget window;
    window.resize(320, 260);
    auto *shown = new TfrSV_VideoWindowAxis();
    window.addWidget(shown);
    window.addWidget(new QWidget());
    window.show();
    shown->CameraSet(*camera);
    // The camera's stream reader, read on each poll to see which picture is current.
    const auto reader = [&]() -> const MjpegReader & { return camera->StreamReaderGet(); };
    const struct
    {
        const char *name;
        std::function<void()> unsee;
        std::function<void()> see;
    } cases[] = {
        {"window minimised", [&] { window.setWindowState(Qt::WindowMinimized); },
         [&] { window.setWindowState(Qt::WindowNoState); }},
        {"window hidden", [&] { window.hide(); }, [&] { window.show(); }},
        {"pane covered by another page", [&] { window.setCurrentIndex(1); }, [&] { window.setCurrentIndex(0); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A picture must be on screen before it is hidden, so there is a stale one to compare
        // with.
        ASSERT_TRUE(EventWait::Until([&] { return !shown->PictureShownGet().isEmpty(); }));
        c.unsee();
        const QByteArray stale = shown->PictureShownGet();
        // Installed after hiding, so only paints during the unseen time (and after) are counted.
        const PaintTimes paints(shown->MediaControl);
        // Pictures keep coming, and are stored when asked, while none is painted.
        QSet<QByteArray> arrived;
        // Four distinct current pictures prove that the stream kept running while the pane was
        // unseen.
        ASSERT_TRUE(EventWait::Until([&] {
            arrived.insert(reader().currentPicture());
            return arrived.size() >= 4;
        }));
        EXPECT_TRUE(paints.times.isEmpty());
        EXPECT_EQ(shown->PictureShownGet(), stale);
        // A snapshot can still be taken while the pane is unseen.
        EXPECT_NE(shown->LiveSnapshotGet(), nullptr);

        // Seen again, the first paint shows the picture of that moment.
        c.see();
        EXPECT_TRUE(EventWait::Until([&] { return !paints.times.isEmpty(); }));
        EXPECT_NE(shown->PictureShownGet(), stale);
    }
}
