/*
 * Tests the catalogue base: building and parsing snapshot paths, checking folder and file names,
 * camera names, period start times, and searches over real folder trees on disk. Paths follow
 * root/YYYYMMDD/HH/MM/CCC-YYYYMMDDHHMMSSmmm.jpg, as the cases below show. TestCatalogue supplies a
 * root and hands out a TestNamer, which gives camera 5 its own name. The Footage fixture pairs a
 * fresh FootageTree with a catalogue rooted at it, so each test fills the tree first and searches
 * after. Searches return a TSV_FindFileResult and write the path they land on into an output
 * string.
 */
#include "Source/Footage/SV_CatalogueCommon.h"

#include "Source/Footage/SV_Snapshot.h"
#include "tests/support/FootageTree.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <QDir>

#include <gtest/gtest.h>

// Outside the anonymous namespace: messages carry the class names.
class TestNamer : public TSV_Catalogue_ImageNamerBase
{
public:
    using TSV_Catalogue_ImageNamerBase::TSV_Catalogue_ImageNamerBase;
    // Camera 5 gets a fixed name and every other number falls back to the default name.
    // CameraNames shows that the catalogue's CameraName and CameraNameFromFileName both answer
    // through this override.
    QString CameraNameGet(int cameraNumber) override
    {
        return cameraNumber == 5 ? QStringLiteral("Garden") : TSV_CatalogueBase::CameraDefaultNameGet(cameraNumber);
    }
};

// Constructed with no argument, the root stays empty, which gives the unrooted catalogue that the
// argument checks expect to fail with "Catalogue Root Directory not assigned".
class TestCatalogue : public TSV_CatalogueBase
{
public:
    explicit TestCatalogue(const QString &root = QString()) { RootValueSet(root); }

protected:
    // The namer is given this catalogue, and CameraNames checks that ImageNamer()->Catalogue()
    // returns the same pointer.
    std::unique_ptr<TSV_Catalogue_ImageNamerBase> ImageNamerCreate() override
    {
        return std::make_unique<TestNamer>(this);
    }
};

namespace {

// Converts a Qt time into the catalogue's numeric TDateTime, so expected values compare directly
// with what the catalogue parses and returns.
TDateTime T(const QDateTime &time)
{
    return DateTimeEncode(time.date(), time.time());
}

// Forwards to FootageTree::at so that expectations and the files the tree writes use the same
// times.
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0)
{
    return FootageTree::at(year, month, day, hour, minute, second, msec);
}

// A catalogue over a fresh generated tree.
struct Footage
{
    // Declared before the catalogue, so the tree and its root folder exist when the catalogue
    // member is initialised from tree.root().
    FootageTree tree{TestEnvironment::newFolder(QStringLiteral("footage"))};
    TestCatalogue catalogue{tree.root()};

    // Formats the camera as its three-digit string, runs SnapshotFindFrom and checks the result
    // code. It returns the file only on ffrFound, so tests can compare it with tree.pathOf, and an
    // empty string otherwise.
    QString findFrom(int camera, bool forward, const QDateTime &time, int step = 1,
                     TSV_FindFileResult expected = ffrFound)
    {
        QString file;
        const TSV_FindFileResult result =
            catalogue.SnapshotFindFrom(TSV_CatalogueBase::CameraNumberToStr(camera), forward, T(time), file, step);
        EXPECT_EQ(result, expected);
        return result == ffrFound ? file : QString();
    }
};

} // namespace

TEST(SV_CatalogueCommon, PathsAndNames)
{
    const TDateTime time = T(at(2024, 1, 31, 7, 5, 12, 345));
    struct Case
    {
        int camera;
        bool nameOnly;
        QString root;
        QString path;
    };
    // A trailing slash on the root is not doubled, a root of "/" gives a single leading slash,
    // nameOnly drops the folders, and cameras 0 and 999 still take three digits.
    const Case cases[] = {
        {7, false, "/F", "/F/20240131/07/05/007-20240131070512345.jpg"},
        {7, false, "/F/", "/F/20240131/07/05/007-20240131070512345.jpg"},
        {7, true, QString(), "007-20240131070512345.jpg"},
        {999, true, QString(), "999-20240131070512345.jpg"},
        {0, false, "/", "/20240131/07/05/000-20240131070512345.jpg"},
    };
    for (const Case &c : cases) {
        QString path;
        // With the fourth argument false, an empty root raises no error in these cases. With it
        // true, an empty root throws, as checked below.
        TSV_CatalogueBase::ImagePathBuild(c.camera, c.nameOnly, path, false, c.root, time);
        EXPECT_EQ(path, c.path);
    }
    const struct
    {
        TDateTime time;
        const char *name;
    } times[] = {
        {T(at(2024, 12, 31, 23, 59, 59, 999)), "001-20241231235959999.jpg"},
        {T(at(2024, 2, 29, 0, 0, 0, 0)), "001-20240229000000000.jpg"},
        {T(at(1999, 1, 1, 0, 0, 0, 1)), "001-19990101000000001.jpg"},
    };
    // The stamp is year, month, day, hour, minute, second and milliseconds in fixed widths. These
    // cases cover the last millisecond of a year, a leap day and a year in the 1900s.
    for (const auto &c : times)
        EXPECT_EQ(TSV_CatalogueBase::ImageFileNameFormat(1, c.time), QString::fromLatin1(c.name));

    QString path;
    EXPECT_EQ(ErrorOf([&] { TSV_CatalogueBase::ImagePathBuild(7, false, path, true, QString(), time); }),
              QStringLiteral("Catalogue Root Directory not assigned"));
    // Cameras 1000 and -1 fall outside the three-digit range that 0 and 999 fit. Only that an
    // error occurs is checked, not its text.
    EXPECT_NE(ErrorOf([] { TSV_CatalogueBase::ImageFileNameFormat(1000, 45000); }), QStringLiteral("<none>"));
    EXPECT_NE(ErrorOf([] { TSV_CatalogueBase::ImageFileNameFormat(-1, 45000); }), QStringLiteral("<none>"));

    const QString root = TestEnvironment::newFolder(QStringLiteral("create"));
    TestCatalogue catalogue(root);
    // Besides building the path, this call creates the day, hour and minute folders, as the exists
    // check shows.
    catalogue.ImagePathGet(7, true, time, path);
    EXPECT_EQ(path, root + QStringLiteral("/20240131/07/05/007-20240131070512345.jpg"));
    EXPECT_TRUE(QDir(root + QStringLiteral("/20240131/07/05")).exists());

    // A plain file takes the day folder's name, so creating 20240201/08/00 fails. The error names
    // the whole minute folder path with its trailing slash.
    QFile blocker(root + QStringLiteral("/20240201"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_EQ(ErrorOf([&] { catalogue.ImagePathGet(7, true, T(at(2024, 2, 1, 8)), path); }),
              QStringLiteral("Error creating Catalogue directory: ") + root + QStringLiteral("/20240201/08/00/"));
}

TEST(SV_CatalogueCommon, FileNameToDateTime)
{
    // Folders in front of the name do not matter. Only the file name's stamp is read.
    EXPECT_EQ(TSV_CatalogueBase::FileNameToDateTime(QStringLiteral("/F/20240131/07/05/007-20240131070512345.jpg")),
              T(at(2024, 1, 31, 7, 5, 12, 345)));
    // The camera field and character 4 are not read; an upper-case extension is cut off.
    EXPECT_EQ(TSV_CatalogueBase::FileNameToDateTime(QStringLiteral("abcx20240131070512345.JPG")),
              T(at(2024, 1, 31, 7, 5, 12, 345)));
    // The namer's static version also accepts a name with no extension.
    EXPECT_EQ(TSV_Catalogue_ImageNamerBase::FileNameToDateTime(QStringLiteral("001-20240229235959999")),
              T(at(2024, 2, 29, 23, 59, 59, 999)));

    struct Case
    {
        const char *path;
        const char *error;
    };
    // A 16-digit stamp or a suffixed copy name fails the overall check with "is not valid". A
    // non-digit fails the field it sits in, and the message quotes that field: "34x" is the
    // millisecond field and " 1" the month field. Fields that parse but give February 30, hour 24
    // or minute 60 fail date or time encoding.
    const Case cases[] = {
        {"/F/007-2024013107051234.jpg", "FileNameToDateTime: FileName /F/007-2024013107051234.jpg is not valid"},
        {"001-20240131070512345 - Copy.jpg", "FileNameToDateTime: FileName 001-20240131070512345 - Copy.jpg is not valid"},
        {"001-2024013107051234x.jpg", "'34x' is not a valid integer value"},
        {"001-2024 131070512345.jpg", "' 1' is not a valid integer value"},
        {"001-20240230070512345.jpg", "Invalid argument to date encode"},
        {"001-20240131240512345.jpg", "Invalid argument to time encode"},
        {"001-20240131076012345.jpg", "Invalid argument to time encode"},
    };
    for (const Case &c : cases) {
        // Only EConvertError is caught. Any other exception type escapes and fails the test, and a
        // missing throw is reported through ADD_FAILURE.
        try {
            TSV_CatalogueBase::FileNameToDateTime(QString::fromLatin1(c.path));
            ADD_FAILURE() << c.path;
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.error)) << c.path;
        }
    }
}

// A taken snapshot name moves on to the same camera's next millisecond of the calendar, in the
// folders that name belongs to; a path outside the layout has no next name.
TEST(SV_CatalogueCommon, ImagePathNextIsTheNextMillisecondInItsOwnFolders)
{
    // The next name adds one millisecond and carries across seconds, minutes, hours, a leap day
    // and a year end, with the folders rebuilt to match. The result is empty when the folders
    // disagree with the stamp, the name has a suffix, the folders are not day/hour/minute, nothing
    // precedes the day folder, or no later time exists.
    const struct
    {
        const char *taken;
        const char *next;
    } cases[] = {
        {"/F/20261025/02/30/003-20261025023000000.jpg", "/F/20261025/02/30/003-20261025023000001.jpg"},
        {"/F/20261025/02/30/003-20261025023000999.jpg", "/F/20261025/02/30/003-20261025023001000.jpg"},
        {"/F/20261025/02/59/003-20261025025959999.jpg", "/F/20261025/03/00/003-20261025030000000.jpg"},
        {"/F/20240229/23/59/120-20240229235959999.jpg", "/F/20240301/00/00/120-20240301000000000.jpg"},
        {"/F/20241231/23/59/001-20241231235959999.jpg", "/F/20250101/00/00/001-20250101000000000.jpg"},
        {"/20240131/07/05/007-20240131070512345.jpg", "/20240131/07/05/007-20240131070512346.jpg"},
        {"F/20240131/07/05/007-20240131070512345.jpg", "F/20240131/07/05/007-20240131070512346.jpg"},
        {"/F/20240131/07/06/007-20240131070512345.jpg", ""},
        {"/F/20240131/08/05/007-20240131070512345.jpg", ""},
        {"/F/20240131/07/05/007-20240131070512345 (2).jpg", ""},
        {"/F/Snapshots/album/007-20240131070512345.jpg", ""},
        {"20240131/07/05/007-20240131070512345.jpg", ""},
        {"/F/99991231/23/59/007-99991231235959999.jpg", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TSV_CatalogueBase::ImagePathNext(QString::fromLatin1(c.taken)), QString::fromLatin1(c.next)) << c.taken;
}

TEST(SV_CatalogueCommon, NameTests)
{
    struct Case
    {
        const char *path;
        bool valid;
    };
    // IsImageFileName is stricter than FileNameToDateTime above. It needs a lower-case ".jpg", a
    // three-digit camera, a '-' separator, exactly 17 digits and a real calendar time, and it
    // rejects the empty string.
    const Case files[] = {
        {"/F/20240131/07/05/007-20240131070512345.jpg", true},
        {"007-20241231235959999.jpg", true},
        {"007-20240131070512345.JPG", false},
        {"007-20240131070512345 - Copy.jpg", false},
        {"007-20240131070512345(1).jpg", false},
        {"007-2024013107051234.jpg", false},
        {"007x20240131070512345.jpg", false},
        {"0a7-20240131070512345.jpg", false},
        {"007-20240230070512345.jpg", false},
        {"007-20240131240512345.jpg", false},
        {"007-20240131076012345.jpg", false},
        {"007-20240131070560345.jpg", false},
        {"007-2024013107051234a.jpg", false},
        {"007-20240131070512345.jpeg", false},
        {"", false},
    };
    for (const Case &c : files)
        EXPECT_EQ(TSV_CatalogueBase::IsImageFileName(QString::fromLatin1(c.path)), c.valid) << c.path;

    struct FolderCase
    {
        const char *name;
        int level;
        bool valid;
    };
    // Level 0 is a day folder of eight digits forming a real date, with any leading path allowed.
    // Level 1 is a two-digit hour from 00 to 23 and level 2 a two-digit minute from 00 to 59.
    // Levels 3 and -1 give false rather than an error.
    const FolderCase folders[] = {
        {"20240131", 0, true},  {"/F/20240229", 0, true}, {"20230229", 0, false}, {"20240230", 0, false},
        {"2024013", 0, false},  {"202401311", 0, false},  {"2024O131", 0, false}, {"Snapshots", 0, false},
        {"00", 1, true},        {"23", 1, true},          {"24", 1, false},       {"7", 1, false},
        {"007", 1, false},      {"59", 2, true},          {"60", 2, false},       {"5", 2, false},
        {"05", 3, false},       {"20240131", -1, false},
    };
    for (const FolderCase &c : folders)
        EXPECT_EQ(TSV_CatalogueBase::FolderNameIsValid(QString::fromLatin1(c.name), c.level), c.valid)
            << c.name << " level " << c.level;
}

// DirToDateTime reads the day folder plus one further component per level. It returns the time at
// the start of that day, hour or minute, and it accepts a trailing slash.
TEST(SV_CatalogueCommon, FolderTimes)
{
    TestCatalogue catalogue(QStringLiteral("/F"));
    struct Case
    {
        const char *path;
        int level;
        bool valid;
        QDateTime time;
    };
    const Case cases[] = {
        {"/F/20240131", 0, true, at(2024, 1, 31)},
        {"/F/20240131/", 0, true, at(2024, 1, 31)},
        {"/F/20240131/07", 1, true, at(2024, 1, 31, 7)},
        {"/F/20240131/23/59", 2, true, at(2024, 1, 31, 23, 59)},
        {"/F/2024013/07/05", 2, false, {}},
        {"/F/20240131/7/05", 2, false, {}},
        {"/F/20240131/07/5", 2, false, {}},
        {"/F/Snapshots", 0, false, {}},
        {"/F/20240230", 0, false, {}},
    };
    for (const Case &c : cases) {
        // The -1 sentinel shows that on a false result the output time is left as it was.
        TDateTime time = -1;
        EXPECT_EQ(catalogue.DirToDateTime(QString::fromLatin1(c.path), c.level, time), c.valid) << c.path;
        EXPECT_NEAR(time, c.valid ? T(c.time) : -1, 1e-9) << c.path;
    }
    TDateTime time = 0;
    // Level 3 throws, and the message carries the namer's class name rather than the catalogue's.
    // Too few path components for the level raise an assertion failure instead.
    EXPECT_EQ(ErrorOf([&] { catalogue.DirToDateTime(QStringLiteral("/F/20240131"), 3, time); }),
              QStringLiteral("TestNamer.DirToDateTime: unknown folder type"));
    EXPECT_THROW(catalogue.DirToDateTime(QStringLiteral("07/05"), 2, time), EAssertionFailed);
}

TEST(SV_CatalogueCommon, CameraNames)
{
    TestCatalogue catalogue;
    EXPECT_EQ(TSV_CatalogueBase::CameraNumberFromFileName(QStringLiteral("/F/20240131/07/05/042-20240131070512345.jpg")),
              QStringLiteral("042"));
    EXPECT_EQ(TSV_CatalogueBase::CameraNumberToStr(7), QStringLiteral("007"));
    EXPECT_EQ(TSV_CatalogueBase::CameraDefaultNameGet(7), QStringLiteral("Camera #007"));
    EXPECT_EQ(catalogue.CameraName(5), QStringLiteral("Garden"));
    EXPECT_EQ(catalogue.CameraNameFromFileName(QStringLiteral("/F/005-20240131070512345.jpg")), QStringLiteral("Garden"));
    EXPECT_EQ(catalogue.CameraNameFromFileName(QStringLiteral("/F/012-20240131070512345.jpg")),
              QStringLiteral("Camera #012"));
    EXPECT_EQ(catalogue.ImageNamer()->Catalogue(), &catalogue);
}

TEST(SV_CatalogueCommon, SnapshotPeriods)
{
    // TDateTime counts days, so 1/1440 is one minute and 1/24 one hour. Periods 0 to 8 step back
    // 0, 1, 10 and 30 minutes, then 1, 2, 5 and 10 hours, then a day from now.
    const double lengths[] = {0, 1.0 / 1440, 10.0 / 1440, 30.0 / 1440, 1.0 / 24, 2.0 / 24, 5.0 / 24, 10.0 / 24, 1};
    for (int period = 0; period <= 8; ++period) {
        // Reading the clock before and after the call brackets the time it took, with a small
        // tolerance for rounding.
        const TDateTime before = DateTimeNow();
        const TDateTime time = SnapshotPeriodToDateTime(period);
        const TDateTime after = DateTimeNow();
        EXPECT_GE(time, before - lengths[period] - 1e-9) << period;
        EXPECT_LE(time, after - lengths[period] + 1e-9) << period;
    }
    // Periods outside 0..8, here 9 and -1, throw the same error.
    EXPECT_EQ(ErrorOf([] { SnapshotPeriodToDateTime(9); }), QStringLiteral("SnapshotPeriodToDateTime: not handled period"));
    EXPECT_EQ(ErrorOf([] { SnapshotPeriodToDateTime(-1); }), QStringLiteral("SnapshotPeriodToDateTime: not handled period"));
}

// Files are laid out so that backward steps must cross minute, hour, day and month folders,
// including folders that are absent.
TEST(SV_CatalogueCommon, StepBackwardCrossesMinuteHourDayAndMonth)
{
    Footage f;
    // Two snapshots a minute, camera 1 and 2, with whole hours and minutes missing.
    f.tree.fill({1, 2}, at(2024, 1, 31, 22, 58), at(2024, 1, 31, 22, 59, 30), 30000);
    f.tree.fill({1, 2}, at(2024, 2, 1, 0, 0), at(2024, 2, 1, 0, 1, 30), 30000);
    f.tree.fill({1}, at(2024, 2, 29, 23, 59), at(2024, 3, 1, 0, 0, 30), 30000);
    // Only another camera in the minute before.
    f.tree.fill({2}, at(2024, 3, 1, 7, 4), at(2024, 3, 1, 7, 4), 1000);
    f.tree.fill({1}, at(2024, 3, 1, 7, 5), at(2024, 3, 1, 7, 5, 30), 30000);

    struct Case
    {
        QDateTime from;
        int step;
        QDateTime expected;
    };
    // From 00:00:30 with step 4, the walk goes back through 00:00:00 (1), 22:59:30 (2), 22:59:00
    // (3) and 22:58:30 (4). The February 29 case skips every empty day back to February 1.
    const Case cases[] = {
        // Across midnight and the month end, skipping the missing hour 23 and minute 22:59's gap.
        {at(2024, 2, 1, 0, 0), 1, at(2024, 1, 31, 22, 59, 30)},
        {at(2024, 2, 1, 0, 0, 30), 1, at(2024, 2, 1, 0, 0)},
        {at(2024, 2, 1, 0, 0, 30), 2, at(2024, 1, 31, 22, 59, 30)},
        {at(2024, 2, 1, 0, 0, 30), 4, at(2024, 1, 31, 22, 58, 30)},
        {at(2024, 3, 1, 0, 0), 1, at(2024, 2, 29, 23, 59, 30)},
        {at(2024, 2, 29, 23, 59), 1, at(2024, 2, 1, 0, 1, 30)},
        // The minute holding only camera 2 does not count for camera 1.
        {at(2024, 3, 1, 7, 5), 1, at(2024, 3, 1, 0, 0, 30)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(f.findFrom(1, false, c.from, c.step), f.tree.pathOf(1, c.expected))
            << c.from.toString(Qt::ISODateWithMs).toStdString() << " step " << c.step;
    // From the earliest file nothing is earlier. From 22:58:30 only one file lies behind, so a
    // step of 2 gives ffrEndOfFootage rather than stopping at the last file it could reach.
    f.findFrom(1, false, at(2024, 1, 31, 22, 58), 1, ffrEndOfFootage);
    f.findFrom(1, false, at(2024, 1, 31, 22, 58, 30), 2, ffrEndOfFootage);
}

// Forward steps count files one by one across minute folders of different sizes and across an
// empty minute.
TEST(SV_CatalogueCommon, StepForwardCountsAcrossFolders)
{
    Footage f;
    // 07:05 holds four files, 07:06 two, 07:08 one, 07:09 three; 23:59 and the next day follow.
    for (int s : {0, 10, 20, 30})
        f.tree.add(1, at(2024, 1, 31, 7, 5, s));
    for (int s : {0, 10})
        f.tree.add(1, at(2024, 1, 31, 7, 6, s));
    f.tree.add(1, at(2024, 1, 31, 7, 8, 0));
    for (int s : {0, 10, 20})
        f.tree.add(1, at(2024, 1, 31, 7, 9, s));
    f.tree.add(1, at(2024, 1, 31, 23, 59, 59, 999));
    f.tree.add(1, at(2024, 2, 1, 0, 0, 0, 0));

    struct Case
    {
        QDateTime from;
        int step;
        QDateTime expected;
    };
    // From 07:05:00 with step 7, the walk goes 05:10, 05:20, 05:30 (3), 06:00, 06:10 (5), 08:00
    // (6) and 09:00 (7). Minute 07:07 has no folder.
    const Case cases[] = {
        {at(2024, 1, 31, 7, 5, 0), 1, at(2024, 1, 31, 7, 5, 10)},
        {at(2024, 1, 31, 7, 5, 0), 3, at(2024, 1, 31, 7, 5, 30)},
        // From the second-to-last file, step 3: the second file of the next minute.
        {at(2024, 1, 31, 7, 5, 20), 3, at(2024, 1, 31, 7, 6, 10)},
        // The next minute holds one file only: the first file of the minute after it.
        {at(2024, 1, 31, 7, 6, 0), 3, at(2024, 1, 31, 7, 9, 0)},
        {at(2024, 1, 31, 7, 5, 30), 1, at(2024, 1, 31, 7, 6, 0)},
        {at(2024, 1, 31, 7, 5, 0), 7, at(2024, 1, 31, 7, 9, 0)},
        // Over midnight.
        {at(2024, 1, 31, 7, 9, 20), 1, at(2024, 1, 31, 23, 59, 59, 999)},
        {at(2024, 1, 31, 7, 9, 20), 2, at(2024, 2, 1, 0, 0, 0, 0)},
        // From a time before every folder of the tree.
        {at(2023, 12, 31, 23, 59), 1, at(2024, 1, 31, 7, 5, 0)},
        // A missing hour folder on the way starts at the next existing one.
        {at(2024, 1, 31, 12, 0), 1, at(2024, 1, 31, 23, 59, 59, 999)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(f.findFrom(1, true, c.from, c.step), f.tree.pathOf(1, c.expected))
            << c.from.toString(Qt::ISODateWithMs).toStdString() << " step " << c.step;
    // From the last file, and from that file with step 3 when only one file lies ahead, the result
    // is end of footage.
    f.findFrom(1, true, at(2024, 2, 1, 0, 0), 1, ffrEndOfFootage);
    f.findFrom(1, true, at(2024, 1, 31, 23, 59, 59, 999), 3, ffrEndOfFootage);
}

// The reference time matches no file. Step 1 lands on the nearest file in the search direction,
// and further steps count on from there. Backward from 07:05:15, step 2 passes 07:05:10 and lands
// on 07:04:50 in the previous minute.
TEST(SV_CatalogueCommon, ReferenceMissingFromItsMinute)
{
    Footage f;
    for (int s : {10, 20, 40})
        f.tree.add(1, at(2024, 1, 31, 7, 5, s));
    f.tree.add(1, at(2024, 1, 31, 7, 4, 50));
    f.tree.add(1, at(2024, 1, 31, 7, 6, 0));
    // The nearest snapshot in the direction is one step away.
    EXPECT_EQ(f.findFrom(1, true, at(2024, 1, 31, 7, 5, 30)), f.tree.pathOf(1, at(2024, 1, 31, 7, 5, 40)));
    EXPECT_EQ(f.findFrom(1, false, at(2024, 1, 31, 7, 5, 30)), f.tree.pathOf(1, at(2024, 1, 31, 7, 5, 20)));
    EXPECT_EQ(f.findFrom(1, true, at(2024, 1, 31, 7, 5, 30), 2), f.tree.pathOf(1, at(2024, 1, 31, 7, 6, 0)));
    EXPECT_EQ(f.findFrom(1, false, at(2024, 1, 31, 7, 5, 15), 2), f.tree.pathOf(1, at(2024, 1, 31, 7, 4, 50)));
    EXPECT_EQ(f.findFrom(1, true, at(2024, 1, 31, 7, 5, 5)), f.tree.pathOf(1, at(2024, 1, 31, 7, 5, 10)));
    EXPECT_EQ(f.findFrom(1, false, at(2024, 1, 31, 7, 5, 55)), f.tree.pathOf(1, at(2024, 1, 31, 7, 5, 40)));
}

// Hours 06 to 08 have no folders. A reference inside that gap still lands on the nearest side in
// each direction, not on a later or earlier one.
TEST(SV_CatalogueCommon, BackwardFromAMissingHourStaysEarlier)
{
    Footage f;
    f.tree.fill({1}, at(2024, 1, 31, 5, 0), at(2024, 1, 31, 5, 2), 60000);
    f.tree.fill({1}, at(2024, 1, 31, 9, 0), at(2024, 1, 31, 9, 2), 60000);
    EXPECT_EQ(f.findFrom(1, false, at(2024, 1, 31, 7, 30)), f.tree.pathOf(1, at(2024, 1, 31, 5, 2)));
    EXPECT_EQ(f.findFrom(1, true, at(2024, 1, 31, 7, 30)), f.tree.pathOf(1, at(2024, 1, 31, 9, 0)));
    // A missing day too.
    EXPECT_EQ(f.findFrom(1, false, at(2024, 2, 3, 7, 30)), f.tree.pathOf(1, at(2024, 1, 31, 9, 2)));
    EXPECT_EQ(f.findFrom(1, true, at(2024, 1, 30, 7, 30)), f.tree.pathOf(1, at(2024, 1, 31, 5, 0)));
}

// Names that are not valid snapshot names, and folders off the day/hour/minute pattern, must not
// count as snapshots or be entered.
TEST(SV_CatalogueCommon, ForeignFoldersAndFilesAreIgnored)
{
    Footage f;
    f.tree.add(1, at(2024, 1, 31, 7, 5, 0));
    f.tree.add(1, at(2024, 1, 31, 7, 7, 0));
    // Copies and foreign names in the minute folders, a manual-snapshots folder and odd folders.
    f.tree.foreignAdd(QStringLiteral("20240131/07/05/001-20240131070512345 - Copy.jpg"));
    f.tree.foreignAdd(QStringLiteral("20240131/07/06/001-20240131070612345 - Copy.jpg"));
    // Minute 07:06 holds only a copy, an impossible stamp, an upper-case extension and Thumbs.db,
    // so a forward search from 07:05 goes straight to 07:07.
    f.tree.foreignAdd(QStringLiteral("20240131/07/06/001-20240131076612345.jpg"));
    f.tree.foreignAdd(QStringLiteral("20240131/07/06/001-20240131070612345.JPG"));
    f.tree.foreignAdd(QStringLiteral("20240131/07/06/Thumbs.db"));
    // "6" is not a two-digit minute and "99" is past 59, so neither folder is valid. A motion log
    // for the day is added too, and searches never return it.
    f.tree.foreignAdd(QStringLiteral("20240131/07/6/001-20240131070612345.jpg"));
    f.tree.foreignAdd(QStringLiteral("Snapshots/20240131/07/08/001-20240131070800000.jpg"));
    f.tree.foreignAdd(QStringLiteral("Snapshots/001-20240131070800000.jpg"));
    f.tree.foreignAdd(QStringLiteral("20240131/07/99/001-20240131079900000.jpg"));
    f.tree.motionLogAdd(1, QDate(2024, 1, 31), {{QTime(12, 0), 15}});

    EXPECT_EQ(f.findFrom(1, true, at(2024, 1, 31, 7, 5, 0)), f.tree.pathOf(1, at(2024, 1, 31, 7, 7, 0)));
    EXPECT_EQ(f.findFrom(1, false, at(2024, 1, 31, 7, 7, 0)), f.tree.pathOf(1, at(2024, 1, 31, 7, 5, 0)));
    f.findFrom(1, true, at(2024, 1, 31, 7, 7, 0), 1, ffrEndOfFootage);
    // Backward from after the last day: "Snapshots" sorts after every day name and is not entered.
    EXPECT_EQ(f.findFrom(1, false, at(2099, 1, 1)), f.tree.pathOf(1, at(2024, 1, 31, 7, 7, 0)));

    QString file;
    // No valid snapshot lies in that second, so FileFind gives ffrNotFound but still writes the
    // nearest file forward, 07:07:00.
    EXPECT_EQ(f.catalogue.FileFind(QStringLiteral("001"), true, T(at(2024, 1, 31, 7, 6, 12)), 1, file), ffrNotFound);
    EXPECT_EQ(file, f.tree.pathOf(1, at(2024, 1, 31, 7, 7, 0)));
    // The copy at 07:05:12 in minute 07:05 does not make that second count as found.
    EXPECT_EQ(f.catalogue.FileFind(QStringLiteral("001"), true, T(at(2024, 1, 31, 7, 5, 12)), 1, file), ffrNotFound);
}

// A minute folder counts only if it holds a regular file with a valid snapshot name. A dotted
// partial file, a copy, a folder named like a snapshot and a link do not count, nor does the
// absent 09 folder.
TEST(SV_CatalogueCommon, FolderHoldsSnapshotOnlyForRealSnapshotFiles)
{
    Footage f;
    f.tree.add(1, at(2024, 1, 31, 7, 5, 0));
    f.tree.foreignAdd(QStringLiteral("20240131/07/06/.001-20240131070612345.jpg.part"));
    f.tree.foreignAdd(QStringLiteral("20240131/07/06/001-20240131070612345 - Copy.jpg"));
    f.tree.foreignAdd(QStringLiteral("20240131/07/07/001-20240131070712345.jpg/x"));
    QDir().mkpath(f.tree.root() + QStringLiteral("/20240131/07/08"));
    ASSERT_TRUE(QFile::link(f.tree.pathOf(1, at(2024, 1, 31, 7, 5, 0)),
                            f.tree.root() + QStringLiteral("/20240131/07/08/001-20240131070800000.jpg")));
    struct Case
    {
        const char *minute;
        bool holds;
    };
    const Case cases[] = {{"05", true}, {"06", false}, {"07", false}, {"08", false}, {"09", false}};
    for (const Case &c : cases)
        EXPECT_EQ(TSV_CatalogueBase::FolderHoldsSnapshot(f.tree.root() + QStringLiteral("/20240131/07/")
                                                         + QString::fromLatin1(c.minute)),
                  c.holds)
            << c.minute;
}

// Precision 1 searches the reference's second and precision 2 its minute. In that unit, forward
// picks the earliest file and backward the latest. With none there, the nearest file in the
// direction comes back as ffrNotFound, or nothing as ffrEndOfFootage. Camera 4's file at 07:05:13
// is not seen by searches for camera 3.
TEST(SV_CatalogueCommon, FileFind)
{
    Footage f;
    for (int ms : {100, 500, 900})
        f.tree.add(3, at(2024, 1, 31, 7, 5, 12, ms));
    f.tree.add(3, at(2024, 1, 31, 7, 5, 40));
    f.tree.add(4, at(2024, 1, 31, 7, 5, 13));
    f.tree.add(3, at(2024, 1, 31, 7, 7, 0));

    struct Case
    {
        QDateTime time;
        bool forward;
        int precision;
        TSV_FindFileResult result;
        QDateTime expected; // invalid: no file
    };
    const Case cases[] = {
        // Three snapshots in the second: the earliest forward, the latest backward.
        {at(2024, 1, 31, 7, 5, 12, 700), true, 1, ffrFound, at(2024, 1, 31, 7, 5, 12, 100)},
        {at(2024, 1, 31, 7, 5, 12), false, 1, ffrFound, at(2024, 1, 31, 7, 5, 12, 900)},
        {at(2024, 1, 31, 7, 5, 59), true, 2, ffrFound, at(2024, 1, 31, 7, 5, 12, 100)},
        {at(2024, 1, 31, 7, 5, 0), false, 2, ffrFound, at(2024, 1, 31, 7, 5, 40)},
        // No snapshot in the second: the nearest one in the direction.
        {at(2024, 1, 31, 7, 5, 13), true, 1, ffrNotFound, at(2024, 1, 31, 7, 5, 40)},
        {at(2024, 1, 31, 7, 5, 13), false, 1, ffrNotFound, at(2024, 1, 31, 7, 5, 12, 900)},
        {at(2024, 1, 31, 7, 6, 0), true, 2, ffrNotFound, at(2024, 1, 31, 7, 7, 0)},
        {at(2024, 1, 31, 7, 6, 0), false, 1, ffrNotFound, at(2024, 1, 31, 7, 5, 40)},
        {at(2024, 1, 31, 7, 8, 0), true, 1, ffrEndOfFootage, {}},
        {at(2024, 1, 31, 7, 0, 0), false, 1, ffrEndOfFootage, {}},
    };
    for (const Case &c : cases) {
        QString file;
        EXPECT_EQ(f.catalogue.FileFind(QStringLiteral("003"), c.forward, T(c.time), c.precision, file), c.result)
            << c.time.toString(Qt::ISODateWithMs).toStdString();
        // An invalid expected time means the output path must be empty, which happens with
        // ffrEndOfFootage.
        EXPECT_EQ(file, c.expected.isValid() ? f.tree.pathOf(3, c.expected) : QString())
            << c.time.toString(Qt::ISODateWithMs).toStdString();
    }

    QString file;
    // An empty camera string and a zero time are both rejected, and precision 3 has its own error.
    EXPECT_EQ(ErrorOf([&] { f.catalogue.FileFind(QString(), true, 45000, 1, file); }),
              QStringLiteral("TestCatalogue.FileFind: Incorrect params"));
    EXPECT_EQ(ErrorOf([&] { f.catalogue.FileFind(QStringLiteral("003"), true, 0, 1, file); }),
              QStringLiteral("TestCatalogue.FileFind: Incorrect params"));
    EXPECT_EQ(ErrorOf([&] { f.catalogue.FileFind(QStringLiteral("003"), true, 45000, 3, file); }),
              QStringLiteral("FileFind: precision is unsupported"));
}

// Unrooted searches fail before anything is read. The camera must be exactly three digits and the
// step at least 1.
TEST(SV_CatalogueCommon, SearchesCheckTheirArguments)
{
    TestCatalogue unrooted;
    QString file;
    EXPECT_EQ(ErrorOf([&] { unrooted.SnapshotFindFrom(QStringLiteral("001"), true, 45000, file, 1); }),
              QStringLiteral("Catalogue Root Directory not assigned"));
    EXPECT_EQ(ErrorOf([&] { unrooted.FileFind(QStringLiteral("001"), true, 45000, 1, file); }),
              QStringLiteral("Catalogue Root Directory not assigned"));

    TestCatalogue catalogue(TestEnvironment::newFolder(QStringLiteral("empty")));
    for (const char *camera : {"", "1", "0001", "*", "../", "00a"})
        EXPECT_EQ(ErrorOf([&] { catalogue.SnapshotFindFrom(QString::fromLatin1(camera), true, 45000, file, 1); }),
                  QStringLiteral("TestCatalogue.SnapshotFindFrom: Incorrect params"))
            << camera;
    for (int step : {0, -1})
        EXPECT_EQ(ErrorOf([&] { catalogue.SnapshotFindFrom(QStringLiteral("001"), true, 45000, file, step); }),
                  QStringLiteral("TestCatalogue.SnapshotFindFrom: Incorrect params"));
    // An empty root and a root that does not exist both give ffrEndOfFootage, with no error.
    EXPECT_EQ(catalogue.SnapshotFindFrom(QStringLiteral("001"), true, 45000, file, 1), ffrEndOfFootage);
    // A root that does not exist holds nothing.
    catalogue.RootValueSet(catalogue.Root() + QStringLiteral("/missing"));
    EXPECT_EQ(catalogue.SnapshotFindFrom(QStringLiteral("001"), false, 45000, file, 1), ffrEndOfFootage);
}

TEST(SV_CatalogueCommon, AnyCameraAndLatest)
{
    Footage f;
    f.tree.add(1, at(2024, 1, 31, 7, 5, 0));
    f.tree.add(2, at(2024, 1, 31, 7, 6, 30));
    f.tree.add(1, at(2024, 1, 31, 7, 6, 10));
    // Beyond now + 2 minutes: never the latest.
    f.tree.add(1, QDateTime::currentDateTime().addSecs(600));

    QString file;
    // Backward from 07:06:20, step 1 gives camera 2's 07:06:30 file and step 3 gives camera 1's
    // 07:05:00 file. The order walked is 002-…070630, then 001-…070610, then 001-…070500.
    EXPECT_EQ(f.catalogue.SnapshotFindFromAny(QStringLiteral("*"), false, T(at(2024, 1, 31, 7, 6, 20)), file, 1),
              ffrFound);
    // With every camera counting, a minute's files come in name order.
    EXPECT_EQ(file, f.tree.pathOf(2, at(2024, 1, 31, 7, 6, 30)));
    EXPECT_EQ(f.catalogue.SnapshotFindFromAny(QStringLiteral("*"), false, T(at(2024, 1, 31, 7, 6, 20)), file, 3),
              ffrFound);
    EXPECT_EQ(file, f.tree.pathOf(1, at(2024, 1, 31, 7, 5, 0)));
    // With a specific camera, SnapshotFindFromAny searches only that camera's files.
    EXPECT_EQ(f.catalogue.SnapshotFindFromAny(QStringLiteral("002"), false, T(at(2024, 1, 31, 7, 7)), file, 1), ffrFound);
    EXPECT_EQ(file, f.tree.pathOf(2, at(2024, 1, 31, 7, 6, 30)));

    EXPECT_EQ(f.catalogue.LatestSnapshotFind(QStringLiteral("001"), file), ffrFound);
    EXPECT_EQ(file, f.tree.pathOf(1, at(2024, 1, 31, 7, 6, 10)));
    EXPECT_EQ(f.catalogue.LatestSnapshotFind(QStringLiteral("003"), file), ffrEndOfFootage);
    // LatestSnapshotTimeGet covers every camera, so camera 2's 07:06:30 wins over camera 1's
    // 07:06:10.
    EXPECT_EQ(f.catalogue.LatestSnapshotTimeGet(), T(at(2024, 1, 31, 7, 6, 30)));

    TestCatalogue empty(TestEnvironment::newFolder(QStringLiteral("none")));
    const TDateTime before = DateTimeNow();
    // With no footage at all, the latest snapshot time is the current time, bracketed by two clock
    // readings.
    const TDateTime latest = empty.LatestSnapshotTimeGet();
    EXPECT_GE(latest, before);
    EXPECT_LE(latest, DateTimeNow());
}

TEST(SV_CatalogueCommon, SnapshotSearch)
{
    Footage f;
    // Makes 07:05:00, 07:05:20, 07:05:40 and 07:06:00. The recent file lies thirty minutes back,
    // inside the one-hour period 4.
    f.tree.fill({1}, at(2024, 1, 31, 7, 5), at(2024, 1, 31, 7, 6), 20000);
    // A recent snapshot for the period searches.
    const QDateTime recent = QDateTime::currentDateTime().addSecs(-30 * 60);
    f.tree.add(1, recent);
    const QString cam = QStringLiteral("001");

    struct Case
    {
        const char *what;
        TSV_SnapshotSearchInitiator initiator;
        bool forward;
        double time;
        int step;
        TSV_NextImageIntervalUnit unit;
        bool latestAllowed;
        TSV_FindFileResult result;
        QDateTime expected; // invalid: no file
        bool latestWanted;
    };
    // For ssiDateTimePeriod the time field holds a period number, not a time. Only the period
    // cases set latestWanted. With latestAllowed they return the most recent file, and without it
    // they return ffrNotFound and no file. The next-minute case from 07:06:00 lands on 07:06:00
    // itself.
    const Case cases[] = {
        {"value found", ssiDateTimeValue, true, T(at(2024, 1, 31, 7, 5, 20)), 1, niiuFrame, false, ffrFound,
         at(2024, 1, 31, 7, 5, 20), false},
        {"value nearest", ssiDateTimeValue, false, T(at(2024, 1, 31, 7, 5, 30)), 1, niiuFrame, false, ffrNotFound,
         at(2024, 1, 31, 7, 5, 20), false},
        {"next frames", ssiLinkNext, true, T(at(2024, 1, 31, 7, 5, 0)), 2, niiuFrame, false, ffrFound,
         at(2024, 1, 31, 7, 5, 40), false},
        {"next minute", ssiLinkNext, true, T(at(2024, 1, 31, 7, 6, 0)), 1, niiuMinute, false, ffrFound,
         at(2024, 1, 31, 7, 6, 0), false},
        {"latest allowed", ssiDateTimePeriod, false, 0.7, 1, niiuFrame, true, ffrFound, recent, true},
        {"latest not allowed", ssiDateTimePeriod, false, 0, 1, niiuFrame, false, ffrNotFound, {}, true},
        {"last hour", ssiDateTimePeriod, true, 4, 1, niiuFrame, false, ffrNotFound, recent, false},
    };
    for (const Case &c : cases) {
        TDateTime found = -1;
        QString file;
        bool latestWanted = false;
        const TDateTime before = DateTimeNow();
        EXPECT_EQ(f.catalogue.SnapshotSearch(c.initiator, c.forward, c.time, cam, c.step, c.unit, found, file,
                                             latestWanted, c.latestAllowed),
                  c.result)
            << c.what;
        EXPECT_EQ(file, c.expected.isValid() ? f.tree.pathOf(1, c.expected) : QString()) << c.what;
        EXPECT_EQ(latestWanted, c.latestWanted) << c.what;
        // On ffrFound the output time is the file's time. A period search that fails leaves a time
        // no earlier than an hour before the call, and any other search that fails leaves the
        // requested time unchanged.
        if (c.result == ffrFound)
            EXPECT_EQ(found, T(c.expected)) << c.what;
        else if (c.initiator == ssiDateTimePeriod)
            EXPECT_GE(found, before - 1.0 / 24 - 1e-6) << c.what;
        else
            EXPECT_EQ(found, c.time) << c.what;
    }

    TDateTime found = 0;
    QString file;
    bool latestWanted = false;
    // An unhandled period value raises an error whose text is just the number.
    EXPECT_EQ(ErrorOf([&] {
                  f.catalogue.SnapshotSearch(ssiDateTimePeriod, true, 9, cam, 1, niiuFrame, found, file, latestWanted, true);
              }),
              QStringLiteral("9"));
    // Only these two initiators, of those tried, throw ENotHandledCaseExpression. The message
    // names the enum, and the rethrow lets EXPECT_THROW see the exception type.
    for (TSV_SnapshotSearchInitiator initiator : {ssiSnapshotFLP, ssiLinkSampleSnapshot})
        EXPECT_THROW(
            {
                try {
                    f.catalogue.SnapshotSearch(initiator, true, 45000, cam, 1, niiuFrame, found, file, latestWanted, true);
                } catch (const ENotHandledCaseExpression &e) {
                    EXPECT_EQ(e.message(), QStringLiteral("SnapshotSearchInitiator"));
                    throw;
                }
            },
            ENotHandledCaseExpression);
}

// A snapshot from camera 5 at the last millisecond of a leap day is saved at the path ImagePathGet
// gives. FileFind must then return that exact path, and parsing its name must give back the same
// time.
TEST(SV_CatalogueCommon, SavedSnapshotIsFoundAgain)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("saved"));
    TestCatalogue catalogue(root);
    const TDateTime time = T(at(2024, 2, 29, 23, 59, 59, 999));
    TSV_Snapshot snapshot(5, time);
    snapshot.Bitmap().SizeSet(16, 16);
    TSV_SnapshotImage image(snapshot);
    QString path;
    catalogue.ImagePathGet(image.CameraNumber(), true, image.CaptureTime(), path);
    image.SaveToFile(root, path, true, QStringLiteral("w"));

    QString file;
    EXPECT_EQ(catalogue.FileFind(QStringLiteral("005"), true, time, 1, file), ffrFound);
    EXPECT_EQ(file, path);
    EXPECT_TRUE(TSV_CatalogueBase::IsImageFileName(file));
    EXPECT_EQ(TSV_CatalogueBase::FileNameToDateTime(file), time);
}
