#include "Source/Engine/SV_LowDiskStop.h"

#include "tests/Source/Engine/CameraTestSupport.h"

#include <gtest/gtest.h>

namespace {

const QString Root = QStringLiteral("/footage");
constexpr int MinimumMB = 250;

// The main window's check once a second over a timeline, one letter a second: 'S' the space is
// short, 'B' it is back with its margin. Returns the seconds at which the stopped cameras started
// again.
QList<int> ChecksRun(TSV_LowDiskStop &stop, qint64 &now, const QString &timeline)
{
    QList<int> restarts;
    for (int second = 0; second < timeline.size(); ++second) {
        now = qint64(second) * 1000;
        if (timeline.at(second) == u'S') {
            stop.Stopped({}, Root, MinimumMB);
        } else if (stop.SpaceEnough()) {
            stop.Resume();
            restarts.append(second);
        }
    }
    return restarts;
}

QString Repeat(const QString &text, int times)
{
    QString result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

} // namespace

// The cameras a stop for lack of space stopped start again only once the space has been back at
// every check for the hold; a check that finds it short again starts the wait over.
TEST(TSV_LowDiskStop, TheCamerasStartAgainOnlyAfterTheSpaceStayedBackForTheHold)
{
    static_assert(TSV_LowDiskStop::ResumeHoldMs == 10000);
    const struct
    {
        const char *name;
        QString timeline;
        QList<int> restarts;
    } cases[] = {
        {"back and staying", QStringLiteral("S") + Repeat(QStringLiteral("B"), 12), {11}},
        {"back for less than the hold", QStringLiteral("S") + Repeat(QStringLiteral("B"), 9), {}},
        {"short again during the wait", QStringLiteral("SBBBBBSBBBBBBBBBBB"), {17}},
        {"swinging every second", Repeat(QStringLiteral("SB"), 30), {}},
        {"swinging, then back", Repeat(QStringLiteral("SB"), 15) + Repeat(QStringLiteral("B"), 10), {39}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramLog log;
        qint64 now = 0;
        TSV_LowDiskStop stop([&now] { return now; });
        EXPECT_EQ(ChecksRun(stop, now, c.timeline), c.restarts);
        EXPECT_EQ(stop.Active(), c.restarts.isEmpty());
        EXPECT_EQ(log.Count(QStringLiteral("WN: Free space on the disk of \"/footage\" is below 250 MB: recording stops until it "
                                           "is back (cameras stopped: 0)")),
                  1)
            << log.Text().toStdString();
    }
}

// A disk whose free space swings around the minimum, more slowly than the hold, logs the first stop
// and restart as lines and the stops that follow within a minute of a restart as one count, once
// recording has gone on for a minute, once such a stop lasts a minute, or when the stop goes.
TEST(TSV_LowDiskStop, ARunOfStopsOnASwingingDiskIsLoggedAsACount)
{
    const QString stopLine =
        QStringLiteral("WN: Free space on the disk of \"/footage\" is below 250 MB: recording stops until it is back (cameras stopped: 0)");
    const QString restartLine =
        QStringLiteral("Free space on the disk of \"/footage\" is back above 260 MB: recording goes on (cameras started: 0)");
    const auto countLine = [](int count) {
        return QStringLiteral("WN: Free space on the disk of \"/footage\" fell below 250 MB %1 more times, each within a minute of "
                              "recording going on again; each stop lasted until the space had been back for 10 s")
            .arg(count);
    };
    // Short for a second, back for twelve: a stop and a restart every thirteen seconds.
    const QString swings = Repeat(QStringLiteral("S") + Repeat(QStringLiteral("B"), 12), 5);
    const struct
    {
        const char *name;
        QString timeline;
        // Whether the stop is freed before the count is read.
        bool freed;
        int stopLines;
        int restartLines;
        // Lines that count the four stops after the first.
        int countLines;
    } cases[] = {
        {"recording goes on for a minute", swings + Repeat(QStringLiteral("B"), 60), false, 1, 1, 1},
        {"recording goes on for less than a minute", swings + Repeat(QStringLiteral("B"), 30), false, 1, 1, 0},
        {"the stop goes", swings + Repeat(QStringLiteral("B"), 30), true, 1, 1, 1},
        {"a stop of the run lasts a minute", swings + Repeat(QStringLiteral("S"), 61) + Repeat(QStringLiteral("B"), 11), false,
         2, 2, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramLog log;
        qint64 now = 0;
        {
            TSV_LowDiskStop stop([&now] { return now; });
            EXPECT_EQ(ChecksRun(stop, now, c.timeline).size(), c.timeline.count(QStringLiteral("SBBBBBBBBBBB")));
            if (!c.freed) {
                EXPECT_EQ(log.Count(countLine(4)), c.countLines) << log.Text().toStdString();
            }
        }
        if (c.freed) {
            EXPECT_EQ(log.Count(countLine(4)), c.countLines) << log.Text().toStdString();
        }
        EXPECT_EQ(log.Count(stopLine), c.stopLines) << log.Text().toStdString();
        EXPECT_EQ(log.Count(restartLine), c.restartLines) << log.Text().toStdString();
    }
}
