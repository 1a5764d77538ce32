#include "Source/Engine/SV_SaveFailures.h"

#include "tests/Source/Engine/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The save-failure lines of the log, without their time and thread.
QStringList FailureLines(const ProgramLog &log)
{
    QStringList lines;
    for (const QString &line : log.Text().split(QStringLiteral("\r\n"))) {
        const qsizetype start = line.indexOf(QStringLiteral("Saving snapshots"));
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
