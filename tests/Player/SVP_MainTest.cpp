/*
 * Tests the player's main window built over a fresh program folder, with a separate stored root
 * and playback mode 0 written under the player settings key before each test. A sorvoarc.ini in
 * the program folder with Root=. makes the window open that folder as an archive; without it the
 * window uses the stored root. The settings dialog is worked by a TModalDialogDriver callback
 * while SettingsEdit runs, and its prompts are answered in order by a TScriptedPrompter. Grid
 * contents are read from the camera logs model's view and polled with EventWait::Until, since
 * footage reads answer later on the event loop. The memory test runs the disabled browse test in a
 * child process per folder and compares the peak resident sizes it replies.
 */
#include "Player/SVP_Main.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Controls/SV_DirectoryBrowse.h"
#include "Source/Controls/SV_DrawGrid.h"
#include "Source/Footage/SV_Catalogue_SlideShow.h"
#include "Source/Footage/SV_FootageReader.h"
#include "Source/Footage/SV_PlayerCatalogue.h"
#include "Source/Forms/Footage/SV_CameraLogs.h"
#include "Source/Forms/Footage/SV_CameraLogsModel.h"
#include "Source/Forms/Footage/SV_SnapshotWindow.h"
#include "Source/Forms/Settings/SV_SettingsFrm.h"
#include "Source/Media/JpegImage.h"
#include "Source/Resources/SV_Resources.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/EventWait.h"
#include "tests/support/FootageTree.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestChildProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/GUI/Common/BoundsStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBackingStore>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace {

// The player's window over a program folder of its own, with a stored root and playback mode.
class TfrmSVP_MainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The registrations come before InitializationsProcess, which every window made by a test
        // relies on; TearDown pairs it with FinalizationsProcess.
        BoundsStoreRegister();
        SV_ResourcesRegister();
        InitializationsProcess();
        // Both folders are canonical so that they compare exactly with Root() and with the stored
        // root.
        program = QDir(TestEnvironment::newFolder(QStringLiteral("program"))).canonicalPath();
        stored = QDir(TestEnvironment::newFolder(QStringLiteral("stored"))).canonicalPath();
        TSV_Settings settings(SV_PlayerRootKey);
        // A root distinct from the program folder and mode 0 let each test tell a stored value
        // apart from an archive's or the defaults' (program folder, mode 2).
        settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, stored);
        settings.WriteInteger(SV_SlideShow::Section, SV_SlideShow::PlaybackMode, 0);
    }
    void TearDown() override { FinalizationsProcess(); }

    std::unique_ptr<TfrmSVP_Main> PlayerMake()
    {
        return TfrmSV_MainCommon::Create<TfrmSVP_Main>(QString(), program);
    }
    static QString StoredRoot()
    {
        // Read fresh from the settings key each time, so it shows what the window saved rather
        // than what it holds.
        return TSV_Settings(SV_PlayerRootKey).ReadString(SV_Catalogue::Section, SV_Catalogue::Root, QString());
    }
    static int StoredPlaybackMode()
    {
        // -1 marks a missing mode, distinct from every mode the tests store.
        return TSV_Settings(SV_PlayerRootKey).ReadInteger(SV_SlideShow::Section, SV_SlideShow::PlaybackMode, -1);
    }

    QString program;
    QString stored;
};

// The process's peak resident memory in kB.
qint64 PeakMemoryKb()
{
    // VmHWM in the Linux /proc/self/status is the resident high-water mark in kB; -1 is returned
    // when the file or the line is absent.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A plain grey picture.
QByteArray PlainPicture(int width, int height)
{
    TBGRFrame frame;
    frame.SizeSet(width, height);
    // Every byte of the frame, stride times height of them, is 128, which makes the grey; the JPEG
    // encoding of that frame is returned.
    std::fill(frame.Pixels(), frame.Pixels() + std::size_t(frame.Stride()) * std::size_t(height), std::uint8_t(128));
    TJPEGImage jpeg;
    jpeg.Assign(frame.View());
    return jpeg.Data();
}

// The camera names in the footage browser's grid.
QStringList CellNames(const TfrmSVP_Main &player)
{
    QStringList shown;
    // Cells with a negative camera number carry no camera and are skipped.
    for (const TSV_CameraCellView &cell : player.CameraLogs->Model().View().cameraCells)
        if (cell.cameraNumber >= 0)
            shown << cell.cameraName;
    return shown;
}

// The footage browser's grid as its cells read: "name - snapshots".
QStringList CellTexts(const TfrmSVP_Main &player)
{
    QStringList shown;
    for (const TSV_CameraCellView &cell : player.CameraLogs->Model().View().cameraCells)
        if (cell.cameraNumber >= 0)
            shown << QStringLiteral("%1 - %2").arg(cell.cameraName).arg(cell.snapshotCount);
    return shown;
}

TfrmSV_SettingsFrm *SettingsOf(QWidget *dialog)
{
    // A dialog that is not the settings form records a failure and yields null, which each caller
    // then asserts against.
    auto *settings = qobject_cast<TfrmSV_SettingsFrm *>(dialog);
    EXPECT_NE(settings, nullptr);
    return settings;
}

// Whether the window's last paint shows the first camera cell of the grid: a cell without camera
// is painted white.
bool FirstCellPainted(TfrmSVP_Main &player)
{
    QBackingStore *store = player.backingStore();
    // Only an image-backed store can be sampled; any other store reports false, so the caller's
    // wait keeps polling.
    if (!store || store->paintDevice()->devType() != QInternal::Image)
        return false;
    const auto *painted = static_cast<const QImage *>(store->paintDevice());
    const QWidget *grid = player.CameraLogs->sgCameraSelector;
    // Samples the grid's horizontal middle two pixels below its top, scaled by the device pixel
    // ratio into the backing image's pixels.
    const QPoint at = grid->mapTo(&player, QPoint(grid->width() / 2, 2)) * painted->devicePixelRatio();
    return painted->valid(at) && painted->pixelColor(at) != QColor(Qt::white);
}

// Chooses the root in the player's settings and takes it with Ok.
void RootChoose(TfrmSVP_Main &player, const QString &root)
{
    // The callback runs on the modal settings form that SettingsEdit opens; setting the path
    // before Ok is what applies it.
    TModalDialogDriver driver({[&](QWidget *dialog) {
        TfrmSV_SettingsFrm *settings = SettingsOf(dialog);
        ASSERT_NE(settings, nullptr);
        settings->frDB_CatalogueRoot->SetPath(root);
        settings->btnOk->click();
    }});
    // SettingsEdit returns true when the dialog was accepted, and by then the catalogue must
    // already use the chosen root.
    ASSERT_TRUE(player.SettingsEdit());
    ASSERT_EQ(player.Catalogue()->Root(), root);
}

} // namespace

TEST_F(TfrmSVP_MainTest, WindowBrowsesTheArchiveWithItsCameraNamesAndNoSnapshotButton)
{
    FootageTree tree(program);
    tree.fill({1, 7}, FootageTree::at(2024, 3, 12, 8, 0), FootageTree::at(2024, 3, 12, 8, 1), 10000);
    // Names camera 1 and sets Root to ".", the program folder itself, which opens it as an
    // archive.
    FileWrite(program + QStringLiteral("/sorvoarc.ini"), "[Cameras]\r\n0001=Porch\r\n\r\n\r\n[Catalogue]\r\nRoot=.");

    const auto player = PlayerMake();
    EXPECT_EQ(player->windowTitle(), "Kivo Rizi Player");
    EXPECT_EQ(player->minimumSize(), QSize(800, 725));
    EXPECT_EQ(player->Catalogue()->Root(), program);
    EXPECT_EQ(player->Catalogue()->SlideShow().PlaybackMode(), 2) << "archive mode plays continuously";
    player->show();
    // The snapshot button stays hidden in the player.
    EXPECT_TRUE(player->CameraLogs->frSnapshotPreview->sbtnSnapshot->isHidden());

    // Cameras are listed only after a day is chosen, and their names arrive asynchronously.
    player->CameraLogs->Model().DayClick(QDate(2024, 3, 12));
    EXPECT_TRUE(EventWait::Until([&] { return CellNames(*player) == QStringList({"Porch", "Camera #7"}); }))
        << qPrintable(CellNames(*player).join(u','));
    player->close();
    // Closing the window must leave the root stored by the fixture untouched.
    EXPECT_EQ(StoredRoot(), stored) << "an archive's root is not stored";
}

TEST_F(TfrmSVP_MainTest, CameraNamesFollowTheRootTheSettingsChoose)
{
    // The archive beside the player names camera 1; the other tree has cameras 0, 1 and 2.
    FootageTree archive(program);
    archive.fill({1, 7}, FootageTree::at(2024, 3, 12, 8, 0), FootageTree::at(2024, 3, 12, 8, 1), 10000);
    FileWrite(program + QStringLiteral("/sorvoarc.ini"), "[Cameras]\r\n0001=Porch\r\n\r\n\r\n[Catalogue]\r\nRoot=.");
    // The stored root's cameras 0, 1 and 2 have no names, so their default names show.
    FootageTree other(stored);
    other.fill({0, 1, 2}, FootageTree::at(2024, 3, 12, 8, 0), FootageTree::at(2024, 3, 12, 8, 1), 10000);

    const auto player = PlayerMake();
    player->show();
    player->CameraLogs->Model().DayClick(QDate(2024, 3, 12));
    ASSERT_TRUE(EventWait::Until([&] { return CellNames(*player) == QStringList({"Porch", "Camera #7"}); }))
        << qPrintable(CellNames(*player).join(u','));

    const struct
    {
        QString root;
        QStringList names;
    } switches[] = {
        {stored, {"Camera #0", "Camera #1", "Camera #2"}},
        {program, {"Porch", "Camera #7"}},
    };
    for (const auto &s : switches) {
        // Stops the loop if RootChoose failed, since later checks would read a stale root.
        ASSERT_NO_FATAL_FAILURE(RootChoose(*player, s.root));
        // Shown as the root changes, with no click in the browser.
        EXPECT_TRUE(EventWait::Until([&] { return CellNames(*player) == s.names; }))
            << qPrintable(s.root) << ": " << qPrintable(CellNames(*player).join(u','));
    }
}

TEST_F(TfrmSVP_MainTest, CameraStripFillsAgainWhenTheRootGoesBackToATreeOfTheSameTimes)
{
    // Two trees of the same day, hour, minutes and cameras; only the archive beside the player
    // names its cameras. Minute 51 holds 6 snapshots a camera, minute 52 holds 3.
    const QString roots[] = {program, stored};
    for (const QString &root : roots) {
        FootageTree tree(root);
        tree.fill({0, 1}, FootageTree::at(2026, 12, 16, 10, 51), FootageTree::at(2026, 12, 16, 10, 51, 50), 10000);
        tree.fill({0, 1}, FootageTree::at(2026, 12, 16, 10, 52), FootageTree::at(2026, 12, 16, 10, 52, 40), 20000);
    }
    FileWrite(program + QStringLiteral("/sorvoarc.ini"),
              "[Cameras]\r\n0000=Front Door\r\n0001=Kitchen\r\n\r\n\r\n[Catalogue]\r\nRoot=.");
    // Mode 2 is stored so that the non-archive root plays in the same mode the archive reports.
    TSV_Settings(SV_PlayerRootKey).WriteInteger(SV_SlideShow::Section, SV_SlideShow::PlaybackMode, 2);

    const auto player = PlayerMake();
    // Each read answers before the window paints again, as a busy machine's disk may: the browser
    // then reads again while the grid still waits for its paint.
    // No answer comes once the window, which owns the reader, is gone.
    const QPointer<TfrmSVP_Main> window = player.get();
    // The runner does the work at once but delivers the answer on a later event turn, so answers
    // land before the grid's next paint; the QPointer drops answers that arrive after the window
    // is destroyed.
    player->Catalogue()->Reader().RunnerSet([window](const QString &, std::function<void()> work, std::function<void()> answered) {
        work();
        QMetaObject::invokeMethod(
            qApp, [window, answered] { if (window) answered(); }, Qt::QueuedConnection);
    });
    player->show();
    // The newest footage first.
    ASSERT_TRUE(EventWait::Until([&] { return CellTexts(*player) == QStringList({"Front Door - 3", "Kitchen - 3"}); }))
        << qPrintable(CellTexts(*player).join(u','));

    // Each switch shows the hour's first minute of the day stored.
    const struct
    {
        QString root;
        QStringList cells;
    } switches[] = {
        {stored, {"Camera #0 - 6", "Camera #1 - 6"}},
        {program, {"Front Door - 6", "Kitchen - 6"}},
        {stored, {"Camera #0 - 6", "Camera #1 - 6"}},
        {program, {"Front Door - 6", "Kitchen - 6"}},
    };
    // Each switch, including going back to a root already shown, must show minute 51's counts and
    // also end with the first cell painted rather than left white.
    for (const auto &s : switches) {
        ASSERT_NO_FATAL_FAILURE(RootChoose(*player, s.root));
        EXPECT_TRUE(EventWait::Until([&] { return CellTexts(*player) == s.cells; }))
            << qPrintable(s.root) << ": " << qPrintable(CellTexts(*player).join(u','));
        EXPECT_TRUE(EventWait::Until([&] { return FirstCellPainted(*player); })) << qPrintable(s.root);
    }
}

TEST_F(TfrmSVP_MainTest, SettingsShowOnlyRootAndPlaybackAndCheckTheRootOnOk)
{
    const QString missing = TestEnvironment::newFolder(QStringLiteral("target")) + QStringLiteral("/new/footage");
    const auto player = PlayerMake();
    // Answers in order: Ok to the empty-root warning, No to the first create prompt, Yes to the
    // second.
    TScriptedPrompter prompter({mrOk, mrNo, mrYes});
    TModalDialogDriver driver({[&](QWidget *dialog) {
        TfrmSV_SettingsFrm *settings = SettingsOf(dialog);
        ASSERT_NE(settings, nullptr);
        // Only the camera logs tab, retitled "Playback", stays visible.
        for (int tab = 0; tab < SettingsTabCount; ++tab)
            EXPECT_EQ(settings->pcMain->isTabVisible(tab), tab == stCameraLogs) << tab;
        EXPECT_EQ(settings->pcMain->tabText(stCameraLogs), "Playback");
        EXPECT_EQ(settings->rgPlaybackPreferences->title(), "Play&back preferences");
        EXPECT_TRUE(settings->rgCameraLogsShowAction->isHidden());
        EXPECT_EQ(settings->frDB_CatalogueRoot->GetPath(), stored);
        EXPECT_TRUE(settings->bgPlaybackPreferences->button(0)->isChecked());
        QStringList buttons;
        for (const QPushButton *button : {settings->btnDefaults, settings->btnCancel, settings->btnOk})
            buttons << button->text();
        EXPECT_EQ(buttons, QStringList({"&Defaults", "&Cancel", "&Ok"}));

        // A blank root is refused with a warning; the missing folder is then declined once with
        // No, and accepted with Yes after mode 1 is chosen.
        settings->frDB_CatalogueRoot->SetPath(QStringLiteral("   "));
        settings->btnOk->click();
        settings->frDB_CatalogueRoot->SetPath(missing);
        settings->btnOk->click();
        EXPECT_TRUE(settings->isVisible()) << "No keeps the dialog open";
        EXPECT_FALSE(QFileInfo::exists(missing));
        settings->bgPlaybackPreferences->button(1)->click();
        settings->btnOk->click();
    }});

    EXPECT_TRUE(player->SettingsEdit());

    // Exactly three prompts: the warning and two identical create prompts for the missing path.
    ASSERT_EQ(prompter.Prompts().size(), 3);
    const struct
    {
        TMsgDlgType type;
        QString message;
    } expected[] = {
        {mtWarning, "Catalogue Root Folder must be specified."},
        {mtConfirmation, "Directory '" + missing + "' not found. Create?"},
        {mtConfirmation, "Directory '" + missing + "' not found. Create?"},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(prompter.Prompts().at(i).type, expected[i].type) << i;
        EXPECT_EQ(prompter.Prompts().at(i).message, expected[i].message) << i;
    }
    // Yes created the folder, and the root and mode 1 were both applied and stored.
    EXPECT_TRUE(QFileInfo(missing).isDir());
    EXPECT_EQ(player->Catalogue()->Root(), missing);
    EXPECT_EQ(StoredRoot(), missing);
    EXPECT_EQ(StoredPlaybackMode(), 1);
}

TEST_F(TfrmSVP_MainTest, SettingsDefaultsApplyOnlyOnOkWithTheProgramFolderAsRoot)
{
    const auto player = PlayerMake();
    // Defaults are loaded in both passes after the Yes prompt; Cancel must discard them, while Ok
    // applies and stores them.
    for (const bool ok : {false, true}) {
        TScriptedPrompter prompter({mrYes});
        TModalDialogDriver driver({[&](QWidget *dialog) {
            TfrmSV_SettingsFrm *settings = SettingsOf(dialog);
            ASSERT_NE(settings, nullptr);
            settings->btnDefaults->click();
            EXPECT_EQ(prompter.Last().message, "Are you sure you want to load Application Default values?");
            // Defaults set the root to the program folder and check the third playback button,
            // mode 2.
            EXPECT_EQ(settings->frDB_CatalogueRoot->GetPath(), program);
            EXPECT_TRUE(settings->bgPlaybackPreferences->button(2)->isChecked());
            (ok ? settings->btnOk : settings->btnCancel)->click();
        }});

        EXPECT_EQ(player->SettingsEdit(), ok);

        // After Cancel the fixture's stored root and mode 0 remain, both in the window and in the
        // settings.
        EXPECT_EQ(player->Catalogue()->Root(), ok ? program : stored) << ok;
        EXPECT_EQ(player->Catalogue()->SlideShow().PlaybackMode(), ok ? 2 : 0) << ok;
        EXPECT_EQ(StoredRoot(), ok ? program : stored) << ok;
        EXPECT_EQ(StoredPlaybackMode(), ok ? 2 : 0) << ok;
    }
}

TEST_F(TfrmSVP_MainTest, SettingsStoreARelativeRootAsAnAbsoluteOne)
{
    const QString work = QDir(TestEnvironment::newFolder(QStringLiteral("work"))).canonicalPath();
    QDir(work).mkpath(QStringLiteral("footage"));
    // The current directory becomes the work folder, so a relative path resolves against it.
    QDir::setCurrent(work);
    const auto player = PlayerMake();
    TModalDialogDriver driver({[&](QWidget *dialog) {
        TfrmSV_SettingsFrm *settings = SettingsOf(dialog);
        ASSERT_NE(settings, nullptr);
        // "footage/../footage" must come back as work/footage, made absolute with the ".." folded
        // away.
        settings->frDB_CatalogueRoot->SetPath(QStringLiteral("footage/../footage"));
        settings->btnOk->click();
    }});

    EXPECT_TRUE(player->SettingsEdit());
    EXPECT_EQ(player->Catalogue()->Root(), work + QStringLiteral("/footage"));
    EXPECT_EQ(StoredRoot(), work + QStringLiteral("/footage"));
}

TEST_F(TfrmSVP_MainTest, DISABLED_BrowsesAnArchiveAndTellsItsPeakMemory)
{
    // Runs only as the helper process the memory test starts; each request is answered with the
    // peak memory after browsing.
    if (!TestChild::AdoptParentSettings())
        GTEST_SKIP() << "runs only as a helper process";
    TestChild::Serve([&](const QStringList &words) {
        // The request's words are its name, then the folder, then the camera count.
        program = words.value(1);
        const int cameras = words.value(2).toInt();
        const auto player = PlayerMake();
        // A fixed size, so every run paints the same area.
        player->resize(1280, 1000);
        player->show();
        TfrSV_CameraLogs &logs = *player->CameraLogs;
        logs.Model().DayClick(QDate(2024, 3, 12));
        const auto shown = [&] {
            return std::count_if(logs.Model().View().cameraCells.cbegin(), logs.Model().View().cameraCells.cend(),
                                 [](const TSV_CameraCellView &cell) { return cell.cameraNumber >= 0; });
        };
        // A non-number reply, which the parent reports as a failure, when the expected number of
        // cameras never shows.
        if (!EventWait::Until([&] { return shown() == cameras; }))
            return QStringLiteral("no footage");
        // Every camera's picture shown in turn, with the grid's thumbnails.
        for (int camera = 0; camera < cameras; ++camera) {
            // grab renders the grid and the preview for each camera before moving on, so every
            // picture is drawn once.
            logs.sgCameraSelector->grab();
            logs.frSnapshotPreview->grab();
            logs.sbtnCameraSelectorNext->click();
        }
        return QString::number(PeakMemoryKb());
    });
}

TEST_F(TfrmSVP_MainTest, HostileFootageCostsTheMemoryOfPlainFootage)
{
    const QDateTime time = FootageTree::at(2024, 3, 12, 8, 0);
    QByteArray claimed = PlainPicture(16, 16);
    // The frame header (SOF0): marker, length (2), precision (1), height (2), width (2).
    const qsizetype frame = claimed.indexOf(QByteArray("\xFF\xC0", 2));
    claimed.replace(frame + 5, 4, QByteArray("\x1F\x40\x1F\x40", 4));
    // The file stays under 1 KB, so a large peak could only come from the claimed size.
    ASSERT_LT(claimed.size(), 1024);
    const struct
    {
        const char *name;
        int cameras;
        std::function<void(FootageTree &)> fill;
    } folders[] = {
        {"ten plain 16 x 16 pictures", 10,
         [&](FootageTree &tree) {
             for (int camera = 1; camera <= 10; ++camera)
                 tree.add(camera, time, PlainPicture(16, 16));
         }},
        {"ten pictures of a few hundred bytes that claim 8000 x 8000", 10,
         [&](FootageTree &tree) {
             for (int camera = 1; camera <= 10; ++camera)
                 tree.add(camera, time, claimed);
         }},
        {"a sparse snapshot of 1,500 MB", 1,
         [&](FootageTree &tree) {
             // The snapshot is created empty and then resized to 1,500 MB, so it takes almost no
             // disk.
             QFile file(tree.add(1, time, QByteArray()));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.resize(1500LL * 1024 * 1024));
         }},
    };
    // The first folder, of plain pictures, sets the baseline; each folder may exceed it by less
    // than 64 MB.
    qint64 plainKb = 0;
    for (const auto &f : folders) {
        SCOPED_TRACE(f.name);
        const QString folder = QDir(TestEnvironment::newFolder(QStringLiteral("archive"))).canonicalPath();
        FootageTree tree(folder);
        f.fill(tree);
        // Root=. makes the child's player open the folder as an archive.
        FileWrite(folder + QStringLiteral("/sorvoarc.ini"), "[Catalogue]\r\nRoot=.");
        // Each in a process of its own, whose peak is its own; the sanitizer keeps no freed memory
        // there, so that the peak is what the player holds.
        const QByteArray sanitizer = qgetenv("ASAN_OPTIONS");
        // Appends to any sanitizer options already set rather than replacing them, for the child
        // started under this scope.
        ScopedEnvironment noQuarantine(
            "ASAN_OPTIONS", sanitizer + (sanitizer.isEmpty() ? "" : ":") + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
        // The child runs the helper test by name, and its peak covers only that folder.
        TestChildProcess child(QStringLiteral("TfrmSVP_MainTest.DISABLED_BrowsesAnArchiveAndTellsItsPeakMemory"));
        const QString reply = child.Request({QStringLiteral("browse"), folder, QString::number(f.cameras)});
        EXPECT_EQ(child.Finish(), 0);
        bool number = false;
        const qint64 peakKb = reply.toLongLong(&number);
        // A non-number reply, such as "no footage", fails this folder.
        ASSERT_TRUE(number) << reply.toStdString();
        std::cout << f.name << ": peak " << peakKb / 1024 << " MB" << std::endl;
        if (plainKb == 0)
            plainKb = peakKb;
        // A decoded 8000 x 8000 picture alone takes 192 MB, the sparse file 1,500 MB.
        EXPECT_LT(peakKb, plainKb + 64 * 1024);
    }
}
