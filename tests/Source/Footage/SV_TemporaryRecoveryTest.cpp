#include "Source/Footage/SV_TemporaryRecovery.h"

#include "Source/Footage/SV_Snapshot.h"
#include "tests/Source/Media/JpegFixtures.h"
#include "tests/support/FatStick.h"
#include "tests/support/FootageTree.h"
#include "tests/support/TemporaryNames.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/FileSystemExt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <unistd.h>

namespace {

QByteArray WithTrailer(const QByteArray &jpeg, const QString &text)
{
    TSV_Watermark trailer;
    trailer.TextSet(text);
    return jpeg + trailer.TrailerBuild(jpeg);
}

} // namespace

// Each kind of leftover of an ended run of the writer, alone with its free name in a minute folder of the footage
// and in an album of the manual snapshots: what takes its name and what is removed.
TEST(TSV_TemporaryRecovery, AWholePictureTakesItsFreeNameAndTheRestOfTheWritersTemporariesGo)
{
    const QByteArray picture = JpegFixtures::Picture(64, 48);
    const QByteArray marked = WithTrailer(picture, QStringLiteral("door"));
    const QByteArray cutInScan = JpegFixtures::Damaged(picture, JpegFixtures::TDamage::CutInScan);
    const QByteArray trailerCut = marked.left(marked.size() - 3);
    enum Outcome { Kept, Removed, Untouched };
    const struct Case
    {
        const char *what;
        QByteArray bytes;
        bool trailerRequired;
        Outcome outcome;
    } cases[] = {
        {"a whole picture", picture, false, Kept},
        {"a whole picture with its trailer", marked, true, Kept},
        {"a picture cut in its scan", cutInScan, false, Removed},
        {"a picture cut before its end", picture.left(picture.size() - 40), false, Removed},
        {"an empty file", QByteArray(), false, Removed},
        {"a picture without the trailer its footage has", picture, true, Removed},
        {"a picture whose trailer is cut", trailerCut, true, Removed},
    };
    const QDateTime minute = FootageTree::at(2024, 1, 31, 7, 5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FootageTree tree(TestEnvironment::newFolder(QStringLiteral("footage")));
        const QString snapshots = TestEnvironment::newFolder(QStringLiteral("snapshots"));
        const QString footage = tree.pathOf(1, minute);
        const QString manual = snapshots + QStringLiteral("/album/door.jpg");
        for (const QString &path : {footage, manual}) {
            const QString temporary = ParentFolderGet(path) + u'/' +
                                      TemporaryNames::Of(PathLastNameGet(path), TemporaryNames::EndedEarlierBoot());
            FileWrite(temporary, c.bytes);
        }
        const TSV_RecoveryCounts counts =
            TemporariesRecover(tree.root(), snapshots, c.trailerRequired);
        EXPECT_EQ(counts.recovered, c.outcome == Kept ? 2 : 0);
        EXPECT_EQ(counts.removed, c.outcome == Removed ? 2 : 0);
        for (const QString &path : {footage, manual}) {
            const bool named = c.outcome == Kept;
            EXPECT_EQ(FootageTree::entries(ParentFolderGet(path)),
                      named ? QSet<QString>{PathLastNameGet(path)} : QSet<QString>())
                << qPrintable(path);
            if (named) {
                EXPECT_EQ(FileRead(path), c.bytes) << qPrintable(path);
            }
        }
    }
}

namespace {

// Every file below the folder with its bytes, links not followed (a link maps to its target's path).
QMap<QString, QByteArray> FilesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &entry : FootageTree::entries(folder)) {
        const QString path = folder + u'/' + entry;
        const QFileInfo info(path);
        if (info.isSymLink())
            files.insert(entry, QFile::encodeName(info.symLinkTarget()));
        else if (!entry.endsWith(u'/'))
            files.insert(entry, FileRead(path));
    }
    return files;
}

} // namespace

// A whole picture is never deleted for its name: where its name holds another picture, it takes the next free one
// (the camera's next millisecond in the footage, "name (2).jpg" ... in an album) and the other stays as it was;
// only where its name holds this very file (a rename's link fallback cut before its unlink) does the temporary
// name alone go.
TEST(TSV_TemporaryRecovery, AWholePictureWhoseNameIsTakenTakesTheNextFreeOne)
{
    const QByteArray picture = JpegFixtures::Picture(64, 48);
    const QByteArray other = FootageTree::tinyJpeg();
    enum Name { Free, SameFile, AnotherPicture, TwoPictures };
    const struct Case
    {
        const char *what;
        Name name;
        // Where the picture ends up, relative to the root, in the footage and in an album.
        const char *footage;
        const char *album;
    } cases[] = {
        {"its name is free", Free, "20240131/07/05/001-20240131070559998.jpg", "Trip/door.jpg"},
        {"its name is the same file", SameFile, "20240131/07/05/001-20240131070559998.jpg", "Trip/door.jpg"},
        {"its name holds another picture", AnotherPicture, "20240131/07/05/001-20240131070559999.jpg",
         "Trip/door (2).jpg"},
        {"its name and the next hold other pictures", TwoPictures, "20240131/07/06/001-20240131070600000.jpg",
         "Trip/door (3).jpg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FootageTree tree(TestEnvironment::newFolder(QStringLiteral("footage")));
        const QString snapshots = TestEnvironment::newFolder(QStringLiteral("snapshots"));
        const QDateTime time = FootageTree::at(2024, 1, 31, 7, 5, 59, 998);
        const struct Place
        {
            QString folder;
            QStringList names;
            const char *expected;
        } places[] = {
            {tree.root(), {tree.pathOf(1, time), tree.pathOf(1, time.addMSecs(1))}, c.footage},
            {snapshots, {snapshots + QStringLiteral("/Trip/door.jpg"), snapshots + QStringLiteral("/Trip/door (2).jpg")},
             c.album},
        };
        for (const Place &place : places) {
            const QString &path = place.names.front();
            const QString temporary = ParentFolderGet(path) + u'/' +
                                      TemporaryNames::Of(PathLastNameGet(path), TemporaryNames::EndedEarlierBoot());
            FileWrite(temporary, picture);
            if (c.name == SameFile) {
                ASSERT_EQ(::link(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()), 0);
            }
            for (int taken = 0; taken < (c.name == TwoPictures ? 2 : c.name == AnotherPicture ? 1 : 0); ++taken)
                FileWrite(place.names[taken], other);
        }
        // Each file below a folder, named by what it holds.
        const auto found = [&](const QString &folder) {
            QMap<QString, QString> files;
            const QMap<QString, QByteArray> below = FilesBelow(folder);
            for (auto it = below.cbegin(); it != below.cend(); ++it)
                files.insert(it.key(), it.value() == picture ? QStringLiteral("the picture") : QStringLiteral("another"));
            return files;
        };
        QMap<QString, QString> expected[2];
        for (int i = 0; i < 2; ++i) {
            for (const auto &[name, holds] : found(places[i].folder).asKeyValueRange()) {
                if (!name.contains(QLatin1String(".~kivo-")))
                    expected[i].insert(name, holds);
            }
            expected[i].insert(QLatin1String(places[i].expected), QStringLiteral("the picture"));
        }

        const TSV_RecoveryCounts counts = TemporariesRecover(tree.root(), snapshots, false);

        EXPECT_EQ(counts.recovered, c.name == SameFile ? 0 : 2);
        EXPECT_EQ(counts.moved, c.name == AnotherPicture || c.name == TwoPictures ? 2 : 0);
        EXPECT_EQ(counts.removed, c.name == SameFile ? 2 : 0);
        EXPECT_EQ(found(tree.root()), expected[0]);
        EXPECT_EQ(found(snapshots), expected[1]);
    }
}

// Only the writer's temporaries of ended runs are touched, in the minute folders of the footage
// and in the albums of the manual snapshots: another program's hidden names, an earlier version's
// unmarked temporaries, a running run's (this process's and another's), a link named like an
// ended run's temporary, and anything in the manual-snapshots folder itself or deeper than its
// albums all stay, byte for byte and by name; so do the temporaries of another machine sharing the
// folder, of an unknown boot, and an older version's of an earlier boot. No clock is read: a
// running run's temporaries stay however old they look.
TEST(TSV_TemporaryRecovery, OnlyTheWritersTemporariesOfEndedRunsAreTouched)
{
    const QByteArray picture = JpegFixtures::Picture(64, 48);
    const QByteArray cut = picture.left(picture.size() / 2);
    FootageTree tree(TestEnvironment::newFolder(QStringLiteral("footage")));
    const QString snapshots = TestEnvironment::newFolder(QStringLiteral("snapshots"));
    const QString outside = TestEnvironment::newFolder(QStringLiteral("outside"));
    FileWrite(outside + QStringLiteral("/picture.jpg"), picture);
    const QDateTime minute = FootageTree::at(2024, 1, 31, 7, 5);
    const QString minuteFolder = ParentFolderGet(tree.pathOf(1, minute));
    const QString album = snapshots + QStringLiteral("/Trip");
    const QString deeper = snapshots + QStringLiteral("/2024/Trip");

    enum Outcome { Untouched, Recovered, Removed };
    using Naming = std::function<QString(const QString &target)>;
    const auto ofRun = [](const TTemporaryRun &run) {
        return Naming([run](const QString &target) { return TemporaryNames::Of(target, run); });
    };
    const auto ofOlderRun = [](const TTemporaryRun &run) {
        return Naming([run](const QString &target) { return TemporaryNames::OfOlder(target, run); });
    };
    TTemporaryRun unknownBoot = TemporaryNames::EndedProcessIdReused();
    unknownBoot.boot.clear();
    const auto suffixed = [](const char *suffix) {
        return Naming([suffix](const QString &target) { return u'.' + target + QLatin1String(suffix); });
    };
    const struct Case
    {
        const char *what;
        Naming name;
        QByteArray bytes;
        bool link;
        Outcome outcome;
    } cases[] = {
        {"another program's download", suffixed(".~3fa2b1c0"), picture, false, Untouched},
        {"another program's partial download", suffixed(".~3fa2b1c1"), cut, false, Untouched},
        {"another program's old copy", suffixed(".~old"), picture, false, Untouched},
        {"a numbered backup", suffixed(".~1~"), picture, false, Untouched},
        {"an earlier version's temporary", suffixed(".~k3x9"), cut, false, Untouched},
        {"this running process's temporary", ofRun(TemporaryNames::Running()), picture, false, Untouched},
        {"a running process's cut temporary", ofRun(TemporaryNames::RunningParent()), cut, false, Untouched},
        {"a link named as an ended run's temporary", ofRun(TemporaryNames::EndedEarlierBoot()), {}, true, Untouched},
        {"an ended run's temporary of another file",
         [](const QString &) { return TemporaryNames::Of(QStringLiteral("1.mdl"), TemporaryNames::EndedEarlierBoot()); },
         "0.5,10", false, Untouched},
        {"another hidden file", [](const QString &) { return QStringLiteral(".notes"); }, "notes", false, Untouched},
        {"another machine's temporary of an earlier boot", ofRun(TemporaryNames::OtherMachine(TemporaryNames::EndedEarlierBoot())),
         picture, false, Untouched},
        {"a temporary of an unknown boot", ofRun(unknownBoot), cut, false, Untouched},
        {"an older version's temporary of an earlier boot", ofOlderRun(TemporaryNames::EndedEarlierBoot()), picture,
         false, Untouched},
        {"an ended run's whole picture", ofRun(TemporaryNames::EndedProcessIdReused()), picture, false, Recovered},
        {"an older version's ended run's whole picture of this boot", ofOlderRun(TemporaryNames::EndedProcessIdReused()),
         picture, false, Recovered},
        {"an earlier boot's cut picture", ofRun(TemporaryNames::EndedEarlierBoot()), cut, false, Removed},
    };
    const struct Place
    {
        QString folder;
        bool walked;
    } places[] = {{minuteFolder, true}, {album, true}, {snapshots, false}, {deeper, false},
                  {tree.root() + QStringLiteral("/foreign"), false}};
    // Every file below both folders, relative to the temporary folder they share.
    const QString base = ParentFolderGet(snapshots);
    ASSERT_EQ(ParentFolderGet(tree.root()), base);
    QMap<QString, QByteArray> expected;
    int index = 0;
    for (const Case &c : cases) {
        for (const Place &place : places) {
            const QString target = place.folder == minuteFolder ? FootageTree::fileName(1, minute.addSecs(index))
                                                                : QStringLiteral("picture %1.jpg").arg(index);
            const QString path = place.folder + u'/' + c.name(target);
            if (c.link) {
                ASSERT_TRUE(QDir().mkpath(place.folder));
                ASSERT_TRUE(QFile::link(outside + QStringLiteral("/picture.jpg"), path));
                continue;
            }
            FileWrite(path, c.bytes);
            const Outcome outcome = place.walked ? c.outcome : Untouched;
            if (outcome != Removed)
                expected.insert((outcome == Recovered ? place.folder + u'/' + target : path).mid(base.size() + 1), c.bytes);
        }
        ++index;
    }
    const auto files = [&] {
        QMap<QString, QByteArray> all;
        for (const QString &folder : {tree.root(), snapshots}) {
            const QMap<QString, QByteArray> below = FilesBelow(folder);
            for (auto it = below.cbegin(); it != below.cend(); ++it)
                all.insert(folder.mid(base.size() + 1) + u'/' + it.key(), it.value());
        }
        return all;
    };
    // A folder in the layout that is a link is not followed.
    const QString linked = TestEnvironment::newFolder(QStringLiteral("linked"));
    FileWrite(linked + u'/' + TemporaryNames::Of(FootageTree::fileName(1, minute.addSecs(60)), TemporaryNames::EndedEarlierBoot()),
              picture);
    ASSERT_TRUE(QFile::link(linked, ParentFolderGet(minuteFolder) + QStringLiteral("/06")));
    const QMap<QString, QByteArray> before = files();
    const QMap<QString, QByteArray> outsideBefore = FilesBelow(outside);
    const QMap<QString, QByteArray> linkedBefore = FilesBelow(linked);
    // The links stay as they are.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (QFileInfo(base + u'/' + it.key()).isSymLink())
            expected.insert(it.key(), it.value());
    }

    const TSV_RecoveryCounts counts = TemporariesRecover(tree.root(), snapshots, false);

    EXPECT_EQ(counts.recovered, 4);
    EXPECT_EQ(counts.removed, 2);
    const auto names = [](const QMap<QString, QByteArray> &found) { return QStringList(found.keys()).join(u'\n').toStdString(); };
    EXPECT_EQ(files(), expected) << "found:\n" << names(files()) << "\nexpected:\n" << names(expected);
    EXPECT_EQ(FilesBelow(outside), outsideBefore);
    EXPECT_EQ(FilesBelow(linked), linkedBefore);
}

// A placeholder is what a save leaves at a picture's name between taking the name and renaming
// the picture over it, where the file system has neither renames that never replace nor links.
// One of an ended run goes, and the picture its save had under way takes the name; a running
// run's stays, and so does anything else at the name: an empty file with no picture to take its
// name (a kill before the placeholder got its content tells no run), or a placeholder's bytes
// under another name.
TEST(TSV_TemporaryRecovery, APlaceholderOfAnEndedRunGoesAndThePictureTakesItsName)
{
    const QByteArray picture = JpegFixtures::Picture(64, 48);
    const TTemporaryRun ended = TemporaryNames::EndedProcessIdReused();
    const TTemporaryRun running = TemporaryNames::Running();
    const struct Case
    {
        const char *what;
        // What lies at the picture's name; a placeholder's is written for the name given.
        bool placeholder;
        TTemporaryRun run;
        const char *placeholderFor;
        // An ended run's whole temporary of the picture lies beside it.
        bool temporary;
        bool removed;
    } cases[] = {
        {"an ended run's placeholder and its picture", true, ended, nullptr, true, true},
        {"an ended run's placeholder alone", true, ended, nullptr, false, true},
        {"a running run's placeholder", true, running, nullptr, true, false},
        {"an empty file alone", false, ended, nullptr, false, false},
        {"a placeholder's bytes under another name", true, ended, "other.jpg", false, false},
    };
    const QDateTime minute = FootageTree::at(2024, 1, 31, 7, 5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FootageTree tree(TestEnvironment::newFolder(QStringLiteral("footage")));
        const QString snapshots = TestEnvironment::newFolder(QStringLiteral("snapshots"));
        const QString footage = tree.pathOf(1, minute);
        const QString manual = snapshots + QStringLiteral("/album/door.jpg");
        QMap<QString, QByteArray> written;
        for (const QString &path : {footage, manual}) {
            const QString name = PathLastNameGet(path);
            const QString standsOn = c.placeholderFor ? QString::fromLatin1(c.placeholderFor) : name;
            written[path] = c.placeholder ? PlaceholderTextBuild(QFile::encodeName(standsOn), c.run) : QByteArray();
            FileWrite(path, written[path]);
            if (c.temporary)
                FileWrite(ParentFolderGet(path) + u'/' + TemporaryNames::Of(name, ended), picture);
        }
        const TSV_RecoveryCounts counts = TemporariesRecover(tree.root(), snapshots, false);
        EXPECT_EQ(counts.placeholders, c.removed ? 2 : 0);
        for (const QString &path : {footage, manual}) {
            if (!c.removed)
                EXPECT_EQ(FileRead(path), written[path]) << qPrintable(path);
            else if (c.temporary)
                EXPECT_EQ(FileRead(path), picture) << qPrintable(path);
            else
                EXPECT_FALSE(QFileInfo::exists(path)) << qPrintable(path);
        }
        if (c.removed) {
            EXPECT_EQ(counts.recovered, c.temporary ? 2 : 0);
        }
    }
}

namespace {

// What lies at a picture's name beside its temporary.
enum class Laid { EmptyFile, OneByte, LinkToAnEmptyFile, Folder };
// The temporary beside it.
enum class Beside { EndedWhole, EndedCut, RunningWhole };

struct NameCase
{
    const char *what;
    Laid laid;
    Beside beside;
    // The file at the name goes and the picture takes its name.
    bool givesWay;
};

// Lays the case out at a footage picture's name and at an album picture's below the folders,
// recovers, and checks what each folder holds and the counts.
void NameCaseCheck(const NameCase &c, const QString &root, const QString &snapshots)
{
    const QByteArray picture = JpegFixtures::Picture(64, 48);
    const QDateTime time = FootageTree::at(2024, 1, 31, 7, 5, 59, 998);
    const QString outside = TestEnvironment::newFolder(QStringLiteral("outside"));
    FileWrite(outside + QStringLiteral("/empty.jpg"), QByteArray());
    const struct Place
    {
        QString path;
        QString next;
    } places[] = {
        {FootageTree(root).pathOf(1, time), FootageTree::fileName(1, time.addMSecs(1))},
        {snapshots + QStringLiteral("/album/door.jpg"), QStringLiteral("door (2).jpg")},
    };
    QMap<QString, QByteArray> expected[2];
    for (int i = 0; i < 2; ++i) {
        const QString &path = places[i].path;
        const QString folder = ParentFolderGet(path);
        const QString name = PathLastNameGet(path);
        ASSERT_TRUE(QDir().mkpath(folder));
        QByteArray laid;
        switch (c.laid) {
        case Laid::EmptyFile:
            FileWrite(path, laid);
            break;
        case Laid::OneByte:
            laid = "x";
            FileWrite(path, laid);
            break;
        case Laid::LinkToAnEmptyFile:
            laid = QFile::encodeName(outside + QStringLiteral("/empty.jpg"));
            ASSERT_TRUE(QFile::link(QFile::decodeName(laid), path));
            break;
        case Laid::Folder:
            ASSERT_TRUE(QDir().mkpath(path));
            break;
        }
        if (!c.givesWay && c.laid != Laid::Folder)
            expected[i].insert(name, laid);
        const TTemporaryRun run =
            c.beside == Beside::RunningWhole ? TemporaryNames::Running() : TemporaryNames::EndedEarlierBoot();
        const QString temporary = TemporaryNames::Of(name, run);
        FileWrite(folder + u'/' + temporary, c.beside == Beside::EndedCut ? picture.left(picture.size() / 2) : picture);
        if (c.beside == Beside::EndedWhole)
            expected[i].insert(c.givesWay ? name : places[i].next, picture);
        else if (c.beside == Beside::RunningWhole)
            expected[i].insert(temporary, picture);
    }

    const TSV_RecoveryCounts counts = TemporariesRecover(root, snapshots, false);

    EXPECT_EQ(counts.placeholders, c.givesWay ? 2 : 0);
    EXPECT_EQ(counts.recovered, c.beside == Beside::EndedWhole ? 2 : 0);
    EXPECT_EQ(counts.moved, c.beside == Beside::EndedWhole && !c.givesWay ? 2 : 0);
    EXPECT_EQ(counts.removed, c.beside == Beside::EndedCut ? 2 : 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(FilesBelow(ParentFolderGet(places[i].path)), expected[i]) << qPrintable(places[i].path);
        EXPECT_EQ(QFileInfo(places[i].path).isDir(), c.laid == Laid::Folder) << qPrintable(places[i].path);
    }
    EXPECT_EQ(FileRead(outside + QStringLiteral("/empty.jpg")), QByteArray());
}

} // namespace

// A placeholder whose content never reached the disk (a kill between its creation and its write,
// as on FAT sticks through FUSE) leaves an empty file at a picture's name beside the whole picture
// its run was saving: the empty file goes and the picture takes the name, as an empty file is never
// a picture. Anything else there stays and the picture takes the next free name: a file with one
// byte, a link to an empty file, a folder. An empty file stays too where no whole picture of an
// ended run is to take its name: beside a cut picture (removed) or a running run's temporary.
TEST(TSV_TemporaryRecovery, AnEmptyFileAtAWholePicturesNameGivesTheNameToThePicture)
{
    const NameCase cases[] = {
        {"an empty file beside an ended run's whole picture", Laid::EmptyFile, Beside::EndedWhole, true},
        {"one byte beside an ended run's whole picture", Laid::OneByte, Beside::EndedWhole, false},
        {"a link to an empty file beside an ended run's whole picture", Laid::LinkToAnEmptyFile, Beside::EndedWhole,
         false},
        {"a folder beside an ended run's whole picture", Laid::Folder, Beside::EndedWhole, false},
        {"an empty file beside an ended run's cut picture", Laid::EmptyFile, Beside::EndedCut, false},
        {"an empty file beside a running run's whole picture", Laid::EmptyFile, Beside::RunningWhole, false},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.what);
        NameCaseCheck(c, TestEnvironment::newFolder(QStringLiteral("footage")),
                      TestEnvironment::newFolder(QStringLiteral("snapshots")));
    }
}

// The same on a FAT stick through FUSE, where the picture takes its name through a placeholder of
// its own.
TEST(TSV_TemporaryRecovery, AnEmptyFileAtAWholePicturesNameGivesTheNameToThePictureOnAFatStick)
{
    FatStick stick;
    if (!stick.Unavailable().isEmpty())
        GTEST_SKIP() << stick.Unavailable().toStdString();
    const NameCase cases[] = {
        {"an empty file beside an ended run's whole picture", Laid::EmptyFile, Beside::EndedWhole, true},
        {"one byte beside an ended run's whole picture", Laid::OneByte, Beside::EndedWhole, false},
        {"an empty file beside an ended run's cut picture", Laid::EmptyFile, Beside::EndedCut, false},
    };
    int index = 0;
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = stick.Root() + QStringLiteral("/case%1").arg(index++);
        NameCaseCheck(c, folder + QStringLiteral("/footage"), folder + QStringLiteral("/snapshots"));
    }
}

// A recovery told to stop takes up no other file: here the stop comes once the first picture has
// its name, and every other temporary, in the same folder and in an album, stays as it was.
TEST(TSV_TemporaryRecovery, ARecoveryToldToStopTakesUpNoOtherFile)
{
    const QByteArray picture = JpegFixtures::Picture(64, 48);
    FootageTree tree(TestEnvironment::newFolder(QStringLiteral("footage")));
    const QString snapshots = TestEnvironment::newFolder(QStringLiteral("snapshots"));
    const QDateTime minute = FootageTree::at(2024, 1, 31, 7, 5);
    QStringList targets;
    for (int second = 0; second < 3; ++second)
        targets << tree.pathOf(1, minute.addSecs(second));
    targets << snapshots + QStringLiteral("/album/door.jpg");
    QStringList temporaries;
    for (const QString &target : targets) {
        temporaries << ParentFolderGet(target) + u'/' +
                           TemporaryNames::Of(PathLastNameGet(target), TemporaryNames::EndedEarlierBoot());
        FileWrite(temporaries.back(), picture);
    }
    const auto named = [&] {
        return int(std::count_if(targets.cbegin(), targets.cend(), [](const QString &target) { return QFileInfo::exists(target); }));
    };

    const TSV_RecoveryCounts counts = TemporariesRecover(tree.root(), snapshots, false, [&] { return named() > 0; });

    EXPECT_EQ(counts.recovered, 1);
    EXPECT_EQ(named(), 1);
    for (int i = 0; i < targets.size(); ++i) {
        if (!QFileInfo::exists(targets[i])) {
            EXPECT_EQ(FileRead(temporaries[i]), picture) << qPrintable(temporaries[i]);
        }
    }
}

// The recovery thread goes through the footage folders in use and then those given up earlier: an
// ended run's picture in each takes its name, and the recovery tells that it went through them all.
TEST(TSV_TemporaryRecovery, TheThreadRecoversTheFoldersInUseAndThoseGivenUpEarlier)
{
    const QByteArray picture = JpegFixtures::Picture(64, 48);
    const QDateTime minute = FootageTree::at(2024, 1, 31, 7, 5);
    FootageTree current(TestEnvironment::newFolder(QStringLiteral("footage")));
    FootageTree earlier(TestEnvironment::newFolder(QStringLiteral("stick")));
    const QString snapshots = TestEnvironment::newFolder(QStringLiteral("snapshots"));
    const QString earlierSnapshots = TestEnvironment::newFolder(QStringLiteral("stick-snapshots"));
    const QStringList targets = {current.pathOf(1, minute), earlier.pathOf(2, minute),
                                 earlierSnapshots + QStringLiteral("/album/door.jpg")};
    for (const QString &target : targets)
        FileWrite(ParentFolderGet(target) + u'/' + TemporaryNames::Of(PathLastNameGet(target), TemporaryNames::EndedEarlierBoot()),
                  picture);

    TSV_TemporaryRecovery recovery({current.root(), earlier.root()}, {snapshots, earlierSnapshots}, false);
    recovery.Start();
    recovery.WaitFor();
    EXPECT_TRUE(recovery.Completed());
    EXPECT_EQ(recovery.Counts().recovered, 3);
    for (const QString &target : targets)
        EXPECT_EQ(FileRead(target), picture) << qPrintable(target);
}
