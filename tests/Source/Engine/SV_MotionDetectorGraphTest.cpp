/*
 * Runs the real motion detector on a sample grabber fed by a live test-pattern graph, so frames
 * arrive on the graph's thread while handlers and level reads happen on the main thread. A moving
 * ball must be seen as motion within one second, and a solid colour never. Detectors may be
 * created and freed while frames flow. The grabber's callback mode follows whether any detector is
 * still attached.
 */
#include "Source/Engine/SV_MotionDetector.h"

#include "Source/Footage/SV_Catalogue.h"
#include "tests/Components/DirectShow/DS_TestGraph.h"
#include "tests/Components/DirectShow/DS_TestSupport.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The options of a test camera's picture: the pattern of a live test source, small enough for the
// ball's movement to pass the default thresholds.
DS_TestPatternGraph::Options CameraPicture(const char *pattern, int frames)
{
    DS_TestPatternGraph::Options options;
    options.width = 80;
    options.height = 60;
    options.fps = 30;
    // A value of -1 lets the source run until the graph stops; 30 frames at this rate make one
    // second.
    options.frames = frames;
    options.live = true;
    options.pattern = pattern;
    return options;
}

// The text of every motion-level log under the root.
QByteArray MotionLogsRead(const QString &root)
{
    QByteArray text;
    // Searches the day folders under the root recursively, so every camera's .mdl file is read.
    QDirIterator logs(root, {QStringLiteral("*.mdl")}, QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext())
        text += FileRead(logs.next());
    return text;
}

} // namespace

TEST(TSV_MotionDetectorOnAGrabber, ABallMovesWithinASecondAndASolidColourNever)
{
    GstTestInit();
    for (const bool ball : {true, false}) {
        const QString root = TestEnvironment::newFolder(QStringLiteral("footage"));
        TSV_Catalogue catalogue(nullptr);
        catalogue.RootValueSet(root);
        TDS_SampleGrabber grabber;
        TSV_MotionDetector detector(&grabber, nullptr);
        detector.CatalogueSet(&catalogue);
        detector.CameraNumberSet(3);
        std::vector<bool> deliveries;
        detector.MotionChangedHandlerSet([&](TSV_MotionDetector *, bool motion) { deliveries.push_back(motion); });
        detector.EnabledSet(true);
        // One second of pictures.
        DS_TestPatternGraph graph(grabber, CameraPicture(ball ? "ball" : "solid-color", 30));
        ASSERT_TRUE(graph.Run());
        ASSERT_TRUE(graph.WaitForEnd());
        EXPECT_EQ(detector.MotionGet(), ball);
        if (ball) {
            // Exactly one delivery, and it is true: motion started once and did not stop within
            // the second.
            EXPECT_TRUE(EventWait::Until([&] { return deliveries == std::vector<bool>{true}; }));
            EXPECT_GT(detector.LevelGet(), 2);
        } else {
            // Waits so that a late delivery would have time to arrive before the list is checked
            // for being empty.
            EventWait::For(600);
            EXPECT_TRUE(deliveries.empty());
            EXPECT_EQ(detector.LevelGet(), 0);
        }

        // Stopping the graph resets the detector.
        EXPECT_TRUE(graph.Stop());
        EXPECT_FALSE(detector.MotionGet());
        EXPECT_EQ(detector.LevelGet(), 0);
        detector.EnabledSet(false);
        ASSERT_TRUE(EventWait::Until([&] { return !detector.MotionLogPending(); }));
        const QByteArray logs = MotionLogsRead(root);
        // Each line is a day fraction below 1 followed by a level; the ball's levels must all be
        // non-zero, and the solid colour's must all be zero.
        const QRegularExpression lines(ball ? QStringLiteral("^(0\\.\\d+,[1-9]\\d*\\r\\n)+$")
                                            : QStringLiteral("^(0\\.\\d+,0\\r\\n)+$"));
        EXPECT_TRUE(lines.match(QString::fromLatin1(logs)).hasMatch()) << logs.constData();
    }
}

TEST(TSV_MotionDetectorOnAGrabber, DetectorsComeAndGoWhileFramesFlowIntoTheirSlots)
{
    GstTestInit();
    TDS_SampleGrabber grabber;
    DS_TestPatternGraph graph(grabber, CameraPicture("ball", -1));
    ASSERT_TRUE(graph.Run());
    // The alert detector stays on across all rounds, so the grabber keeps a second user while each
    // recording detector comes and goes.
    TSV_MotionDetector_EA alert(&grabber, nullptr);
    alert.EnabledSet(true);
    for (int round = 0; round < 20; ++round) {
        auto recording = std::make_unique<TSV_MotionDetector>(&grabber, nullptr);
        recording->PreviewSet(true);
        recording->EnabledSet(true);
        std::vector<bool> deliveries;
        recording->MotionChangedHandlerSet([&](TSV_MotionDetector *, bool motion) { deliveries.push_back(motion); });
        EXPECT_TRUE(EventWait::Until([&] { return recording->LevelGet() > 0; })) << round;
        // Frames go on while the main thread serves nothing: a motion start waits for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::size_t delivered = deliveries.size();
        recording.reset();
        EXPECT_EQ(deliveries.size(), delivered) << round;
    }
    EXPECT_TRUE(EventWait::Until([&] { return alert.MotionGet(); }));
    EXPECT_TRUE(graph.Stop());
    // The alert detector is still attached, so it keeps the grabber in buffer mode after the graph
    // stops.
    EXPECT_EQ(grabber.CallbackModeGet(), TDS_SampleGrabber::ModeBuffer);
}

TEST(TSV_MotionDetectorOnAGrabber, AFreedDetectorLeavesItsSlotEmpty)
{
    GstTestInit();
    TDS_SampleGrabber grabber;
    {
        TSV_MotionDetector recording(&grabber, nullptr);
        TSV_MotionDetector_EA alert(&grabber, nullptr);
        EXPECT_EQ(grabber.CallbackModeGet(), TDS_SampleGrabber::ModeBuffer);
    }
    // Once both detectors are freed, nothing is left to call back.
    EXPECT_EQ(grabber.CallbackModeGet(), TDS_SampleGrabber::ModeNone);
}
