#include "Source/Footage/SV_TemporaryRecovery.h"

#include "Source/Footage/SV_Snapshot.h"
#include "tests/Source/Media/JpegFixtures.h"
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
// run's stays, and so does anything else at the name: an empty file (a kill before the
// placeholder got its content cannot be told from another program's file) or a placeholder's
// bytes under another name.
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
        {"an empty file", false, ended, nullptr, true, false},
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
