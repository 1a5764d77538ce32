/*
 * Checks the snapshot loss log, which turns lost snapshots into report lines for one camera. The
 * first loss is told at once. Later losses are counted and told by Due once at least a minute has
 * passed since the last line, and Pending tells whatever is still untold. Each table row moves the
 * injected clock, makes one call and compares the returned line with the expected one; an empty
 * string means no line.
 */
#include "Source/Engine/SV_SnapshotLossLog.h"

#include <gtest/gtest.h>

TEST(SV_SnapshotLossLog, SaysTheFirstLossAtOnceAndTheRestAtMostOnceAMinute)
{
    using TLoss = TSV_SnapshotLossLog::TLoss;
    qint64 now = 1000;
    // The lambda reads `now` by reference, so assigning it in the loop moves the log's clock with
    // no real waiting.
    TSV_SnapshotLossLog losses([&] { return now; });
    const QString camera = QStringLiteral("Door");
    // Trace: the loss at 1000 is told at once, and the losses at 2000 and 3000 are held. The tick
    // at 60999 is 59999 ms after the line and stays silent, while the tick at 61000 is exactly
    // 60000 ms after it and tells both. A loss at 200001 is told at once because over a minute has
    // passed since 61000.
    const struct
    {
        qint64 at;
        bool tick; // a tick, else a loss
        TLoss loss;
        const char *line; // expected; empty: none
    } cases[] = {
        {1000, true, TLoss::NoFreshFrame, ""},
        {1000, false, TLoss::NoFreshFrame,
         "Camera \"Door\": 1 snapshot(s) not taken: 1 found no fresh frame, 0 found the queue full"},
        {2000, false, TLoss::QueueFull, ""},
        {3000, false, TLoss::NoFreshFrame, ""},
        {60999, true, TLoss::NoFreshFrame, ""},
        {61000, true, TLoss::NoFreshFrame,
         "Camera \"Door\": 2 snapshot(s) not taken since the last report: 1 found no fresh frame, 1 found the queue full"},
        // Nothing lost since: no line, however long it is.
        {200000, true, TLoss::NoFreshFrame, ""},
        {200001, false, TLoss::QueueFull,
         "Camera \"Door\": 1 snapshot(s) not taken since the last report: 0 found no fresh frame, 1 found the queue full"},
        {200002, false, TLoss::QueueFull, ""},
    };
    for (const auto &c : cases) {
        now = c.at;
        // Tick rows call Due and ignore their loss field; only the other rows record a loss.
        const QString line = c.tick ? losses.Due(camera) : losses.Lost(c.loss, camera);
        EXPECT_EQ(line, QString::fromUtf8(c.line)) << "at " << c.at;
    }
    // The counts cover all losses, told or not: NoFreshFrame at 1000 and 3000 makes 2, and
    // QueueFull at 2000, 200001 and 200002 makes 3.
    EXPECT_EQ(losses.CountGet(TLoss::NoFreshFrame), 2);
    EXPECT_EQ(losses.CountGet(TLoss::QueueFull), 3);
}

// Names holding %1-style marks or a lone % must come out unchanged in the line.
TEST(SV_SnapshotLossLog, GivesTheCameraNameVerbatimWhateverPlaceMarksItHolds)
{
    using TLoss = TSV_SnapshotLossLog::TLoss;
    const struct
    {
        const char *camera;
        const char *line;
    } cases[] = {
        {"Gate %2", "Camera \"Gate %2\": 1 snapshot(s) not taken: 1 found no fresh frame, 0 found the queue full"},
        {"%1 %3 %5", "Camera \"%1 %3 %5\": 1 snapshot(s) not taken: 1 found no fresh frame, 0 found the queue full"},
        {"100%", "Camera \"100%\": 1 snapshot(s) not taken: 1 found no fresh frame, 0 found the queue full"},
    };
    for (const auto &c : cases) {
        // A fresh log per name, so each case is a first loss and is told at once.
        TSV_SnapshotLossLog losses([] { return qint64(1000); });
        EXPECT_EQ(losses.Lost(TLoss::NoFreshFrame, QString::fromUtf8(c.camera)), QString::fromUtf8(c.line));
    }
}

// What is not told yet is told when asked (a stop, a deletion, the close), however recent the last
// line, under the name the last loss gave; nothing is told twice.
TEST(SV_SnapshotLossLog, TellsWhatIsNotToldYetWhenAsked)
{
    using TLoss = TSV_SnapshotLossLog::TLoss;
    qint64 now = 1000;
    TSV_SnapshotLossLog losses([&] { return now; });
    // Lose and LoseNoFrame record QueueFull and NoFreshFrame losses, Tick calls Due with the row's
    // camera, and Ask calls Pending, which takes no camera.
    enum Step { Lose, LoseNoFrame, Tick, Ask };
    // Trace: the held losses at 2000 and 3000 are told by Ask at 4000, only 3000 ms after the last
    // line. A second Ask and the tick at 70000 then find nothing. The Gate loss at 70002 is told
    // by Ask under the name Gate, so the final tick stays silent.
    const struct
    {
        qint64 at;
        Step step;
        const char *camera;
        const char *line; // expected; empty: none
    } cases[] = {
        {1000, Ask, "", ""},
        {1000, Lose, "Door",
         "Camera \"Door\": 1 snapshot(s) not taken: 0 found no fresh frame, 1 found the queue full"},
        {1000, Ask, "", ""},
        {2000, Lose, "Door", ""},
        {3000, LoseNoFrame, "Door", ""},
        {4000, Ask, "",
         "Camera \"Door\": 2 snapshot(s) not taken since the last report: 1 found no fresh frame, 1 found the queue full"},
        {4000, Ask, "", ""},
        {70000, Tick, "Door", ""},
        {70001, Lose, "Gate",
         "Camera \"Gate\": 1 snapshot(s) not taken since the last report: 0 found no fresh frame, 1 found the queue full"},
        {70002, Lose, "Gate", ""},
        {70003, Ask, "",
         "Camera \"Gate\": 1 snapshot(s) not taken since the last report: 0 found no fresh frame, 1 found the queue full"},
        {200000, Tick, "Gate", ""},
    };
    for (const auto &c : cases) {
        now = c.at;
        const QString camera = QString::fromUtf8(c.camera);
        QString line;
        switch (c.step) {
        case Lose: line = losses.Lost(TLoss::QueueFull, camera); break;
        case LoseNoFrame: line = losses.Lost(TLoss::NoFreshFrame, camera); break;
        case Tick: line = losses.Due(camera); break;
        case Ask: line = losses.Pending(); break;
        }
        EXPECT_EQ(line, QString::fromUtf8(c.line)) << "at " << c.at;
    }
    // QueueFull was lost at 1000, 2000, 70001 and 70002; NoFreshFrame only at 3000.
    EXPECT_EQ(losses.CountGet(TLoss::QueueFull), 4);
    EXPECT_EQ(losses.CountGet(TLoss::NoFreshFrame), 1);
}
