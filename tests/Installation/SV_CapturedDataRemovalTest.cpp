/*
 * Tests captured-footage removal in two steps. CapturedDataFoldersCollect lists the catalogue root
 * and the folders below it, parents before children. CapturedDataFoldersClean walks that list from
 * the end, deletes snapshot files through the given callback, removes folders that end up empty
 * and reports a running count of folders handled. The Removal fixture builds a FootageTree in a
 * fresh folder, points a catalogue at it and records each progress count. Files that do not match
 * the snapshot naming, and linked folders, are left in place.
 */
#include "Installation/SV_CapturedDataRemoval.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Footage/SV_Catalogue.h"
#include "tests/support/FootageTree.h"
#include "tests/support/TestEnvironment.h"
#include "xuLib/Common/FileSystemExt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

namespace {

QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return FootageTree::at(year, month, day, hour, minute, second);
}

// settings is declared before catalogue because catalogue is built with its address, and members
// are initialised in declaration order.
struct Removal
{
    FootageTree tree{TestEnvironment::newFolder(QStringLiteral("footage")) + QStringLiteral("/Kivo Rizi Footage")};
    TSV_Settings settings;
    TSV_Catalogue catalogue{&settings};
    QList<int> progress;

    Removal()
    {
        // The root is created before anything is added, so even cases that only place files
        // directly in it have an existing folder.
        QDir().mkpath(tree.root());
        catalogue.RootValueSet(tree.root());
    }

    // The default deletes with FileDeleteEx. Tests pass their own callback to watch the order of
    // deletions or to make one of them fail.
    void Run(const TSV_SnapshotFileDelete &fileDelete = [](const QString &file) { FileDeleteEx(file); })
    {
        CapturedDataFoldersClean(CapturedDataFoldersCollect(catalogue), fileDelete,
                                 [this](int taken) { progress.append(taken); });
    }
};

} // namespace

TEST(CapturedDataRemoval, FoldersComeParentsFirstAndAreCleanedFromTheLast)
{
    Removal removal;
    removal.tree.add(1, at(2024, 1, 31, 7, 5));
    removal.tree.add(2, at(2024, 1, 31, 7, 6));
    removal.tree.add(1, at(2024, 2, 1, 23, 59));
    const QString root = removal.tree.root();
    // The root comes first, then each day folder followed by its hour and minute folders, in
    // ascending order.
    const QStringList expected = {root,
                                  root + QStringLiteral("/20240131"),
                                  root + QStringLiteral("/20240131/07"),
                                  root + QStringLiteral("/20240131/07/05"),
                                  root + QStringLiteral("/20240131/07/06"),
                                  root + QStringLiteral("/20240201"),
                                  root + QStringLiteral("/20240201/23"),
                                  root + QStringLiteral("/20240201/23/59")};
    EXPECT_EQ(CapturedDataFoldersCollect(removal.catalogue), expected);

    QStringList deleted;
    removal.Run([&](const QString &file) {
        deleted.append(file);
        FileDeleteEx(file);
    });
    // The walk runs from the end of the list, so the 2 February snapshot goes first and 07/05 goes
    // last.
    EXPECT_EQ(deleted, (QStringList{removal.tree.pathOf(1, at(2024, 2, 1, 23, 59)),
                                    removal.tree.pathOf(2, at(2024, 1, 31, 7, 6)),
                                    removal.tree.pathOf(1, at(2024, 1, 31, 7, 5))}));
    // One count per collected folder, eight including the root, each taken after that folder is
    // handled.
    EXPECT_EQ(removal.progress, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(QFileInfo::exists(root));
}

TEST(CapturedDataRemoval, DeletesOnlySnapshotsAndTheFoldersTheyLeaveEmpty)
{
    const QDateTime minute = at(2024, 1, 31, 7, 5, 12);
    const struct
    {
        const char *name;
        std::function<void(FootageTree &tree)> build;
        // What is left below the root; the root itself stays exactly when something is left.
        QSet<QString> left;
    } cases[] = {
        {"only snapshots", [&](FootageTree &tree) { tree.fill({1, 2, 3}, at(2024, 1, 31, 23, 58), at(2024, 2, 1, 0, 3), 45000); }, {}},
        {"a foreign file in a minute folder",
         [&](FootageTree &tree) {
             tree.fill({1, 2}, at(2024, 1, 31, 7, 4), at(2024, 1, 31, 7, 6), 20000);
             // A foreign file keeps its minute folder and that folder's parents.
             tree.foreignAdd(QStringLiteral("20240131/07/05/notes.txt"));
         },
         {"20240131/", "20240131/07/", "20240131/07/05/", "20240131/07/05/notes.txt"}},
        {"a motion-level log in a day folder",
         [&](FootageTree &tree) {
             tree.add(1, minute);
             // The .mdl log keeps the day folder, but the hour and minute folders below it are
             // emptied and removed.
             tree.motionLogAdd(3, minute.date(), {{minute.time(), 40}});
         },
         {"20240131/", "20240131/3.mdl"}},
        {"snapshots in the root",
         [&](FootageTree &tree) {
             // Snapshot-named files directly in the root are deleted as well.
             tree.foreignAdd(FootageTree::fileName(1, minute));
             tree.foreignAdd(FootageTree::fileName(2, minute));
         },
         {}},
        {"names that only look like snapshots, and the manual snapshots folder",
         [&](FootageTree &tree) {
             // Each look-alike and the folders holding it stay, while the one real snapshot is
             // removed.
             tree.add(1, minute);
             tree.foreignAdd(QStringLiteral("Snapshots/001-20240131070512345.jpg"));
             tree.foreignAdd(QStringLiteral("abc-notes.jpg"));
             tree.foreignAdd(QStringLiteral("20240131/07/05/001-20240131070512345 - Copy.jpg"));
             tree.foreignAdd(QStringLiteral("20240131/07/05/001-20240131076512345.jpg"));
         },
         {"Snapshots/", "Snapshots/001-20240131070512345.jpg", "abc-notes.jpg", "20240131/", "20240131/07/",
          "20240131/07/05/", "20240131/07/05/001-20240131070512345 - Copy.jpg",
          "20240131/07/05/001-20240131076512345.jpg"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Removal removal;
        c.build(removal.tree);
        removal.Run();
        EXPECT_EQ(QFileInfo::exists(removal.tree.root()), !c.left.isEmpty());
        if (!c.left.isEmpty()) {
            EXPECT_EQ(FootageTree::entries(removal.tree.root()), c.left);
        }
    }
}

TEST(CapturedDataRemoval, ReadOnlySnapshotsGoToo)
{
    Removal removal;
    const QString file = removal.tree.add(1, at(2024, 1, 31, 7, 5));
    // With only the owner read bit set, the snapshot is still deleted.
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner));
    removal.Run();
    EXPECT_FALSE(QFileInfo::exists(removal.tree.root()));
}

TEST(CapturedDataRemoval, ALinkedDayFolderIsNotFollowed)
{
    Removal removal;
    FootageTree elsewhere(TestEnvironment::newFolder(QStringLiteral("elsewhere")));
    const QString target = elsewhere.add(1, at(2024, 3, 1, 9, 30));
    // The linked day folder and the linked snapshot name stay in the root, and the target outside
    // the tree survives.
    ASSERT_TRUE(QFile::link(elsewhere.root() + QStringLiteral("/20240301"), removal.tree.root() + QStringLiteral("/20240301")));
    const QString linkedSnapshot = FootageTree::fileName(2, at(2024, 3, 1, 9, 31));
    ASSERT_TRUE(QFile::link(target, removal.tree.root() + u'/' + linkedSnapshot));
    removal.tree.add(1, at(2024, 1, 31, 7, 5));
    removal.Run();
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(FootageTree::entries(removal.tree.root()), (QSet<QString>{QStringLiteral("20240301"), linkedSnapshot}));
}

TEST(CapturedDataRemoval, AFailingDeleteStopsWithItsErrorAndEarlierDeletionsStay)
{
    Removal removal;
    // Files are taken from the latest minute down: 9:00 is deleted, 8:00 fails and 7:00 is never
    // reached.
    const QString first = removal.tree.add(1, at(2024, 1, 31, 9, 0));
    const QString failing = removal.tree.add(1, at(2024, 1, 31, 8, 0));
    const QString later = removal.tree.add(1, at(2024, 1, 31, 7, 0));
    try {
        removal.Run([&](const QString &file) {
            // A folder where the file was: unlinking it fails, even for root.
            if (file == failing) {
                ASSERT_TRUE(QFile::remove(file));
                ASSERT_TRUE(QDir().mkdir(file));
            }
            FileDeleteEx(file);
        });
        ADD_FAILURE() << "the removal went on";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("FileDeleteEx(): Can not delete file ") + failing);
    }
    EXPECT_FALSE(QFileInfo::exists(first));
    // The 9:00 minute folder is already gone, so folders are removed as the walk goes rather than
    // at the end.
    EXPECT_FALSE(QFileInfo::exists(ParentFolderGet(first)));
    EXPECT_TRUE(QFileInfo::exists(later));
}
