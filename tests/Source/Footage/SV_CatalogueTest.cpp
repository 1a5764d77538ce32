/*
 * Tests of the footage catalogue: saving snapshots into the day, hour and minute layout with an
 * optional trailer, handling the root, loading and storing settings, walking a period, listing by
 * level and camera, moving over the current list, and opening folders. Most tests build a Store,
 * which wires a settings object, a catalogue whose purger factory hands back a counting
 * FakePurger, a sink that records alert paths, and a root on a freshly generated FootageTree. Each
 * test then drives the catalogue and checks the files on disk, the sink's paths, the settings keys
 * or the exception text caught by ErrorOf.
 */
#include "Source/Footage/SV_Catalogue.h"

#include "Source/Footage/SV_AlbumGallery.h"
#include "Source/Footage/SV_Catalogue_SlideShow.h"
#include "tests/support/FootageTree.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// Encodes date and time separately through DateTimeEncode, so any QDateTime, including
// milliseconds, becomes the TDateTime that catalogue calls take.
TDateTime T(const QDateTime &time)
{
    return DateTimeEncode(time.date(), time.time());
}

// Goes through FootageTree::at so the tests' times match the times the tree uses when it names its
// generated files.
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0)
{
    return FootageTree::at(year, month, day, hour, minute, second, msec);
}

// A JPEG of a few kilobytes, so that its trailer is read back.
QByteArray SampleJpeg()
{
    // The 96x64 frame has three bytes per pixel, so each row holds 288 bytes; the pattern depends
    // only on x and y and the quality is fixed at 80. Tests call this again and compare its bytes
    // with saved files, so they rely on two calls giving the same JPEG.
    TBGRFrame frame;
    frame.SizeSet(96, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96 * 3; ++x)
            frame.Row(y)[x] = std::uint8_t((x * 5 + y * 3) ^ (x * y));
    TJPEGImage image;
    image.CompressionQualitySet(80);
    image.Assign(frame.View());
    return image.Data();
}

// The sample JPEG reaches the snapshot through a QVariant; the image is returned in a unique_ptr
// because SnapshotSave takes a raw pointer and the test keeps ownership.
std::unique_ptr<TSV_SnapshotImage> ImageOf(int camera, const QDateTime &time)
{
    TSV_Snapshot snapshot(camera, T(time));
    snapshot.LoadFromVariant(QVariant(SampleJpeg()));
    return std::make_unique<TSV_SnapshotImage>(snapshot);
}

// Each call appends the path it was given, so a test sees which files a save alerted for, in
// order, and that a failed save alerted for none.
struct RecordingSink : ISV_EmailAlertSink
{
    QStringList paths;
    void SnapshotAlertDecide(TSV_Catalogue &, TSV_SnapshotImageBase &, const QString &path) override
    {
        paths.append(path);
    }
};

// Only counts calls: DefaultsLoad and PrepareAbort are checked as counts after DefaultsLoad and
// RootSet.
struct FakePurger : ISV_CataloguePurger
{
    int defaults = 0;
    int aborts = 0;
    void DefaultsLoad() override { ++defaults; }
    void PrepareAbort() override { ++aborts; }
};

// A settings store and a catalogue over a fresh generated tree.
struct Store
{
    // Members are built in declaration order, so tree and settings exist before the catalogue's
    // initializer takes &settings and the tree's root is ready for the constructor body.
    FootageTree tree{TestEnvironment::newFolder(QStringLiteral("footage"))};
    TSV_Settings settings;
    // Set by the factory lambda when the catalogue makes its purger; the catalogue owns the object
    // through the returned unique_ptr. Tests read it right after building a Store, relying on the
    // factory having run by then.
    FakePurger *purger = nullptr;
    TSV_Catalogue catalogue{&settings, [this](TSV_Catalogue &) {
                                auto made = std::make_unique<FakePurger>();
                                purger = made.get();
                                return made;
                            }};
    RecordingSink sink;

    Store()
    {
        // Every Store save has a sink and a root on the generated tree; tests that need a failure
        // unset one of them afterwards.
        catalogue.EmailSenderSet(&sink);
        catalogue.RootSet(tree.root());
    }

    // Walks with no destination and records each path relative to the root, for example
    // "20240101/10/30". The callback's answer is keep's answer, or true without keep, so a keep
    // that returns false tests how the walk stops.
    QStringList Walk(TDateTime from, TDateTime to, const std::function<bool(const QString &)> &keep = {})
    {
        QStringList visited;
        catalogue.Enumerate(
            nullptr,
            [&](TSV_Catalogue &, const QString &path, TSV_CatalogueEnumRec &, const TSearchRec &) {
                visited.append(QDir(tree.root()).relativeFilePath(path));
                return !keep || keep(path);
            },
            from, to);
        return visited;
    }
};

// Compares case-insensitively, so a key stored with other casing still counts as present.
bool HasKey(TSV_Settings &settings, const QString &section, const QString &key)
{
    QStringList names;
    settings.ReadSection(section, names);
    return names.contains(key, Qt::CaseInsensitive);
}

} // namespace

TEST(SV_Catalogue, SavedSnapshotLandsWhereTheLayoutSaysWithTheTrailer)
{
    Store store;
    store.catalogue.WatermarkInsertSet(true);
    store.catalogue.WatermarkTextSet(QStringLiteral("Hall"));
    const QDateTime time = at(2024, 1, 31, 7, 5, 12, 345);
    auto image = ImageOf(7, time);
    // With the watermark on, the file lands at the layout path and the trailer after the JPEG
    // bytes carries the text.
    store.catalogue.SnapshotSave(image.get());

    const QString expected = store.tree.pathOf(7, time);
    ASSERT_TRUE(QFile::exists(expected));
    EXPECT_EQ(store.sink.paths, QStringList{expected});
    const QByteArray written = FileToString(expected);
    // The trailer is appended after the image data, so the written file begins with the untouched
    // JPEG.
    EXPECT_TRUE(written.startsWith(SampleJpeg()));
    TSV_Watermark trailer;
    trailer.Parse(written);
    EXPECT_TRUE(trailer.Valid());
    EXPECT_EQ(trailer.Text(), QStringLiteral("Hall"));

    store.catalogue.WatermarkInsertSet(false);
    // One second later gives a different file name; with the watermark off the file must equal the
    // JPEG exactly.
    auto plain = ImageOf(7, time.addSecs(1));
    store.catalogue.SnapshotSave(plain.get());
    EXPECT_EQ(FileToString(store.tree.pathOf(7, time.addSecs(1))), SampleJpeg());
}

TEST(SV_Catalogue, ManualSnapshotGoesToItsOwnFileAndStillAlerts)
{
    Store store;
    // The Album folder does not exist yet; the save creating it is part of what is checked.
    const QString own = TestEnvironment::newFolder(QStringLiteral("manual")) + QStringLiteral("/Album/shot.jpg");
    auto image = ImageOf(2, at(2024, 2, 1, 9));
    image->FileNameSet(own);
    store.catalogue.SnapshotSave(image.get());
    EXPECT_TRUE(QFile::exists(own));
    // A snapshot with its own file name puts nothing under the footage root, not even layout
    // folders.
    EXPECT_TRUE(QDir(store.tree.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(store.sink.paths, QStringList{own});
    // A null image neither throws nor alerts; the sink still holds one path.
    store.catalogue.SnapshotSave(nullptr);
    EXPECT_EQ(store.sink.paths.size(), 1);
}

// A day, hour or minute folder that is a link leads out of the footage root: a snapshot is never
// written through it; a link in place of the snapshot's name is neither written through nor
// replaced: the snapshot takes the next free millisecond.
TEST(SV_Catalogue, SnapshotsAreNeverWrittenThroughALink)
{
    Store store;
    const QString outside = TestEnvironment::newFolder(QStringLiteral("outside"));
    const QDateTime time = at(2024, 1, 31, 7, 5, 12, 345);
    // The day folder is replaced by a link out of the root. The save reports ENOTDIR for the root
    // and leaves the linked folder empty.
    ASSERT_TRUE(QFile::link(outside, store.tree.root() + QStringLiteral("/20240131")));
    auto image = ImageOf(7, time);
    EXPECT_EQ(ErrorOf([&] { store.catalogue.SnapshotSave(image.get()); }),
              QStringLiteral("Snapshots cannot be saved in \"%1\": %2").arg(store.tree.root(), SystemErrorMessageGet(ENOTDIR)));
    EXPECT_TRUE(QDir(outside).isEmpty());
    EXPECT_TRUE(store.sink.paths.isEmpty());

    const QString precious = outside + QStringLiteral("/precious.jpg");
    StringToFile("precious", precious);
    const QDateTime later = time.addDays(1);
    // Real day, hour and minute folders are made, then a link to an outside file takes the exact
    // name the next snapshot would get.
    ASSERT_TRUE(QDir().mkpath(ParentFolderGet(store.tree.pathOf(7, later))));
    ASSERT_TRUE(QFile::link(precious, store.tree.pathOf(7, later)));
    auto next = ImageOf(7, later);
    store.catalogue.SnapshotSave(next.get());
    EXPECT_TRUE(QFileInfo(store.tree.pathOf(7, later)).isSymLink());
    // The save moves to the name one millisecond later and alerts for that; the link stays a link
    // and the linked file keeps its text.
    EXPECT_EQ(store.sink.paths, QStringList{store.tree.pathOf(7, later.addMSecs(1))});
    EXPECT_EQ(FileToString(store.tree.pathOf(7, later.addMSecs(1))), SampleJpeg());
    EXPECT_EQ(FileToString(precious), QByteArray("precious"));
}

TEST(SV_Catalogue, SaveFailures)
{
    Store store;
    // With no root the save fails before writing anything or alerting.
    store.catalogue.RootSet(QString());
    auto image = ImageOf(1, at(2024, 1, 31, 7));
    EXPECT_EQ(ErrorOf([&] { store.catalogue.SnapshotSave(image.get()); }),
              QStringLiteral("Catalogue Root Directory not assigned"));
    EXPECT_TRUE(store.sink.paths.isEmpty());

    // Without a sender the file is written first, then the save fails.
    store.catalogue.RootSet(store.tree.root());
    // No sender: the file is on disk, yet the save still throws.
    store.catalogue.EmailSenderSet(nullptr);
    EXPECT_EQ(ErrorOf([&] { store.catalogue.SnapshotSave(image.get()); }), QStringLiteral("FEmailSender is not assigned"));
    EXPECT_TRUE(QFile::exists(store.tree.pathOf(1, at(2024, 1, 31, 7))));

    // A root that cannot hold folders, and a root that is gone (an unmounted disk): it is not made
    // again, and the user is told why.
    store.catalogue.EmailSenderSet(&store.sink);
    // foreignAdd puts a plain file inside the tree; used as a root, it cannot hold the day
    // folders.
    const QString file = store.tree.foreignAdd(QStringLiteral("plain-file"));
    const QString gone = store.tree.root() + QStringLiteral("/unmounted");
    const struct
    {
        QString root;
        QString error;
    } cases[] = {
        {file, QStringLiteral("Snapshots cannot be saved in \"%1\": %2").arg(file, SystemErrorMessageGet(ENOTDIR))},
        {gone, QStringLiteral("The footage folder \"%1\" does not exist").arg(gone)},
    };
    for (const auto &c : cases) {
        store.catalogue.RootSet(c.root);
        EXPECT_EQ(ErrorOf([&] { store.catalogue.SnapshotSave(image.get()); }), c.error);
    }
    // The missing root was not created by either failed save.
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(store.sink.paths.isEmpty());
}

TEST(SV_Catalogue, RootChanges)
{
    Store store;
    int fired = 0;
    // Counts root change notifications; setting the same root a second time must not fire.
    store.catalogue.OnRootChangeSet([&](TSV_Catalogue *) { ++fired; });
    // Taken after Store construction so that only the RootSet below is counted: a change of root
    // calls PrepareAbort once.
    const int abortsBefore = store.purger->aborts;
    const QString second = TestEnvironment::newFolder(QStringLiteral("second"));
    store.catalogue.RootSet(second);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(store.purger->aborts, abortsBefore + 1);
    // RootSet also writes the new root to the settings.
    EXPECT_EQ(store.settings.ReadString(SV_Catalogue::Section, SV_Catalogue::Root, QString()), second);
    store.catalogue.RootSet(second);
    EXPECT_EQ(fired, 1);

    auto image = ImageOf(4, at(2024, 3, 1, 23, 59, 59, 999));
    store.catalogue.SnapshotSave(image.get());
    // Worked name: camera 4 is padded to "004" and the time 2024-03-01 23:59:59.999 gives
    // 20240301235959999, under folders 20240301/23/59.
    EXPECT_TRUE(QFile::exists(second + QStringLiteral("/20240301/23/59/004-20240301235959999.jpg")));

    // Another store's root is taken over by Load.
    TSV_Settings other;
    other.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, store.tree.root());
    store.catalogue.Load();
    EXPECT_EQ(store.catalogue.Root(), store.tree.root());
    EXPECT_EQ(fired, 2);
}

TEST(SV_Catalogue, WriterThreadSavesWhileTheMainThreadChangesTheSettings)
{
    Store store;
    const QString roots[] = {TestEnvironment::newFolder(QStringLiteral("a")),
                             TestEnvironment::newFolder(QStringLiteral("b"))};
    const QString texts[] = {QStringLiteral("one"), QStringLiteral("two, a longer text")};
    store.catalogue.RootSet(roots[0]);
    store.catalogue.WatermarkInsertSet(true);
    // Each image is one millisecond later than the last, so all 60 get distinct names whichever
    // root is current when they are saved.
    constexpr int Count = 60;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < Count; ++i) {
            auto image = ImageOf(1, at(2024, 1, 31, 7, 0).addMSecs(i));
            store.catalogue.SnapshotSave(image.get());
        }
        done = true;
    });
    // The main thread flips root and text for as long as the writer runs, so saves race with both
    // setters.
    for (int i = 0; !done; ++i) {
        store.catalogue.RootSet(roots[i % 2]);
        store.catalogue.WatermarkTextSet(texts[i % 2]);
    }
    writer.join();

    // Alerts are appended on the writer thread; the main thread reads them only after join. Each
    // file must sit under one whole root and carry one whole text.
    ASSERT_EQ(store.sink.paths.size(), Count);
    for (const QString &path : store.sink.paths) {
        EXPECT_TRUE(path.startsWith(roots[0] + u'/') || path.startsWith(roots[1] + u'/')) << qPrintable(path);
        TSV_Watermark trailer;
        trailer.Parse(FileToString(path));
        EXPECT_TRUE(trailer.Valid());
        EXPECT_TRUE(trailer.Text() == texts[0] || trailer.Text() == texts[1]);
    }
}

// The store holds only general keys; Load must fill defaults for the rest without writing back
// root, snapshots, gallery use or watermark insert.
TEST(SV_Catalogue, LoadReadsAndStoresOnlyWhatItShould)
{
    TSV_Settings settings;
    settings.WriteString(SV_General::Section, SV_General::WatermarkText, QStringLiteral("Porch"));
    settings.WriteBool(SV_General::Section, SV_General::MotionDetectorAlert, true);
    TSV_Catalogue catalogue(&settings);
    catalogue.Load();

    EXPECT_EQ(catalogue.Root(), BesideProgramPathGet(QStringLiteral("Kivo Rizi Footage")));
    EXPECT_EQ(catalogue.Snapshots(), PathJoin(catalogue.Root(), QStringLiteral("Snapshots")));
    EXPECT_TRUE(catalogue.WatermarkInsert());
    EXPECT_EQ(catalogue.WatermarkText(), QStringLiteral("Porch"));
    EXPECT_TRUE(catalogue.MotionDetectorAlert());
    EXPECT_FALSE(catalogue.SnapshotsUseGallery());
    EXPECT_FALSE(catalogue.Loading());

    for (const QString &key : {SV_Catalogue::Root, SV_Catalogue::Snapshots, SV_Catalogue::SnapshotsUseGallery})
        EXPECT_FALSE(HasKey(settings, SV_Catalogue::Section, key)) << qPrintable(key);
    EXPECT_FALSE(HasKey(settings, SV_General::Section, SV_General::WatermarkInsert));
    // Load does store the date key, set to today's date, and writes the recent-footage, slide show
    // and gallery keys.
    EXPECT_EQ(settings.ReadDate(SV_Catalogue::Section, SV_Catalogue::DateTime, 0),
              DateTimeEncode(QDate::currentDate()));
    EXPECT_TRUE(HasKey(settings, SV_Catalogue::Section, SV_Catalogue::GoToRecentFootage));
    for (const QString &key : {SV_SlideShow::Delay, SV_SlideShow::DirectionForward, SV_SlideShow::Repeat,
                               SV_SlideShow::PlaybackMode})
        EXPECT_TRUE(HasKey(settings, SV_SlideShow::Section, key)) << qPrintable(key);
    // The slide show's playback mode is written as 2 when nothing was stored.
    EXPECT_EQ(settings.ReadInteger(SV_SlideShow::Section, SV_SlideShow::PlaybackMode, -1), 2);
    EXPECT_EQ(settings.ReadString(SV_Gallery::Section, SV_Gallery::SingleAlbumName, QString()),
              QStringLiteral("Kivo Rizi Album"));

    // Setters outside loading write their keys.
    catalogue.SnapshotsSet(QStringLiteral("/tmp/elsewhere"));
    catalogue.WatermarkInsertSet(false);
    EXPECT_EQ(settings.ReadString(SV_Catalogue::Section, SV_Catalogue::Snapshots, QString()),
              QStringLiteral("/tmp/elsewhere"));
    EXPECT_FALSE(settings.ReadBool(SV_General::Section, SV_General::WatermarkInsert, true));

    // Without a store nothing is read.
    TSV_Catalogue bare(nullptr);
    bare.Load();
    EXPECT_TRUE(bare.Root().isEmpty());
}

TEST(SV_Catalogue, DefaultsLoad)
{
    Store store;
    // Changed values that DefaultsLoad must reset: the watermark text goes back to empty and the
    // playback mode from 0 to 2.
    store.catalogue.WatermarkTextSet(QStringLiteral("x"));
    store.catalogue.SlideShow().PlaybackModeSet(0);
    store.catalogue.DefaultsLoad();
    EXPECT_EQ(store.catalogue.Root(), TSV_Catalogue::RootDefaultGet());
    EXPECT_EQ(store.catalogue.Snapshots(), TSV_Catalogue::SnapshotsDefaultGet());
    EXPECT_TRUE(store.catalogue.WatermarkInsert());
    EXPECT_TRUE(store.catalogue.WatermarkText().isEmpty());
    EXPECT_EQ(store.catalogue.SlideShow().PlaybackMode(), 2);
    // DefaultsLoad is passed on to the purger once.
    EXPECT_EQ(store.purger->defaults, 1);
    EXPECT_EQ(store.catalogue.AlbumGallery().AlbumOrganization(), 2);
    EXPECT_TRUE(store.catalogue.CameraLogsSettings().GoToRecentFootage());
}

TEST(SV_Catalogue, MotionLogNames)
{
    Store store;
    QString name;
    // Without the create flag the name is built but the day folder is not made.
    store.catalogue.MotionLogFileNameGet(3, false, T(at(2024, 1, 31, 13, 14)), name);
    // The log name is the day folder plus the camera number, unpadded: camera 3 gives "3.mdl".
    EXPECT_EQ(name, store.tree.root() + QStringLiteral("/20240131/3.mdl"));
    EXPECT_FALSE(QDir(store.tree.root() + QStringLiteral("/20240131")).exists());
    // With the create flag the day folder now exists.
    store.catalogue.MotionLogFileNameGet(12, true, T(at(2024, 1, 31)), name);
    EXPECT_EQ(name, store.tree.root() + QStringLiteral("/20240131/12.mdl"));
    EXPECT_TRUE(QDir(store.tree.root() + QStringLiteral("/20240131")).exists());
    // A root with a trailing slash still yields a single separator.
    EXPECT_EQ(TSV_Catalogue::MotionLogFileNameBuild(QStringLiteral("/r/"), 0, false, T(at(2024, 12, 1))),
              QStringLiteral("/r/20241201/0.mdl"));
    EXPECT_EQ(ErrorOf([] { TSV_Catalogue::MotionLogFileNameBuild(QString(), 1, false, 1); }),
              QStringLiteral("Catalogue Root Directory not assigned"));
    // A missing root is not made for a day folder.
    const QString gone = store.tree.root() + QStringLiteral("/unmounted");
    // Asking for the day folder under a missing root fails instead of making the root.
    EXPECT_EQ(ErrorOf([&] { TSV_Catalogue::MotionLogFileNameBuild(gone, 1, true, T(at(2024, 1, 31))); }),
              QStringLiteral("The footage folder \"%1\" does not exist").arg(gone));
    EXPECT_FALSE(QFileInfo::exists(gone));
}

TEST(SV_Catalogue, PeriodWalkIsExactToTheMinute)
{
    Store store;
    // Camera 1 every 30 minutes from 09:00 on 1 January to 13:00 on 3 January.
    store.tree.fill({1}, at(2024, 1, 1, 9, 0), at(2024, 1, 3, 13, 0), 30 * 60000);
    // The period starts at 10:30:45, inside a minute that holds a file.
    const QStringList visited = store.Walk(T(at(2024, 1, 1, 10, 30, 45)), T(at(2024, 1, 3, 12, 0)));

    const QStringList firstDayHour10 = visited.filter(QRegularExpression(QStringLiteral("^20240101/10/\\d\\d$")));
    // Seconds are dropped from the start: minute 30 of hour 10 is in, minute 00 is not.
    EXPECT_EQ(firstDayHour10, QStringList{QStringLiteral("20240101/10/30")});
    EXPECT_FALSE(visited.contains(QStringLiteral("20240101/09")));
    EXPECT_TRUE(visited.contains(QStringLiteral("20240102/00/00")));
    EXPECT_TRUE(visited.contains(QStringLiteral("20240102/23/30")));
    EXPECT_TRUE(visited.contains(QStringLiteral("20240103/12/00/001-20240103120000000.jpg")));
    EXPECT_FALSE(visited.contains(QStringLiteral("20240103/12/30")));
    EXPECT_FALSE(visited.contains(QStringLiteral("20240103/13")));
    // Worked count: 10:30 to 23:30 on the first day is 27 files, the whole second day 48, and
    // 00:00 to 12:00 on the third day 25, as the end minute is included.
    EXPECT_EQ(visited.filter(QStringLiteral(".jpg")).size(), 27 + 48 + 25);

    // Folders come before what lies in them, in ascending order.
    EXPECT_EQ(visited.first(), QStringLiteral("20240101"));
    EXPECT_EQ(visited[1], QStringLiteral("20240101/10"));
    EXPECT_EQ(visited[2], QStringLiteral("20240101/10/30"));
    EXPECT_EQ(visited[3], QStringLiteral("20240101/10/30/001-20240101103000000.jpg"));
    // Sorting must not change the list: folders come before their contents in ascending order.
    QStringList sorted = visited;
    sorted.sort();
    EXPECT_EQ(visited, sorted);
}

TEST(SV_Catalogue, PeriodWalkSkipsForeignEntriesAndStrayFilesOutsideThePeriod)
{
    Store store;
    store.tree.add(1, at(2024, 5, 5, 5, 5));
    // None of these foreign entries fits both the layout and the period: a folder outside the
    // layout, an impossible date, a one-digit hour, a non-snapshot file, a stray out of the
    // period, a malformed stamp and a day-level stray at 23:00.
    store.tree.foreignAdd(QStringLiteral("Snapshots/001-20240505050500000.jpg"));
    store.tree.foreignAdd(QStringLiteral("20240230/05/05/001-20240230050500000.jpg"));
    store.tree.foreignAdd(QStringLiteral("20240505/5/001-20240505050500000.jpg"));
    store.tree.foreignAdd(QStringLiteral("20240505/05/05/notes.txt"));
    // A stray snapshot in the root at 05:06 falls in the period and is visited.
    store.tree.foreignAdd(QStringLiteral("001-20240505050600000.jpg"));
    store.tree.foreignAdd(QStringLiteral("001-20230101000000000.jpg"));
    store.tree.foreignAdd(QStringLiteral("001-2024AB05050600000.jpg"));
    store.tree.foreignAdd(QStringLiteral("20240505/001-20240505230000000.jpg"));
    // A link does not lead the walk out of the root.
    FootageTree outside(TestEnvironment::newFolder(QStringLiteral("outside")));
    outside.add(1, at(2024, 5, 5, 5, 30));
    // The minute folder 05/30 is a link into another tree; the walk must not enter it.
    ASSERT_TRUE(QFile::link(outside.root() + QStringLiteral("/20240505/05/30"),
                            store.tree.root() + QStringLiteral("/20240505/05/30")));

    const QStringList visited = store.Walk(T(at(2024, 5, 5, 5, 0)), T(at(2024, 5, 5, 6, 0)));
    // The root-level stray sorts first since '0' comes before '2'.
    EXPECT_EQ(visited, (QStringList{QStringLiteral("001-20240505050600000.jpg"), QStringLiteral("20240505"),
                                    QStringLiteral("20240505/05"), QStringLiteral("20240505/05/05"),
                                    QStringLiteral("20240505/05/05/001-20240505050500000.jpg")}));

    // Open ends take in every stray snapshot file as well.
    EXPECT_EQ(store.Walk(-1, -1).filter(QRegularExpression(QStringLiteral("^\\d+-[^/]*$"))).size(), 2);
}

TEST(SV_Catalogue, PeriodWalkStopsWhereTheCallbackSays)
{
    Store store;
    // Cameras 1 and 2 each hour from 00:00 on 1 January to 00:00 on 2 January, so 25 minute
    // folders of two files each.
    store.tree.fill({1, 2}, at(2024, 1, 1, 0, 0), at(2024, 1, 2, 0, 0), 60 * 60000);

    // Refusing a day folder skips the rest of the root's listing.
    QStringList visited = store.Walk(-1, -1, [](const QString &path) { return !path.endsWith(u"20240101"); });
    // The first day folder is refused, so 20240102 is never reached.
    EXPECT_EQ(visited, QStringList{QStringLiteral("20240101")});

    // Refusing a file stops its minute folder only.
    visited = store.Walk(-1, -1, [](const QString &path) { return !path.endsWith(u".jpg"); });
    // The first file of each minute folder is refused, so one file of each of the 25 folders is
    // seen, the last folder included.
    EXPECT_EQ(visited.filter(QStringLiteral(".jpg")).size(), 25);
    EXPECT_TRUE(visited.contains(QStringLiteral("20240102/00/00/001-20240102000000000.jpg")));

    // A callback's exception ends the walk and reaches the caller.
    EXPECT_EQ(ErrorOf([&] {
                  store.catalogue.Enumerate(
                      nullptr,
                      [](TSV_Catalogue &, const QString &, TSV_CatalogueEnumRec &, const TSearchRec &) -> bool {
                          throw Exception(QStringLiteral("stop"));
                      },
                      -1, -1);
              }),
              QStringLiteral("stop"));

    // The record tells the level and bounds; a destination is handed through.
    struct Destination : ISV_CatalogueDestination
    {
    } destination;
    // In the period 02:00 to 03:00 on 1 January only 02/00 and 03/00 are minute folders, so two
    // are counted.
    int minuteFolders = 0;
    store.catalogue.Enumerate(
        &destination,
        [&](TSV_Catalogue &, const QString &, TSV_CatalogueEnumRec &rec, const TSearchRec &entry) {
            EXPECT_EQ(rec.Destination, &destination);
            // Level 2 is the minute-folder level. Its bounds are 0 to 59 except in the end hour,
            // where the upper bound is the end minute, 0.
            if ((entry.Attr & faDirectory) && rec.Level == 2) {
                ++minuteFolders;
                EXPECT_EQ(rec.LowerBound, 0);
                EXPECT_EQ(rec.UpperBound, rec.Day == 20240101 && rec.Hour == 3 ? 0 : 59);
            }
            return true;
        },
        T(at(2024, 1, 1, 2, 0)), T(at(2024, 1, 1, 3, 0)));
    EXPECT_EQ(minuteFolders, 2);

    // The walk checks the root too and fails with the same message as a save.
    store.catalogue.RootSet(QString());
    EXPECT_EQ(ErrorOf([&] { store.Walk(-1, -1); }), QStringLiteral("Catalogue Root Directory not assigned"));
}

TEST(SV_Catalogue, ListingByDayHourMinuteAndCamera)
{
    Store store;
    store.settings.CameraValueWrite(2, SV_Camera::Name, QStringLiteral("Hall"));
    // One file a second from 07:05:00 to 07:05:02 for cameras 1 and 2, so three each; camera 1
    // adds a file at 07:06 and camera 3 one on another day.
    store.tree.fill({1, 2}, at(2024, 1, 31, 7, 5, 0), at(2024, 1, 31, 7, 5, 2), 1000);
    store.tree.add(1, at(2024, 1, 31, 7, 6));
    store.tree.add(3, at(2024, 2, 1, 23, 59));
    TSV_Catalogue_StructureInfo &structure = store.catalogue.StructureInfo();

    // Days, hours and minutes as the browser lists them level by level.
    const QStringList days = QDir(store.tree.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &day : days) {
        // The two days both give 2024 and the year list keeps one. The days arrive as 31 then 01
        // and are listed as 01, 31.
        structure.ListAdd(cspYear, day.left(4));
        structure.ListAdd(cspDay, day.mid(6, 2));
    }
    EXPECT_EQ(structure.List(cspYear), QStringList{QStringLiteral("2024")});
    EXPECT_EQ(structure.List(cspDay), (QStringList{QStringLiteral("01"), QStringLiteral("31")}));
    // DIRSet fixes a level's folder name; DIRGet joins the levels to the root and ends with a
    // slash, so a file name can be appended directly.
    structure.DIRSet(0, QStringLiteral("20240131"));
    structure.DIRSet(1, QStringLiteral("07"));
    for (const QString &minute : QDir(structure.DIRGet(1)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        structure.ListAdd(cspMinute, minute);
    EXPECT_EQ(structure.List(cspMinute), (QStringList{QStringLiteral("05"), QStringLiteral("06")}));
    structure.DIRSet(2, QStringLiteral("05"));
    EXPECT_EQ(structure.DIRGet(2), store.tree.root() + QStringLiteral("/20240131/07/05/"));

    // Cameras and pictures of the minute.
    const QString minuteFolder = structure.DIRGet(2);
    for (const QString &file : QDir(minuteFolder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
        // Only minute 07:05 is listed, so camera 3 never shows up and two camera entries are
        // expected.
        store.catalogue.Cameras().ImageFileAdd(minuteFolder, file);
        store.catalogue.Images().ImageAdd(minuteFolder + file);
    }
    TSV_Catalogue_Cameras &cameras = store.catalogue.Cameras();
    ASSERT_EQ(cameras.Count(), 2);
    EXPECT_EQ(cameras.ItemGet(0)->Number(), QStringLiteral("001"));
    // Camera 1 has no stored name and gets a default built from its padded number; camera 2 takes
    // "Hall" from the settings.
    EXPECT_EQ(cameras.ItemGet(0)->Name(), QStringLiteral("Camera #001"));
    EXPECT_EQ(cameras.ItemGet(1)->Name(), QStringLiteral("Hall"));
    EXPECT_EQ(cameras.ItemGet(1)->FileCount(), 3);
    // The entry's file is the first one added for it, and its picture is that file's content.
    EXPECT_EQ(cameras.ItemGet(0)->FileName(), store.tree.pathOf(1, at(2024, 1, 31, 7, 5, 0)));
    EXPECT_EQ(cameras.ItemGet(0)->PictureGet().Data(), FootageTree::tinyJpeg());
    // An index past the last entry throws with the class and method name as the message.
    EXPECT_EQ(ErrorOf([&] { cameras.ItemGet(2); }), QStringLiteral("TSV_Catalogue_Cameras.ItemGet"));

    // Selecting a camera makes its files the current list, indexed from 0 in the order they were
    // added.
    store.catalogue.CameraSelect(cameras.ItemGet(1));
    ASSERT_EQ(store.catalogue.CurrentListCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(store.catalogue.ImageGet(i)->FileName(), store.tree.pathOf(2, at(2024, 1, 31, 7, 5, i)));
        EXPECT_EQ(store.catalogue.ImageGet(i)->Index(), i);
    }
    EXPECT_EQ(ErrorOf([&] { store.catalogue.ImageGet(3); }), QStringLiteral("TSV_Catalogue.ImageGet"));
    // A null camera fails an assertion rather than clearing the selection.
    EXPECT_THROW(store.catalogue.CameraSelect(nullptr), EAssertionFailed);

    // Clearing keeps the camera entries with no files counted.
    store.catalogue.Clear();
    EXPECT_EQ(store.catalogue.Images().Count(), 0);
    EXPECT_EQ(store.catalogue.CurrentListCount(), 0);
    EXPECT_EQ(cameras.Count(), 2);
    EXPECT_EQ(cameras.ItemGet(1)->FileCount(), 0);
}

TEST(SV_Catalogue, NavigationOverTheCurrentList)
{
    Store store;
    // Three files of camera 1 in one minute, so the current list holds indices 0 to 2.
    store.tree.fill({1}, at(2024, 1, 31, 7, 5, 0), at(2024, 1, 31, 7, 5, 2), 1000);
    const QString folder = store.tree.root() + QStringLiteral("/20240131/07/05/");
    for (const QString &file : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        store.catalogue.Cameras().ImageFileAdd(folder, file);
        store.catalogue.Images().ImageAdd(folder + file);
    }
    store.catalogue.CameraSelect(store.catalogue.Cameras().ItemGet(0));
    QList<int> changes;
    QList<bool> ends;
    store.catalogue.OnImageChangeSet([&](TSV_Catalogue_Image *image) { changes.append(image->Index()); });
    store.catalogue.OnListEndSet([&](bool pastEnd) { ends.append(pastEnd); });
    // Before any move the current index is -1.
    EXPECT_EQ(store.catalogue.CurrentIndexGet(), -1);

    store.catalogue.Last();
    EXPECT_TRUE(store.catalogue.IsLast());
    EXPECT_FALSE(store.catalogue.IsFirst());
    store.catalogue.First();
    EXPECT_TRUE(store.catalogue.IsFirst());
    // Last and First each report the image they moved to: index 2, then 0.
    EXPECT_EQ(changes, (QList<int>{2, 0}));

    struct Case
    {
        int mode;
        int index;
        QList<bool> ends;
    };
    // Each case asks for one step past either end of the list. Mode 0 reports nothing; mode 1
    // going past the end reports true and mode 2 going before the start reports false.
    const Case cases[] = {{0, 3, {}}, {0, -1, {}}, {1, 3, {true}}, {2, -1, {false}}};
    for (const Case &c : cases) {
        store.catalogue.SlideShow().PlaybackModeSet(c.mode);
        ends.clear();
        store.catalogue.GoTo(c.index);
        EXPECT_EQ(ends, c.ends) << c.mode << " " << c.index;
        // An out-of-range GoTo never moves: the index stays 0.
        EXPECT_EQ(store.catalogue.CurrentIndexGet(), 0);
    }
    // No case reported an image change, so only Last and First did.
    EXPECT_EQ(changes.size(), 2);
}

TEST(SV_Catalogue, FolderOpenOpensFoldersOnlyAndNeverStartsAFile)
{
    const QString bin = TestEnvironment::newFolder(QStringLiteral("bin"));
    const QString record = TestEnvironment::newFolder(QStringLiteral("record"));
    // The desktop's opener, recording what it is handed.
    FileWrite(bin + QStringLiteral("/xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record.toUtf8()
                                                     + "/tmp\" && mv \"" + record.toUtf8() + "/tmp\" \"" + record.toUtf8()
                                                     + "/opened\"\n");
    // The opener first writes to tmp and then renames it, so the waiting test never reads a
    // half-written file.
    QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The fake opener's folder goes first on PATH, so it is found before any real one.
    const ScopedEnvironment path("PATH", bin.toUtf8() + ':' + qgetenv("PATH"));
    const auto opened = [&] {
        // Polls every 20 ms for up to 30 seconds, then reads and removes the record, so the next
        // call waits for a fresh one.
        QDeadlineTimer deadline(30000);
        while (!QFile::exists(record + QStringLiteral("/opened")) && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const QByteArray text = FileRead(record + QStringLiteral("/opened"));
        QFile::remove(record + QStringLiteral("/opened"));
        return text;
    };

    Store store;
    const auto snapshotsFolderOpen = [&store](const QString &subFolder) {
        // The folder comes from the catalogue's snapshots setting plus the sub folder, and
        // FolderOpen is told whether it is a folder.
        const QString folder = store.catalogue.SnapshotsFolder(subFolder);
        TSV_Catalogue::FolderOpen(folder, TSV_Catalogue::FolderIs(folder));
    };
    const QString snapshots = TestEnvironment::newFolder(QStringLiteral("Snapshots"));
    ASSERT_TRUE(QDir(snapshots).mkdir(QStringLiteral("Album 1")));
    store.catalogue.SnapshotsSet(snapshots);
    snapshotsFolderOpen(QString());
    // The opener gets a file URL; for the snapshots folder itself the path ends with a slash, for
    // a sub folder it does not.
    EXPECT_EQ(opened(), QUrl::fromLocalFile(snapshots + QLatin1Char('/')).toString().toUtf8() + '\n');
    snapshotsFolderOpen(QStringLiteral("Album 1"));
    EXPECT_EQ(opened(), QUrl::fromLocalFile(snapshots + QStringLiteral("/Album 1")).toString().toUtf8() + '\n');

    // An executable file where the folder should be is neither started nor opened.
    const QString started = record + QStringLiteral("/started");
    const QString program = FileWrite(snapshots + QStringLiteral("/tool"), "#!/bin/sh\ntouch \"" + started.toUtf8() + "\"\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const struct
    {
        QString snapshots;
        QString subFolder;
    } refused[] = {{snapshots, QStringLiteral("tool")}, {program, QString()}, {snapshots, QStringLiteral("missing")}};
    for (const auto &c : refused) {
        store.catalogue.SnapshotsSet(c.snapshots);
        const QString folder = PathJoin(c.snapshots, c.subFolder);
        // Every refused case reports the joined path as a folder that does not exist.
        EXPECT_EQ(ErrorOf([&] { snapshotsFolderOpen(c.subFolder); }),
                  QStringLiteral("The folder \"%1\" does not exist").arg(folder));
    }
    // Waits so that a started program or a late opener would have left its mark before the checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(QFile::exists(started));
    EXPECT_FALSE(QFile::exists(record + QStringLiteral("/opened")));
}
