// The main program from end to end, offscreen: the main window with the real controller, two test
// cameras and a fake network camera, recording into a footage store of the test's own.
#include "Source/Forms/Main/SV_Main.h"

#include "Platform/Registry/Registry.h"
#include "Source/Alerts/SV_Email.h"
#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Camera.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Footage/SV_Archiver.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Forms/Cameras/SV_CameraThumbnails.h"
#include "Source/Forms/Cameras/SV_VideoWindow.h"
#include "Source/Forms/Cameras/SV_VideoWindowAxis.h"
#include "Source/Forms/Dialogs/SV_CloseFrm.h"
#include "Source/Forms/Dialogs/SV_Splash.h"
#include "Source/Forms/Footage/SV_CameraLogs.h"
#include "Source/Forms/Footage/SV_CameraLogsModel.h"
#include "Source/Forms/Footage/SV_ManualSnapshotPreview.h"
#include "Source/Forms/Main/SV_TrayIcon.h"
#include "Source/Resources/SV_Resources.h"
#include "tests/Source/Engine/CameraTestSupport.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/EventWait.h"
#include "tests/support/FakeNetworkCamera.h"
#include "tests/support/FakeTrayIcon.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/CryptExt.h"
#include "xuLib/Common/DateTimeExt.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/GUI/Common/BoundsStore.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <map>

namespace {

// A stored string value without its quotes.
QString Unquoted(const QString &value)
{
    // Strips one quote from each end only when the value both starts and ends with one; anything
    // else comes back unchanged, so "abc" stored with its quotes yields abc, and abc yields abc.
    return value.startsWith(u'"') && value.endsWith(u'"') ? value.mid(1, value.size() - 2) : value;
}

// The threads of this process.
int ThreadCount()
{
    // Linux keeps one directory per thread under /proc/self/task, so counting its entries, dots
    // excluded, gives the live thread count; this relies on procfs being there.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The threads' names, for a failure's message.
QString ThreadNames()
{
    QStringList names;
    // Each thread's comm file holds its kernel name with a trailing newline, which trimmed()
    // removes before the names are joined for the message.
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        names << QString::fromUtf8(FileRead(QStringLiteral("/proc/self/task/%1/comm").arg(task))).trimmed();
    return names.join(QStringLiteral(", "));
}

// The program's start-up items, footage folders made beforehand, the outside calls recorded, a
// device tree with only the test cameras, and a fake network camera for "Add Network Camera".
class MainEndToEndTest : private GstTestFixture, public ::testing::Test
{
protected:
    // The registrations run before InitializationsProcess, which TearDown balances with
    // FinalizationsProcess; the footage and snapshot folders are written to the settings before
    // any window exists, so the window each test makes records into this test's own folders.
    void SetUp() override
    {
        BoundsStoreRegister();
        SV_ResourcesRegister();
        SV_SplashRegister();
        SV_EmailRegister();
        InitializationsProcess();
        TSV_Settings settings;
        settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, root);
        settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Snapshots, manual);
        TSV_MainHooks &hooks = TSV_MainHooks::Get();
        // Each hook stands in for an outside call: the capture stack is reported present, the
        // updater does nothing, the tray icon is a fake, and the network-camera dialog is accepted
        // with the fake camera's host and port filled in.
        hooks.captureStackPresent = [] { return true; };
        hooks.updaterRun = [](bool, bool) {};
        hooks.trayIconMake = [](QObject *) { return std::unique_ptr<ISV_TrayIcon>(std::make_unique<TFakeTrayIcon>()); };
        // The lambda captures this, so the port is read from the running fake camera at the moment
        // the dialog would open.
        hooks.ipCameraAddShow = [this](QWidget *, TSV_IPCameraAddInput &input) {
            input.address = FakeNetworkCamera::host();
            input.port = network.port();
            return true;
        };
    }
    void TearDown() override
    {
        // The hooks are reset first, so no later test sees this fixture's lambdas, which capture
        // this.
        TSV_MainHooks::Reset();
        FinalizationsProcess();
    }

    // The stored number of test camera n, made before the camera is found.
    static int CameraNumber(int n)
    {
        // Passing true lets the store give the test camera's id a number even before the camera is
        // found, so a test can write that camera's settings ahead of the window; the tests rely on
        // a later call with the same id giving the same number.
        return TSV_Settings().CameraIndexGet(QStringLiteral("kivo:test-camera:%1").arg(n), SV_Camera::TypeUSB, true);
    }
    // The snapshot files under the root by camera number; every file sits where the layout says.
    std::map<int, QStringList> Snapshots() const
    {
        // A relative path must be an eight-digit day folder, two two-digit folders, and a name of
        // a three-digit camera number, a dash, eight digits, two digit pairs, five more digits and
        // .jpg; a name starting 007- gives capture 4 as 007 and files it under camera 7.
        static const QRegularExpression layout(
            QStringLiteral("^(\\d{8})/(\\d\\d)/(\\d\\d)/(\\d{3})-(\\d{8})(\\d\\d)(\\d\\d)\\d{5}\\.jpg$"));
        std::map<int, QStringList> found;
        for (QDirIterator files(root, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories); files.hasNext();) {
            const QString relative = QDir(root).relativeFilePath(files.next());
            const QRegularExpressionMatch match = layout.match(relative);
            // A file off the layout counts as a failure but does not stop the walk; it is left out
            // of the map.
            EXPECT_TRUE(match.hasMatch()) << relative.toStdString();
            if (!match.hasMatch())
                continue;
            // The name's eight digits and the two pairs after them must repeat the three folder
            // names, so a file placed in the wrong folder fails here.
            EXPECT_EQ(match.captured(1), match.captured(5));
            EXPECT_EQ(match.captured(2), match.captured(6));
            EXPECT_EQ(match.captured(3), match.captured(7));
            found[match.captured(4).toInt()].append(root + u'/' + relative);
        }
        return found;
    }
    // The store file's values, by "section/name", as written ("[section]" lines, then "name"=value).
    static std::map<QString, QString> StoredValues()
    {
        std::map<QString, QString> values;
        QString section;
        // Lines are read as written: a [S] line sets the section up to its closing bracket, and a
        // line "N"=value is keyed S/N with the value kept raw, quotes and all, which is why
        // passwords go through Unquoted; blank and other lines are skipped.
        for (const QString &line : QString::fromUtf8(FileRead(TRegistry::StoreFileName())).split(u'\n')) {
            if (line.startsWith(u'[')) {
                section = line.mid(1, line.indexOf(u']') - 1);
                continue;
            }
            // The quote followed by = ends the name; split must lie past the opening quote, so a
            // line such as "=x, whose split is 0, is not taken.
            const qsizetype split = line.indexOf(QStringLiteral("\"="));
            if (line.startsWith(u'"') && split > 0)
                values[section + u'/' + line.mid(1, split - 1)] = line.mid(split + 2);
        }
        return values;
    }
    // The exit confirmation answered with its OK button.
    static void ExitConfirmedClose(TfrmSV_Main &window)
    {
        // The driver is armed before close(), because the confirmation opens as a modal dialog
        // during the close and must be answered for the window to go; if another kind of dialog
        // appears, the assertion fails and nothing is clicked.
        TModalDialogDriver driver({[](QWidget *dialog) {
            auto *confirmation = qobject_cast<TfrmSV_CloseFrm *>(dialog);
            ASSERT_NE(confirmation, nullptr);
            confirmation->btnOk->click();
        }});
        window.close();
        // Both conditions are needed: the used action shows the dialog was met, and the hidden
        // window shows OK really closed it.
        EXPECT_TRUE(EventWait::Until([&] { return driver.ActionsLeft() == 0 && !window.isVisible(); }));
    }

    // Collects the program's log, printed with the message of a wait that fails.
    ProgramLog log;
    UsbCameraTree devices;
    // Two test cameras are asked for through the environment, and the pattern variable is cleared
    // so the cameras show their default picture.
    ScopedEnvironment testCameras{"KIVO_TEST_CAMERAS", QByteArray("2")};
    ScopedEnvironment testPattern{"KIVO_TEST_CAMERA_PATTERN", std::nullopt};
    const QString root = TestEnvironment::newFolder(QStringLiteral("footage"));
    const QString manual = TestEnvironment::newFolder(QStringLiteral("snapshots"));
    // The fake network camera serves 320 by 240 frames; the lambda called in place fills its
    // options.
    FakeNetworkCamera network{[] {
        FakeNetworkCamera::Options options;
        options.size = QSize(320, 240);
        return options;
    }()};
};

} // namespace

// Follows three cameras from start to close: the USB panes painting, the network stream playing,
// snapshots and motion logs on disk, Camera Logs stepping through frames, and every thread the
// window made gone afterwards.
TEST_F(MainEndToEndTest, ThreeCamerasRecordIntoTheLayoutAndCameraLogsStepsThroughThemUntilTheConfirmedClose)
{
    // The log's writer serves the process, not the window: its thread runs before the count.
    Log(GlobalLogger(), QStringLiteral("Three cameras record"));
    // Waiting until the log line is written means the writer thread is already running, so it is
    // counted in threadsBefore and not mistaken for a thread the window left behind.
    ASSERT_TRUE(LogWritesWait(60000));
    const int threadsBefore = ThreadCount();
    // The numbers are fixed before the window exists, so the mode written for each is there when
    // its camera starts.
    const int first = CameraNumber(1);
    const int second = CameraNumber(2);
    // Recording on motion: the detectors run and keep their motion logs; the ball always moves.
    for (const int number : {first, second})
        TSV_Settings().CameraValueWrite(number, SV_Camera::Mode, QStringLiteral("1"));
    auto window = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    window->show();
    TSV_Controller &controller = window->ControllerGet();
    ASSERT_EQ(controller.CamerasGet().CountGet(), 2);
    // The hook from SetUp answers the add dialog with the fake camera, so exactly one network
    // camera is expected after it.
    window->IPCameraAdd();
    ASSERT_EQ(controller.IPCamerasGet().CountGet(), 1);
    TSV_IPCameraBase &networkCamera = controller.IPCamerasGet().ItemGet(0);
    // The camera is stopped around the change and started again, so it runs with the motion log on
    // from then.
    networkCamera.ActiveSet(false);
    networkCamera.SettingsWrapperGet().MotionLogEnabledSet(true);
    networkCamera.ActiveSet(true);
    // Its number comes from the controller rather than CameraNumber, and must differ from both USB
    // numbers so the snapshot map keeps all three apart.
    const int third = networkCamera.CameraNumberGet();
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);

    // The USB panes paint moving frames.
    for (int i = 0; i < 2; ++i) {
        // PaneFind gives the pane as its base type; the cast is null unless a USB video window is
        // there, and the frame count rising shows it is taking frames.
        auto *pane = dynamic_cast<TfrSV_VideoWindow *>(window->frSV_CameraThumbnails->PaneFind(*controller.CamerasGet().ItemGet(i)));
        ASSERT_NE(pane, nullptr);
        EXPECT_TRUE(EventWait::Until([&] { return pane->VideoWindowGet()->FramesTakenGet() >= 3; }, 30000)) << i;
    }
    // The network camera's own pane plays the camera's stream.
    auto *networkPane = dynamic_cast<TfrSV_VideoWindowAxis *>(window->frSV_CameraThumbnails->PaneFind(networkCamera));
    ASSERT_NE(networkPane, nullptr);
    // CapturingPossible turning true means the pane plays the stream; its status text goes into
    // the failure message.
    EXPECT_TRUE(EventWait::Until([&] { return networkPane->CapturingPossible(); }, 30000)) << networkPane->StatusGet();
    // Every camera records under its own number, with its motion log beside the day's snapshots.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    // Each of the three numbers needs at least three files in the layout before the test goes on;
    // a missing number or fewer files keeps it waiting, and the program log is printed on timeout.
    ASSERT_TRUE(EventWait::Until(
        [&] {
            const auto files = Snapshots();
            for (const int number : {first, second, third}) {
                if (!files.count(number) || files.at(number).size() < 3)
                    return false;
            }
            return true;
        },
        60000))
        << log.Text().toStdString();
    for (const int number : {first, second, third}) {
        // The motion log is the camera number with .mdl in the day folder; on failure the folder's
        // files are listed.
        EXPECT_TRUE(EventWait::Until([&] { return QFileInfo::exists(root + u'/' + today + u'/' + QString::number(number) + QStringLiteral(".mdl")); }, 30000))
            << number << ": " << QDir(root + u'/' + today).entryList(QDir::Files).join(u' ').toStdString();
    }

    // Camera Logs: today, the three cameras, and frames to step through.
    window->pcMain->setCurrentWidget(window->tsMain_CameraLogs);
    TSV_CameraLogsModel &logs = window->frSV_CameraLogs->Model();
    // Refresh comes first, then Today, so the view is rebuilt for the current day with the cameras
    // recorded so far.
    logs.sbtnRefreshClick();
    logs.miTodayClick();
    const auto listed = [&] {
        QSet<int> numbers;
        // Cells with a negative number hold no camera and are left out of the set.
        for (const TSV_CameraCellView &cell : logs.View().cameraCells) {
            if (cell.cameraNumber >= 0)
                numbers.insert(cell.cameraNumber);
        }
        return numbers;
    };
    // A minute that has just begun may hold one camera's picture so far: the view is refreshed, now
    // and then, until it holds all three.
    QElapsedTimer sinceRefresh;
    sinceRefresh.start();
    EXPECT_TRUE(EventWait::Until([&] {
        if (listed() == QSet<int>({first, second, third}))
            return true;
        // Refreshing at most once every 1000 ms of the timer keeps the loop from rebuilding the
        // view on every poll.
        if (sinceRefresh.elapsed() >= 1000) {
            logs.sbtnRefreshClick();
            logs.miTodayClick();
            sinceRefresh.restart();
        }
        return false;
    })) << listed().size();
    // First is used only once enabled; Next must then change the shown file, which proves the
    // frames can be stepped through.
    ASSERT_TRUE(EventWait::Until([&] { return logs.View().snapshotFirstEnabled; }));
    logs.actSnapshotFirstExecute();
    const QString firstShown = logs.View().shownFile;
    EXPECT_FALSE(firstShown.isEmpty());
    logs.actSnapshotNextExecute();
    EXPECT_TRUE(EventWait::Until([&] { return logs.View().shownFile != firstShown; }));

    // The confirmed close stops every camera and, once the window is gone, every thread it made.
    ExitConfirmedClose(*window);
    // Destroying the window ends the threads it made; the count must fall back to its earlier
    // level, with the remaining thread names listed if not.
    window.reset();
    EXPECT_TRUE(EventWait::Until([&] { return ThreadCount() <= threadsBefore; }, 30000)) << ThreadCount() << " > " << threadsBefore << ": " << ThreadNames().toStdString();
}

TEST_F(MainEndToEndTest, ContinuousCameraWithEmailAlertsMailsItsSnapshot)
{
    // The sink listens on a local port; email alerts are pointed at it and turned on for the first
    // test camera only.
    SmtpSink sink;
    namespace E = SV_EmailAlerts;
    {
        TSV_Settings settings;
        settings.WriteBool(E::Section, E::Enabled, true);
        settings.WriteString(E::Section, E::SMTPHost, SmtpSink::host());
        settings.WriteInteger(E::Section, E::SMTPPort, sink.port());
        settings.WriteString(E::Section, E::MsgRcptAddress, QStringLiteral("owner@home.test"));
        settings.WriteString(E::Section, E::MsgFrom, QStringLiteral("kivo@home.test"));
        settings.CameraValueWrite(CameraNumber(1), SV_Camera::EmailAlertsEnabled, QStringLiteral("1"));
    }
    auto window = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    window->show();
    // The program log is printed if no mail arrives in time.
    ASSERT_TRUE(EventWait::Until([&] { return !sink.mails().isEmpty(); }, 60000)) << log.Text().toStdString();
    const SmtpSink::Mail mail = sink.mails().at(0);
    ASSERT_EQ(mail.attachments.size(), 1);
    const SmtpSink::Attachment &attachment = mail.attachments.at(0);
    // The attachment's name starts with the camera number as text and a dash, as snapshot names
    // do, and it must match a stored snapshot of that camera byte for byte.
    const QString number = CameraNumberToStr(unsigned(CameraNumber(1)));
    EXPECT_TRUE(attachment.fileName.startsWith(number + u'-')) << attachment.fileName.toStdString();
    const QStringList files = Snapshots()[CameraNumber(1)];
    const auto mailed = std::find_if(files.begin(), files.end(), [&](const QString &path) { return path.endsWith(u'/' + attachment.fileName); });
    ASSERT_NE(mailed, files.end());
    EXPECT_EQ(attachment.data, FileRead(*mailed));
    // All cameras are stopped while the window still exists, before it is destroyed at the end of
    // the test.
    window->AllCamerasActiveSet(false, false);
}

TEST_F(MainEndToEndTest, SecondStartKeepsEverySetting)
{
    {
        auto window = TfrmSV_MainCommon::Create<TfrmSV_Main>();
        window->show();
        // The first run is closed only once both cameras have files in the map.
        ASSERT_TRUE(EventWait::Until([&] { return Snapshots().size() == 2; }, 60000));
        ExitConfirmedClose(*window);
    }
    // The store is read after each confirmed close, so both maps hold what each run saved.
    const std::map<QString, QString> firstRun = StoredValues();
    {
        auto window = TfrmSV_MainCommon::Create<TfrmSV_Main>();
        window->show();
        // The second run only starts and closes; any key it drops or changes fails below, while
        // keys it adds are not checked.
        EventWait::For(1000);
        ExitConfirmedClose(*window);
    }
    const std::map<QString, QString> secondRun = StoredValues();
    for (const auto &[key, value] : firstRun) {
        ASSERT_TRUE(secondRun.count(key)) << key.toStdString();
        // Each close stamps the time a camera went; a password is scrambled afresh at each save.
        if (key.endsWith(QStringLiteral("/LastRemoved")))
            continue;
        if (key.endsWith(QStringLiteral("Pwd")) || key.endsWith(QStringLiteral("/Password")))
            EXPECT_EQ(Decrypt_Fmt2FromHex(Unquoted(secondRun.at(key))), Decrypt_Fmt2FromHex(Unquoted(value))) << key.toStdString();
        else
            EXPECT_EQ(secondRun.at(key), value) << key.toStdString();
    }
}

TEST_F(MainEndToEndTest, ManualSnapshotSavedFromThePanesPreviewLandsInItsAlbum)
{
    auto window = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    window->show();
    TSV_Controller &controller = window->ControllerGet();
    ASSERT_EQ(controller.CamerasGet().CountGet(), 2);
    auto *pane = dynamic_cast<TfrSV_VideoWindow *>(window->frSV_CameraThumbnails->PaneFind(*controller.CamerasGet().ItemGet(0)));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(EventWait::Until([&] { return pane->VideoWindowGet()->FramesTakenGet() >= 3; }, 30000)) << log.Text().toStdString();

    // The driver fills in the preview's album and snapshot names and saves, so the file is
    // expected at album/name.jpg under the snapshots folder.
    TModalDialogDriver driver({[](QWidget *dialog) {
        auto *preview = qobject_cast<TfrmSV_ManualSnapshotPreview *>(dialog);
        ASSERT_NE(preview, nullptr);
        preview->ledAlbumName->setText(QStringLiteral("Porch"));
        preview->ledSnapshotName->setText(QStringLiteral("Parcel left"));
        preview->btnSave->click();
    }});
    // A snapshot takes only a fresh frame, which a loaded machine may lack at the moment of the
    // click: the click is repeated with each new frame until the preview opens.
    int framesAtClick = -1;
    // framesAtClick starts at -1, so the first poll always clicks; later polls click again only
    // when the frame count has moved, and the wait ends once the driver has used its action.
    ASSERT_TRUE(EventWait::Until([&] {
        const int frames = pane->VideoWindowGet()->FramesTakenGet();
        if (driver.ActionsLeft() > 0 && frames != framesAtClick) {
            framesAtClick = frames;
            pane->actSnapshot->trigger();
        }
        return driver.ActionsLeft() == 0;
    }, 60000));
    const QString saved = manual + QStringLiteral("/Porch/Parcel left.jpg");
    // A 320 by 240 image means the file exists and reads as a whole picture; on failure the
    // snapshots folder is listed.
    ASSERT_TRUE(EventWait::Until([&] { return QImage(saved).size() == QSize(320, 240); }, 30000))
        << QDir(manual).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString();
    window->AllCamerasActiveSet(false, false);
}

TEST_F(MainEndToEndTest, FolderArchiveOfTheLastMinutesHoldsTheRecordedFootage)
{
    // start is taken before the window, so the archive's range covers every snapshot recorded.
    const TDateTime start = DateTimeNow();
    auto window = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    window->show();
    const int first = CameraNumber(1);
    ASSERT_TRUE(EventWait::Until([&] { return Snapshots()[first].size() >= 3; }, 60000)) << log.Text().toStdString();
    window->AllCamerasActiveSet(false, false);
    // The writer stores what was queued: the tree is compared once it holds still.
    std::map<int, QStringList> recorded;
    // Each poll compares the tree with the one from the previous poll; the first compares against
    // an empty map, so at least two polls are needed, and recorded ends as the tree that held
    // still.
    ASSERT_TRUE(EventWait::Until([&] {
        std::map<int, QStringList> now = Snapshots();
        const bool still = now == recorded;
        recorded = std::move(now);
        EventWait::For(500);
        return still;
    }, 30000));

    const QString destination = TestEnvironment::newFolder(QStringLiteral("archive"));
    // The aliasing constructor with an empty owner gives a shared_ptr that points at the window's
    // catalogue but never deletes it; the window stays its owner.
    TSV_FolderArchiver archiver(std::make_shared<TSV_ArchiveCatalogueAdapter>(
        std::shared_ptr<TSV_Catalogue>(std::shared_ptr<void>(), window->Catalogue())));
    archiver.DestinationFolder = destination;
    // The range widens by 1/(24*60) of a day, one minute, on each side: from before start to after
    // now.
    archiver.DateFrom = start - 1.0 / (24 * 60);
    archiver.DateTo = DateTimeNow() + 1.0 / (24 * 60);
    archiver.Execute();

    QStringList archived;
    for (QDirIterator files(destination, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories); files.hasNext();)
        archived.append(files.next());
    QStringList expected;
    for (const auto &[camera, files] : recorded)
        expected += files;
    // Every recorded file must be copied and nothing more, at the same path relative to the
    // destination as to the root, with the same bytes.
    ASSERT_EQ(archived.size(), expected.size());
    for (const QString &file : expected) {
        const QString copy = destination + QDir(root).relativeFilePath(file).prepend(u'/');
        EXPECT_EQ(FileRead(copy), FileRead(file)) << copy.toStdString();
    }
}
