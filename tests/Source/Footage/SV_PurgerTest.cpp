#include "Source/Footage/SV_Purger.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Footage/SV_Catalogue.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/FatStick.h"
#include "tests/support/EventWait.h"
#include "tests/support/FootageTree.h"
#include "tests/support/HeldDisk.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TemporaryNames.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

// Outside the anonymous namespace: messages carry the class name.
class PurgerTestCatalogue : public TSV_CatalogueBase
{
public:
    explicit PurgerTestCatalogue(const QString &root) { RootValueSet(root); }

protected:
    class Namer : public TSV_Catalogue_ImageNamerBase
    {
    public:
        using TSV_Catalogue_ImageNamerBase::TSV_Catalogue_ImageNamerBase;
        QString CameraNameGet(int cameraNumber) override { return CameraDefaultNameGet(cameraNumber); }
    };
    std::unique_ptr<TSV_Catalogue_ImageNamerBase> ImageNamerCreate() override
    {
        return std::make_unique<Namer>(this);
    }
};

namespace {

QDateTime at(int year, int month, int day, int hour = 0, int minute = 0)
{
    return FootageTree::at(year, month, day, hour, minute);
}

void Link(const QString &target, const QString &link)
{
    ASSERT_TRUE(QFile::link(target, link)) << qPrintable(link);
}

// Asks for the root's free space and waits for that answer.
bool FreeSpaceAnswered(TSV_Purger &purger)
{
    const quint64 asked = purger.FreeSpaceAsk();
    return EventWait::Until([&] { return purger.FreeSpace().Latest().number >= asked; });
}

// A purger over a generated tree, its clock at 2024-03-05 14:37, with the events it fired.
struct Purging
{
    FootageTree tree{TestEnvironment::newFolder(QStringLiteral("footage"))};
    PurgerTestCatalogue catalogue{tree.root()};
    TSV_Settings settings;
    TSV_Purger purger{&catalogue, &settings};
    QDateTime now = at(2024, 3, 5, 14, 37);
    QStringList events;

    Purging()
    {
        purger.ClockSet([this] { return now; });
        const auto record = [this](const char *name) {
            return [this, name](TSV_CatalogueBase *sender) {
                EXPECT_EQ(sender, &catalogue);
                events.append(QString::fromLatin1(name));
            };
        };
        purger.OnBeforePurgeSet(record("BeforePurge"));
        purger.OnPreparedSet(record("Prepared"));
        purger.OnStartSet(record("Start"));
        purger.OnProgressSet(record("Progress"));
        purger.OnEndSet(record("End"));
        purger.OnErrorSet(record("Error"));
    }

    void RunAndWait(bool force)
    {
        // Purge threads run at the lowest priority, so a busy machine may hold them back a while.
        DeadlockGuard guard(240, "purge run");
        purger.Run(force);
        ASSERT_TRUE(EventWait::Until([this] { return !purger.Running(); }, 180000));
        // The ending thread's last synchronised call has been served.
        EventWait::For(20);
    }

    // One snapshot per half hour of every camera, from..to.
    void Fill(const QDateTime &from, const QDateTime &to) { tree.fill({1, 2}, from, to, 30 * 60000); }
};

QStringList Repeat(const QString &text, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(text);
    return list;
}

} // namespace

TEST(TSV_Purger, CutoffAndTexts)
{
    struct Case
    {
        int interval;
        TSV_Purger_IntervalUnit unit;
        QDateTime now;
        QDateTime cutoff;
        const char *text;
    };
    const Case cases[] = {
        {2, cpiuDay, at(2024, 1, 31, 14, 37), at(2024, 1, 29, 14), "2 days"},
        {1, cpiuDay, at(2024, 3, 1, 0, 5), at(2024, 2, 29, 0), "1 day"},
        {1, cpiuWeek, at(2024, 1, 3, 23, 59), at(2023, 12, 27, 23), "1 week"},
        {3, cpiuWeek, at(2024, 1, 31, 9), at(2024, 1, 10, 9), "3 weeks"},
        {1, cpiuMonth, at(2024, 3, 31, 12, 1), at(2024, 3, 1, 12), "1 month"},
        {2, cpiuMonth, at(2024, 3, 31, 7), at(2024, 1, 31, 7), "2 months"},
        // An age below one unit counts as one: the current hour is never reached.
        {0, cpiuDay, at(2024, 1, 31, 14, 37), at(2024, 1, 30, 14), "0 day"},
    };
    PurgerTestCatalogue catalogue(QString{});
    TSV_Purger purger(&catalogue, nullptr);
    for (const Case &c : cases) {
        purger.ClockSet([&] { return c.now; });
        purger.IntervalSet(c.interval, c.unit, true);
        EXPECT_EQ(purger.CutoffGet(), DateTimeEncode(c.cutoff.date(), c.cutoff.time())) << c.text;
        EXPECT_EQ(purger.IntervalTextGet(), QString::fromLatin1(c.text));
    }
    const QString sep = TimeSeparator();
    const QString date = "01" + DateSeparator() + "29" + DateSeparator() + "2024";
    EXPECT_EQ(TSV_Purger::DateToText(DateTimeEncode(QDate(2024, 1, 29), QTime(14, 0))), date + " 02" + sep + "00 PM");
    EXPECT_EQ(TSV_Purger::DateToText(DateTimeEncode(QDate(2024, 1, 29), QTime(0, 5))), date + " 12" + sep + "05 AM");
    EXPECT_EQ(TSV_Purger::DateToText(DateTimeEncode(QDate(2024, 1, 29), QTime(12, 30))), date + " 12" + sep + "30 PM");
}

TEST(TSV_Purger, SettingsLoadAndWrite)
{
    TSV_Settings settings;
    settings.WriteInteger(SV_Purge::Section, SV_Purge::IntervalUnit, 1);
    settings.WriteInteger(SV_Purge::Section, SV_Purge::DiskFreeSpaceMin, 100);
    PurgerTestCatalogue catalogue(TestEnvironment::newFolder(QStringLiteral("root")));
    {
        TSV_Purger purger(&catalogue, &settings);
        EXPECT_EQ(purger.CheckInterval(), 3600000);
        EXPECT_EQ(purger.IntervalValue(), 2);
        EXPECT_EQ(purger.IntervalUnit(), cpiuWeek);
        EXPECT_TRUE(purger.Enabled());
        EXPECT_FALSE(purger.Confirm());
        EXPECT_EQ(purger.DiskFreeSpaceMin(), 100);
        EXPECT_EQ(purger.CheckTimer().Interval(), 3600000);
        EXPECT_FALSE(purger.CheckTimer().Enabled());
        // Turning automatic purging on arms the start timer.
        EXPECT_TRUE(purger.StartTimer().Enabled());
        EXPECT_EQ(purger.StartTimer().Interval(), TSV_Purger::StartTimerInterval);

        // Loading writes back what it read, defaults included; the minimum is never written.
        EXPECT_EQ(settings.ReadInteger(SV_Purge::Section, SV_Purge::CheckInterval, 0), 3600000);
        EXPECT_EQ(settings.ReadInteger(SV_Purge::Section, SV_Purge::Interval, 0), 2);
        EXPECT_EQ(settings.ReadString(SV_Purge::Section, SV_Purge::Enabled, {}), "1");

        purger.IntervalSet(5, cpiuMonth, false);
        purger.ConfirmSet(true);
        purger.CheckIntervalSet(60000);
        EXPECT_EQ(purger.CheckTimer().Interval(), 60000);
        EXPECT_EQ(purger.DateLastRunGet(), 0);
        purger.DateLastRunSet(DateTimeEncode(QDate(2024, 1, 2)));
    }
    TSV_Purger again(&catalogue, &settings);
    EXPECT_EQ(again.IntervalValue(), 5);
    EXPECT_EQ(again.IntervalUnit(), cpiuMonth);
    EXPECT_FALSE(again.Enabled());
    EXPECT_FALSE(again.StartTimer().Enabled());
    EXPECT_TRUE(again.Confirm());
    EXPECT_EQ(again.CheckInterval(), 60000);
    EXPECT_EQ(again.DateLastRunGet(), DateTimeEncode(QDate(2024, 1, 2)));
    again.DefaultsLoad();
    EXPECT_EQ(again.IntervalTextGet(), "2 days");
    EXPECT_TRUE(again.Enabled());
    EXPECT_FALSE(again.Confirm());
    EXPECT_EQ(again.DiskFreeSpaceMin(), 250);

    TSV_Purger orphan(&catalogue, nullptr);
    try {
        orphan.DateLastRunGet();
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "PurgerTestCatalogue.DateLastRunGet: not Assigned(Settings)");
    }
}

TEST(TSV_Purger, DiskFreeSpaceEnough)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("root"));
    PurgerTestCatalogue catalogue(root);
    TSV_Settings settings;
    struct Case
    {
        int minimum;
        int margin;
        qint64 freeBytes;
        bool enough;
    };
    const Case cases[] = {
        {0, 0, 0, true},
        {250, 0, 250LL * 1048576, true},
        {250, 0, 250LL * 1048576 - 1, false},
        {250, 0, 0, false},
        {1, 0, 5LL * 1024 * 1048576 * 1024, true},
        {0, 10, 0, true},
        {250, 10, 260LL * 1048576, true},
        {250, 10, 260LL * 1048576 - 1, false},
    };
    for (const Case &c : cases) {
        settings.WriteInteger(SV_Purge::Section, SV_Purge::DiskFreeSpaceMin, c.minimum);
        TSV_Purger purger(&catalogue, &settings);
        QString asked;
        purger.FreeSpaceProviderSet([&](const QString &folder) {
            asked = folder;
            return c.freeBytes;
        });
        ASSERT_TRUE(FreeSpaceAnswered(purger));
        EXPECT_EQ(purger.DiskFreeSpaceEnough(c.margin), c.enough) << c.minimum << " " << c.margin << " " << c.freeBytes;
        EXPECT_EQ(asked, c.minimum == 0 ? QString() : root);
    }

    // The system's answer for a real folder, and minus its error for a missing one.
    EXPECT_GT(TSV_Purger::FreeSpaceOfFolder(root), 0);
    EXPECT_EQ(TSV_Purger::FreeSpaceOfFolder(root + "/missing"), -qint64(ENOENT));
}

// The free space is asked on a worker and never waited for: while the disk holds the query, the
// latest answer (none yet: no lack of space) decides, a second ask starts no second query, any
// thread can tell which folder the query is under way on and since when, and past the bound the
// disk counts as not answering. The answer decides once it comes.
TEST(TSV_Purger, FreeSpaceIsAskedOnAWorkerAndDecidedFromTheLatestAnswer)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("root"));
    PurgerTestCatalogue catalogue(root);
    TSV_Settings settings;
    settings.WriteInteger(SV_Purge::Section, SV_Purge::DiskFreeSpaceMin, 250);
    TSV_Purger purger(&catalogue, &settings);
    std::atomic<qint64> now{100};
    purger.FreeSpace().ClockSet([&now] { return now.load(); });
    const auto disk = std::make_shared<HeldDisk>();
    const auto queries = std::make_shared<std::atomic<int>>(0);
    purger.FreeSpaceProviderSet([disk, queries](const QString &) {
        ++*queries;
        disk->Pass();
        return qint64(10) * 1048576;
    });
    int answers = 0;
    purger.OnFreeSpaceAnsweredSet([&answers] { ++answers; });

    quint64 asked = 0;
    {
        const DeadlockGuard guard(30, "asking for free space while the disk holds the query");
        asked = purger.FreeSpaceAsk();
        ASSERT_TRUE(EventWait::Until([&] { return disk->Entered(); }));
        EXPECT_TRUE(purger.DiskFreeSpaceEnough());
        auto underWayElsewhere = std::async(std::launch::async, [&purger] { return purger.FreeSpace().UnderWay(); });
        for (const TSV_FreeSpaceQuery::TUnderWay &underWay : {purger.FreeSpace().UnderWay(), underWayElsewhere.get()}) {
            EXPECT_EQ(underWay.folder, root);
            EXPECT_EQ(underWay.sinceMs, 100);
        }
        const struct
        {
            qint64 now;
            bool notAnswering;
        } ages[] = {{100, false}, {100 + TSV_FreeSpaceQuery::BoundMs - 1, false}, {100 + TSV_FreeSpaceQuery::BoundMs, true}};
        for (const auto &age : ages) {
            now = age.now;
            EXPECT_EQ(purger.FreeSpace().NotAnswering(), age.notAnswering) << age.now;
        }
        asked = purger.FreeSpaceAsk();
        EXPECT_EQ(queries->load(), 1);
        EXPECT_TRUE(purger.DiskFreeSpaceEnough());
        EXPECT_EQ(answers, 0);
    }

    disk->Open();
    ASSERT_TRUE(EventWait::Until([&] { return purger.FreeSpace().Latest().number >= asked; }));
    EXPECT_FALSE(purger.DiskFreeSpaceEnough());
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(queries->load(), 2);
    EXPECT_EQ(purger.FreeSpace().UnderWay().sinceMs, -1);
    EXPECT_FALSE(purger.FreeSpace().NotAnswering());
}

// A purger that goes while the disk holds its run (a stick whose FUSE daemon stopped) does not wait
// for the disk past its bound: the run is given up, and when the disk answers again it ends without
// touching the purger.
TEST(TSV_Purger, APurgerGoesWhileTheDiskHoldsItsRun)
{
    FatStick stick;
    if (!stick.Unavailable().isEmpty())
        GTEST_SKIP() << "no FUSE FAT stick: " << stick.Unavailable().toStdString();
    FootageTree tree(stick.Root() + QStringLiteral("/Footage"));
    tree.fill({1}, at(2024, 3, 1, 8), at(2024, 3, 1, 8, 1), 20000);
    PurgerTestCatalogue catalogue(tree.root());
    TSV_Settings settings;
    auto purger = std::make_unique<TSV_Purger>(&catalogue, &settings);
    purger->ClockSet([] { return at(2024, 3, 5, 14, 37); });
    purger->IntervalSet(1, cpiuDay, true);
    {
        FatStickHold hold(stick, 60);
        ASSERT_TRUE(hold.Held());
        purger->Run(true);
        // The scan, or the deleting after it, sleeps on the stick.
        ASSERT_TRUE(EventWait::Until([] { return FatStick::CallsWaiting() > 0; }, 30000));
        purger.reset();
        EXPECT_TRUE(hold.Release()) << "the purger waited for the disk";
    }
    // The run given up goes on to its end on its own.
    EXPECT_TRUE(EventWait::Until([] { return FatStick::CallsWaiting() == 0; }, 30000));
}

// A root that goes (an unplugged disk) is no lack of space and raises nothing: its saves report it.
// Each change between "can be queried" and "cannot" is logged once, however often it is asked.
TEST(TSV_Purger, ARootThatCannotBeQueriedIsEnoughAndLoggedOncePerChange)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("root"));
    LogProgramFileSet(TestEnvironment::newFolder(QStringLiteral("program")) + QStringLiteral("/Kivo"));
    GlobalLoggerCreate();
    const auto logLines = [] {
        LogWritesWait(60000);
        QFile log(GlobalLogFileNameGet());
        return log.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)
                   : QStringList();
    };
    const QString aside = root + QStringLiteral(".unplugged");
    PurgerTestCatalogue catalogue(root);
    TSV_Settings settings;
    settings.WriteInteger(SV_Purge::Section, SV_Purge::DiskFreeSpaceMin, 1);
    TSV_Purger purger(&catalogue, &settings);
    const struct
    {
        const char *step;
        bool rootThere;
        const char *logged;
    } steps[] = {
        {"present", true, nullptr},
        {"gone", false, "cannot be queried: "},
        {"still gone", false, nullptr},
        {"back", true, "can be queried again"},
        {"still back", true, nullptr},
        {"gone again", false, "cannot be queried: "},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        if (step.rootThere != QFileInfo::exists(root)) {
            ASSERT_TRUE(step.rootThere ? QDir().rename(aside, root) : QDir().rename(root, aside));
        }
        const qsizetype before = logLines().size();
        ASSERT_TRUE(FreeSpaceAnswered(purger));
        EXPECT_TRUE(purger.DiskFreeSpaceEnough());
        const QStringList lines = logLines();
        ASSERT_EQ(lines.size(), before + (step.logged ? 1 : 0));
        if (step.logged) {
            EXPECT_TRUE(lines.last().contains(QStringLiteral("Free space of \"%1\" ").arg(root)))
                << lines.last().toStdString();
            EXPECT_TRUE(lines.last().contains(QString::fromLatin1(step.logged))) << lines.last().toStdString();
        }
    }
    GlobalLoggerFree();
}

// Age one day at 14:37: older days go whole, the boundary day keeps its hours from 14 on, and
// nothing outside the footage layout is touched, whatever its name, wherever a link points.
TEST(TSV_Purger, DeletesExactlyTheOutOfDateFootage)
{
    Purging p;
    p.purger.IntervalSet(1, cpiuDay, true);
    p.tree.gapAdd(at(2024, 2, 29, 5), at(2024, 2, 29, 6));
    p.Fill(at(2024, 2, 28, 22), at(2024, 3, 5, 14, 30));
    const QString root = p.tree.root();
    // Stray folders and files, some between the day folders in name order.
    p.tree.foreignAdd("20240230/001-20240230010101000.jpg");
    p.tree.foreignAdd("notes/readme.txt");
    p.tree.foreignAdd("Snapshots/001-20240101000000000.jpg");
    p.tree.foreignAdd("2024030/x.jpg");
    // A user's dated folder that holds no footage.
    p.tree.foreignAdd("20240101/tax/return.pdf");
    // Foreign things inside out-of-date footage folders: they stay, and so do their folders.
    const QStringList foreign = {"20240228/notes.txt", "20240302/07/15/copy of 001-20240302071500000.jpg",
                                 "20240302/07/15/001-20240303071500000.jpg", "20240302/7/001-20240302070000000.jpg",
                                 "20240304/13/00/001-20240304130000000.JPG", "20240301/01.mdl"};
    for (const QString &path : foreign)
        p.tree.foreignAdd(path);
    // A motion log goes with its day.
    p.tree.motionLogAdd(1, QDate(2024, 3, 1), {{QTime(1, 0), 5}});
    // Links: day-named in the root, hour-named in an old day, snapshot-named in an old minute.
    const QString outside = TestEnvironment::newFolder(QStringLiteral("outside"));
    FootageTree elsewhere(outside);
    elsewhere.fill({1}, at(2024, 2, 27, 5), at(2024, 2, 27, 6), 15 * 60000);
    const QString linkedFile = "20240303/10/00/" + FootageTree::fileName(1, FootageTree::at(2024, 3, 3, 10, 0, 1));
    Link(outside + "/20240227", root + "/20240227");
    Link(outside + "/20240227/05", root + "/20240229/05");
    Link(outside + "/20240227/05/00/" + FootageTree::fileName(1, at(2024, 2, 27, 5)), root + u'/' + linkedFile);
    const QSet<QString> outsideBefore = FootageTree::entries(outside);

    // What must survive: everything outside the out-of-date days and hours, the foreign entries
    // and links inside them, and the folders that hold those.
    const QSet<QString> before = FootageTree::entries(root);
    const auto outOfDate = [](const QString &entry) {
        const QDate day = QDate::fromString(entry.left(8), QStringLiteral("yyyyMMdd"));
        if (!day.isValid() || entry.size() < 9 || entry[8] != u'/')
            return false;
        if (day >= QDate(2024, 2, 28) && day <= QDate(2024, 3, 3))
            return entry.size() > 9;
        return day == QDate(2024, 3, 4) && entry.size() >= 12 && entry[11] == u'/' && entry.mid(9, 2) < "14";
    };
    QSet<QString> survivors;
    for (const QString &entry : before)
        if (!outOfDate(entry))
            survivors.insert(entry);
    for (const QString &entry : foreign + QStringList{"20240227", "20240229/05", linkedFile})
        survivors.insert(entry);
    QSet<QString> expected = survivors;
    for (const QString &entry : survivors)
        for (qsizetype slash = entry.indexOf(u'/'); slash >= 0 && slash < entry.size() - 1;
             slash = entry.indexOf(u'/', slash + 1))
            expected.insert(entry.left(slash + 1));
    qint64 footageBytes = 0;
    for (const QString &entry : before)
        if (!expected.contains(entry) && !entry.endsWith(u'/'))
            footageBytes += QFileInfo(root + u'/' + entry).size();
    ASSERT_GT(footageBytes, 0);
    for (const QString &entry : foreign)
        ASSERT_TRUE(before.contains(entry)) << qPrintable(entry);

    QStringList listed;
    for (const char *day : {"20240228", "20240229", "20240301", "20240302", "20240303"})
        listed.append(root + u'/' + QLatin1String(day));
    for (int hour = 0; hour < 14; ++hour)
        listed.append(root + QStringLiteral("/20240304/%1").arg(hour, 2, 10, QChar(u'0')));

    // Low free space changes nothing by itself.
    p.purger.FreeSpaceProviderSet([](const QString &) { return qint64(1048576); });
    ASSERT_TRUE(FreeSpaceAnswered(p.purger));
    EXPECT_FALSE(p.purger.DiskFreeSpaceEnough());
    // Seen at the confirmation: what is about to go.
    p.purger.ConfirmSet(true);
    // Copies: freeing p serves the calls of a run still going, when the locals may be gone.
    p.purger.OnConfirmSet([&p, listed, footageBytes](TSV_CatalogueBase *catalogue, bool manual) {
        EXPECT_EQ(catalogue, &p.catalogue);
        EXPECT_TRUE(manual);
        EXPECT_EQ(p.purger.DeleteList(), listed);
        EXPECT_EQ(p.purger.TotalSize(), footageBytes);
        EXPECT_EQ(TSV_Purger::DateToText(p.purger.CutoffGet()),
                  TSV_Purger::DateToText(DateTimeEncode(QDate(2024, 3, 4), QTime(14, 0))));
        p.events.append("Confirm");
        return true;
    });

    p.RunAndWait(true);

    EXPECT_EQ(FootageTree::entries(root), expected);
    EXPECT_EQ(FootageTree::entries(outside), outsideBefore);
    EXPECT_EQ(p.events, QStringList({"BeforePurge", "Prepared", "Confirm", "Start"}) +
                            Repeat("Progress", int(listed.size())) + QStringList{"End"});
    EXPECT_EQ(p.purger.DeleteListCount(), 0);
    EXPECT_EQ(p.purger.DateLastRunGet(), DateTimeEncode(QDate(2024, 3, 5)));
}

// At most one automatic run a day once one found folders; after a run that found nothing every
// check scans again. A second run while one is in progress does nothing.
TEST(TSV_Purger, AutomaticRunsAndRepeats)
{
    Purging p;
    p.purger.IntervalSet(2, cpiuDay, false);
    p.Fill(at(2024, 3, 2, 10), at(2024, 3, 2, 11));
    p.purger.Run(false);
    EXPECT_TRUE(p.events.isEmpty());
    EXPECT_FALSE(p.purger.Running());

    p.purger.EnabledSet(true);
    p.RunAndWait(false);
    EXPECT_EQ(p.events, QStringList({"BeforePurge", "Prepared", "Start", "Progress", "End"}));
    EXPECT_FALSE(p.purger.Force());
    EXPECT_FALSE(QFileInfo::exists(p.tree.root() + "/20240302"));

    // Found folders today: the next automatic check waits for tomorrow; a forced run does not.
    p.Fill(at(2024, 3, 1, 10), at(2024, 3, 1, 11));
    p.events.clear();
    p.RunAndWait(false);
    EXPECT_TRUE(p.events.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(p.tree.root() + "/20240301"));
    p.now = p.now.addDays(1);
    p.RunAndWait(false);
    EXPECT_EQ(p.events, QStringList({"BeforePurge", "Prepared", "Start", "Progress", "End"}));

    // Nothing found: every check scans again, and DateLastRun stays.
    p.now = p.now.addDays(1);
    p.events.clear();
    p.RunAndWait(false);
    p.RunAndWait(false);
    EXPECT_EQ(p.events, QStringList({"BeforePurge", "Prepared", "BeforePurge", "Prepared"}));
    EXPECT_EQ(p.purger.DateLastRunGet(), DateTimeEncode(QDate(2024, 3, 6)));

    // A run in progress ignores another.
    p.Fill(at(2024, 2, 1, 10), at(2024, 2, 1, 11));
    p.events.clear();
    p.purger.Run(true);
    p.purger.Run(true);
    p.RunAndWait(true);
    EXPECT_EQ(p.events, QStringList({"BeforePurge", "Prepared", "Start", "Progress", "End"}));
    EXPECT_TRUE(p.purger.Force());
}

// With Confirm on, deleting waits for a yes; no answer or a no keeps everything.
TEST(TSV_Purger, ConfirmDeclined)
{
    for (const bool handlerAssigned : {false, true}) {
        // Outlives p, whose freeing serves the calls of a run still going.
        int asked = 0;
        Purging p;
        p.purger.IntervalSet(2, cpiuDay, true);
        p.Fill(at(2024, 3, 1, 10), at(2024, 3, 1, 11));
        const QSet<QString> before = FootageTree::entries(p.tree.root());
        p.purger.ConfirmSet(true);
        p.purger.DateLastRunSet(0);
        if (handlerAssigned)
            p.purger.OnConfirmSet([&](TSV_CatalogueBase *, bool manual) {
                EXPECT_FALSE(manual);
                ++asked;
                return false;
            });
        p.RunAndWait(false);
        EXPECT_EQ(asked, handlerAssigned ? 1 : 0);
        EXPECT_EQ(FootageTree::entries(p.tree.root()), before);
        EXPECT_EQ(p.events, QStringList({"BeforePurge", "Prepared", "End"}));
        EXPECT_EQ(p.purger.DeleteListCount(), 0);
    }
}

// The catalogue owns the purger; a root change during the scan drops its findings and lets the
// next automatic check run again.
TEST(TSV_Purger, OwnedByTheCatalogue)
{
    FootageTree tree(TestEnvironment::newFolder(QStringLiteral("footage")));
    tree.fill({1}, at(2024, 3, 1, 10), at(2024, 3, 1, 11), 30 * 60000);
    const QSet<QString> before = FootageTree::entries(tree.root());
    // Outlives the catalogue, whose freeing serves the calls of the purger's run.
    QStringList events;
    TSV_Settings settings;
    TSV_Catalogue catalogue(&settings, &TSV_Purger::Create);
    catalogue.RootSet(tree.root());
    TSV_Purger *purger = TSV_Purger::Of(catalogue);
    ASSERT_NE(purger, nullptr);
    EXPECT_EQ(purger->Catalogue(), &catalogue);
    EXPECT_EQ(purger->Settings(), &settings);
    EXPECT_EQ(TSV_Purger::Of(TSV_Catalogue(nullptr)), nullptr);

    purger->IntervalSet(3, cpiuWeek, false);
    catalogue.DefaultsLoad();
    EXPECT_EQ(purger->IntervalTextGet(), "2 days");
    EXPECT_TRUE(purger->Enabled());

    purger->OnPreparedSet([&](TSV_CatalogueBase *) { events.append("Prepared"); });
    purger->OnStartSet([&](TSV_CatalogueBase *) { events.append("Start"); });
    purger->DateLastRunSet(DateTimeEncode(QDate(2024, 3, 1)));
    DeadlockGuard guard(60, "aborted scan");
    purger->Run(true);
    // The scan's end is handled on this thread, so it cannot have been handled yet.
    catalogue.RootSet(TestEnvironment::newFolder(QStringLiteral("other")));
    ASSERT_TRUE(EventWait::Until([&] { return !purger->Running(); }));
    EventWait::For(20);
    EXPECT_EQ(events, QStringList{"Prepared"});
    EXPECT_EQ(FootageTree::entries(tree.root()), before);
    EXPECT_EQ(purger->DateLastRunGet(), 0);
    EXPECT_EQ(purger->DeleteListCount(), 0);
}

// A failure while deleting ends the run with OnError; the folders not deleted stay listed.
TEST(TSV_Purger, DeletingFails)
{
    Purging p;
    p.Fill(at(2024, 3, 1, 10), at(2024, 3, 2, 11));
    const QString moved = p.tree.root() + "-moved";
    p.purger.ConfirmSet(true);
    // A copy: freeing p serves the calls of a run still going, when the local may be gone.
    p.purger.OnConfirmSet([&p, moved](TSV_CatalogueBase *, bool) { return QDir().rename(p.tree.root(), moved); });
    p.RunAndWait(true);
    EXPECT_EQ(p.events, QStringList({"BeforePurge", "Prepared", "Start", "Error"}));
    EXPECT_EQ(p.purger.DeleteListCount(), 2);
    EXPECT_TRUE(QFileInfo::exists(moved + "/20240301/10/00"));
    EXPECT_EQ(p.purger.DateLastRunGet(), DateTimeEncode(QDate(2024, 3, 5)));
}

// A crash in the middle of a snapshot write leaves the writer's hidden temporary file behind: the
// purger deletes such leftovers of out-of-date snapshots once untouched for a minute, and no other
// hidden file; a minute folder that held nothing but leftovers goes with them.
TEST(TSV_Purger, DeletesTheSnapshotWritersLeftoversAndNothingElse)
{
    Purging p;
    const QString root = p.tree.root();
    p.tree.add(1, at(2024, 3, 1, 10, 0));
    const QString minute = ParentFolderGet(p.tree.pathOf(1, at(2024, 3, 1, 10, 0)));
    const auto leftoverOf = [](const QString &name) {
        return TemporaryNames::Of(name, TemporaryNames::EndedEarlierBoot());
    };
    const auto leftover = [&](const QDateTime &time) { return leftoverOf(PathLastNameGet(p.tree.pathOf(2, time))); };
    const auto place = [](const QString &path, qint64 ageSeconds) {
        StringToFile("partial", path);
        const QDateTime when = QDateTime::currentDateTime().addSecs(-ageSeconds);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    };
    place(minute + u'/' + leftover(at(2024, 3, 1, 10, 0)), 120);
    const QStringList kept = {
        leftover(FootageTree::at(2024, 3, 1, 10, 0, 30)), // still being written
        leftover(at(2024, 3, 1, 10, 1)), // of another minute
        leftoverOf(QStringLiteral("notes.txt")),
        QStringLiteral(".notes"),
    };
    place(minute + u'/' + kept[0], 0);
    for (qsizetype i = 1; i < kept.size(); ++i)
        place(minute + u'/' + kept[i], 120);
    const QString onlyLeftovers = ParentFolderGet(p.tree.pathOf(2, at(2024, 3, 1, 11, 0)));
    ASSERT_TRUE(QDir().mkpath(onlyLeftovers));
    place(onlyLeftovers + u'/' + leftover(at(2024, 3, 1, 11, 0)), 120);

    p.RunAndWait(true);

    QStringList left = FootageTree::entries(root).values();
    left.sort();
    QStringList expected;
    for (const QString &name : kept)
        expected.append(QStringLiteral("20240301/10/00/") + name);
    expected += QStringList{QStringLiteral("20240301/"), QStringLiteral("20240301/10/"), QStringLiteral("20240301/10/00/")};
    expected.sort();
    EXPECT_EQ(left, expected);
}

// Leftovers of a crash go from the kept footage too, on a run with nothing out of date: in a
// recent day and in a kept hour of the boundary day, once untouched for a minute. Nothing else
// there goes, and no link is followed.
TEST(TSV_Purger, DeletesTheLeftoversInTheKeptFootage)
{
    Purging p;
    p.purger.IntervalSet(1, cpiuDay, true);
    const QString root = p.tree.root();
    const QString outside = TestEnvironment::newFolder(QStringLiteral("outside"));
    const auto leftover = [&](const QDateTime &time) {
        return TemporaryNames::Of(FootageTree::fileName(2, time), TemporaryNames::EndedEarlierBoot());
    };
    const auto place = [](const QString &path, qint64 ageSeconds) {
        ASSERT_TRUE(QDir().mkpath(ParentFolderGet(path)));
        StringToFile("partial", path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    };
    const QStringList minutes = {"20240305/10/00", "20240304/15/59"};
    const QDateTime times[] = {at(2024, 3, 5, 10, 0), at(2024, 3, 4, 15, 59)};
    QStringList gone;
    for (int i = 0; i < 2; ++i) {
        const QString minute = root + u'/' + minutes[i];
        p.tree.add(1, times[i]);
        place(minute + u'/' + leftover(times[i]), 120);
        gone.append(minutes[i] + u'/' + leftover(times[i]));
        place(minute + u'/' + leftover(times[i].addSecs(30)), 0); // still being written
        place(minute + u'/' + QStringLiteral(".notes"), 120);
        place(outside + u'/' + leftover(times[i]), 120);
        Link(outside + u'/' + leftover(times[i]), minute + u'/' + leftover(times[i].addSecs(1)));
    }
    // A kept day reached through a link.
    FootageTree elsewhere(outside + "/tree");
    place(elsewhere.root() + "/20240305/11/00/" + leftover(at(2024, 3, 5, 11, 0)), 120);
    Link(elsewhere.root() + "/20240305/11", root + "/20240305/11");
    const auto sorted = [](const QSet<QString> &entries) {
        QStringList list = entries.values();
        list.sort();
        return list;
    };
    const QStringList outsideBefore = sorted(FootageTree::entries(outside));
    QSet<QString> kept = FootageTree::entries(root);
    for (const QString &entry : gone)
        ASSERT_TRUE(kept.remove(entry)) << qPrintable(entry);

    p.RunAndWait(true);

    EXPECT_EQ(sorted(FootageTree::entries(root)), sorted(kept));
    EXPECT_EQ(sorted(FootageTree::entries(outside)), outsideBefore);
    EXPECT_EQ(p.events, QStringList({"BeforePurge", "Prepared"}));
}

// Freeing the purger during a run stops its threads and fires nothing more.
TEST(TSV_Purger, FreedWhileRunning)
{
    FootageTree tree(TestEnvironment::newFolder(QStringLiteral("footage")));
    tree.fill({1}, at(2024, 1, 1), at(2024, 1, 2), 60000);
    PurgerTestCatalogue catalogue(tree.root());
    TSV_Settings settings;
    int events = 0;
    {
        DeadlockGuard guard(60, "purger freed while running");
        auto purger = std::make_unique<TSV_Purger>(&catalogue, &settings);
        purger->OnPreparedSet([&](TSV_CatalogueBase *) { ++events; });
        purger->OnProgressSet([&](TSV_CatalogueBase *) { ++events; });
        purger->Run(true);
        EventWait::Until([&] { return events > 0; });
        purger.reset();
    }
    const int seen = events;
    EventWait::For(50);
    EXPECT_EQ(events, seen);
}

// A handler's message box runs the event loop, in which the purger may be freed: whether the box is
// the confirmation at the end of the scan or one shown by the deleting thread's start event, freeing
// the purger there neither hangs nor touches it afterwards.
TEST(TSV_Purger, FreedWhileAHandlerShowsABox)
{
    const struct
    {
        const char *name;
        bool confirmation;
    } cases[] = {{"confirmation after the scan", true}, {"box of the start event", false}};
    const auto ask = [] { return MessageDlgEx(QStringLiteral("Purge?"), mtConfirmation, {mbYes, mbNo}, 0) == mrYes; };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FootageTree tree(TestEnvironment::newFolder(QStringLiteral("footage")));
        tree.fill({1}, at(2024, 1, 1), at(2024, 1, 1, 2), 60000);
        PurgerTestCatalogue catalogue(tree.root());
        TSV_Settings settings;
        auto purger = std::make_unique<TSV_Purger>(&catalogue, &settings);
        TScriptedPrompter prompter({mrYes});
        prompter.WhileShownSet([&](const TPrompt &) { purger.reset(); });
        purger->ConfirmSet(c.confirmation);
        if (c.confirmation) {
            purger->OnConfirmSet([&](TSV_CatalogueBase *, bool) { return ask(); });
        } else {
            purger->OnStartSet([&](TSV_CatalogueBase *) { ask(); });
        }
        DeadlockGuard guard(240, "purger freed while a handler shows a box");
        purger->Run(true);
        ASSERT_TRUE(EventWait::Until([&] { return purger == nullptr; }, 180000));
        EventWait::For(50);
        EXPECT_EQ(prompter.Prompts().size(), 1);
    }
}
