// Archives made by the main program's archivers, opened by the player: its catalogue on a folder
// archive and on a disc image read back, and the archived player program started from the archive,
// in this test's own settings and message folders.
#include "Platform/Messages/WindowMessages.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Footage/SV_Archiver.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Catalogue_SlideShow.h"
#include "Source/Footage/SV_PlayerCatalogue.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/DiscImageReader.h"
#include "tests/support/EventServing.h"
#include "tests/support/FootageTree.h"
#include "tests/support/PseudoDisc.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// The window class that WindowProcessesFind and MessageSendEach look up to reach running players.
const QString PlayerClass = QStringLiteral("TfrmSVP_Main");

// Two days of footage of cameras 1 and 7 in the main program's store, camera 1 named "Porch" in
// its settings and camera 7 not named at all.
struct Footage
{
    // The tree's root is a folder named "Kivo Rizi Footage" inside a fresh store folder; the disc
    // test expects that same folder name as the disc catalogue's root.
    Footage() : tree(TestEnvironment::newFolder(QStringLiteral("store")) + QStringLiteral("/Kivo Rizi Footage"))
    {
        // Each fill starts on a different day, the second a minute before midnight, so the
        // catalogue holds the two days 20240312 and 20240313 that ExpectedShown lists.
        tree.fill({1, 7}, FootageTree::at(2024, 3, 12, 8, 0), FootageTree::at(2024, 3, 12, 8, 0, 20), 10000);
        tree.fill({1, 7}, FootageTree::at(2024, 3, 13, 23, 59), FootageTree::at(2024, 3, 13, 23, 59, 10), 10000);
        TSV_Settings settings;
        // Each new device is expected to take the next index, 0 then 1, so that index 1 exists
        // before camera 1's name is written to it; camera 7 gets no entry and shows as "Camera
        // #7".
        EXPECT_EQ(settings.CameraIndexGet(QStringLiteral("usb-a"), 0, true), 0);
        EXPECT_EQ(settings.CameraIndexGet(QStringLiteral("usb-b"), 0, true), 1);
        settings.CameraValueWrite(1, QStringLiteral("Name"), QStringLiteral("Porch"));
        // The main program's catalogue on the tree's root; the archivers reach it only through
        // Archived().
        catalogue = std::make_shared<TSV_Catalogue>(nullptr);
        catalogue->RootSet(tree.root());
    }
    // Each call wraps the same shared catalogue in a new adapter, so every archiver sees the one
    // root set in the constructor.
    TSV_ArchiveCatalogue Archived() const { return std::make_shared<TSV_ArchiveCatalogueAdapter>(catalogue); }

    FootageTree tree;
    std::shared_ptr<TSV_Catalogue> catalogue;
};

// The main program's folder archive of all the footage, with the built player.
QString FolderArchiveMake(const Footage &footage)
{
    // Archives the catalogue's footage into a new folder together with the built player program;
    // the path is made canonical so it compares equal to the player catalogue's Root().
    TSV_FolderArchiver archiver(footage.Archived());
    archiver.DestinationFolder = QDir(TestEnvironment::newFolder(QStringLiteral("archive"))).canonicalPath();
    archiver.WithPlayer = true;
    archiver.PlayerPath = QStringLiteral(KIVO_PLAYER_PROGRAM_FILE);
    archiver.Execute();
    // The destination itself is returned; callers expect KivoPlayer.exe directly inside it.
    return archiver.DestinationFolder;
}

// What the player's catalogue shows of the archive: "day camera-name" for every snapshot.
QSet<QString> Shown(TSV_PlayerCatalogue &catalogue)
{
    QSet<QString> shown;
    // Only image files at enumeration level 3 count, and repeated snapshots of one camera on one
    // day collapse into one set entry, so two days of two cameras give four entries.
    catalogue.Enumerate(
        nullptr,
        [&shown](TSV_Catalogue &walked, const QString &path, TSV_CatalogueEnumRec &rec, const TSearchRec &) {
            if (rec.Level == 3 && TSV_CatalogueBase::IsImageFileName(path))
                shown.insert(QStringLiteral("%1 %2").arg(rec.Day).arg(walked.CameraNameFromFileName(path)));
            return true;
        },
        -1, -1);
    return shown;
}

// Camera 1 shows its stored name and camera 7 the default "Camera #" form, on each of the two
// days.
const QSet<QString> ExpectedShown{"20240312 Porch", "20240312 Camera #7", "20240313 Porch", "20240313 Camera #7"};

void PlayerStart(QProcess &process, const QString &program)
{
    // Runs from the test environment's root with the program's output forwarded to the test's own;
    // the caller owns the QProcess and must wait for it to end.
    process.setProgram(program);
    process.setWorkingDirectory(TestEnvironment::root());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    ASSERT_TRUE(process.waitForStarted());
}

QString StoredPlayerRoot()
{
    return TSV_Settings(SV_PlayerRootKey).ReadString(SV_Catalogue::Section, SV_Catalogue::Root, QStringLiteral("<none>"));
}

} // namespace

TEST(KivoPlayerArchive, FolderArchiveOpensWithItsRootNamesAndContinuousPlayback)
{
    Footage footage;
    const QString archive = FolderArchiveMake(footage);
    EXPECT_TRUE(QFileInfo(archive + QStringLiteral("/KivoPlayer.exe")).isExecutable());

    TSV_Settings settings(SV_PlayerRootKey);
    // Mode 0 is stored first so that the check below shows the archive choosing mode 2 rather than
    // the stored value.
    settings.WriteInteger(SV_SlideShow::Section, SV_SlideShow::PlaybackMode, 0);
    TSV_PlayerCatalogue catalogue(&settings, QString(), archive);
    catalogue.Load();
    EXPECT_TRUE(catalogue.ArchiveMode());
    EXPECT_EQ(catalogue.Root(), archive);
    EXPECT_EQ(catalogue.SlideShow().PlaybackMode(), 2);
    EXPECT_EQ(Shown(catalogue), ExpectedShown);
}

TEST(KivoPlayerArchive, DiscImageOpensWithItsFootageFolderNamesAndContinuousPlayback)
{
    Footage footage;
    PseudoDisc drive;
    auto archiver = std::make_unique<TSV_CDArchiver>(footage.Archived());
    archiver->WithPlayer = true;
    archiver->PlayerPath = QStringLiteral(KIVO_PLAYER_PROGRAM_FILE);
    // The disc master takes over the archiver and writes its image to the pseudo drive named by
    // RecorderPath.
    TSV_DiscMaster master(std::move(archiver));
    master.RecorderPath = drive.Path();
    {
        // WaitFor blocks until the burn ends; the guard bounds that wait.
        DeadlockGuard guard(120, "disc master");
        master.Start();
        master.WaitFor();
    }
    ASSERT_TRUE(master.Success()) << qPrintable(master.ErrorText());
    const QString disc = QDir(TestEnvironment::newFolder(QStringLiteral("mounted"))).canonicalPath();
    QString error;
    // The image written to the pseudo drive is unpacked into a folder, which the player then opens
    // as the mounted disc.
    ASSERT_TRUE(DiscImageReader::Extract(drive.pseudo.ImageFile, disc, &error)) << qPrintable(error);

    TSV_Settings settings(SV_PlayerRootKey);
    // Mode 1 here and mode 0 in the folder test: either way the archive reports 2.
    settings.WriteInteger(SV_SlideShow::Section, SV_SlideShow::PlaybackMode, 1);
    TSV_PlayerCatalogue catalogue(&settings, QString(), disc);
    catalogue.Load();
    EXPECT_TRUE(catalogue.ArchiveMode());
    // Unlike the folder archive, the disc's root is the footage folder inside it, named like the
    // store's folder.
    EXPECT_EQ(catalogue.Root(), disc + QStringLiteral("/Kivo Rizi Footage"));
    EXPECT_EQ(catalogue.SlideShow().PlaybackMode(), 2);
    EXPECT_EQ(Shown(catalogue), ExpectedShown);
}

TEST(KivoPlayer, TwoArchivedPlayersRunAtOnceAndEachEndsOnTheCloseRequest)
{
    Footage footage;
    const QString player = FolderArchiveMake(footage) + QStringLiteral("/KivoPlayer.exe");
    QProcess first;
    QProcess second;
    PlayerStart(first, player);
    PlayerStart(second, player);
    const QList<qint64> started{first.processId(), second.processId()};
    // True once every started process id owns a window of the player's class, so both players can
    // receive the message.
    const auto listening = [&] {
        const QList<qint64> found = WindowMessages::WindowProcessesFind(PlayerClass);
        return std::all_of(started.begin(), started.end(), [&](qint64 id) { return found.contains(id); });
    };
    ASSERT_TRUE(EventServing::ServeUntil(listening, 120000)) << "both players listen";
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(second.state(), QProcess::Running);

    // Sends the close request to every window of the class, waiting up to 30000 ms; one reply per
    // player must come back as handled.
    const QList<WindowMessages::TWindowReply> replies =
        WindowMessages::MessageSendEach(PlayerClass, WM_CLOSEREQUEST, 30000);
    EXPECT_EQ(replies.size(), 2);
    for (const WindowMessages::TWindowReply &reply : replies)
        EXPECT_EQ(reply.result, WindowMessages::TSendResult::Handled) << qPrintable(reply.path);
    // Each player must then end normally with exit code 0 within a minute.
    for (QProcess *process : {&first, &second}) {
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }
    // Neither player may write the archive it opened as the stored root; the default shows the key
    // stays unset.
    EXPECT_EQ(StoredPlayerRoot(), "<none>") << "an archive's root is not stored";
}
