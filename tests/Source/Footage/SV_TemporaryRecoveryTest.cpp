#include "Source/Footage/SV_TemporaryRecovery.h"

#include "Source/Footage/SV_Snapshot.h"
#include "tests/Source/Media/JpegFixtures.h"
#include "tests/support/FootageTree.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/FileSystemExt.h"

#include <QFile>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// A moment after every file the test writes.
timespec Later()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    now.tv_sec += 60;
    return now;
}

QByteArray WithTrailer(const QByteArray &jpeg, const QString &text)
{
    TSV_Watermark trailer;
    trailer.TextSet(text);
    return jpeg + trailer.TrailerBuild(jpeg);
}

} // namespace

// Each kind of leftover of the writer, alone in a minute folder of the footage and in an album of
// the manual snapshots: what takes its name, what is removed, and what stays untouched.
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
        bool nameTaken;
        Outcome outcome;
    } cases[] = {
        {"a whole picture", picture, false, false, Kept},
        {"a whole picture with its trailer", marked, true, false, Kept},
        {"a whole picture whose name is taken", picture, false, true, Removed},
        {"a picture cut in its scan", cutInScan, false, false, Removed},
        {"a picture cut before its end", picture.left(picture.size() - 40), false, false, Removed},
        {"an empty file", QByteArray(), false, false, Removed},
        {"a picture without the trailer its footage has", picture, true, false, Removed},
        {"a picture whose trailer is cut", trailerCut, true, false, Removed},
    };
    const QDateTime minute = FootageTree::at(2024, 1, 31, 7, 5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FootageTree tree(TestEnvironment::newFolder(QStringLiteral("footage")));
        const QString snapshots = TestEnvironment::newFolder(QStringLiteral("snapshots"));
        const QString footage = tree.pathOf(1, minute);
        const QString manual = snapshots + QStringLiteral("/album/2024/door.jpg");
        for (const QString &path : {footage, manual}) {
            const QString temporary = ParentFolderGet(path) + QStringLiteral("/.") + PathLastNameGet(path) +
                                      QStringLiteral(".~a1");
            FileWrite(temporary, c.bytes);
            if (c.nameTaken)
                FileWrite(path, "older");
        }
        const TSV_RecoveryCounts counts =
            TemporariesRecover(tree.root(), snapshots, c.trailerRequired, Later());
        EXPECT_EQ(counts.recovered, c.outcome == Kept ? 2 : 0);
        EXPECT_EQ(counts.removed, c.outcome == Removed ? 2 : 0);
        for (const QString &path : {footage, manual}) {
            const bool named = c.outcome == Kept || c.nameTaken;
            EXPECT_EQ(FootageTree::entries(ParentFolderGet(path)),
                      named ? QSet<QString>{PathLastNameGet(path)} : QSet<QString>())
                << qPrintable(path);
            if (named) {
                EXPECT_EQ(FileRead(path), c.outcome == Kept ? c.bytes : QByteArray("older")) << qPrintable(path);
            }
        }
    }
}

// Only the writer's own leftovers of pictures are touched: temporaries made after the recovery
// started (the running writer's), a link named like one, a temporary of another file, hidden files
// of other kinds and temporaries outside the footage layout all stay; no link is followed.
TEST(TSV_TemporaryRecovery, NothingButTheWritersOldTemporariesOfPicturesIsTouched)
{
    const QByteArray picture = JpegFixtures::Picture(64, 48);
    FootageTree tree(TestEnvironment::newFolder(QStringLiteral("footage")));
    const QString outside = TestEnvironment::newFolder(QStringLiteral("outside"));
    const QString minute = ParentFolderGet(tree.pathOf(1, FootageTree::at(2024, 1, 31, 7, 5)));
    const QString snapshot = QStringLiteral("001-20240131070500000.jpg");
    FileWrite(minute + QStringLiteral("/.1.mdl.~d4"), "0.5,10");
    FileWrite(minute + QStringLiteral("/.notes"), "notes");
    FileWrite(tree.root() + QStringLiteral("/foreign/.") + snapshot + QStringLiteral(".~e5"), picture);
    FileWrite(minute + QStringLiteral("/.") + snapshot + QStringLiteral(".~f6"), picture);
    FileWrite(outside + QStringLiteral("/.") + snapshot + QStringLiteral(".~b2"), picture);
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/.") + snapshot + QStringLiteral(".~b2"),
                            minute + QStringLiteral("/.") + snapshot + QStringLiteral(".~c3")));
    ASSERT_TRUE(QFile::link(outside, ParentFolderGet(minute) + QStringLiteral("/06")));
    const QSet<QString> before = FootageTree::entries(tree.root());
    const QSet<QString> outsideBefore = FootageTree::entries(outside);

    timespec start{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &start);
    start.tv_sec -= 60;
    const TSV_RecoveryCounts counts = TemporariesRecover(tree.root(), QString(), false, start);
    EXPECT_EQ(counts.recovered, 0);
    EXPECT_EQ(counts.removed, 0);
    EXPECT_EQ(FootageTree::entries(tree.root()), before);
    EXPECT_EQ(FootageTree::entries(outside), outsideBefore);

    // The same tree once its files are older than the recovery: only the picture's temporary goes.
    const TSV_RecoveryCounts later = TemporariesRecover(tree.root(), QString(), false, Later());
    EXPECT_EQ(later.recovered, 1);
    EXPECT_EQ(later.removed, 0);
    QSet<QString> expected = before;
    expected.remove(QStringLiteral("20240131/07/05/.") + snapshot + QStringLiteral(".~f6"));
    expected.insert(QStringLiteral("20240131/07/05/") + snapshot);
    EXPECT_EQ(FootageTree::entries(tree.root()), expected);
    EXPECT_EQ(FootageTree::entries(outside), outsideBefore);
}
