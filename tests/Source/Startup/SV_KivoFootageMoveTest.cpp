// Kivo as a user runs it while the footage disk stops answering: the panes of every camera that
// records there say so, and the user moves the footage to a healthy folder in Settings.
#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Base/SV_SettingsKeys.h"
#include "Source/Controls/SV_DirectoryBrowse.h"
#include "Source/Controls/SV_ManualSnapshotsBrowse.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Engine/SV_IPCameraBase.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_RecoveryFolders.h"
#include "Source/Forms/Cameras/SV_CameraThumbnails.h"
#include "Source/Forms/Cameras/SV_VideoWindowCommon.h"
#include "Source/Forms/Main/SV_Main.h"
#include "Source/Forms/Settings/SV_SettingsFrm.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/Source/Startup/StartedKivo.h"
#include "tests/support/EventWait.h"
#include "tests/support/FakeNetworkCamera.h"
#include "tests/support/FatStick.h"
#include "tests/support/TemporaryNames.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// The pictures stored below the folder under their names, and the writer's temporaries there.
int PicturesCount(const QString &folder)
{
    int count = 0;
    for (QDirIterator it(folder, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++count;
    return count;
}

int TemporariesCount(const QString &folder)
{
    int count = 0;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        count += TemporaryFileTarget(QFileInfo(it.next()).fileName()).isEmpty() ? 0 : 1;
    return count;
}

// A network camera in the settings, as one added in an earlier run: it is loaded at the start.
void NetworkCameraStore(const FakeNetworkCamera &camera)
{
    TSV_Settings settings;
    const int number = settings.CameraIndexGet(QUuid::createUuid().toString(QUuid::WithBraces).toUpper(),
                                               SV_Camera::TypeNetwork, true);
    settings.CameraValueWrite(number, SV_Camera::Name, QStringLiteral("Gate"));
    settings.CameraValueWrite(number, SV_Camera::URL, FakeNetworkCamera::host());
    settings.CameraValueWrite(number, SV_Camera::Port, QString::number(camera.port()));
}

QString LogText()
{
    return QString::fromUtf8(FileRead(GlobalLogFileNameGet()));
}

} // namespace

// The footage root on a FUSE stick whose daemon stops while two test cameras and a network camera
// loaded from the settings record: every camera's pane says that recording fails. The user then
// sets both footage folders to local ones in Settings: the writer held on the stick is given up,
// snapshots are stored in the new root while the stick still holds its call, and the old disk's
// failure stops showing. Once the stick answers again, the next start recovers what the writer left
// there and forgets the folder.
TEST(SV_KivoFootageMove, ANewFootageFolderRecordsWhileTheOldDiskHoldsTheWriter)
{
    FatStick stick(512);
    if (!stick.Unavailable().isEmpty())
        GTEST_SKIP() << "no FUSE FAT stick: " << stick.Unavailable().toStdString();
    const QString oldRoot = stick.Root() + QStringLiteral("/Footage");
    ASSERT_TRUE(QDir().mkpath(oldRoot));
    const QString newRoot = TestEnvironment::newFolder(QStringLiteral("local"));
    const QString newSnapshots = TestEnvironment::newFolder(QStringLiteral("local-snapshots"));
    FakeNetworkCamera network;
    NetworkCameraStore(network);
    {
        const StartedKivo kivo(2, {}, oldRoot);
        const std::unique_ptr<TfrmSV_Main> &window = kivo.window;
        ASSERT_NE(window, nullptr);
        TSV_Controller &controller = window->ControllerGet();
        ASSERT_TRUE(EventWait::Until([&] { return window->CapturingCameraCount() == 3; }, 60000));
        ASSERT_EQ(controller.IPCamerasGet().CountGet(), 1);
        QList<TfrSV_VideoWindowCommon *> panes;
        for (int i = 0; i < controller.CamerasGet().CountGet(); ++i)
            panes.append(window->frSV_CameraThumbnails->PaneFind(*controller.CamerasGet().ItemGet(i)));
        panes.append(window->frSV_CameraThumbnails->PaneFind(controller.IPCamerasGet().ItemGet(0)));
        ASSERT_FALSE(panes.contains(nullptr));
        const int networkNumber = controller.IPCamerasGet().ItemGet(0).CameraNumberGet();
        // Each camera's pictures reach the stick.
        const QString networkPictures = QStringLiteral("%1-*.jpg").arg(networkNumber, 3, 10, QChar(u'0'));
        ASSERT_TRUE(EventWait::Until(
            [&] {
                QDirIterator it(oldRoot, {networkPictures}, QDir::Files, QDirIterator::Subdirectories);
                return PicturesCount(oldRoot) >= 6 && it.hasNext();
            },
            120000))
            << LogText().toStdString();

        // From here on nothing on this thread touches the stick until it answers again.
        FatStickHold hold(stick, 240);
        ASSERT_TRUE(hold.Held());
        EXPECT_TRUE(EventWait::Until(
            [&] {
                return std::all_of(panes.begin(), panes.end(), [](TfrSV_VideoWindowCommon *pane) {
                    return pane->SaveFailureBadgeGet() == QStringLiteral("Recording fails");
                });
            },
            120000))
            << LogText().toStdString();
        EXPECT_TRUE(LogText().contains(QStringLiteral(": the disk does not answer")));

        TModalDialogDriver driver({[&](QWidget *dialog) {
            auto *settings = qobject_cast<TfrmSV_SettingsFrm *>(dialog);
            ASSERT_NE(settings, nullptr);
            settings->frDB_CatalogueRoot->SetPath(newRoot);
            settings->frDB_ManualSnapshots->SetPath(newSnapshots);
            settings->btnOk->click();
        }});
        ASSERT_TRUE(window->SettingsEdit());
        EXPECT_EQ(window->Catalogue()->Root(), newRoot);
        EXPECT_TRUE(EventWait::Until([&] { return PicturesCount(newRoot) >= 6; }, 120000)) << LogText().toStdString();
        EXPECT_GT(FatStick::CallsWaiting(), 0) << "the stick answered meanwhile";
        EXPECT_TRUE(EventWait::Until(
            [&] {
                return std::none_of(panes.begin(), panes.end(),
                                    [](TfrSV_VideoWindowCommon *pane) { return pane->SaveFailingGet(); });
            },
            120000))
            << LogText().toStdString();
        const QString log = LogText();
        EXPECT_EQ(log.count(QStringLiteral("The disk of \"%1\" does not answer and is no footage folder any more").arg(oldRoot)), 1)
            << log.toStdString();
        EXPECT_EQ(RecoveryFoldersRead(*window->Settings()).roots, QStringList{oldRoot});
        EXPECT_TRUE(hold.Release());
    }

    // The next start of the program, on the new root, goes through the stick as well and forgets it;
    // what the given-up writer left there is this live process's and stays while it runs (a real
    // next start comes after the run that left them).
    const int left = TemporariesCount(oldRoot);
    const int stored = PicturesCount(oldRoot);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KIVO_TEST_CAMERAS"), QStringLiteral("0"));
    // A folder of windows of its own: this process keeps the one it started in.
    const QString windows = TestEnvironment::newFolder(QStringLiteral("runtime"));
    QFile::setPermissions(windows, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), windows);
    QProcess next;
    next.setProcessEnvironment(environment);
    next.setProcessChannelMode(QProcess::ForwardedChannels);
    next.start(QStringLiteral(KIVO_PROGRAM_FILE), {});
    ASSERT_TRUE(next.waitForStarted());
    EXPECT_TRUE(EventWait::Until(
        [] {
            TSV_Settings settings;
            return RecoveryFoldersRead(settings).Empty();
        },
        120000));
    next.terminate();
    EXPECT_TRUE(EventWait::Until([&] { return next.state() == QProcess::NotRunning; }, 120000));
    EXPECT_EQ(TemporariesCount(oldRoot), left);
    EXPECT_EQ(PicturesCount(oldRoot), stored);
    EXPECT_EQ(next.exitCode(), 0);
}
