/*
 * Drives the disc-burning wrapper against pseudo-drives whose discs are image files. Each test
 * installs its drives through PseudoDrives and only then creates a TImapiFileMaster, which lists
 * them as recorders. The test picks one with ActiveRecorderIndexSet and then either reads media
 * state or stages a TImapiStorage and records it. Failures arrive as EImapiError, whose message
 * ErrorText extracts so the tests compare texts. A recorded image is unpacked with DiscImageReader
 * to check the tree written to it.
 */
#include "xuLib/Common/ImapiExt.h"

#include "tests/support/DiscImageReader.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

// Runs call and returns the message of the EImapiError it throws; any other exception propagates.
// When nothing is thrown the fixed "(no error)" text comes back, so an expected-error comparison
// fails with a readable value.
QString ErrorText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const EImapiError &error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

// Pseudo-drives on new image files in place of the system's drives.
struct PseudoDrives
{
    // Gives drive i the image file disc<i>.iso in a fresh folder before installing the list, so
    // the pseudo-drives start out reporting blank media.
    explicit PseudoDrives(QList<TDiscPseudoDrive> drives)
    {
        const QString folder = TestEnvironment::newFolder(QStringLiteral("discs"));
        for (int i = 0; i < drives.size(); ++i)
            drives[i].ImageFile = folder + QStringLiteral("/disc%1.iso").arg(i);
        // Taken after the paths are filled in, so Path and specs[i].ImageFile match what the
        // override received.
        specs = drives;
        DiscDrivesOverride(drives);
    }
    // Replaces the override with an empty list when the object goes out of scope, so one test's
    // drives are not what the next test sees.
    ~PseudoDrives() { DiscDrivesOverride({}); }
    // The stdio: prefix plus the image path is the recorder path that IndexOfPath matches.
    QString Path(int i) const { return QStringLiteral("stdio:") + specs[i].ImageFile; }

    QList<TDiscPseudoDrive> specs;
};

// A capacity of zero and a speed of zero are passed through as given; the tests show that such a
// drive still reports a positive capacity and a write speed of 0.
TDiscPseudoDrive Drive(qint64 capacity, int speed, bool rewritable)
{
    TDiscPseudoDrive drive;
    drive.Capacity = capacity;
    drive.WriteSpeed = speed;
    drive.Rewritable = rewritable;
    return drive;
}

} // namespace

TEST(ImapiExt, ResultTexts)
{
    const struct
    {
        HRESULT code;
        const char *text;
    } cases[] = {
        {IMAPI_S_PROPERTIESIGNORED, "An unknown property was passed in a property set and it was ignored"},
        {IMAPI_E_NOTOPENED, "IMAPI engine not initialized"},
        {IMAPI_E_USERABORT, "Operation cancelled"},
        {IMAPI_E_MEDIUM_NOTPRESENT, "There is no disc in the device"},
        {IMAPI_E_DISCFULL, "The disc cannot hold any more data"},
        {IMAPI_E_INVALIDIMAGE,
         "The staged image is not suitable for a burn. It has been corrupted or cleared and has no usable content."},
        {IMAPI_E_NOACTIVERECORDER, "A disc recorder has not been selected"},
        {IMAPI_E_FILEEXISTS, "The file to add is already in the image file and the overwrite flag was not set"},
        {IMAPI_E_BOOTIMAGE_AND_NONBLANK_DISC, "Cannot add bootimage to non-blank disc"},
    };
    // Each known result code maps to a fixed English text, compared exactly.
    for (const auto &c : cases)
        EXPECT_EQ(ImapiErrorTextGet(c.code), QString::fromLatin1(c.text));
    const EImapiError error(IMAPI_E_DISCFULL);
    EXPECT_EQ(error.ErrorCode(), IMAPI_E_DISCFULL);
    EXPECT_EQ(error.className(), QStringLiteral("EImapiError"));
    // A code outside the table still yields some non-empty text.
    EXPECT_FALSE(ImapiErrorTextGet(static_cast<HRESULT>(0x80040300)).isEmpty());
}

TEST(TImapiDiscRecorders, ListsDrivesAndFindsPaths)
{
    // Drive 0 is rewritable and drive 1 is not; the recorder type follows that flag, in list
    // order.
    PseudoDrives drives({Drive(0, 0, true), Drive(0, 0, false)});
    TImapiFileMaster master;
    ASSERT_TRUE(master.Available());
    TImapiDiscRecorders &recorders = master.RecordersGet();
    ASSERT_EQ(recorders.Count(), 2);
    EXPECT_EQ(recorders.Items(0)->RecorderType(), RECORDER_CDRW);
    EXPECT_EQ(recorders.Items(1)->RecorderType(), RECORDER_CDR);
    EXPECT_EQ(recorders.IndexOfPath(drives.Path(1)), 1);
    // Matching is case-sensitive: the upper-cased path is not found, and neither is a path that
    // belongs to no drive.
    EXPECT_EQ(recorders.IndexOfPath(drives.Path(1).toUpper()), -1);
    EXPECT_EQ(recorders.IndexOfPath(QStringLiteral("/dev/none")), -1);
    EXPECT_FALSE(recorders.Items(0)->PnPIdGet().isEmpty());

    // Index -1 clears the active recorder. Calls that need one then raise the no-recorder text,
    // and so does PathGet on a default-constructed recorder.
    master.ActiveRecorderIndexSet(-1);
    EXPECT_EQ(master.ActiveRecorderGet(), nullptr);
    EXPECT_EQ(ErrorText([&] { master.WriteSpeedGet(); }), QStringLiteral("A disc recorder has not been selected"));
    EXPECT_EQ(ErrorText([] { TImapiDiscRecorder().PathGet(); }), QStringLiteral("A disc recorder has not been selected"));
    master.ActiveRecorderIndexSet(1);
    EXPECT_EQ(master.ActiveRecorderGet()->PathGet(), drives.Path(1));
}

TEST(TImapiDiscRecorder, MediaTypeFlagsAndErase)
{
    PseudoDrives drives({Drive(0, 0, true), Drive(0, 0, false)});
    TImapiFileMaster master;
    TImapiDiscRecorder *rewritable = master.RecordersGet().Items(0);
    TImapiDiscRecorder *recordable = master.RecordersGet().Items(1);
    // While the image file is unwritten, both drives read as blank and writable; only the
    // rewritable one adds MEDIA_RW.
    EXPECT_EQ(rewritable->MediaTypeGet(), MEDIA_CD_ROM_XA);
    EXPECT_EQ(rewritable->MediaFlagsGet(), MEDIA_BLANK | MEDIA_WRITABLE | MEDIA_RW);
    EXPECT_EQ(recordable->MediaFlagsGet(), MEDIA_BLANK | MEDIA_WRITABLE);
    // Writing bytes into the images makes both discs non-blank: the rewritable drive keeps only
    // MEDIA_RW and the recordable one has no flags left.
    FileWrite(drives.specs[0].ImageFile, "data");
    FileWrite(drives.specs[1].ImageFile, "data");
    EXPECT_EQ(rewritable->MediaFlagsGet(), MEDIA_RW);
    EXPECT_EQ(recordable->MediaFlagsGet(), 0);
    // Erasing the rewritable disc restores the blank flags, while erasing the write-once disc
    // raises EImapiError.
    rewritable->Erase(false);
    EXPECT_EQ(rewritable->MediaFlagsGet(), MEDIA_BLANK | MEDIA_WRITABLE | MEDIA_RW);
    EXPECT_THROW(recordable->Erase(false), EImapiError);
}

TEST(TImapiFileMaster, CapacityAndWriteSpeed)
{
    PseudoDrives drives({Drive(700LL * 1024 * 1024, 1764, true), Drive(0, 0, true)});
    TImapiFileMaster master;
    master.ActiveRecorderIndexSet(0);
    // 700 * 1024 * 1024 = 734003200 bytes comes back exactly, and the drive speed of 1764 reads
    // back from WriteSpeedGet as 10.
    EXPECT_EQ(master.CapacityGet(), 700LL * 1024 * 1024);
    EXPECT_EQ(master.WriteSpeedGet(), 10);
    // Joliet is the format in effect when ActiveFormatSet has not been called.
    EXPECT_EQ(master.ActiveFormatGet(), IID_IJolietDiscMaster);
    master.ActiveRecorderIndexSet(1);
    EXPECT_EQ(master.WriteSpeedGet(), 0) << "a drive that reports no speed";
    // This drive was given capacity 0, yet it reports a positive capacity.
    EXPECT_GT(master.CapacityGet(), 0);
    EXPECT_EQ(ErrorText([&] { master.ActiveFormatSet(QUuid::createUuid()); }), QStringLiteral("Invalid format"));
}

TEST(TImapiFileMaster, StagesAndRecordsWithEvents)
{
    PseudoDrives drives({Drive(0, 0, true)});
    // The staged content is a folder holding a 4-byte file plus a 3-byte data entry, 7 bytes in
    // all.
    const QString src = TestEnvironment::newFolder(QStringLiteral("src"));
    TImapiStorage storage;
    storage.FolderCreate(QStringLiteral("Kivo Rizi Footage"))
        ->FileAdd(QStringLiteral("001-20240131070512345.jpg"), FileWrite(src + QStringLiteral("/a"), "jpeg"), false);
    storage.DataAdd(QStringLiteral("sorvoarc.ini"), "ini", false);

    TImapiFileMaster master;
    QStringList events;
    master.OnAddProgress = [&](TImapiDiscMaster *sender, int done, int total) {
        EXPECT_EQ(sender, &master);
        events += QStringLiteral("add %1/%2").arg(done).arg(total);
    };
    master.OnPreparingBurn = [&](TImapiDiscMaster *, int seconds) { events += QStringLiteral("prepare %1").arg(seconds); };
    // Only the report where done equals total is kept, so the expected list does not depend on how
    // many intermediate block reports arrive.
    master.OnBlockProgress = [&](TImapiDiscMaster *, int done, int total) {
        if (done == total)
            events += QStringLiteral("blocks done");
    };
    master.OnBurnComplete = [&](TImapiDiscMaster *, bool success) { events += QStringLiteral("complete %1").arg(success); };

    // Recording without an active recorder fails, yet OnBurnComplete still fires with false.
    EXPECT_EQ(ErrorText([&] { master.RecordDisc(false, false); }), QStringLiteral("A disc recorder has not been selected"));
    EXPECT_EQ(events, QStringList{QStringLiteral("complete 0")});
    events.clear();

    master.ActiveRecorderIndexSet(master.RecordersGet().IndexOfPath(drives.Path(0)));
    master.AddData(storage, true);
    // Staging the same names again with false fails with the file-exists text; the staged size
    // afterwards is still 4 + 3 = 7.
    EXPECT_EQ(ErrorText([&] { master.AddData(storage, false); }),
              QStringLiteral("The file to add is already in the image file and the overwrite flag was not set"));
    EXPECT_EQ(master.StagedSizeGet(), 7);
    master.RecordDisc(false, false);
    // The two staged entries report add 1/2 and 2/2, followed in this order by preparing, the
    // final block report and a successful completion.
    EXPECT_EQ(events, (QStringList{QStringLiteral("add 1/2"), QStringLiteral("add 2/2"), QStringLiteral("prepare 0"),
                                   QStringLiteral("blocks done"), QStringLiteral("complete 1")}));

    const QString out = TestEnvironment::newFolder(QStringLiteral("out"));
    // Unpacking the written image must give back exactly the staged folder, names and bytes.
    ASSERT_TRUE(DiscImageReader::Extract(drives.specs[0].ImageFile, out));
    EXPECT_EQ(DiscImageReader::Tree(out),
              (QMap<QString, QByteArray>{{QStringLiteral("Kivo Rizi Footage/001-20240131070512345.jpg"), "jpeg"},
                                         {QStringLiteral("sorvoarc.ini"), "ini"}}));

    events.clear();
    // The unerased disc now holds data, so a second burn fails and again reports completion with
    // false.
    EXPECT_EQ(ErrorText([&] { master.RecordDisc(false, false); }), QStringLiteral("Cannot write to media"));
    EXPECT_EQ(events, QStringList{QStringLiteral("complete 0")});
}

TEST(TImapiFileMaster, FullDiscAndCancelledBurn)
{
    // Drive 0 holds 100 * 1024 = 102400 bytes, far below the 3000000-byte file; drive 1 was given
    // capacity 0 and a nonzero speed.
    PseudoDrives drives({Drive(100 * 1024, 0, true), Drive(0, 2000, true)});
    const QString big = FileWrite(TestEnvironment::newFolder(QStringLiteral("src")) + QStringLiteral("/big"),
                                  QByteArray(3000000, 'x'));
    TImapiStorage storage;
    storage.FileAdd(QStringLiteral("big.jpg"), big, false);

    TImapiFileMaster master;
    // Staging succeeds before any recorder is chosen; the size check only fails at RecordDisc.
    master.AddData(storage, false);
    master.ActiveRecorderIndexSet(0);
    EXPECT_EQ(ErrorText([&] { master.RecordDisc(false, false); }), QStringLiteral("The disc cannot hold any more data"));

    master.ActiveRecorderIndexSet(1);
    bool written = false;
    // written turns true at the first block report with done above zero, and the cancel query
    // answers with it, so the burn is cancelled only once writing has begun; the final check shows
    // that the cancel did not come before any block.
    master.OnBlockProgress = [&](TImapiDiscMaster *, int done, int) { written = written || done > 0; };
    master.OnQueryCancel = [&](TImapiDiscMaster *, bool &cancel) { cancel = written; };
    EXPECT_EQ(ErrorText([&] { master.RecordDisc(false, false); }), QStringLiteral("Operation cancelled"));
    EXPECT_TRUE(written);
}
