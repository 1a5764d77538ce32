/*
 * Drives the whole controller against local servers: test cameras named by environment variables
 * feed the shared snapshot and upload queues, alerts go to an SMTP sink, uploads to a loopback
 * HTTP server, and the command listener to a local remote access service. Each test writes its
 * settings into the fixture's store before the catalogue and the controller are built on it.
 * Results are read back from the footage root through Snapshots(), the program log and what the
 * servers recorded. Each shut-down runs under a DeadlockGuard, so a hang fails the test instead of
 * blocking it.
 */
#include "Source/Engine/SV_Controller.h"

#include "Source/Alerts/SV_Email.h"
#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Engine/SV_QueueUploadProcessor.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/PictoLink/PL_CommandListener.h"
#include "tests/Source/Engine/CameraTestSupport.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/EventWait.h"
#include "tests/support/FakeRemoteAccessService.h"
#include "tests/support/FootageTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TemporaryNames.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/DateTimeExt.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <map>

namespace {

// A controller's surroundings as the main window makes them: the test's own store with the footage
// root set, a device tree in memory (only test cameras are found) and the program log.
class ControllerTest : private GstTestFixture, public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh footage folder, stored as the catalogue root before any catalogue
        // exists; the first test checks that the catalogue reads it back.
        root = TestEnvironment::newFolder(QStringLiteral("footage"));
        settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, root);
    }

    // The stored number of test camera n, made before the camera is found.
    int CameraNumber(int n)
    {
        return settings.CameraIndexGet(QStringLiteral("kivo:test-camera:%1").arg(n), SV_Camera::TypeUSB, true);
    }
    // The snapshot files under the root by camera text; every file must sit where the layout says.
    std::map<QString, QStringList> Snapshots() const
    {
        // Groups 1 to 3 are the day, hour and minute folders, group 4 the three-digit camera text,
        // and groups 5 to 7 the same day, hour and minute taken from the file name; the five
        // trailing digits (seconds and milliseconds) are not captured.
        static const QRegularExpression layout(QStringLiteral("^(\\d{8})/(\\d\\d)/(\\d\\d)/(\\d{3})-(\\d{8})(\\d\\d)(\\d\\d)\\d{5}\\.jpg$"));
        std::map<QString, QStringList> found;
        QDirIterator files(root, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // Adding one to the root's length also drops the separating slash, so the pattern sees
            // the path relative to the root.
            const QString relative = path.mid(root.size() + 1);
            const QRegularExpressionMatch match = layout.match(relative);
            EXPECT_TRUE(match.hasMatch()) << relative.toStdString();
            // A misplaced file has already failed the test above; skipping it lets the remaining
            // files still be collected.
            if (!match.hasMatch())
                continue;
            // The folders must agree with the time in the file name: day with day, hour with hour,
            // minute with minute.
            EXPECT_EQ(match.captured(1), match.captured(5));
            EXPECT_EQ(match.captured(2), match.captured(6));
            EXPECT_EQ(match.captured(3), match.captured(7));
            // Keyed by the three-digit camera text, the same text CameraNumberToStr gives for the
            // camera's number.
            found[match.captured(4)].append(path);
        }
        return found;
    }

    ProgramLog log;
    UsbCameraTree devices;
    // Both variables are cleared for the fixture's lifetime so the outer environment adds no
    // cameras; a test that wants cameras sets the count again on top.
    ScopedEnvironment testCameras{"KIVO_TEST_CAMERAS", std::nullopt};
    ScopedEnvironment testPattern{"KIVO_TEST_CAMERA_PATTERN", std::nullopt};
    TSV_Settings settings;
    QString root;
};

} // namespace

TEST_F(ControllerTest, TwoTestCamerasRecordAndAlertIntoTheFootageStoreAndShutDownWithItemsInFlight)
{
    ScopedEnvironment count("KIVO_TEST_CAMERAS", QByteArray("2"));
    SmtpSink sink;
    SV_EmailRegister();
    namespace E = SV_EmailAlerts;
    settings.WriteBool(E::Section, E::Enabled, true);
    settings.WriteString(E::Section, E::SMTPHost, SmtpSink::host());
    settings.WriteInteger(E::Section, E::SMTPPort, sink.port());
    settings.WriteString(E::Section, E::MsgRcptAddress, QStringLiteral("owner@home.test"));
    settings.WriteString(E::Section, E::MsgFrom, QStringLiteral("kivo@home.test"));
    // Numbers are fixed before Start, so the per-camera values written below are in place when the
    // cameras are found.
    const int alerting = CameraNumber(1);
    const int recording = CameraNumber(2);
    settings.CameraValueWrite(alerting, SV_Camera::EmailAlertsEnabled, QStringLiteral("1"));
    settings.CameraValueWrite(recording, SV_Camera::Mode, QStringLiteral("1"));
    const QString alertingText = CameraNumberToStr(unsigned(alerting));
    const QString recordingText = CameraNumberToStr(unsigned(recording));

    // Outlive the controller: freeing it removes its cameras through the handler below.
    std::vector<std::pair<TSV_Camera *, int>> added;
    std::vector<std::pair<TSV_Camera *, int>> removed;
    TSV_Catalogue catalogue(&settings);
    auto controller = std::make_unique<TSV_Controller>(&settings, &catalogue);
    EXPECT_EQ(catalogue.Root(), root);
    // The catalogue is given the controller's sender; once the controller is freed it must hold
    // none.
    catalogue.EmailSenderSet(&controller->EmailSenderGet());
    // Handlers are set before Start so that both cameras' additions are recorded with their
    // indexes.
    controller->CameraAddedHandlerSet([&](TSV_Camera *camera, int index) { added.emplace_back(camera, index); });
    controller->CameraRemovedHandlerSet([&](TSV_Camera *camera, int index) { removed.emplace_back(camera, index); });
    EXPECT_EQ(controller->CameraCountGet(), 0);
    controller->Start();

    ASSERT_EQ(controller->CameraCountGet(), 2);
    ASSERT_EQ(added.size(), 2u);
    TSV_Cameras &cameras = controller->CamerasGet();
    for (int i = 0; i < 2; ++i) {
        TSV_Camera *camera = cameras.ItemGet(i);
        EXPECT_EQ(added.at(std::size_t(i)), std::make_pair(camera, i));
        // Every camera shares the controller's one snapshot queue and one upload queue rather than
        // owning its own.
        EXPECT_EQ(camera->ManagerGet().CaptureTimerGet().QueueGet(), &controller->SnapshotQueueGet());
        EXPECT_EQ(camera->ManagerGet().UploadTimerGet().QueueGet(), &controller->UploadQueueGet());
        EXPECT_EQ(camera->RecordingDetectorGet().CatalogueGet(), &catalogue);
        EXPECT_EQ(camera->EmailAlertDetectorGet().CameraNumberGet(), camera->CameraNumberGet());
    }
    TSV_Camera *alertingCamera = cameras.Find(alerting);
    ASSERT_NE(alertingCamera, nullptr);
    EXPECT_TRUE(alertingCamera->EmailAlertDetectorGet().EnabledGet());
    EXPECT_TRUE(cameras.Find(recording)->RecordingDetectorGet().EnabledGet());

    // Both cameras fill the footage store; camera 1's alert arrives with its snapshot attached.
    ASSERT_TRUE(EventWait::Until(
        [&] {
            // Re-read on each poll, so any misplaced file fails the test while waiting.
            const auto files = Snapshots();
            // The wait ends only when each camera has at least three stored pictures and at least
            // one mail has arrived.
            return files.count(alertingText) && files.at(alertingText).size() >= 3 && files.count(recordingText) &&
                   files.at(recordingText).size() >= 3 && !sink.mails().isEmpty();
        },
        30000))
        << log.Text().toStdString();
    const auto files = Snapshots();
    for (const auto &[camera, paths] : files) {
        SCOPED_TRACE(camera.toStdString());
        // The first stored picture of each camera must decode to the test cameras' 320 by 240
        // frame.
        TSV_Snapshot picture(0, 0);
        picture.LoadFromVariant(QVariant(FileRead(paths.first())));
        EXPECT_EQ(picture.Bitmap().Width(), 320);
        EXPECT_EQ(picture.Bitmap().Height(), 240);
    }
    // Waiting until the alerting camera has no mail in flight makes the sink's list final and sets
    // the last-sent time read below.
    ASSERT_TRUE(EventWait::Until([&] { return !controller->EmailSenderGet().InFlight(alertingText); }));
    const QList<SmtpSink::Mail> mails = sink.mails();
    ASSERT_EQ(mails.size(), 1);
    ASSERT_EQ(mails.at(0).attachments.size(), 1);
    const SmtpSink::Attachment &attachment = mails.at(0).attachments.at(0);
    EXPECT_TRUE(attachment.fileName.startsWith(alertingText + u'-')) << attachment.fileName.toStdString();
    const QStringList &alertingFiles = files.at(alertingText);
    // The attachment must be one of the alerting camera's stored files, matched by name and then
    // byte for byte.
    const auto mailed = std::find_if(alertingFiles.begin(), alertingFiles.end(),
                                     [&](const QString &path) { return path.endsWith(u'/' + attachment.fileName); });
    ASSERT_NE(mailed, alertingFiles.end());
    EXPECT_EQ(attachment.data, FileRead(*mailed));

    // A deleted camera leaves the count, and its last mail's time is stored.
    const TDateTime lastSent = controller->EmailSenderGet().LastEmailSentGet(alertingText);
    EXPECT_GT(lastSent, 0);
    // The removed handler runs within Delete, since it is checked right after.
    cameras.Delete(alertingCamera);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed.at(0).first, alertingCamera);
    EXPECT_EQ(controller->CameraCountGet(), 1);
    // Stored as float text: to the second is enough.
    EXPECT_NEAR(settings.CameraValueRead(alerting, SV_Camera::LastEmailSent).toDouble(), lastSent, 1.0 / 86400);

    // Shut down with the queues busy: what they hold is stored before the controller goes.
    const TDateTime earlier = DateTimeEncode(QDate(2024, 1, 31), QTime(7, 5));
    for (int i = 0; i < 40; ++i) {
        // TDateTime counts days, so i / 86400.0 adds i seconds: the 40 snapshots take 40 distinct
        // names within one minute of the earlier time.
        auto snapshot = std::make_unique<TSV_Snapshot>(recording, earlier + i / 86400.0);
        // A frame size is set so that each snapshot has a picture to encode.
        snapshot->Bitmap().SizeSet(320, 240);
        controller->SnapshotQueueGet().SnapshotPush(std::move(snapshot));
    }
    {
        DeadlockGuard guard(20, "controller shut-down with items in flight");
        // Freed while the snapshot queue still holds the 40 items; they must all be stored before
        // the reset returns.
        controller.reset();
    }
    // All 40 land under the recording camera in the earlier time's day folder, apart from the
    // pictures taken live.
    EXPECT_EQ(Snapshots().at(recordingText).filter(QStringLiteral("/20240131/")).size(), 40);
    EXPECT_FALSE(log.Text().contains(QStringLiteral("not saved"))) << log.Text().toStdString();
    // Freeing the controller also cleared the sender held by the catalogue.
    EXPECT_EQ(catalogue.EmailSenderFind(), nullptr);
    // Each camera's detector logged its motion levels under the camera's number.
    for (const int number : {alerting, recording}) {
        QString name;
        catalogue.MotionLogFileNameGet(number, false, DateTimeNow(), name);
        EXPECT_TRUE(QFileInfo(name).size() > 0) << name.toStdString();
    }
}

TEST_F(ControllerTest, ShutDownDuringAnUploadToAStalledServiceIsPrompt)
{
    ScopedEnvironment count("KIVO_TEST_CAMERAS", QByteArray("1"));
    LoopbackHttpServer server;
    // Every request to this path is held unanswered, so the upload never completes.
    server.route("/default.asp", [](LoopbackHttpServer::Exchange &exchange) { exchange.stall(); });
    ServiceHostSet(QString::fromLatin1(server.url("").mid(7)));
    settings.WriteBool(SV_General::Section, SV_General::Enabled_U, true);
    // A short upload interval for the only camera makes the first upload start soon after Start.
    settings.CameraValueWrite(CameraNumber(1), SV_Camera::Interval_U, QStringLiteral("100"));

    TSV_Catalogue catalogue(&settings);
    auto controller = std::make_unique<TSV_Controller>(&settings, &catalogue);
    catalogue.EmailSenderSet(&controller->EmailSenderGet());
    // The builder is set before Start so that even the first upload is sent to the loopback host.
    controller->UploadProcessorGet().URLBuilderSet(
        [](const TAOS &pairs) { return ServiceURLBuild(pairs, QString(), false); });
    controller->Start();
    ASSERT_TRUE(EventWait::Until([&] { return !server.requests().isEmpty(); }, 30000))
        << log.Text().toStdString();
    // Only the first 16 characters of the query are fixed; the rest varies from run to run.
    EXPECT_EQ(server.requests().at(0).query.left(16), "QSO=1&S=c9&imnm=");
    // The HTTP client alone would wait a minute for the stalled service.
    DeadlockGuard guard(10, "controller shut-down during a stalled upload");
    // The reset must return within the guard even though the request is still stalled.
    controller.reset();
}

TEST_F(ControllerTest, ListenerStopSendsTheCloseRequestOnlyForAConnectedListener)
{
    // The first pass points the listener at a closed port, the second at the service's channel.
    for (const bool connects : {false, true}) {
        SCOPED_TRACE(connects);
        FakeRemoteAccessService service;
        // The service holds every channel open, so a connected listener stays connected until
        // stopped.
        service.script([](FakeRemoteAccessService::Channel &channel) { channel.hold(); });
        ServiceHostSet(service.httpHost());
        settings.WriteString(SV_Server::Section, SV_Server::ServerHost, QStringLiteral("127.0.0.1"));
        settings.WriteInteger(SV_Server::Section, SV_Server::ServerPort,
                              connects ? service.channelPort() : FakeRemoteAccessService::closedPort());
        TSV_Catalogue catalogue(&settings);
        TSV_Controller controller(&settings, &catalogue);
        controller.RemoteAccessSettingsGet().TokenSet(QStringLiteral("the owner's token"));
        ServiceHostSet(service.httpHost());
        // The listener is made by the first ListenerGet; later calls return that same object.
        EXPECT_FALSE(controller.ListenerAssigned());
        TPL_CommandListener &listener = controller.ListenerGet();
        EXPECT_TRUE(controller.ListenerAssigned());
        EXPECT_EQ(&controller.ListenerGet(), &listener);
        EXPECT_FALSE(controller.ListenerConnected());
        controller.ListenerStart();
        if (connects)
            ASSERT_TRUE(EventWait::Until([&] { return controller.ListenerConnected(); }));
        else
            EventWait::For(300);

        {
            DeadlockGuard guard(20, "listener stop");
            // ListenerStop returns whether the listener was connected and also frees it; only a
            // connected one sends the close request counted below.
            EXPECT_EQ(controller.ListenerStop(), connects);
        }
        EXPECT_FALSE(controller.ListenerAssigned());
        EXPECT_FALSE(controller.ListenerConnected());
        EXPECT_EQ(service.requests("c3").size(), connects ? 1 : 0);
    }
}

// What a crash left under the writer's temporary names is dealt with when the controller starts: a
// whole picture takes its free name, in the footage and in an album of the manual snapshots; one
// whose name holds another picture takes the next free millisecond; one cut short is removed;
// other hidden files stay. Each kind is logged once, as a count.
TEST_F(ControllerTest, WhatACrashLeftUnderTemporaryNamesIsRecoveredOrRemovedAtStart)
{
    const QString snapshots = TestEnvironment::newFolder(QStringLiteral("snapshots"));
    settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Snapshots, snapshots);
    // The test's pictures are too small to carry a trailer.
    settings.WriteBool(SV_General::Section, SV_General::WatermarkInsert, false);
    FootageTree tree(root);
    const QDateTime minute = FootageTree::at(2024, 1, 31, 7, 5);
    // A picture already stored under its name; the temporary twin of that name below holds
    // different bytes.
    const QString taken = tree.add(3, minute);
    const QString folder = ParentFolderGet(taken);
    // Three free names derived from the stored one: one second later, two seconds later, and one
    // millisecond later.
    const QString free = tree.pathOf(3, minute.addSecs(1));
    const QString cut = tree.pathOf(3, minute.addSecs(2));
    const QString next = tree.pathOf(3, minute.addMSecs(1));
    const QString manual = snapshots + QStringLiteral("/album/door.jpg");
    // What an ended run left.
    const auto temporary = [](const QString &folder, const QString &name) {
        return folder + u'/' + TemporaryNames::Of(name, TemporaryNames::EndedProcessIdReused());
    };
    const QByteArray jpeg = FootageTree::tinyJpeg();
    // A whole picture under a free name's temporary: recovered to that name.
    FileWrite(temporary(folder, PathLastNameGet(free)), jpeg);
    // Two pictures' bytes under the taken name's temporary: moved to the next millisecond, the
    // name stored above being in use.
    FileWrite(temporary(folder, PathLastNameGet(taken)), jpeg + jpeg);
    // Half a picture under its temporary: removed as incomplete.
    FileWrite(temporary(folder, PathLastNameGet(cut)), jpeg.left(jpeg.size() / 2));
    FileWrite(temporary(snapshots + QStringLiteral("/album"), QStringLiteral("door.jpg")), jpeg);
    // A hidden file with no temporary name, which must stay untouched.
    FileWrite(folder + QStringLiteral("/.notes"), "kept");

    TSV_Catalogue catalogue(&settings);
    const auto controller = std::make_unique<TSV_Controller>(&settings, &catalogue);
    const QSet<QString> expected = {PathLastNameGet(taken), PathLastNameGet(free), PathLastNameGet(next),
                                    QStringLiteral(".notes")};
    // Recovery runs after construction without Start, so the test polls for the settled folder and
    // the log line.
    ASSERT_TRUE(EventWait::Until([&] {
        return FootageTree::entries(folder) == expected && QFile::exists(manual) &&
               log.Count(QStringLiteral("WN: Removed 1 files that an interrupted save had left under temporary names: "
                                        "incomplete pictures, or second names of pictures stored under their own")) == 1;
    })) << log.Text().toStdString() << QStringList(FootageTree::entries(folder).values()).join(u' ').toStdString();
    EXPECT_EQ(FileToString(free), jpeg);
    EXPECT_EQ(FileToString(taken), jpeg);
    // The doubled bytes under the next name show that it came from the taken name's twin.
    EXPECT_EQ(FileToString(next), jpeg + jpeg);
    EXPECT_EQ(FileToString(manual), jpeg);
    EXPECT_EQ(FootageTree::entries(snapshots + QStringLiteral("/album")), QSet<QString>{QStringLiteral("door.jpg")});
    // Three recovered: the free name's picture, the one moved to the next millisecond, and the
    // album picture; the half picture is the one removed.
    EXPECT_EQ(log.Count(QStringLiteral("WN: Recovered 3 snapshots that an interrupted save had left under temporary "
                                       "names")),
              1);
    EXPECT_EQ(log.Count(QStringLiteral("WN: 1 of the recovered snapshots took the next free name, as their own held "
                                       "another picture")),
              1);
}
