/*
 * Checks building a disc file tree with TDiscNode and writing it through TDiscDrive onto a
 * pseudo-drive backed by an image file. PseudoDrive registers one such drive through
 * DiscDrivesOverride for its lifetime, so DiscDrivesList and TDiscDrive see it in place of the
 * system's drives; its destructor empties the list. Write reports progress and asks for
 * cancellation through TDiscWriteEvents, and failures arrive as EDiscError whose Kind() the tests
 * compare. DiscImageReader then unpacks the image so its files can be compared byte for byte.
 */
#include "Platform/Disc/DiscDrive.h"

#include "tests/support/DiscImageReader.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

QByteArray Pattern(int size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Bytes step by 7 and wrap, so the pattern has no long runs and a misplaced block shows in the
    // comparison.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

// A pseudo-drive on a new image file, listed instead of the system's drives for the test.
struct PseudoDrive
{
    explicit PseudoDrive(qint64 capacity = 0, int speed = 0, bool rewritable = true)
    {
        // Each drive gets a fresh folder and its image file is not created here, so a new drive
        // reads as blank.
        pseudoDrive.ImageFile = TestEnvironment::newFolder(QStringLiteral("disc")) + QStringLiteral("/disc.iso");
        pseudoDrive.Capacity = capacity;
        pseudoDrive.WriteSpeed = speed;
        pseudoDrive.Rewritable = rewritable;
        // Each construction replaces the whole list, so a later PseudoDrive hides an earlier one
        // from DiscDrivesList, and the destructor empties the list rather than restoring the
        // previous one.
        DiscDrivesOverride({pseudoDrive});
    }
    ~PseudoDrive() { DiscDrivesOverride({}); }
    // The "stdio:" prefix turns the image file's path into a drive path.
    QString Path() const { return QStringLiteral("stdio:") + pseudoDrive.ImageFile; }

    TDiscPseudoDrive pseudoDrive;
};

TDiscErrorKind WriteErrorKind(const QString &path, const TDiscNode &root, const TDiscWriteEvents &events = {})
{
    // Runs one write and returns the kind of error it throws; a write that succeeds is recorded as
    // a failure, and NotAvailable is returned only so the function has a value.
    try {
        TDiscDrive drive(path);
        drive.Write(root, QStringLiteral("TEST"), false, events);
    } catch (const EDiscError &error) {
        return error.Kind();
    }
    ADD_FAILURE() << "no error";
    return TDiscErrorKind::NotAvailable;
}

} // namespace

TEST(TDiscNode, NamesFoldersAndReplacing)
{
    const QString source = FileWrite(TestEnvironment::newFolder(QStringLiteral("src")) + QStringLiteral("/a.jpg"), "abc");
    TDiscNode root;
    TDiscNode *day = root.FolderCreate(QStringLiteral("20240131"));
    // Asking for an existing folder returns the same node, not a new one or an error.
    EXPECT_EQ(root.FolderCreate(QStringLiteral("20240131")), day);
    day->FileAdd(QStringLiteral("a.jpg"), source, false);
    root.DataAdd(QStringLiteral("x.ini"), "12345", false);
    EXPECT_EQ(root.FileCount(), 2);
    // Three bytes from the source file plus five from the data: TotalSize counts content bytes
    // across sub-folders.
    EXPECT_EQ(root.TotalSize(), 8);

    struct Case
    {
        const char *what;
        std::function<void()> call;
        TDiscErrorKind kind;
    };
    // Names are refused when empty, when they hold a separator, when they are "..", or at 65
    // characters; an existing name gives NameExists unless replacing is allowed, and even with it
    // a file cannot take a folder's place; a missing source gives WriteFailed.
    const Case cases[] = {
        {"empty name", [&] { root.FolderCreate(QString()); }, TDiscErrorKind::BadName},
        {"separator", [&] { root.DataAdd(QStringLiteral("a/b"), "", false); }, TDiscErrorKind::BadName},
        {"parent", [&] { root.FolderCreate(QStringLiteral("..")); }, TDiscErrorKind::BadName},
        {"too long", [&] { root.DataAdd(QString(65, u'n'), "", false); }, TDiscErrorKind::BadName},
        {"file exists", [&] { root.DataAdd(QStringLiteral("x.ini"), "", false); }, TDiscErrorKind::NameExists},
        {"folder over file", [&] { root.FolderCreate(QStringLiteral("x.ini")); }, TDiscErrorKind::NameExists},
        {"file over folder", [&] { root.DataAdd(QStringLiteral("20240131"), "", true); }, TDiscErrorKind::NameExists},
        {"missing source", [&] { root.FileAdd(QStringLiteral("m.jpg"), source + QStringLiteral("x"), false); },
         TDiscErrorKind::WriteFailed},
    };
    for (const Case &c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what;
        } catch (const EDiscError &error) {
            EXPECT_EQ(error.Kind(), c.kind) << c.what;
        }
    }
    // The failed calls left the tree as it was.
    EXPECT_TRUE(root.FileCount() == 2 && root.Find(QStringLiteral("x.ini"))->Data() == "12345");
    // With replacing allowed, the same name takes the new data.
    root.DataAdd(QStringLiteral("x.ini"), "9", true);
    EXPECT_EQ(root.Find(QStringLiteral("x.ini"))->Data(), "9");
}

TEST(TDiscNode, MergeReportsEachFile)
{
    TDiscNode staged;
    staged.FolderCreate(QStringLiteral("f"))->DataAdd(QStringLiteral("old"), "1", false);
    TDiscNode added;
    TDiscNode *folder = added.FolderCreate(QStringLiteral("f"));
    folder->DataAdd(QStringLiteral("new"), "22", false);
    added.DataAdd(QStringLiteral("top"), "333", false);
    QList<QPair<int, int>> steps;
    // Progress comes once per added file as a running count and the total: two files give (1, 2)
    // then (2, 2).
    staged.Merge(added, false, [&](int done, int total) { steps.append({done, total}); });
    EXPECT_EQ(steps, (QList<QPair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(staged.FileCount(), 3);
    // Merging the same tree again without replacing clashes on its names and throws; with
    // replacing, the size stays 1 + 2 + 3 = 6 because files are overwritten, not added twice.
    EXPECT_THROW(staged.Merge(added, false), EDiscError);
    EXPECT_NO_THROW(staged.Merge(added, true));
    EXPECT_EQ(staged.TotalSize(), 6);
}

TEST(TDiscDrive, ImageHoldsTheTreeByteForByte)
{
    PseudoDrive pseudo;
    const QString src = TestEnvironment::newFolder(QStringLiteral("src"));
    TDiscNode root;
    TDiscNode *minute = root.FolderCreate(QStringLiteral("Kivo Rizi Footage"))
                            ->FolderCreate(QStringLiteral("20240131"))
                            ->FolderCreate(QStringLiteral("07"))
                            ->FolderCreate(QStringLiteral("05"));
    // A 70000-byte file spans several blocks and the next one is empty, so both a multi-block file
    // and a zero-length one pass through the image.
    minute->FileAdd(QStringLiteral("001-20240131070512345.jpg"), FileWrite(src + QStringLiteral("/a"), Pattern(70000, 1)), false);
    minute->FileAdd(QStringLiteral("002-20240131070513000.jpg"), FileWrite(src + QStringLiteral("/b"), QByteArray()), false);
    root.DataAdd(QStringLiteral("autorun.inf"), "[autorun]\r\nOpen=KivoPlayer.exe", false);

    // With the override in place the pseudo-drive is the only drive listed, under its stdio: path.
    const QList<TDiscDriveInfo> drives = DiscDrivesList();
    ASSERT_EQ(drives.size(), 1);
    EXPECT_EQ(drives[0].Path, pseudo.Path());

    TDiscDrive drive(pseudo.Path());
    EXPECT_EQ(drive.MediaState(), TDiscMediaState::Blank);
    QList<QPair<int, int>> blocks;
    int preparing = -1;
    TDiscWriteEvents events;
    events.Preparing = [&](int seconds) { preparing = seconds; };
    events.Block = [&](int done, int total) { blocks.append({done, total}); };
    drive.Write(root, QStringLiteral("TEST"), false, events);
    EXPECT_EQ(preparing, 0) << "no speed reported, no estimate";
    ASSERT_FALSE(blocks.isEmpty());
    // The last report has done equal to total and no earlier one reaches it, so completion is
    // signalled exactly once.
    EXPECT_EQ(blocks.last().first, blocks.last().second);
    EXPECT_EQ(std::count_if(blocks.cbegin(), blocks.cend(), [](const auto &b) { return b.first >= b.second; }), 1)
        << "the end of writing is reported once";
    EXPECT_EQ(drive.MediaState(), TDiscMediaState::Written);

    const QString out = TestEnvironment::newFolder(QStringLiteral("out"));
    QString error;
    // The image is read back apart from the writer and compared file by file, the empty file
    // included.
    ASSERT_TRUE(DiscImageReader::Extract(pseudo.pseudoDrive.ImageFile, out, &error)) << qPrintable(error);
    const QMap<QString, QByteArray> expected{
        {QStringLiteral("Kivo Rizi Footage/20240131/07/05/001-20240131070512345.jpg"), Pattern(70000, 1)},
        {QStringLiteral("Kivo Rizi Footage/20240131/07/05/002-20240131070513000.jpg"), QByteArray()},
        {QStringLiteral("autorun.inf"), QByteArray("[autorun]\r\nOpen=KivoPlayer.exe")},
    };
    EXPECT_EQ(DiscImageReader::Tree(out), expected);
}

TEST(TDiscDrive, MediumStatesAndErase)
{
    PseudoDrive pseudo(0, 0, true);
    // Any content in the image file makes the medium read as written.
    FileWrite(pseudo.pseudoDrive.ImageFile, "written");
    TDiscDrive drive(pseudo.Path());
    EXPECT_EQ(drive.MediaState(), TDiscMediaState::Written);
    TDiscNode root;
    root.DataAdd(QStringLiteral("a"), "a", false);
    // A second TDiscDrive opens the same path while drive is alive, and writing to a written
    // medium is refused.
    EXPECT_EQ(WriteErrorKind(pseudo.Path(), root), TDiscErrorKind::NotWritable) << "only a blank disc is written";
    EXPECT_TRUE(drive.MediaRewritable());
    // Erasing a rewritable medium returns it to blank.
    drive.Erase(true);
    EXPECT_EQ(drive.MediaState(), TDiscMediaState::Blank);

    // This drive is not rewritable, so erasing throws and the medium stays written; it also hides
    // the first pseudo-drive from the list.
    PseudoDrive once(0, 0, false);
    FileWrite(once.pseudoDrive.ImageFile, "written");
    TDiscDrive recordable(once.Path());
    EXPECT_FALSE(recordable.MediaRewritable());
    EXPECT_THROW(recordable.Erase(true), EDiscError);
    EXPECT_EQ(recordable.MediaState(), TDiscMediaState::Written);
}

TEST(TDiscDrive, FullOrFailingTargetReportsFailure)
{
    const QString src = FileWrite(TestEnvironment::newFolder(QStringLiteral("src")) + QStringLiteral("/big.jpg"), Pattern(600000, 3));
    TDiscNode root;
    root.FileAdd(QStringLiteral("big.jpg"), src, false);

    // 300 KiB (307200 bytes) against a 600000-byte file: the size check fails before anything is
    // written, so no image file is left.
    PseudoDrive small(300 * 1024);
    EXPECT_EQ(TDiscDrive(small.Path()).Capacity(), 300 * 1024);
    EXPECT_EQ(WriteErrorKind(small.Path(), root), TDiscErrorKind::DiscFull);
    EXPECT_FALSE(QFileInfo::exists(small.pseudoDrive.ImageFile)) << "nothing written to a disc that is too small";

    // /dev/full opens but fails every write for lack of space, so the job ends with WriteFailed.
    EXPECT_EQ(WriteErrorKind(QStringLiteral("stdio:/dev/full"), root), TDiscErrorKind::WriteFailed);
    {
        // The failed job's worker may still be ending: the next write waits for it, not passes unwritten.
        PseudoDrive next;
        EXPECT_NO_THROW(TDiscDrive(next.Path()).Write(root, QStringLiteral("TEST"), false, {}));
        // The whole file reached the image, which also holds its file-system structures.
        EXPECT_GT(QFileInfo(next.pseudoDrive.ImageFile).size(), 600000);
    }
    // Lists a drive again after the inner PseudoDrive's destructor emptied the list.
    DiscDrivesOverride({small.pseudoDrive});
    // A drive path under a folder that does not exist gives DeviceMissing, and an empty tree gives
    // EmptyImage.
    EXPECT_EQ(WriteErrorKind(QStringLiteral("stdio:/no/such/folder/disc.iso"), root), TDiscErrorKind::DeviceMissing);
    EXPECT_EQ(WriteErrorKind(small.Path(), TDiscNode()), TDiscErrorKind::EmptyImage);
    QFile source(src);
    source.open(QIODevice::ReadOnly);
    EXPECT_EQ(source.readAll(), Pattern(600000, 3)) << "the source stays as it was";
}

TEST(TDiscDrive, CancelStopsTheWrite)
{
    // 2000 kB/s paces a 3 MB image over about a second and a half.
    PseudoDrive pseudo(0, 2000);
    const QString src = FileWrite(TestEnvironment::newFolder(QStringLiteral("src")) + QStringLiteral("/big.jpg"), Pattern(3000000, 5));
    TDiscNode root;
    root.FileAdd(QStringLiteral("big.jpg"), src, false);
    int lastBlock = 0, total = 0;
    int preparing = -1;
    TDiscWriteEvents events;
    events.Preparing = [&](int seconds) { preparing = seconds; };
    events.Block = [&](int done, int all) {
        lastBlock = done;
        total = all;
    };
    // Cancel is asked during the write and says stop once the first block has been reported.
    events.Cancel = [&] { return lastBlock > 0; };
    EXPECT_EQ(WriteErrorKind(pseudo.Path(), root, events), TDiscErrorKind::Cancelled);
    // With a write speed set, Preparing gives an estimate of 1, where the write without a speed
    // gave 0.
    EXPECT_EQ(preparing, 1);
    // The write stopped before the last block.
    EXPECT_LT(lastBlock, total);

    // The drive is free again afterwards.
    EXPECT_NO_THROW(TDiscDrive(pseudo.Path()).MediaState());
}

TEST(TDiscDrive, HandlerExceptionStopsTheWriteAndPassesOn)
{
    PseudoDrive pseudo(0, 2000);
    const QString src = FileWrite(TestEnvironment::newFolder(QStringLiteral("src")) + QStringLiteral("/big.jpg"), Pattern(3000000, 5));
    TDiscNode root;
    root.FileAdd(QStringLiteral("big.jpg"), src, false);
    TDiscWriteEvents events;
    // Throws from the first report after the start; the exception reaches the caller of Write.
    events.Block = [](int done, int) {
        if (done > 0)
            throw Exception(QStringLiteral("stop"));
    };
    TDiscDrive drive(pseudo.Path());
    EXPECT_THROW(drive.Write(root, QStringLiteral("TEST"), false, events), Exception);
}
