#include "Source/Engine/SV_DataProvider.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/PictoLink/PL_DataPost.h"
#include "tests/Source/Engine/CameraTestSupport.h"
#include "tests/support/EventServing.h"
#include "tests/support/EventWait.h"
#include "tests/support/FatStick.h"
#include "tests/support/FakeRemoteAccessService.h"
#include "tests/support/FootageTree.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/CryptExt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <unistd.h>

namespace {

// The provider's clock, far from the real time the footage searches use.
const TDateTime FakeNow = DateTimeEncode(QDate(2030, 6, 1), QTime(12, 0));

TDateTime TimeOf(const QDateTime &time)
{
    return DateTimeEncode(time.date(), time.time());
}

// A controller without cameras over the test's store and footage root, and a provider with the
// fake clock; network cameras are added by the tests, switched off (nothing to connect to).
class DataProviderTest : private GstTestFixture, public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, tree.root());
        controller = std::make_unique<TSV_Controller>(&settings, &catalogue);
        controller->Start();
        provider = std::make_unique<TSV_DataProvider>(*controller, [] { return FakeNow; }, GenerousBoundMs);
    }

    // Applies the footage's part of an answer as the post thread does: whether it came in time.
    static bool Completed(const TPL_DataFillLaterPtr &later, TPL_DataResponse &response)
    {
        return !later || later->Fill(response) == TPL_DataFillLater::TOutcome::Filled;
    }

    // The footage's bound where the disk answers: a loaded machine never reaches it.
    static constexpr int GenerousBoundMs = 120000;

    TSV_IPCameraBase &NetworkCameraAdd(const QString &name)
    {
        TSV_IPCameraBase &camera = *controller->IPCamerasGet()
                                        .Add(QStringLiteral("127.0.0.1"), FakeRemoteAccessService::closedPort() + int(cameras++),
                                             QString(), QString())
                                        .Camera;
        camera.ActiveSet(false);
        camera.NameSet(name);
        return camera;
    }

    static TPL_CameraImageRequest LatestRequest(const QString &cameraIndex)
    {
        TPL_CameraImageRequest request;
        request.CameraIndex = cameraIndex;
        request.SnapshotSearchInitiator = ssiDateTimePeriod;
        request.MoveForward = true;
        request.NextSnapshotValue = 1;
        return request;
    }

    ProgramLog log;
    UsbCameraTree devices;
    ScopedEnvironment testCameras{"KIVO_TEST_CAMERAS", std::nullopt};
    TSV_Settings settings;
    FootageTree tree{TestEnvironment::newFolder(QStringLiteral("footage"))};
    TSV_Catalogue catalogue{&settings};
    std::unique_ptr<TSV_Controller> controller;
    std::unique_ptr<TSV_DataProvider> provider;
    unsigned cameras = 0;
    // Real times: the footage searches look back from the real clock.
    const QDateTime older = QDateTime::currentDateTime().addSecs(-900);
    const QDateTime newer = QDateTime::currentDateTime().addSecs(-600);
};

// A fill of a new response of the kind by the call, which returns the part left to the worker.
template <class TResponse, class TCall>
std::function<TPL_DataFillLaterPtr(std::unique_ptr<TPL_DataResponse> &)> Filling(TCall call)
{
    return [call](std::unique_ptr<TPL_DataResponse> &response) {
        auto fresh = std::make_unique<TResponse>();
        TPL_DataFillLaterPtr later = call(*fresh);
        response = std::move(fresh);
        return later;
    };
}

} // namespace

TEST_F(DataProviderTest, CamerasInfoCoversNoneOneAndTwoCameras)
{
    TPL_CamerasInfoResponse none;
    EXPECT_TRUE(Completed(provider->CamerasInfoFill(none), none));
    EXPECT_EQ(none.CameraCount(), 0);

    TSV_IPCameraBase &porch = NetworkCameraAdd(QStringLiteral("Porch"));
    const int number = porch.CameraNumberGet();
    tree.add(number, older);
    const QString newest = tree.add(number, newer);

    TPL_CamerasInfoResponse one;
    EXPECT_TRUE(Completed(provider->CamerasInfoFill(one), one));
    ASSERT_EQ(one.CameraCount(), 1);
    const TPL_CameraInfo &info = *one.CameraInfo(0);
    EXPECT_EQ(info.CameraIndex, CameraNumberToStr(unsigned(number)));
    EXPECT_EQ(info.CameraName, QStringLiteral("Porch"));
    EXPECT_FALSE(info.CameraCapturing);
    EXPECT_EQ(info.SnapshotPath, newest);
    // A switched-off camera gives no live picture: the newest stored one, with its time.
    const TPL_CameraImageResponse &image = *one.CameraImageResponseGet();
    EXPECT_EQ(image.CameraName, QStringLiteral("Porch"));
    EXPECT_FALSE(image.Enabled);
    EXPECT_EQ(image.FindFileResult, ffrFound);
    EXPECT_EQ(image.FLP, newest);
    EXPECT_FALSE(image.ContentGiven);
    EXPECT_DOUBLE_EQ(image.DateTimeFoundOrRequested, TimeOf(newer));

    TSV_IPCameraBase &yard = NetworkCameraAdd(QStringLiteral("Yard"));
    TPL_CamerasInfoResponse two;
    EXPECT_TRUE(Completed(provider->CamerasInfoFill(two), two));
    ASSERT_EQ(two.CameraCount(), 2);
    EXPECT_EQ(two.CameraInfo(0)->SnapshotPath, newest);
    EXPECT_EQ(two.CameraInfo(1)->CameraIndex, CameraNumberToStr(unsigned(yard.CameraNumberGet())));
    EXPECT_EQ(two.CameraInfo(1)->CameraName, QStringLiteral("Yard"));
    EXPECT_TRUE(two.CameraInfo(1)->SnapshotPath.isEmpty());
    // Nothing was filled into an embedded picture.
    EXPECT_TRUE(two.CameraImageResponseGet()->CameraName.isEmpty());
}

TEST_F(DataProviderTest, CameraTextsArePaddedAndAnUnknownCameraGivesOnlyTheSearch)
{
    // Footage of camera 5, which no longer exists.
    const QString first = tree.add(5, older);
    const QString last = tree.add(5, newer);
    struct Case
    {
        const char *index;
        TSV_SnapshotSearchInitiator initiator;
        TDateTime requested;
        TSV_FindFileResult result;
        QString file;
    };
    const Case cases[] = {
        {"5", ssiDateTimePeriod, 0, ffrFound, last},
        {"005", ssiDateTimePeriod, 0, ffrFound, last},
        {"5", ssiDateTimeValue, TimeOf(older), ffrFound, first},
        {"6", ssiDateTimePeriod, 0, ffrEndOfFootage, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        TPL_CameraImageRequest request = LatestRequest(QString::fromLatin1(c.index));
        request.SnapshotSearchInitiator = c.initiator;
        request.DateTimeRequested = c.requested;
        request.RecStart = aftTrue;
        TPL_CameraImageResponse response;
        EXPECT_TRUE(Completed(provider->CameraImageFill(request, response), response));
        EXPECT_EQ(response.CameraName, QStringLiteral("Unknown"));
        EXPECT_FALSE(response.Enabled || response.Capturing || response.TimeTableIsOff || response.RecordOnMotion ||
                     response.EmailAlerts || response.IsServerCamera);
        EXPECT_EQ(response.FindFileResult, c.result);
        EXPECT_EQ(response.FLP, c.file);
        EXPECT_TRUE(response.FLP_Content.isEmpty());
    }
}

TEST_F(DataProviderTest, AnEmailLinkServesOnlyASnapshotBelowTheRootReachedThroughNoLink)
{
    TSV_IPCameraBase &porch = NetworkCameraAdd(QStringLiteral("Porch"));
    const int number = porch.CameraNumberGet();
    const QString rootCanonical = QFileInfo(tree.root()).canonicalFilePath();
    const QString kept = tree.add(number, older);
    const QString keptRelative = kept.mid(tree.root().size() + 1);
    const QString deleted = tree.add(number, newer);
    QFile::remove(deleted);
    const QString notes = tree.foreignAdd(QStringLiteral("notes.txt"));

    // A snapshot outside the root, with bytes that must never reach the service.
    const QByteArray secret = FootageTree::tinyJpeg() + "OUTSIDE-SECRET";
    const QString outsideFolder = TestEnvironment::newFolder(QStringLiteral("outside"));
    const QString outsideName = FootageTree::fileName(number, newer);
    const QString outside = FileWrite(outsideFolder + u'/' + outsideName, secret);
    const QString up = QDir(tree.root()).relativeFilePath(outside);
    ASSERT_TRUE(QFile::link(outsideFolder, tree.root() + QStringLiteral("/linked")));
    const QString linkedFile = tree.pathOf(number, older.addSecs(1));
    // A second later may be the next minute's folder.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(linkedFile).path()));
    ASSERT_TRUE(QFile::link(outside, linkedFile));

    struct Case
    {
        const char *what;
        QString flp; // as the link carries it, before scrambling
        TSV_FindFileResult result;
        QString served;
        QString cameraName;
        TDateTime time;
    };
    const Case cases[] = {
        {"below the root", keptRelative, ffrFound, rootCanonical + u'/' + keptRelative, QStringLiteral("Porch"), TimeOf(older)},
        {"absolute below the root", kept, ffrFound, rootCanonical + u'/' + keptRelative, QStringLiteral("Porch"), TimeOf(older)},
        {"deleted", deleted.mid(tree.root().size() + 1), ffrNotFound, QString(), QStringLiteral("Porch"), TimeOf(newer)},
        {"no image name", notes.mid(tree.root().size() + 1), ffrNotFound, QString(), QStringLiteral("Unknown Camera"), FakeNow},
        {"outside by ..", up, ffrNotFound, QString(), QStringLiteral("Porch"), TimeOf(newer)},
        {"outside, absolute", outside, ffrNotFound, QString(), QStringLiteral("Porch"), TimeOf(newer)},
        {"through a linked folder", QStringLiteral("linked/") + outsideName, ffrNotFound, QString(), QStringLiteral("Porch"), TimeOf(newer)},
        {"a linked file", linkedFile, ffrNotFound, QString(), QStringLiteral("Porch"), TimeOf(older.addSecs(1))},
        {"empty", QString(), ffrNotFound, QString(), QStringLiteral("Unknown Camera"), FakeNow},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TPL_EmailAlertImageRequest request;
        request.FLP = Encrypt_Fmt2ToCode32(c.flp);
        TPL_CameraImageResponse response;
        EXPECT_TRUE(Completed(provider->EmailAlertImageFill(request, response), response));
        EXPECT_EQ(response.FindFileResult, c.result);
        EXPECT_EQ(response.FLP, c.served);
        EXPECT_EQ(response.CameraName, c.cameraName);
        EXPECT_DOUBLE_EQ(response.DateTimeFoundOrRequested, c.time);
        const QByteArray streamed = response.SaveTo();
        EXPECT_FALSE(streamed.contains("OUTSIDE-SECRET"));
        EXPECT_EQ(streamed.contains(FootageTree::tinyJpeg()), c.result == ffrFound);
    }

    // A root that is itself a link is the store's own: its files are served by their real path.
    const QString rootLink = TestEnvironment::newFolder(QStringLiteral("links")) + QStringLiteral("/footage");
    ASSERT_TRUE(QFile::link(tree.root(), rootLink));
    catalogue.RootValueSet(rootLink);
    TPL_EmailAlertImageRequest request;
    request.FLP = Encrypt_Fmt2ToCode32(keptRelative);
    TPL_CameraImageResponse response;
    EXPECT_TRUE(Completed(provider->EmailAlertImageFill(request, response), response));
    EXPECT_EQ(response.FindFileResult, ffrFound);
    EXPECT_EQ(response.FLP, rootCanonical + u'/' + keptRelative);
}

TEST_F(DataProviderTest, EmailAlertSettingsAreReadWhenCompleteAndSaved)
{
    TPL_EmailAlertSettingsResponse incomplete;
    incomplete.EmailAddress = QStringLiteral("untouched");
    provider->EmailAlertSettingsFill(incomplete);
    EXPECT_FALSE(incomplete.Adjusted);
    EXPECT_EQ(incomplete.EmailAddress, QStringLiteral("untouched"));

    TSV_EmailSender &sender = controller->EmailSenderGet();
    sender.SMTP().HostSet(QStringLiteral("mail.home.test"));
    sender.Message().FromSet(QStringLiteral("kivo@home.test"));
    sender.Message().RcptAddressSet(QStringLiteral("owner@home.test"));
    TPL_EmailAlertSettingsResponse complete;
    provider->EmailAlertSettingsFill(complete);
    EXPECT_TRUE(complete.Adjusted);
    EXPECT_EQ(complete.EmailAddress, QStringLiteral("owner@home.test"));
    EXPECT_FALSE(complete.Enabled);

    int enabledChanges = 0;
    sender.OnEnabledChangeSet([&](TSV_EmailSender *) { ++enabledChanges; });
    TPL_EmailAlertSettingsSaveRequest save;
    save.EmailAddress = QStringLiteral("other@home.test");
    save.Enabled = true;
    TPL_StatusResponse status;
    provider->EmailAlertSettingsSave(save, status);
    EXPECT_TRUE(status.Executed);
    EXPECT_TRUE(sender.Enabled());
    EXPECT_EQ(enabledChanges, 1);
    EXPECT_EQ(settings.ReadString(SV_EmailAlerts::Section, SV_EmailAlerts::MsgRcptAddress, QString()),
              QStringLiteral("other@home.test"));
}

TEST_F(DataProviderTest, OneActiveTestCameraAnswersWithALivePictureAndRecStartSwitchesIt)
{
    ScopedEnvironment count("KIVO_TEST_CAMERAS", QByteArray("1"));
    controller->Start();
    ASSERT_EQ(controller->CameraCountGet(), 1);
    TSV_Camera &camera = *controller->CamerasGet().ItemGet(0);
    const int number = camera.CameraNumberGet();
    tree.add(number, newer);
    ASSERT_TRUE(EventWait::Until([&] { return camera.SnapshotGet() != nullptr; }));

    TPL_CamerasInfoResponse info;
    EXPECT_TRUE(Completed(provider->CamerasInfoFill(info), info));
    ASSERT_EQ(info.CameraCount(), 1);
    const TPL_CameraImageResponse &live = *info.CameraImageResponseGet();
    EXPECT_TRUE(live.Enabled);
    EXPECT_TRUE(live.Capturing);
    EXPECT_EQ(live.FindFileResult, ffrFound);
    EXPECT_TRUE(live.ContentGiven);
    EXPECT_DOUBLE_EQ(live.DateTimeFoundOrRequested, FakeNow);
    EXPECT_EQ(live.FLP, TSV_CatalogueBase::ImageFileNameFormat(number, FakeNow));
    EXPECT_EQ(info.CameraInfo(0)->SnapshotPath, live.FLP);
    TSV_Snapshot picture(0, 0);
    picture.LoadFromVariant(QVariant(live.FLP_Content));
    EXPECT_EQ(picture.Bitmap().Width(), 320);

    // Stopped by the request: the stored picture.
    TPL_CameraImageRequest stop = LatestRequest(QString::number(number));
    stop.RecStart = aftFalse;
    TPL_CameraImageResponse stopped;
    EXPECT_TRUE(Completed(provider->CameraImageFill(stop, stopped), stopped));
    EXPECT_FALSE(camera.ActiveGet());
    EXPECT_FALSE(stopped.Enabled);
    EXPECT_FALSE(stopped.Capturing);
    // The camera's own snapshots may be newer than the one the test stored.
    ASSERT_TRUE(QFileInfo::exists(stopped.FLP)) << stopped.FLP.toStdString();
    EXPECT_TRUE(stopped.FLP.startsWith(tree.root() + u'/'));
    EXPECT_TRUE(QFileInfo(stopped.FLP).fileName().startsWith(CameraNumberToStr(unsigned(number)) + u'-'));
    EXPECT_FALSE(stopped.ContentGiven);
    EXPECT_DOUBLE_EQ(stopped.DateTimeFoundOrRequested, TSV_CatalogueBase::FileNameToDateTime(stopped.FLP));
    EXPECT_GE(stopped.DateTimeFoundOrRequested, TimeOf(newer));

    // Started by the request before its state is read.
    TPL_CameraImageRequest start = LatestRequest(QString::number(number));
    start.RecStart = aftTrue;
    TPL_CameraImageResponse started;
    EXPECT_TRUE(Completed(provider->CameraImageFill(start, started), started));
    EXPECT_TRUE(camera.ActiveGet());
    EXPECT_TRUE(started.Enabled);
    EXPECT_TRUE(started.Capturing);
}

// With the footage on a stick that stops answering, a request returns to the main thread at once;
// its answer comes after the bound as nothing found, and while the search is held later requests
// are answered so at once, without another search.
TEST_F(DataProviderTest, AHeldFootageDiskAnswersNothingFoundAfterTheBoundAndHoldsNoThread)
{
    FatStick stick;
    if (!stick.Unavailable().isEmpty())
        GTEST_SKIP() << stick.Unavailable().toStdString();
    catalogue.RootValueSet(stick.Root());
    provider = std::make_unique<TSV_DataProvider>(*controller, [] { return FakeNow; }, 1000);
    {
        FatStickHold hold(stick, 60);
        ASSERT_TRUE(hold.Held());
        TPL_CameraImageRequest request = LatestRequest(QStringLiteral("1"));
        request.SnapshotSearchInitiator = ssiDateTimeValue;
        request.DateTimeRequested = TimeOf(older);
        TPL_CameraImageResponse response;
        response.FLP = QStringLiteral("stale");
        const TPL_DataFillLaterPtr later = provider->CameraImageFill(request, response);
        ASSERT_TRUE(later);
        EXPECT_TRUE(EventServing::ServeUntil([] { return FatStick::CallsWaiting() > 0; }));
        EXPECT_EQ(later->Fill(response), TPL_DataFillLater::TOutcome::BoundPassed);
        EXPECT_EQ(response.FindFileResult, ffrNotFound);
        EXPECT_EQ(response.DateTimeFoundOrRequested, FakeNow);
        EXPECT_TRUE(response.FLP.isEmpty());
        EXPECT_FALSE(response.ContentGiven);

        TPL_EmailAlertImageRequest alert;
        alert.FLP = Encrypt_Fmt2ToCode32(QStringLiteral("20240305/12/00/001-20240305120000000.jpg"));
        TPL_CameraImageResponse alertResponse;
        const TPL_DataFillLaterPtr alertLater = provider->EmailAlertImageFill(alert, alertResponse);
        ASSERT_TRUE(alertLater);
        // Not asked while the search is held.
        EXPECT_EQ(alertLater->Fill(alertResponse), TPL_DataFillLater::TOutcome::NoFill);
        EXPECT_EQ(alertResponse.FindFileResult, ffrNotFound);
        EXPECT_TRUE(alertResponse.FLP.isEmpty());
        EXPECT_EQ(FatStick::CallsWaiting(), 1);

        EXPECT_TRUE(hold.Release());
    }
    // Nothing may read the stick when it goes.
    provider.reset();
}

// The pictures a footage search finds are read with it, on the provider's worker: streaming the
// answer, which the post thread does once the search has answered, reads no disk, so a disk that
// stops after the search cannot hold the post thread.
TEST_F(DataProviderTest, APictureFoundIsReadWithItsSearchSoStreamingTheAnswerWaitsOnNoDisk)
{
    FatStick stick;
    if (!stick.Unavailable().isEmpty())
        GTEST_SKIP() << stick.Unavailable().toStdString();
    catalogue.RootValueSet(stick.Root());
    FootageTree footage(stick.Root());
    const int number = NetworkCameraAdd(QStringLiteral("Porch")).CameraNumberGet();
    const QByteArray picture = FootageTree::tinyJpeg() + "PICTURE-BYTES";
    const QString stored = footage.add(number, newer, picture);

    // Streams the response on a thread of its own while the stick is held: whether it never
    // waited on the stick, and what it streamed.
    const auto streamedWhileHeld = [&](TPL_DataResponse &response, QByteArray &body) {
        FatStickHold hold(stick, 60);
        EXPECT_TRUE(hold.Held());
        std::atomic<bool> streamed = false;
        std::atomic<pid_t> thread = 0;
        std::thread post([&] {
            thread = ::gettid();
            body = response.SaveTo();
            streamed = true;
        });
        EXPECT_TRUE(EventServing::ServeUntil(
            [&] { return streamed.load() || (thread.load() != 0 && FatStick::CallWaiting(thread.load())); }));
        const bool unheld = streamed.load();
        EXPECT_TRUE(hold.Release());
        post.join();
        return unheld;
    };

    const struct
    {
        const char *what;
        std::function<TPL_DataFillLaterPtr(std::unique_ptr<TPL_DataResponse> &response)> fill;
        // The picture's copies in the stream, as when streaming read the file: once per response
        // that names it, in its custom item (the published FLP_Content stays empty).
        int copies;
    } cases[] = {
        {"a camera's picture", Filling<TPL_CameraImageResponse>([&](TPL_CameraImageResponse &response) {
             TPL_CameraImageRequest request = LatestRequest(QString::number(number));
             return provider->CameraImageFill(request, response);
         }),
         1},
        {"an alert's picture", Filling<TPL_CameraImageResponse>([&](TPL_CameraImageResponse &response) {
             TPL_EmailAlertImageRequest request;
             request.FLP = Encrypt_Fmt2ToCode32(stored.mid(stick.Root().size() + 1));
             return provider->EmailAlertImageFill(request, response);
         }),
         1},
        {"the only camera's info",
         Filling<TPL_CamerasInfoResponse>([&](TPL_CamerasInfoResponse &response) { return provider->CamerasInfoFill(response); }), 2},
        {"two cameras' info", Filling<TPL_CamerasInfoResponse>([&](TPL_CamerasInfoResponse &response) {
             NetworkCameraAdd(QStringLiteral("Yard"));
             return provider->CamerasInfoFill(response);
         }),
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TPL_DataResponse> response;
        const TPL_DataFillLaterPtr later = c.fill(response);
        ASSERT_TRUE(later);
        ASSERT_EQ(later->Fill(*response), TPL_DataFillLater::TOutcome::Filled);
        QByteArray body;
        EXPECT_TRUE(streamedWhileHeld(*response, body));
        EXPECT_EQ(body.count(picture), c.copies);
    }
    // Nothing may read the stick when it goes.
    provider.reset();
}
