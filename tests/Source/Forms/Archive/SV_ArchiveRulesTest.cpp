/*
 * Tests the archive settings and the helper rules behind the archive forms. It covers saving and
 * loading settings, parsing dates regardless of locale, size labels, period ends, typed dates, the
 * stepped size estimate, disc and folder checks, and the copy and burn progress models. Each test
 * builds its own store, pseudo drive or model, so no test depends on another. Tests that change
 * the default QLocale set it back at their end.
 */
#include "Source/Forms/Archive/SV_ArchiveRules.h"
#include "Source/Forms/Archive/SV_ArchiveSettings.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Footage/SV_Archiver.h"
#include "tests/support/FatStick.h"
#include "tests/support/PseudoDisc.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/ImapiExt.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

#include <gtest/gtest.h>

namespace {

// Fixed instants used as period ends; Morning also serves as the expected result of
// ArchivePeriodEndGet for the same day and time.
const TDateTime Morning = DateTimeEncode(QDate(2024, 1, 31), QTime(7, 30));
const TDateTime Evening = DateTimeEncode(QDate(2024, 2, 2), QTime(21, 45, 10));

} // namespace

TEST(TSV_ArchiveSettings, RoundTripsAndDeletesThePeriodPreset)
{
    // Each case covers one mix of present and absent period ends with a destination type and
    // player flag.
    const struct
    {
        const char *name;
        std::optional<TDateTime> from, to;
        int destType;
        bool withPlayer;
    } cases[] = {
        {"both dates", Morning, Evening, TSV_ArchiveSettings::DestTypeDisc, true},
        {"open end", Morning, std::nullopt, TSV_ArchiveSettings::DestTypeFolder, false},
        {"open start", std::nullopt, Evening, TSV_ArchiveSettings::DestTypeFolder, true},
        {"whole store", std::nullopt, std::nullopt, TSV_ArchiveSettings::DestTypeDisc, false},
    };
    for (const auto &c : cases) {
        TSV_Settings store;
        // The store is seeded first. A case with no date still loads nullopt despite the seeded
        // "1" or "2", so Save must clear an absent end. The later DatePeriod check shows Save
        // removes that preset key.
        store.WriteString(SV_ArchiveSection, QStringLiteral("DatePeriod"), QStringLiteral("Last week"));
        store.WriteString(SV_ArchiveSection, QStringLiteral("DateFrom"), QStringLiteral("1"));
        store.WriteString(SV_ArchiveSection, QStringLiteral("DateTo"), QStringLiteral("2"));
        TSV_ArchiveSettings saved;
        saved.DestFolder = QStringLiteral("/media/archive");
        saved.DestType = c.destType;
        saved.WithPlayer = c.withPlayer;
        saved.DateFrom = c.from;
        saved.DateTo = c.to;
        saved.Save(store);

        TSV_ArchiveSettings loaded;
        // 7 is only the fallback type; the stored DestType wins once it has been saved.
        loaded.Load(store, 7);
        EXPECT_EQ(loaded.DestFolder, saved.DestFolder) << c.name;
        EXPECT_EQ(loaded.DestType, c.destType) << c.name;
        EXPECT_EQ(loaded.WithPlayer, c.withPlayer) << c.name;
        EXPECT_EQ(loaded.DateFrom, c.from) << c.name;
        EXPECT_EQ(loaded.DateTo, c.to) << c.name;
        EXPECT_EQ(store.ReadString(SV_ArchiveSection, QStringLiteral("DatePeriod"), QStringLiteral("gone")),
                  QStringLiteral("gone"))
            << c.name;
    }
}

TEST(TSV_ArchiveSettings, DefaultsWhenNothingIsStored)
{
    TSV_Settings store;
    TSV_ArchiveSettings loaded;
    // On an empty store Load gives an empty folder, WithPlayer true, the given fallback type and
    // no dates.
    loaded.Load(store, TSV_ArchiveSettings::DestTypeDisc);
    EXPECT_EQ(loaded.DestFolder, QString());
    EXPECT_TRUE(loaded.WithPlayer);
    EXPECT_EQ(loaded.DestType, TSV_ArchiveSettings::DestTypeDisc);
    EXPECT_FALSE(loaded.DateFrom);
    EXPECT_FALSE(loaded.DateTo);
}

TEST(TSV_ArchiveSettings, DatesAreWrittenWithAPointAndReadWithoutTheLocale)
{
    const QLocale previous;
    // The German locale uses a decimal comma, yet Save still writes a point, so writing ignores
    // the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TSV_Settings store;
    TSV_ArchiveSettings saved;
    saved.DateFrom = 45322.5;
    saved.Save(store);
    EXPECT_EQ(store.ReadString(SV_ArchiveSection, QStringLiteral("DateFrom"), QString()), QStringLiteral("45322.5"));

    const struct
    {
        const char *text;
        std::optional<TDateTime> value;
    } cases[] = {
        {"45322.25", 45322.25}, {"45322,25", 45322.25}, {" 45322 ", 45322.0}, {"-2.5", -2.5},
        {"", std::nullopt},     {"31.01.2024", std::nullopt}, {"yesterday", std::nullopt}, {"1,234.5", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ArchiveDateTimeParse(QString::fromLatin1(c.text)), c.value) << c.text;
    QLocale::setDefault(previous);
}

TEST(SV_ArchiveRules, SizeLabelInAFixedLocale)
{
    const QLocale previous;
    // The US locale fixes the group separator to a comma and the decimal mark to a point.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct
    {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {0, "0 MB"},
        {1048576, "1.0 MB"},
        {1572864, "1.5 MB"},
        {qint64(1536) * 1048576 + 104858, "1,536.1 MB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ArchiveSizeTextGet(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    QLocale::setDefault(previous);
}

TEST(SV_ArchiveRules, PeriodEndsAreOpenWithoutADate)
{
    // No date yields -1 as an open end. A date with a valid time encodes both, and an invalid
    // QTime gives the bare date.
    EXPECT_EQ(ArchivePeriodEndGet(std::nullopt, QTime(7, 30)), -1);
    EXPECT_EQ(ArchivePeriodEndGet(QDate(2024, 1, 31), QTime(7, 30)), Morning);
    EXPECT_EQ(ArchivePeriodEndGet(QDate(2024, 1, 31), QTime()), DateTimeEncode(QDate(2024, 1, 31)));
}

TEST(SV_ArchiveRules, TypedDatesInTheShownOrTheLocalesShortForm)
{
    const QLocale c = QLocale::c();
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QDate day(2026, 12, 14);
    struct Case
    {
        const char *typed;
        QString displayFormat;
        QLocale locale;
        QDate date; // invalid: no date
    };
    // Each case pairs typed text with the field's display format and locale; an invalid date means
    // the text must be refused.
    const Case cases[] = {
        // The shown form, with its parts one or two digits long and two- or four-digit years.
        {"12/14/2026", QStringLiteral("MM/dd/yyyy"), c, day},
        {"12/14/26", QStringLiteral("MM/dd/yyyy"), c, day},
        {"3/1/2025", QStringLiteral("MM/dd/yyyy"), c, QDate(2025, 3, 1)},
        {"12/14/26", QStringLiteral("M/d/yy"), us, day},
        {"12/14/2026", QStringLiteral("M/d/yy"), us, day},
        {"14.12.26", QStringLiteral("dd.MM.yy"), german, day},
        {"14.12.2026", QStringLiteral("dd.MM.yy"), german, day},
        // The locale's short form beside another shown form, blanks not counting, and ISO.
        {"14 Dec 2026", QStringLiteral("MM/dd/yyyy"), c, day},
        {" 14  Dec 2026 ", QStringLiteral("MM/dd/yyyy"), c, day},
        {"2026-12-14", QStringLiteral("dd.MM.yy"), german, day},
        // No date.
        {"14/12/2026", QStringLiteral("MM/dd/yyyy"), c, QDate()},
        {"12/14", QStringLiteral("MM/dd/yyyy"), c, QDate()},
        {"02/30/2026", QStringLiteral("MM/dd/yyyy"), c, QDate()},
        {"tomorrow", QStringLiteral("MM/dd/yyyy"), c, QDate()},
        {"   ", QStringLiteral("MM/dd/yyyy"), c, QDate()},
    };
    for (const Case &entry : cases) {
        // Labels any failure inside the loop with the typed text and the format.
        SCOPED_TRACE(std::string(entry.typed) + " as " + entry.displayFormat.toStdString());
        const std::optional<QDate> date =
            ArchiveDateParse(QString::fromLatin1(entry.typed), entry.displayFormat, entry.locale);
        if (entry.date.isValid())
            EXPECT_EQ(date, entry.date);
        else
            EXPECT_FALSE(date.has_value()) << date->toString(Qt::ISODate).toStdString();
    }
    // The refusal message trims the typed text, collapses inner runs of blanks and gives the
    // example day in the display format.
    EXPECT_EQ(ArchiveDateRefusedText(QStringLiteral(" 14th  of never"), QStringLiteral("MM/dd/yyyy"), c, day),
              QStringLiteral("\"14th of never\" is not a date. Type the date as 12/14/2026."));
}

TEST(TSV_ArchiveEstimate, ShownSizeMovesInStepsOfMoreThanAMegabyte)
{
    TSV_ArchiveEstimate estimate;
    estimate.Restart();
    const struct
    {
        qint64 add;
        bool changed;
        qint64 shown;
    } steps[] = {
        {600000, false, 0}, {448576, false, 0}, {1, true, 1048577}, {1048576, false, 1048577}, {1, true, 2097154},
    };
    for (const auto &step : steps) {
        EXPECT_EQ(estimate.Add(step.add), step.changed) << step.shown;
        EXPECT_EQ(estimate.Shown(), step.shown);
    }
    EXPECT_FALSE(estimate.Finished());
    estimate.Add(5);
    // Finish shows the exact total even below a step: 2097154 + 5 = 2097159.
    estimate.Finish();
    EXPECT_TRUE(estimate.Finished());
    EXPECT_EQ(estimate.Shown(), 2097159);
    estimate.Restart();
    EXPECT_EQ(estimate.Shown(), 0);
    // A shown size of zero fails with ArchiveNoFootageText; any positive size passes with an empty
    // string.
    EXPECT_EQ(ArchiveSizeCheck(estimate.Shown()), ArchiveNoFootageText);
    EXPECT_EQ(ArchiveSizeCheck(1), QString());
}

TEST(SV_ArchiveRules, DiscChecksOverPseudoDrives)
{
    const qint64 size = 100000;
    const struct
    {
        const char *name;
        bool medium;
        bool written;
        bool rewritable;
        qint64 capacity;
        bool erase;
        QString failure;
    } cases[] = {
        {"blank disc", true, false, false, 10000000, false, QString()},
        {"no disc", false, false, true, 10000000, false, ArchiveNoDiscText},
        {"written, not rewritable", true, true, false, 10000000, false, ArchiveNotWritableText},
        {"written rewritable with erase", true, true, true, 10000000, true, QString()},
        {"not rewritable with erase", true, false, false, 10000000, true, ArchiveNotRewritableText},
        {"too small", true, false, true, size - 1, false, ArchiveNoSpaceText},
        {"just large enough", true, false, true, size, false, QString()},
    };
    for (const auto &c : cases) {
        TDiscPseudoDrive pseudo;
        pseudo.Medium = c.medium;
        pseudo.Rewritable = c.rewritable;
        pseudo.Capacity = c.capacity;
        PseudoDisc drive(pseudo);
        // A non-empty image file makes the pseudo disc count as written.
        if (c.written) {
            FileWrite(drive.pseudo.ImageFile, QByteArray(4096, 'x'));
        }
        TImapiFileMaster master;
        // The check reads recorder 0, the single pseudo drive.
        master.ActiveRecorderIndexSet(0);
        EXPECT_EQ(ArchiveDiscCheck(master, c.erase, size), c.failure) << c.name;
    }
}

TEST(SV_ArchiveRules, FolderChecks)
{
    const QString base = TestEnvironment::newFolder(QStringLiteral("dest"));
    const QString missing = base + QStringLiteral("/new/archive");
    // A blank-only path fails; a missing folder is created on the way and passes.
    EXPECT_EQ(ArchiveFolderCheck(QStringLiteral("  "), 1), ArchiveNoFolderText);
    EXPECT_EQ(ArchiveFolderCheck(missing, 1), QString());
    EXPECT_TRUE(QFileInfo(missing).isDir()) << "a missing folder is made";

    // A path below a plain file cannot be created, and the message names that path.
    const QString blocked = FileWrite(base + QStringLiteral("/file"), "x") + QStringLiteral("/archive");
    EXPECT_EQ(ArchiveFolderCheck(blocked, 1), QStringLiteral("Unable to create directory '%1'").arg(blocked));

    const qint64 available = QStorageInfo(base).bytesAvailable();
    // Asking for one GiB more than the volume has free fails for lack of space.
    EXPECT_EQ(ArchiveFolderCheck(base, available + (qint64(1) << 30)), ArchiveNoSpaceText);
}

// A FAT stick reached through FUSE tells no size at all (its totals are zero): the check lets the
// archive go on, and a copy that finds the stick full says so.
TEST(SV_ArchiveRules, AFolderOnAFileSystemThatTellsNoSizePasses)
{
    FatStick stick;
    // The test skips when no FAT stick can be mounted, or when this one reports its size.
    if (!stick.Unavailable().isEmpty())
        GTEST_SKIP() << stick.Unavailable().toStdString();
    if (QStorageInfo(stick.Root()).bytesTotal() != 0)
        GTEST_SKIP() << "this fusefat tells the stick's size";
    // Totals of zero mean the free space is unknown, so a request of 1 MiB still passes.
    EXPECT_EQ(ArchiveFolderCheck(stick.Root() + QStringLiteral("/Archive"), 1 << 20).toStdString(), "");
}

TEST(TSV_CopyProgressModel, PercentOfTheKilobyteBar)
{
    const struct
    {
        qint64 total;
        qint64 copied;
        int position;
        int percent;
        const char *caption;
    } cases[] = {
        {0, 0, 0, 0, "Archiving footage (0% completed) ..."},
        {1024 * 99, 1024 * 40, 40, 40, "Archiving footage (40% completed) ..."},
        {1024 * 99, 1024 * 99, 99, 99, "Archiving footage (99% completed) ..."},
        {1024 * 1000, 1023, 0, 0, "Archiving footage (0% completed) ..."},
        {1024 * 10, 1024 * 20, 10, 90, "Archiving footage (90% completed) ..."},
    };
    // Bytes are added in two halves to show Add accumulates. The bar counts whole kilobytes, so
    // 1023 bytes of 1024000 show 0. A copy past the total keeps the bar at its maximum of 10, and
    // a zero total gives 0%.
    for (const auto &c : cases) {
        TSV_CopyProgressModel model;
        model.TotalSet(c.total);
        model.Add(c.copied / 2);
        model.Add(c.copied - c.copied / 2);
        EXPECT_EQ(model.BarMaximum(), int(c.total / 1024));
        EXPECT_EQ(model.BarPosition(), c.position) << c.caption;
        EXPECT_EQ(model.Percent(), c.percent) << c.caption;
        EXPECT_EQ(model.Caption(), QString::fromLatin1(c.caption));
    }
    TSV_CopyProgressModel model;
    model.TotalSet(1572864);
    // SizeText is built from the total, here 1572864 bytes, giving "1.5 MB".
    EXPECT_EQ(model.SizeText(), QStringLiteral("1.5 MB"));
}

TEST(TSV_BurnProgressModel, ViewAfterEachEvent)
{
    qint64 now = 0;
    // The model reads time only through this lambda, so the test moves its clock by setting now in
    // milliseconds.
    TSV_BurnProgressModel model([&now] { return now; });
    model.StateSet(1);
    model.Erase();
    EXPECT_EQ(model.View().Title, QStringLiteral("Erasing all files on the CD-RW disc..."));
    EXPECT_EQ(model.View().Caption, QStringLiteral("Archiving footage (Step 1 of 6)..."));
    EXPECT_TRUE(model.View().Marquee);
    EXPECT_FALSE(model.View().TimeVisible);

    model.StateSet(2);
    // 2048000 bytes give a bar maximum of 2000 (2048000 / 1024).
    model.StagingProgress(2048000, 0);
    EXPECT_EQ(model.View().Title, QStringLiteral("Copying files to the CD..."));
    EXPECT_FALSE(model.View().Marquee);
    EXPECT_TRUE(model.View().TimeVisible);
    EXPECT_EQ(model.View().BarMaximum, 2000);
    now = 10000;
    model.StagingProgress(2048000, 512000);
    // A quarter done after 10 s leaves three quarters, so 3 × 10 = 30 seconds remain.
    EXPECT_EQ(model.View().EstimatedSeconds, 30);
    EXPECT_EQ(model.View().TimeText, QStringLiteral("30 seconds "));
    EXPECT_EQ(model.View().Caption, QStringLiteral("Archiving footage (Step 2 of 6 - 25% completed)..."));

    model.StateSet(3);
    model.AddProgress(1, 4);
    EXPECT_EQ(model.View().Title, QStringLiteral("Adding data to the CD image..."));

    model.StateSet(4);
    // PreparingBurn starts a 1000 ms countdown of 3 seconds. Each Tick lowers the estimate by one
    // and moves the bar up by one.
    model.PreparingBurn(3);
    EXPECT_EQ(model.View().Title, QStringLiteral("Preparing the files to writing to the CD..."));
    EXPECT_TRUE(model.View().TimerOn);
    EXPECT_EQ(model.View().TimerInterval, 1000);
    for (const int left : {2, 1, 0}) {
        model.Tick();
        EXPECT_EQ(model.View().EstimatedSeconds, left);
        EXPECT_EQ(model.View().BarPosition, 3 - left);
    }
    EXPECT_FALSE(model.View().TimerOn) << "the timer stops at zero";

    model.StateSet(5);
    model.BlockProgress(0, 100);
    now = 20000;
    // Block 0 came at 10000 and block 40 of 100 at 20000. 40% took 10 s, so the other 60% is
    // estimated at 15 s.
    model.BlockProgress(40, 100);
    EXPECT_EQ(model.View().Title, QStringLiteral("Writing the data files to the CD..."));
    EXPECT_EQ(model.View().Caption, QStringLiteral("Archiving footage (Step 5 of 6 - 40% completed)..."));
    EXPECT_EQ(model.View().EstimatedSeconds, 15);

    model.StateSet(6);
    // 3725 s is 1 h 2 min 5 s, counted down in 5000 ms ticks. After one tick 3720 s shows no
    // seconds part, and the bar is at 5.
    model.ClosingDisc(3725);
    EXPECT_EQ(model.View().Title, QStringLiteral("Performing final steps to make CD ready to use..."));
    EXPECT_EQ(model.View().TimeText, QStringLiteral("1 hour 2 minutes 5 seconds "));
    EXPECT_EQ(model.View().TimerInterval, 5000);
    model.Tick();
    EXPECT_EQ(model.View().TimeText, QStringLiteral("1 hour 2 minutes "));
    EXPECT_EQ(model.View().BarPosition, 5);

    model.StateSet(7);
    // Success shows the Close button, stops the timer, hides the bar and time, and flashes.
    model.BurnComplete(true);
    EXPECT_EQ(model.View().Title, QStringLiteral("CD was written successfully"));
    EXPECT_EQ(model.View().ButtonCaption, QStringLiteral("&Close"));
    EXPECT_EQ(model.View().Caption, QStringLiteral("Archiving footage completed"));
    EXPECT_FALSE(model.View().TimerOn);
    EXPECT_FALSE(model.View().BarVisible);
    EXPECT_FALSE(model.View().TimeVisible);
    EXPECT_TRUE(model.View().Flash);

    // A failed burn shows the error title instead.
    model.BurnComplete(false);
    EXPECT_EQ(model.View().Title, QStringLiteral("Error during writing process"));
}
