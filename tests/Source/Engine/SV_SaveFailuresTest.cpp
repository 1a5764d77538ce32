#include "Source/Engine/SV_SaveFailures.h"

#include "tests/Source/Engine/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace {

// The save-failure lines of the log (and those of a disk's silence ending), without their time and
// thread.
QStringList FailureLines(const ProgramLog &log)
{
    QStringList lines;
    for (const QString &line : log.Text().split(QStringLiteral("\r\n"))) {
        qsizetype start = line.indexOf(QStringLiteral("Saving snapshots"));
        if (start < 0)
            start = line.indexOf(QStringLiteral("The disk of"));
        if (start >= 0)
            lines.append(line.mid(start, line.lastIndexOf(QStringLiteral(" (")) - start));
    }
    return lines;
}

// The failing cameras, compared as a vector: Qt 6.4 compares an empty list by a memcmp of a null
// pointer.
std::vector<int> FailingCameras(const TSV_SaveFailures &failures)
{
    const QList<int> cameras = failures.StateGet().cameras;
    return std::vector<int>(cameras.begin(), cameras.end());
}

} // namespace

// Each camera fails once its saves have failed for five seconds without a success, and clears with
// its own next successful save; each camera joining the failing ones is logged once, naming them all.
TEST(TSV_SaveFailures, ACameraFailsAfterFiveSecondsWithoutASaveAndClearsWithItsNextOne)
{
    ProgramLog log;
    qint64 now = 0;
    TSV_SaveFailures failures([&] { return now; });
    const QString folder = QStringLiteral("/footage");
    const QString full = QStringLiteral("Snapshots cannot be saved in \"/footage\": No space left on device");
    enum Step { Fail, Succeed };
    const struct
    {
        qint64 at;
        Step step;
        int camera;
        std::vector<int> failing;
    } steps[] = {
        {0, Fail, 1, {}},
        {2000, Fail, 2, {}},
        {4999, Fail, 1, {}},
        {5000, Succeed, 2, {1}},
        {5000, Fail, 1, {1}},
        {6000, Fail, 2, {1}},
        {11000, Fail, 2, {1, 2}},
        {11500, Succeed, 1, {2}},
        {12000, Fail, 1, {2}},
        {12500, Succeed, 2, {}},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.at);
        now = s.at;
        const std::vector<int> before = FailingCameras(failures);
        const quint64 changes = failures.ChangeCountGet();
        if (s.step == Fail)
            failures.Failed(s.camera, folder, full);
        else
            failures.Succeeded(s.camera);
        EXPECT_EQ(FailingCameras(failures), s.failing);
        // The main window reads the state again only when it changed.
        EXPECT_EQ(failures.ChangeCountGet() != changes, before != s.failing);
    }
    EXPECT_EQ(failures.StateGet().text, full);
    EXPECT_EQ(failures.StateGet().folder, folder);
    EXPECT_EQ(FailureLines(log), QStringList({QStringLiteral("Saving snapshots fails (camera 1): ") + full,
                                              QStringLiteral("Saving snapshots fails (camera 1, 2): ") + full,
                                              QStringLiteral("Saving snapshots works again")}))
        << log.Text().toStdString();

    // A new reason while failing is shown and logged once.
    failures.Succeeded(1);
    now = 20000;
    failures.Failed(3, folder, full);
    now = 25000;
    failures.Failed(3, folder, full);
    const QString gone = QStringLiteral("The footage folder \"/footage\" does not exist");
    failures.Failed(3, folder, gone);
    failures.Failed(3, folder, gone);
    EXPECT_EQ(failures.StateGet().text, gone);
    EXPECT_EQ(log.Text().count(QStringLiteral("Saving snapshots fails (camera 3): ") + gone), 1) << log.Text().toStdString();
}

// A full disk fails a save at one step or another: the texts of the same system error on the same
// folder are one reason, logged once while it goes on; another error, another folder or a camera
// joining is logged again.
TEST(TSV_SaveFailures, TheStepsOfOneSystemErrorAreOneReasonInTheLog)
{
    ProgramLog log;
    qint64 now = 0;
    TSV_SaveFailures failures([&] { return now; });
    const QString folder = QStringLiteral("/footage");
    const QString named =
        QStringLiteral("The file system of \"/footage\" refused to give a written snapshot its name: No space left on device");
    const QString written = QStringLiteral("Snapshots cannot be saved in \"/footage\": No space left on device");
    const QString gone = QStringLiteral("The footage folder \"/footage\" does not exist");
    const QString otherFull = QStringLiteral("Snapshots cannot be saved in \"/other\": No space left on device");
    const QString other = QStringLiteral("/other");
    const struct
    {
        qint64 at;
        int camera;
        const QString &folder;
        const QString &text;
        int error;
    } saves[] = {
        {0, 0, folder, written, ENOSPC},      {0, 1, folder, written, ENOSPC},
        {5000, 0, folder, named, ENOSPC},     {5500, 1, folder, written, ENOSPC},
        {6000, 2, folder, named, ENOSPC},     {6500, 0, folder, written, ENOSPC},
        {7000, 1, folder, named, ENOSPC},     {11000, 2, folder, written, ENOSPC},
        {11500, 0, folder, named, ENOSPC},    {12000, 1, folder, written, ENOSPC},
        {12500, 2, folder, gone, ENOENT},     {13000, 0, folder, named, ENOSPC},
        {13500, 1, folder, written, ENOSPC},  {14000, 2, other, otherFull, ENOSPC},
    };
    for (const auto &save : saves) {
        now = save.at;
        failures.Failed(save.camera, save.folder, save.text, false, save.error);
        failures.Check();
    }
    EXPECT_EQ(failures.StateGet().text, otherFull);
    for (const int camera : {0, 1, 2})
        failures.Succeeded(camera);
    const QString fails = QStringLiteral("Saving snapshots fails (camera %1): %2");
    EXPECT_EQ(FailureLines(log), QStringList({fails.arg(QStringLiteral("0, 1"), named),
                                              fails.arg(QStringLiteral("0, 1, 2"), written),
                                              fails.arg(QStringLiteral("0, 1, 2"), gone),
                                              fails.arg(QStringLiteral("0, 1, 2"), named),
                                              fails.arg(QStringLiteral("0, 1, 2"), otherFull),
                                              QStringLiteral("Saving snapshots works again")}))
        << log.Text().toStdString();
}

// No picture is stored while every recording camera fails its timed saves or the footage's disk
// does not answer; a failing manual snapshot or skipped snapshots leave the timed ones stored.
TEST(TSV_SaveFailures, NoneStoredOnlyWhileEveryRecordingCameraFailsItsTimedSaves)
{
    const QString folder = QStringLiteral("/footage");
    const QString full = QStringLiteral("Snapshots cannot be saved in \"/footage\": No space left on device");
    enum Cause { Timed, Manual, Skipped, FootageSilent, AlbumSilent };
    const struct
    {
        const char *name;
        std::vector<std::pair<int, Cause>> failures;
        bool storedNone;
    } cases[] = {
        {"every camera's timed saves", {{1, Timed}, {2, Timed}}, true},
        {"one camera's timed saves", {{1, Timed}}, false},
        {"every camera's manual snapshots", {{1, Manual}, {2, Manual}}, false},
        {"timed and manual", {{1, Timed}, {2, Manual}}, false},
        {"every camera skips", {{1, Skipped}, {2, Skipped}}, false},
        {"the footage's disk does not answer", {{0, FootageSilent}}, true},
        {"an album's disk does not answer", {{1, AlbumSilent}, {2, AlbumSilent}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramLog log;
        qint64 now = 0;
        TSV_SaveFailures failures([&] { return now; });
        for (const int camera : {1, 2})
            failures.CameraCapturingSet(camera, true);
        for (const auto &[camera, cause] : c.failures) {
            if (cause == Timed || cause == Manual)
                failures.Failed(camera, folder, full, cause == Manual, ENOSPC);
            else if (cause == Skipped)
                failures.SnapshotSkipped(camera);
            else
                failures.DiskCallBegin(folder, cause == FootageSilent ? TSV_SaveFailures::AllCameras : camera);
        }
        now = TSV_SaveFailures::DiskAnswerMs;
        failures.Check();
        EXPECT_TRUE(failures.StateGet().Failing());
        EXPECT_EQ(failures.StateGet().storedNone, c.storedNone);
        // A camera that stops stores nothing and fails nothing: the others decide.
        failures.CameraCapturingSet(2, false);
        EXPECT_EQ(failures.StateGet().storedNone, c.storedNone || c.failures.front().second == Timed);
        failures.CameraCapturingSet(1, false);
        EXPECT_FALSE(failures.StateGet().storedNone);
    }
}

// A failure with no save after it (a short motion event, the last picture before a stop) fails its
// camera at the main window's check once it is five seconds old; a manual snapshot that cannot be
// saved fails its camera at once, and only a manual snapshot saved later clears that.
TEST(TSV_SaveFailures, AFailureWithNoLaterSaveShowsAtTheCheckAndAManualOneAtOnce)
{
    ProgramLog log;
    qint64 now = 0;
    TSV_SaveFailures failures([&] { return now; });
    const QString footage = QStringLiteral("The footage folder \"/footage\" does not exist");
    const QString album = QStringLiteral("Snapshots cannot be saved in \"/album\": Permission denied");
    enum Step { Fail, FailManual, Succeed, SucceedManual, Check };
    const struct
    {
        qint64 at;
        Step step;
        int camera;
        std::vector<int> failing;
        QString text;
    } steps[] = {
        {0, Fail, 1, {}, {}},
        {4999, Check, 0, {}, {}},
        {5000, Check, 0, {1}, footage},
        {5000, FailManual, 2, {1, 2}, album},
        {6000, Check, 0, {1, 2}, album},
        {6000, Succeed, 2, {1, 2}, album},
        {7000, Succeed, 1, {2}, album},
        {8000, SucceedManual, 2, {}, album},
        {9000, FailManual, 3, {3}, album},
        {9000, Fail, 3, {3}, album},
        {14000, Check, 0, {3}, footage},
        {20000, Succeed, 3, {3}, album},
        {20000, SucceedManual, 3, {}, album},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.at);
        now = s.at;
        switch (s.step) {
        case Fail: failures.Failed(s.camera, QStringLiteral("/footage"), footage); break;
        case FailManual: failures.Failed(s.camera, QStringLiteral("/album"), album, true); break;
        case Succeed: failures.Succeeded(s.camera); break;
        case SucceedManual: failures.Succeeded(s.camera, true); break;
        case Check: failures.Check(); break;
        }
        EXPECT_EQ(FailingCameras(failures), s.failing);
        EXPECT_EQ(failures.StateGet().text, s.text);
    }
    EXPECT_EQ(FailureLines(log), QStringList({QStringLiteral("Saving snapshots fails (camera 1): ") + footage,
                                              QStringLiteral("Saving snapshots fails (camera 1, 2): ") + album,
                                              QStringLiteral("Saving snapshots works again"),
                                              QStringLiteral("Saving snapshots fails (camera 3): ") + album,
                                              QStringLiteral("Saving snapshots fails (camera 3): ") + footage,
                                              QStringLiteral("Saving snapshots fails (camera 3): ") + album,
                                              QStringLiteral("Saving snapshots works again")}))
        << log.Text().toStdString();
}

// A camera that stops recording (the user's stop, a stop for lack of space) leaves the failing ones
// at once, whatever kind its failures were; the saves still queued of it fail unseen, and it fails
// again only once it records again.
TEST(TSV_SaveFailures, AStoppedCameraIsNeverFailing)
{
    ProgramLog log;
    qint64 now = 0;
    TSV_SaveFailures failures([&] { return now; });
    const QString full = QStringLiteral("Snapshots cannot be saved in \"/footage\": No space left on device");
    enum Step { Fail, FailManual, Stop, Start, Check };
    const struct
    {
        qint64 at;
        Step step;
        int camera;
        std::vector<int> failing;
    } steps[] = {
        {0, Fail, 1, {}},
        {0, Fail, 2, {}},
        {0, FailManual, 3, {3}},
        {5000, Check, 0, {1, 2, 3}},
        {5000, Stop, 1, {2, 3}},
        {5000, Stop, 3, {2}},
        {5000, Fail, 1, {2}},
        {5000, FailManual, 3, {2}},
        {20000, Check, 0, {2}},
        {20000, Stop, 2, {}},
        {20000, Start, 1, {}},
        {20000, Fail, 1, {}},
        {25000, Check, 0, {1}},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.at);
        now = s.at;
        switch (s.step) {
        case Fail: failures.Failed(s.camera, QStringLiteral("/footage"), full); break;
        case FailManual: failures.Failed(s.camera, QStringLiteral("/footage"), full, true); break;
        case Stop: failures.CameraCapturingSet(s.camera, false); break;
        case Start: failures.CameraCapturingSet(s.camera, true); break;
        case Check: failures.Check(); break;
        }
        EXPECT_EQ(FailingCameras(failures), s.failing);
    }
    EXPECT_EQ(FailureLines(log), QStringList({QStringLiteral("Saving snapshots fails (camera 3): ") + full,
                                              QStringLiteral("Saving snapshots fails (camera 1, 2, 3): ") + full,
                                              QStringLiteral("Saving snapshots works again"),
                                              QStringLiteral("Saving snapshots fails (camera 1): ") + full}))
        << log.Text().toStdString();
}

namespace {

// Steps on the failure state, as the threads that report to it take them.
enum class TStep { Start, Stop, Begin, Answer, End, Skip, Fail, FailManual, SucceedManual, Check };

struct TFailureStep
{
    qint64 at;
    TStep step;
    // The camera (Begin: the manual snapshot's camera, or AllCameras), or for Answer and End the
    // index of the call among those begun.
    int camera;
    std::vector<int> failing;
    // Expected text of the state; empty: not checked.
    QString text = {};
    // For Begin and Fail: the folder.
    QString folder = {};
};

void StepsRun(TSV_SaveFailures &failures, qint64 &now, const std::vector<TFailureStep> &steps)
{
    const QString readOnly = QStringLiteral("Snapshots cannot be saved in \"/album\": Read-only file system");
    std::vector<int> calls;
    for (const TFailureStep &s : steps) {
        SCOPED_TRACE(testing::Message() << "at " << s.at << ", step " << int(s.step) << ", camera " << s.camera);
        now = s.at;
        switch (s.step) {
        case TStep::Start: failures.CameraCapturingSet(s.camera, true); break;
        case TStep::Stop: failures.CameraCapturingSet(s.camera, false); break;
        case TStep::Begin: calls.push_back(failures.DiskCallBegin(s.folder, s.camera)); break;
        case TStep::Answer: failures.DiskCallAnswered(calls.at(std::size_t(s.camera))); break;
        case TStep::End: failures.DiskCallEnd(calls.at(std::size_t(s.camera))); break;
        case TStep::Skip: failures.SnapshotSkipped(s.camera); break;
        case TStep::Fail: failures.Failed(s.camera, s.folder, readOnly); break;
        case TStep::FailManual: failures.Failed(s.camera, s.folder, readOnly, true); break;
        case TStep::SucceedManual: failures.Succeeded(s.camera, true); break;
        case TStep::Check: failures.Check(); break;
        }
        EXPECT_EQ(FailingCameras(failures), s.failing);
        const TSV_SaveFailures::TState state = failures.StateGet();
        if (!s.text.isEmpty()) {
            EXPECT_EQ(state.text, s.text);
        }
        // Only skipped snapshots: no warning box for them.
        EXPECT_EQ(state.skipping, state.Failing() && state.text.startsWith(QStringLiteral("Disk too slow")));
    }
}

} // namespace

// A call to the disk that has neither returned nor had an answer for ten seconds fails the cameras
// that write there: every recording camera for the footage's folder, the one camera for its manual
// snapshot's; the next answer or its return ends that, and the end is logged once with how long the
// disk was silent and the snapshots skipped meanwhile (which count for no slow disk). A stopped
// camera is never failing, and a call that a camera shares with a later one is told once.
TEST(TSV_SaveFailures, ADiskThatDoesNotAnswerForTenSecondsFailsTheCamerasThatWriteThereUntilItAnswers)
{
    ProgramLog log;
    qint64 now = 0;
    TSV_SaveFailures failures([&] { return now; });
    constexpr int All = TSV_SaveFailures::AllCameras;
    const QString footage = QStringLiteral("Snapshots cannot be saved in \"/footage\": the disk does not answer");
    const QString album = QStringLiteral("Snapshots cannot be saved in \"/album\": the disk does not answer");
    const QString footageFolder = QStringLiteral("/footage/");
    const QString albumFolder = QStringLiteral("/album");
    const QString readOnly = QStringLiteral("Snapshots cannot be saved in \"/album\": Read-only file system");
    using enum TStep;
    StepsRun(failures, now,
             {
                 {0, Start, 1, {}},
                 {0, Start, 2, {}},
                 // Call 0: the writer's, on the footage; call 1: camera 3's manual snapshot, which
                 // does not record.
                 {0, Begin, All, {}, {}, footageFolder},
                 {0, Begin, 3, {}, {}, albumFolder},
                 {5000, Answer, 0, {}},
                 {9999, Check, 0, {}},
                 {10000, Check, 0, {3}, album},
                 // A skip after the footage's disk last answered, before it is found silent: held,
                 // the silence counts it once found, and it shows as no slow disk then.
                 {12000, Skip, 1, {1, 3}, album},
                 {14999, Check, 0, {1, 3}, album},
                 {15000, Check, 0, {1, 2, 3}, footage},
                 // A camera that starts while the disk is silent waits on it too.
                 {15500, Start, 4, {1, 2, 3, 4}, footage},
                 // Skips while the disk is silent: its end counts them, and the album's silence
                 // none of them.
                 {16000, Skip, 1, {1, 2, 3, 4}},
                 {16000, Skip, 2, {1, 2, 3, 4}},
                 {16500, Skip, 1, {1, 2, 3, 4}},
                 {17000, Stop, 2, {1, 3, 4}},
                 {17000, Stop, 4, {1, 3}},
                 {20000, End, 1, {1}, footage},
                 // The free-space query's call on the same disk, silent as well.
                 {20000, Begin, All, {1}, {}, footageFolder},
                 {30000, Check, 0, {1}, footage},
                 {30500, End, 2, {1}, footage},
                 {31000, Answer, 0, {}},
                 {31000, Check, 0, {}},
                 {40999, Check, 0, {}},
                 {41000, Check, 0, {1}, footage},
                 {41000, Stop, 1, {}},
                 {42000, End, 0, {}},
                 // A silence that no camera waits on is neither shown nor its end told.
                 {50000, Begin, All, {}, {}, footageFolder},
                 {70000, Check, 0, {}},
                 {70000, End, 3, {}},
                 // A failed save and a silent disk: the latest reason is told.
                 {80000, Start, 1, {}},
                 {80000, FailManual, 1, {1}, readOnly, albumFolder},
                 {80000, Begin, All, {1}, {}, footageFolder},
                 // Held before the silence is found, counted by it as the skip while it lasts.
                 {85000, Skip, 1, {1}, readOnly},
                 {90000, Check, 0, {1}, footage},
                 {90000, Skip, 1, {1}, footage},
                 {90000, End, 4, {1}, readOnly},
                 // A snapshot skipped for a full queue is told only when no other reason is left.
                 {91000, Skip, 1, {1}, readOnly},
                 {91000, SucceedManual, 1, {1}, QStringLiteral("Disk too slow: 1 snapshot not stored in the last minute")},
                 {91000, Stop, 1, {}},
             });
    EXPECT_EQ(FailureLines(log),
              QStringList({QStringLiteral("Saving snapshots fails (camera 3): ") + album,
                           QStringLiteral("Saving snapshots fails (camera 1, 3): ") + album,
                           QStringLiteral("Saving snapshots fails (camera 1, 2, 3): ") + footage,
                           QStringLiteral("Saving snapshots fails (camera 1, 2, 3, 4): ") + footage,
                           QStringLiteral("The disk of \"/album\" answers again after 20 s; 0 snapshots were not taken meanwhile"),
                           QStringLiteral("The disk of \"/footage\" answers again after 26 s; 4 snapshots were not taken meanwhile"),
                           QStringLiteral("Saving snapshots works again"),
                           QStringLiteral("Saving snapshots fails (camera 1): ") + footage,
                           QStringLiteral("Saving snapshots works again"),
                           QStringLiteral("The disk of \"/footage\" answers again after 11 s; 0 snapshots were not taken meanwhile"),
                           QStringLiteral("Saving snapshots fails (camera 1): ") + readOnly,
                           QStringLiteral("Saving snapshots fails (camera 1): ") + footage,
                           QStringLiteral("The disk of \"/footage\" answers again after 10 s; 2 snapshots were not taken meanwhile"),
                           QStringLiteral("Saving snapshots fails (camera 1): ") + readOnly,
                           QStringLiteral("Saving snapshots fails (camera 1): Disk too slow: 1 snapshot not stored in the last minute"),
                           QStringLiteral("Saving snapshots works again")}))
        << log.Text().toStdString();
}

// A call followed from the main window's ticks (a free-space query's worker): one query held for ten
// seconds from the first tick that saw it fails the recording cameras until a tick sees it no more;
// quick queries that tick after tick find under way, each begun anew, never add up to a silence. A
// held query on a root the user left is not told as answered: nothing asks that disk any more.
TEST(TSV_SaveFailures, AFollowedCallFailsTheCamerasOnlyWhileOneCallIsHeld)
{
    ProgramLog log;
    qint64 now = 0;
    TSV_SaveFailures failures([&] { return now; });
    failures.CameraCapturingSet(1, true);
    const QString footage = QStringLiteral("Snapshots cannot be saved in \"/footage\": the disk does not answer");
    struct TTick
    {
        qint64 at;
        // The query under way, -1: none.
        qint64 sinceMs;
        std::vector<int> failing;
        QString root = QStringLiteral("/footage");
    };
    std::vector<TTick> ticks;
    for (qint64 at = 0; at <= 12000; at += 1000)
        ticks.push_back({at, at - 10, {}});
    ticks.insert(ticks.end(), {
                                  {13000, -1, {}},
                                  {14000, 13900, {}},
                                  {23999, 13900, {}},
                                  {24000, 13900, {1}},
                                  {30000, 13900, {1}},
                                  {31000, -1, {}},
                                  {50000, -1, {}},
                                  {51000, 50900, {}},
                                  {61000, 50900, {1}},
                                  {62000, -1, {}, QStringLiteral("/local")},
                              });
    for (const TTick &tick : ticks) {
        SCOPED_TRACE(tick.at);
        now = tick.at;
        failures.DiskCallFollow(tick.sinceMs < 0 ? QString() : QStringLiteral("/footage"), tick.sinceMs, tick.root);
        failures.Check();
        EXPECT_EQ(FailingCameras(failures), tick.failing);
    }
    EXPECT_EQ(FailureLines(log),
              QStringList({QStringLiteral("Saving snapshots fails (camera 1): ") + footage,
                           QStringLiteral("The disk of \"/footage\" answers again after 17 s; 0 snapshots were not taken meanwhile"),
                           QStringLiteral("Saving snapshots works again"),
                           QStringLiteral("Saving snapshots fails (camera 1): ") + footage,
                           QStringLiteral("The disk of \"/footage\" is no longer written to; it did not answer for 11 s, and 0 "
                                          "snapshots were not taken meanwhile"),
                           QStringLiteral("Saving snapshots works again")}))
        << log.Text().toStdString();
}

// A recording camera that skips a snapshot because the queue is full fails at once, told with the
// snapshots skipped in the last minute; the count follows at each check without being logged again,
// a camera joining is logged, and a camera clears once it has skipped none for a minute. A stopped
// camera's late skip fails nothing.
TEST(TSV_SaveFailures, SnapshotsSkippedForAFullQueueShowUntilTheQueueHasKeptUpForAMinute)
{
    ProgramLog log;
    qint64 now = 0;
    TSV_SaveFailures failures([&] { return now; });
    const auto slow = [](int count) {
        return count == 1 ? QStringLiteral("Disk too slow: 1 snapshot not stored in the last minute")
                          : QStringLiteral("Disk too slow: %1 snapshots not stored in the last minute").arg(count);
    };
    using enum TStep;
    StepsRun(failures, now,
             {
                 {0, Start, 1, {}},
                 {0, Start, 2, {}},
                 {1000, Skip, 1, {1}, slow(1)},
                 {1500, Skip, 1, {1}, slow(1)},
                 {1500, Skip, 2, {1, 2}, slow(3)},
                 {2000, Check, 0, {1, 2}, slow(3)},
                 {30000, Skip, 2, {1, 2}, slow(3)},
                 {30000, Check, 0, {1, 2}, slow(4)},
                 {61000, Check, 0, {1, 2}, slow(4)},
                 {62000, Check, 0, {2}, slow(1)},
                 {89999, Check, 0, {2}, slow(1)},
                 {90000, Check, 0, {}},
                 {100000, Skip, 1, {1}, slow(1)},
                 {100000, Stop, 1, {}},
                 {100500, Skip, 1, {}},
                 {101000, Check, 0, {}},
             });
    EXPECT_EQ(FailureLines(log), QStringList({QStringLiteral("Saving snapshots fails (camera 1): ") + slow(1),
                                              QStringLiteral("Saving snapshots fails (camera 1, 2): ") + slow(3),
                                              QStringLiteral("Saving snapshots works again"),
                                              QStringLiteral("Saving snapshots fails (camera 1): ") + slow(1),
                                              QStringLiteral("Saving snapshots works again")}))
        << log.Text().toStdString();
}

// A skip made while a call that holds up its camera is under way is held: if the call falls silent,
// the end of the silence counts it; if the disk answers the call first, the call returns or is given
// up, or the camera stops, it is handed back to the camera's own lines, once. A skip while no call
// holds the camera up is its own at once, and at the camera's end every held skip is handed back.
TEST(TSV_SaveFailures, ASkipWhileACallIsUnderWayIsHeldUntilTheCallFallsSilentOrTheDiskAnswers)
{
    enum TThen { FallsSilent, Answered, Returned, GivenUp, CameraStopped, CameraEnded };
    const struct
    {
        const char *name;
        TThen then;
        // The skips handed back to camera 1 (and to camera 2, which no call holds up).
        qint64 handedBack;
        QString end;
    } cases[] = {
        {"the call falls silent", FallsSilent, 0,
         QStringLiteral("The disk of \"/footage\" answers again after 12 s; 3 snapshots were not taken meanwhile")},
        {"the disk answers the call in time", Answered, 2, {}},
        {"the call returns in time", Returned, 2, {}},
        {"the call is given up in time", GivenUp, 2, {}},
        {"the camera stops", CameraStopped, 2, {}},
        {"the camera's losses end", CameraEnded, 2, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramLog log;
        qint64 now = 0;
        TSV_SaveFailures failures([&] { return now; });
        failures.CameraCapturingSet(1, true);
        // Camera 1 records; only its manual snapshot's call would hold up camera 2.
        EXPECT_FALSE(failures.SnapshotSkipped(1));
        const int call = failures.DiskCallBegin(QStringLiteral("/footage"));
        now = 1000;
        EXPECT_TRUE(failures.SnapshotSkipped(1));
        EXPECT_TRUE(failures.SnapshotSkipped(1));
        EXPECT_FALSE(failures.SnapshotSkipped(2));
        EXPECT_EQ(failures.SkipsHandBack(1, false), 0);
        switch (c.then) {
        case FallsSilent:
            now = TSV_SaveFailures::DiskAnswerMs;
            failures.Check();
            EXPECT_TRUE(failures.SnapshotSkipped(1));
            now = 12000;
            failures.DiskCallEnd(call);
            break;
        case Answered: failures.DiskCallAnswered(call); break;
        case Returned: failures.DiskCallEnd(call); break;
        case GivenUp: failures.DiskCallAbandon(call); break;
        case CameraStopped: failures.CameraCapturingSet(1, false); break;
        case CameraEnded: break;
        }
        EXPECT_EQ(failures.SkipsHandBack(1, c.then == CameraEnded), c.handedBack);
        EXPECT_EQ(failures.SkipsHandBack(1, true), 0);
        EXPECT_EQ(failures.SkipsHandBack(2, true), 0);
        const QStringList ends = FailureLines(log).filter(QStringLiteral("The disk of"));
        EXPECT_EQ(ends, c.end.isEmpty() ? QStringList() : QStringList{c.end}) << log.Text().toStdString();
    }
}
