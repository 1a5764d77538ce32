/*
 * Checks the trackbar control: its property defaults, how its setters clamp or refuse values, its
 * change and delayed-change events, and what it paints. The painting tests give the bar four
 * distinct palette colours and grab the widget into an RGB32 image. They then look for
 * non-background pixels where the bar's own geometry says they should be: Scale positions,
 * ThumbRect, ChannelRect and LabelsLeftTop. InkRuns turns a band of that image into runs of inked
 * columns or rows, so label positions can be compared with tick positions. Timed tests wait
 * through the EventWait helpers so that the bar's timer can run.
 */
#include "Source/Controls/ExTrackBar.h"

#include "tests/support/EventWait.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Colours that tell the painted parts apart.
const QColor Background(200, 200, 200);
const QColor Text(255, 0, 0);
const QColor Light(255, 255, 0);
const QColor Shadow(0, 0, 255);

// Sets the palette roles the bar paints with so that each painted part has one known colour.
// Window is the colour IsBackground compares against. Light and Dark are the colours of the
// engraved labels in the disabled test.
void PaletteSet(TExTrackBar &bar)
{
    QPalette palette = bar.palette();
    palette.setColor(QPalette::Window, Background);
    palette.setColor(QPalette::WindowText, Text);
    palette.setColor(QPalette::Light, Light);
    palette.setColor(QPalette::Dark, Shadow);
    bar.setPalette(palette);
}

// The comparison is exact, so any anti-aliased edge that blends the background with another colour
// counts as ink.
bool IsBackground(QRgb pixel)
{
    return pixel == Background.rgb();
}

// Runs of columns (horizontal) or rows (vertical) with anything but background in the given band
// across the bar, split where `gap` or more lines are empty.
struct TRun
{
    int first;
    int last;
    // Integer midpoint rounded down for these non-negative coordinates; for example, a run from 10
    // to 15 gives 12.
    int Centre() const { return (first + last) / 2; }
};

// Walks along the bar's length. For each line it scans the band [bandFrom, bandTo) and stops at
// the first ink pixel. Empty lines are counted, and a new run opens only after at least `gap`
// empty lines; otherwise the current run is extended. This keeps the characters of one label
// together in a single run.
std::vector<TRun> InkRuns(const QImage &image, bool horizontal, int bandFrom, int bandTo, int gap = 4)
{
    std::vector<TRun> runs;
    const int length = horizontal ? image.width() : image.height();
    // Starting the counter at gap lets the first ink line open a run at once.
    int empty = gap;
    for (int along = 0; along < length; ++along) {
        bool ink = false;
        for (int across = bandFrom; across < bandTo && !ink; ++across)
            ink = !IsBackground(horizontal ? image.pixel(along, across) : image.pixel(across, along));
        if (!ink) {
            ++empty;
            continue;
        }
        // Example with gap 4: ink at 10..12, blank at 13..14, ink at 15..18, blank at 19..22 and
        // ink at 23 gives the runs {10,18} and {23,23}. The two blanks are too few to split a run,
        // but the four blanks do split one.
        if (empty >= gap || runs.empty())
            runs.push_back({along, along});
        runs.back().last = along;
        empty = 0;
    }
    return runs;
}

// Renders the widget offscreen and converts to RGB32, so that pixel() returns opaque QRgb values
// that compare equal to QColor::rgb().
QImage Grab(TExTrackBar &bar)
{
    return bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Reads each published value by name through the Qt property system. A name missing from the
// meta-object gives an invalid QVariant, so that case fails.
TEST(TExTrackBar, PublishedPropertiesStartAtTheirDefaults)
{
    TExTrackBar bar;
    struct Case
    {
        const char *property;
        QVariant value;
    };
    const Case cases[] = {
        {"DelayEnabled", false},
        {"DelayInterval", 100u},
        {"Labels", true},
        {"LabelsFirstLast", true},
        {"LabelsLeftTop", 30},
        {"LabelsText", QString()},
        {"LabelsFactor", 1},
        {"LabelsFactorOperation", QVariant::fromValue(foMul)},
        // The page size at creation.
        {"LabelsInterval", 2},
        {"SelEnable", false},
        {"Ticks", QVariant::fromValue(QList<int>())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.property);
        EXPECT_EQ(bar.property(c.property), c.value);
    }
    // Besides the published properties, checks the inherited QSlider state and the default
    // highlight colour used by the marking tests.
    EXPECT_EQ(bar.orientation(), Qt::Horizontal);
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 10);
    EXPECT_EQ(bar.pageStep(), 2);
    EXPECT_EQ(bar.tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(bar.HighlightColor(), QColor(0, 0, 128));
    EXPECT_FALSE(bar.DelayPending());
}

// The same bar is reused for every row, so each expected value depends on the row before it. A
// LabelsFactor of 0 is refused and leaves the previously stored value (first 4, then -2), while
// negative factors are accepted. LabelsInterval values of 0 or below are stored as 1.
TEST(TExTrackBar, LabelsIntervalBelowOneBecomesOneAndFactorZeroIsRefused)
{
    TExTrackBar bar;
    const struct
    {
        int set, stored;
    } intervals[] = {{5, 5}, {0, 1}, {-3, 1}, {1, 1}};
    for (const auto &c : intervals) {
        bar.setProperty("LabelsInterval", c.set);
        EXPECT_EQ(bar.LabelsInterval(), c.stored) << c.set;
    }
    const struct
    {
        int set, stored;
    } factors[] = {{4, 4}, {0, 4}, {-2, -2}, {0, -2}};
    for (const auto &c : factors) {
        bar.setProperty("LabelsFactor", c.set);
        EXPECT_EQ(bar.LabelsFactor(), c.stored) << c.set;
    }
}

// Uses a fresh bar per case. Labels are turned off before setTickPosition so the position applies
// unaltered. Turning labels back on moves NoTicks and TicksAbove to TicksBelow, and keeps
// TicksBelow and TicksBothSides as they are.
TEST(TExTrackBar, LabelsOnMoveTickMarksBelow)
{
    const struct
    {
        QSlider::TickPosition before, after;
    } cases[] = {
        {QSlider::NoTicks, QSlider::TicksBelow},
        {QSlider::TicksAbove, QSlider::TicksBelow},
        {QSlider::TicksBelow, QSlider::TicksBelow},
        {QSlider::TicksBothSides, QSlider::TicksBothSides},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.before));
        TExTrackBar bar;
        bar.LabelsSet(false);
        bar.setTickPosition(c.before);
        EXPECT_EQ(bar.tickPosition(), c.before);
        bar.LabelsSet(true);
        EXPECT_EQ(bar.tickPosition(), c.after);
    }
}

// The repeated setValue(3) is not reported. setRange(0, 4) clamps 5 to 4, and then setValue(4)
// asks for that same position. Only one 4 appears in the expected list, so just one of those two
// steps may raise OnChange.
TEST(TExTrackBar, ChangeEventOnlyForANewPosition)
{
    QList<int> reported;
    TExTrackBar bar;
    bar.OnChange = [&](TExTrackBar *sender) { reported.append(sender->value()); };
    bar.setValue(3);
    bar.setValue(3);
    bar.setValue(5);
    bar.setRange(0, 4);
    bar.setValue(4);
    EXPECT_EQ(reported, (QList<int>{3, 5, 4}));
}

// OnChange restarts the delay on every position change. The three changes come 100 ms apart,
// against a 300 ms interval, so they must collapse into one delayed event carrying the last
// position, 3. sinceLast starts at the final change. The lower bound of 250 ms allows for timer
// granularity, and the upper bound of 3000 ms stays below the 5000 ms wait limit.
TEST(TExTrackBar, DelayedChangeFiresOnceAfterTheLastChangeWithItsPosition)
{
    QList<int> delayed;
    QElapsedTimer sinceLast;
    qint64 firedAfter = -1;
    TExTrackBar bar;
    bar.DelayEnabledSet(true);
    bar.DelayIntervalSet(300);
    bar.OnChange = [](TExTrackBar *sender) { sender->DelayedChangeStart(); };
    bar.OnDelayedChange = [&](TExTrackBar *sender, int position) {
        EXPECT_EQ(sender, &bar);
        delayed.append(position);
        firedAfter = sinceLast.elapsed();
    };

    bar.setValue(1);
    EventWait::For(100);
    bar.setValue(2);
    EventWait::For(100);
    bar.setValue(3);
    sinceLast.start();
    ASSERT_TRUE(EventWait::Until([&] { return !delayed.isEmpty(); }, 5000));
    EXPECT_FALSE(bar.DelayPending());
    // Waits for longer than the interval so that a second delayed event, if one were queued, would
    // show up in the list.
    EventWait::For(400);
    EXPECT_EQ(delayed, QList<int>{3});
    EXPECT_GE(firedAfter, 250);
    EXPECT_LT(firedAfter, 3000);
}

// DelayEnabled keeps its default of false, so DelayedChangeStart schedules nothing even with a 1
// ms interval. A 50 ms wait leaves plenty of time for such a timer to fire.
TEST(TExTrackBar, DelayedChangeStartDoesNothingWhileTheDelayIsOff)
{
    bool fired = false;
    TExTrackBar bar;
    bar.OnDelayedChange = [&](TExTrackBar *, int) { fired = true; };
    bar.DelayIntervalSet(1);
    bar.setValue(4);
    bar.DelayedChangeStart();
    EXPECT_FALSE(bar.DelayPending());
    EventWait::For(50);
    EXPECT_FALSE(fired);
}

TEST(TExTrackBar, TickMarksAndLabelsArePaintedWhereTheScalePutsThem)
{
    TExTrackBar bar;
    PaletteSet(bar);
    bar.setRange(-10, 10);
    bar.LabelsIntervalSet(5);
    bar.resize(300, 50);
    bar.setValue(-8);
    const QFontMetrics metrics(bar.font());
    // The size hint must leave room for one line of label text starting at LabelsLeftTop.
    EXPECT_GE(bar.sizeHint().height(), bar.LabelsLeftTop() + metrics.height());
    const QImage image = Grab(bar);
    const TTrackBarScale scale = bar.Scale();

    // The style's tick marks lie between the thumb and the labels, one per value, where the scale
    // puts them, and nothing between two of them.
    const int tickFrom = bar.ThumbRect().bottom() + 1;
    const int tickTo = bar.LabelsLeftTop();
    for (int value = -10; value <= 10; ++value) {
        SCOPED_TRACE(value);
        const int x = scale.Position(value);
        bool tick = false;
        bool between = false;
        for (int y = tickFrom; y < tickTo; ++y) {
            tick = tick || !IsBackground(image.pixel(x, y));
            // Probes the column midway to the next tick. For example, a tick at x = 100 with the
            // next one at 113 probes x = 106 in every row of the tick band. The last value has no
            // next tick, so it skips this probe.
            between = between || (value < 10 && !IsBackground(image.pixel(x + (scale.Position(value + 1) - x) / 2, y)));
        }
        EXPECT_TRUE(tick);
        EXPECT_FALSE(between);
    }

    // Five labels: -10 at the left end, -5, 0 and 5 centred under their tick marks, 10 at the right end.
    const std::vector<TRun> runs = InkRuns(image, true, tickTo, tickTo + metrics.height());
    ASSERT_EQ(runs.size(), 5u);
    // The end labels are not centred. The label for -10 starts at column 1 or later and no further
    // right than its tick. The label for 10 reaches its tick but stays clear of the widget's
    // rightmost column.
    EXPECT_GE(runs[0].first, 1);
    EXPECT_LE(runs[0].first, scale.Position(-10));
    EXPECT_NEAR(runs[1].Centre(), scale.Position(-5), 2);
    EXPECT_NEAR(runs[2].Centre(), scale.Position(0), 2);
    EXPECT_NEAR(runs[3].Centre(), scale.Position(5), 2);
    EXPECT_GE(runs[4].last, scale.Position(10));
    EXPECT_LE(runs[4].last, bar.width() - 2);
}

// On a vertical bar LabelsLeftTop is an x coordinate, so the scan runs over rows in the band from
// it to the right edge. Runs come out top to bottom, which is why the values appear in reverse
// order.
TEST(TExTrackBar, VerticalBarLabelsRightOfItsTicks)
{
    TExTrackBar bar;
    PaletteSet(bar);
    bar.setOrientation(Qt::Vertical);
    bar.setRange(-10, 10);
    bar.LabelsIntervalSet(5);
    bar.resize(60, 300);
    const QImage image = Grab(bar);
    const TTrackBarScale scale = bar.Scale();
    const std::vector<TRun> runs = InkRuns(image, false, bar.LabelsLeftTop(), bar.width());
    ASSERT_EQ(runs.size(), 5u);
    // Inner labels are centred on the ticks of 5, 0 and -5 (the minimum is at the bottom).
    EXPECT_NEAR(runs[1].Centre(), scale.Position(5), 2);
    EXPECT_NEAR(runs[2].Centre(), scale.Position(0), 2);
    EXPECT_NEAR(runs[3].Centre(), scale.Position(-5), 2);
    // The end labels only have to stay inside the widget's height.
    EXPECT_GE(runs[0].first, 1);
    EXPECT_LE(runs[4].last, bar.height() - 2);
}

TEST(TExTrackBar, DisabledBarEngravesItsLabels)
{
    // Sorts each pixel of the label band by hue into the palette's Light (yellow), Dark (blue) and
    // WindowText (red) colours. It returns the bounding rectangle of each group. The loose
    // thresholds admit anti-aliased blends. Each rectangle starts as a null QRect and stays null
    // when no pixel of that group is found.
    const auto classify = [](const QImage &image, int from, int to) {
        QRect light, shadow, text;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.red() > 225 && pixel.green() > 225 && pixel.blue() < 120)
                    light |= QRect(x, y, 1, 1);
                else if (pixel.blue() > pixel.red() + 60 && pixel.blue() > pixel.green() + 60)
                    shadow |= QRect(x, y, 1, 1);
                else if (pixel.red() > pixel.green() + 60 && pixel.red() > pixel.blue() + 60)
                    text |= QRect(x, y, 1, 1);
            }
        return std::vector<QRect>{light, shadow, text};
    };
    TExTrackBar bar;
    PaletteSet(bar);
    bar.resize(300, 50);
    const int from = bar.LabelsLeftTop();
    // The extra row takes in the light copy, which is drawn one pixel lower than the dark one.
    const int to = from + QFontMetrics(bar.font()).height() + 1;

    const std::vector<QRect> enabled = classify(Grab(bar), from, to);
    EXPECT_TRUE(enabled[0].isNull());
    EXPECT_TRUE(enabled[1].isNull());
    EXPECT_FALSE(enabled[2].isNull());

    // Once disabled, the red text must vanish entirely and the labels must appear only in the
    // light and dark colours.
    bar.setEnabled(false);
    const std::vector<QRect> disabled = classify(Grab(bar), from, to);
    ASSERT_FALSE(disabled[0].isNull());
    ASSERT_FALSE(disabled[1].isNull());
    EXPECT_TRUE(disabled[2].isNull());
    // The light copy lies one pixel right of and below the shadow drawn over it.
    EXPECT_EQ(disabled[0].right(), disabled[1].right() + 1);
    EXPECT_EQ(disabled[0].bottom(), disabled[1].bottom() + 1);
}

// TickAdd marks values, and each marked value's segment of the channel is filled with
// HighlightColor. For every value the test samples one pixel just right of the start of its
// segment, at the highlight band's vertical centre, and skips samples the thumb covers. The check
// runs once with the band in its default place and once with HighlightLower set. Each time the
// band is taken from TrackBarHighlightBand.
TEST(TExTrackBar, MarkedValuesHighlightTheirSegmentsButNotUnderTheThumb)
{
    TExTrackBar bar;
    PaletteSet(bar);
    bar.resize(300, 50);
    bar.setValue(6);
    const QList<int> marked{0, 4, 5, 9, 10};
    for (int value : marked)
        bar.TickAdd(value);
    EXPECT_EQ(bar.Ticks(), marked);
    const QColor highlight(0, 160, 0);
    bar.HighlightColorSet(highlight);

    const auto check = [&](bool lower) {
        const QImage image = Grab(bar);
        const QRect channel = bar.ChannelRect();
        const QRect band = TrackBarHighlightBand(channel, lower);
        // The segments are bounded along x by the channel's left edge and its one-past-right edge;
        // the third value is the thumb's width.
        const TTrackBarChannel along{channel.left(), channel.left() + channel.width(), bar.ThumbRect().width()};
        for (int value = 0; value <= 10; ++value) {
            SCOPED_TRACE(testing::Message() << "value " << value << (lower ? " lowered" : ""));
            const TPixelRange segment = *TrackBarSegmentGet(bar.Scale(), along, value);
            const QPoint sample(segment.start + 1, band.center().y());
            if (bar.ThumbRect().contains(sample))
                continue;
            EXPECT_EQ(image.pixelColor(sample) == highlight, marked.contains(value));
        }
        // The thumb sits on 5's segment and keeps its own look there.
        const QPoint underThumb(bar.ThumbRect().left() + 2, band.center().y());
        // With the value at 6, the thumb's left edge lies past 5's tick. The pixel two into the
        // thumb is therefore inside a marked segment, yet it must not show the highlight.
        EXPECT_LT(bar.Scale().Position(5), underThumb.x());
        EXPECT_NE(image.pixelColor(underThumb), highlight);
        // The band's rows: above and below it nothing is highlighted.
        const int x = bar.Scale().Position(4) + 2;
        EXPECT_EQ(image.pixelColor(x, band.top()), highlight);
        EXPECT_EQ(image.pixelColor(x, band.bottom()), highlight);
        EXPECT_NE(image.pixelColor(x, band.top() - 1), highlight);
        EXPECT_NE(image.pixelColor(x, band.bottom() + 1), highlight);
    };
    check(false);
    bar.HighlightLowerSet(true);
    check(true);

    // After TicksClear, no pixel anywhere in the widget may carry the highlight colour.
    bar.TicksClear();
    EXPECT_TRUE(bar.Ticks().isEmpty());
    const QImage cleared = Grab(bar);
    for (int y = 0; y < cleared.height(); ++y)
        for (int x = 0; x < cleared.width(); ++x)
            ASSERT_NE(cleared.pixelColor(x, y), highlight) << x << "," << y;
}

// Labels still reads true right after NoTicks is set and turns false only after the grab, so the
// switch happens while painting. The image then holds no label ink and no highlight, even though 3
// is still marked.
TEST(TExTrackBar, WithoutTickMarksTheLabelsSwitchOff)
{
    TExTrackBar bar;
    PaletteSet(bar);
    bar.resize(300, 50);
    bar.TickAdd(3);
    bar.setTickPosition(QSlider::NoTicks);
    EXPECT_TRUE(bar.Labels());
    const QImage image = Grab(bar);
    EXPECT_FALSE(bar.Labels());
    EXPECT_TRUE(InkRuns(image, true, bar.LabelsLeftTop(), image.height()).empty());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_NE(image.pixelColor(x, y), bar.HighlightColor()) << x << "," << y;
}

// Counts ink in the thumb's top two rows before and after hiding the thumb. With the thumb hidden,
// a drag from its old centre 60 px to the right must leave the value at 5 and raise no OnChange.
// With the thumb shown again, the same drag must raise the value and give exactly one OnChange.
TEST(TExTrackBar, WithoutItsThumbTheBarShowsNoPositionAndCannotBeDragged)
{
    int changes = 0;
    TExTrackBar bar;
    PaletteSet(bar);
    bar.resize(300, 50);
    bar.setValue(5);
    const QRect thumb = bar.ThumbRect();
    const QImage withThumb = Grab(bar);
    bar.SliderVisibleSet(false);
    EXPECT_FALSE(bar.SliderVisible());
    const QImage without = Grab(bar);
    // The thumb's top rows lie above the groove: only the thumb paints there.
    const QRect top(thumb.left(), thumb.top(), thumb.width(), 2);
    const auto inked = [&](const QImage &image) {
        int count = 0;
        for (int y = top.top(); y <= top.bottom(); ++y)
            for (int x = top.left(); x <= top.right(); ++x)
                count += IsBackground(image.pixel(x, y)) ? 0 : 1;
        return count;
    };
    EXPECT_GT(inked(withThumb), 0);
    EXPECT_EQ(inked(without), 0);

    bar.OnChange = [&](TExTrackBar *) { ++changes; };
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, thumb.center());
    QTest::mouseMove(&bar, thumb.center() + QPoint(60, 0));
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, thumb.center() + QPoint(60, 0));
    EXPECT_EQ(bar.value(), 5);
    EXPECT_EQ(changes, 0);

    bar.SliderVisibleSet(true);
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, thumb.center());
    QTest::mouseMove(&bar, thumb.center() + QPoint(60, 0));
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, thumb.center() + QPoint(60, 0));
    EXPECT_GT(bar.value(), 5);
    EXPECT_EQ(changes, 1);
}
