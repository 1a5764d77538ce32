/*
 * Checks the header gradient of TfrSV_GradientPanel at four levels: GradientRowFill's row of
 * pixels, HeaderGradientPaint choosing between that row and a flat fill by screen depth,
 * HeaderColorsGet taking colours from a palette for skinned and plain headers, and the live panel
 * painting them for its state and caption. The last test makes caption drawing throw on every
 * paint, then checks that each failure reaches the program log but only the first is prompted, and
 * only after painting has ended.
 */
#include "Source/Controls/SV_GradientPanel.h"

#include "Platform/Runtime/Exception.h"
#include "Source/Base/SV_Logger.h"
#include "tests/support/EventWait.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include <vector>

// The expected rows follow left + (right - left) * x / width per channel, so the right colour
// itself is never reached: with width 4 and red 0 to 255, x = 3 gives 765 / 4 = 191.
TEST(TfrSV_GradientPanel, RowTable)
{
    struct Case
    {
        const char *name;
        QRgb left, right;
        int width;
        std::vector<QRgb> row;
    };
    // In the skin case width 2 puts the second pixel halfway along with truncation, e.g. green 225
    // + 13 / 2 = 231.
    const Case cases[] = {
        {"width 1 is the left colour", qRgb(10, 20, 30), qRgb(250, 240, 230), 1, {qRgb(10, 20, 30)}},
        {"rising", qRgb(0, 0, 0), qRgb(255, 100, 10), 4,
         {qRgb(0, 0, 0), qRgb(63, 25, 2), qRgb(127, 50, 5), qRgb(191, 75, 7)}},
        // Falling channels are cut towards the left colour, as the integer division does.
        {"falling", qRgb(200, 100, 50), qRgb(100, 0, 0), 3,
         {qRgb(200, 100, 50), qRgb(167, 67, 34), qRgb(134, 34, 17)}},
        {"skin active header", qRgb(207, 225, 248), qRgb(227, 238, 253), 2,
         {qRgb(207, 225, 248), qRgb(217, 231, 250)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QRgb> row(std::size_t(c.width));
        GradientRowFill(c.left, c.right, c.width, row.data());
        EXPECT_EQ(row, c.row);
    }
}

TEST(TfrSV_GradientPanel, HeaderShadesOnTrueColourAndIsFlatOnEightBits)
{
    struct Case
    {
        const char *name;
        QSize size;
        int depth;
    };
    const QColor left(0, 0, 0);
    const QColor right(255, 100, 10);
    // Depths of 8 and below expect every pixel in the left colour and deeper ones the full
    // gradient row; a header one pixel wide is the left colour either way.
    const Case cases[] = {{"8-bit screen", {4, 3}, 8}, {"256 colours or fewer", {4, 3}, 4},
                          {"true colour", {4, 3}, 32}, {"high colour", {4, 3}, 16},
                          {"width 1", {1, 3}, 32}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage header(c.size, QImage::Format_RGB32);
        // Magenta has blue 255, outside every colour between these ends, so any pixel the paint
        // skipped fails the comparison.
        header.fill(Qt::magenta);
        QImage row;
        {
            QPainter canvas(&header);
            HeaderGradientPaint(canvas, c.size, left, right, c.depth, row);
        }
        std::vector<QRgb> expected(std::size_t(c.size.width()), left.rgb());
        if (c.depth > 8)
            GradientRowFill(left.rgb(), right.rgb(), c.size.width(), expected.data());
        // Every row is compared with the same expected row, so the gradient runs left to right
        // only and repeats down the whole height.
        for (int y = 0; y < c.size.height(); ++y)
            for (int x = 0; x < c.size.width(); ++x)
                EXPECT_EQ(header.pixel(x, y), expected[std::size_t(x)]) << x << "," << y;
    }
}

TEST(TfrSV_GradientPanel, ColoursFollowTheSkinState)
{
    // Each role gets a colour of its own, so every expectation below shows which role a header
    // colour was taken from.
    QPalette palette;
    palette.setColor(QPalette::Highlight, QColor(0, 84, 227));
    palette.setColor(QPalette::Base, QColor(255, 255, 255));
    palette.setColor(QPalette::Mid, QColor(122, 150, 223));
    palette.setColor(QPalette::Window, QColor(236, 233, 216));
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 254));
    palette.setColor(QPalette::Light, QColor(216, 228, 248));
    palette.setColor(QPalette::WindowText, QColor(1, 2, 3));

    const THeaderColors skin = HeaderColorsGet(true, palette);
    EXPECT_EQ(skin.activeLeft, QColor(207, 225, 248));
    EXPECT_EQ(skin.activeRight, QColor(227, 238, 253));
    EXPECT_EQ(skin.inactiveLeft, QColor(219, 227, 237));
    EXPECT_EQ(skin.inactiveRight, QColor(221, 228, 237));
    EXPECT_EQ(skin.captionActive, QColor(1, 2, 3));
    EXPECT_EQ(skin.captionInactive, QColor(122, 150, 223));

    const THeaderColors plain = HeaderColorsGet(false, palette);
    // Without the skin the left ends are Highlight and Mid, and each right end is the channel-wise
    // midpoint towards Base or Window: (0 + 255) / 2 = 127 and (84 + 255) / 2 = 169 for active,
    // (122 + 236) / 2 = 179 for the inactive red.
    EXPECT_EQ(plain.activeLeft, QColor(0, 84, 227));
    EXPECT_EQ(plain.activeRight, QColor(127, 169, 241));
    EXPECT_EQ(plain.inactiveLeft, QColor(122, 150, 223));
    EXPECT_EQ(plain.inactiveRight, QColor(179, 191, 219));
    EXPECT_EQ(plain.captionActive, QColor(255, 255, 254));
    EXPECT_EQ(plain.captionInactive, QColor(216, 228, 248));
}

TEST(TfrSV_GradientPanel, HeaderPaintsTheStateAndCaption)
{
    TfrSV_GradientPanel panel;
    EXPECT_STREQ(panel.metaObject()->className(), "TfrSV_GradientPanel");
    EXPECT_EQ(panel.findChild<QFrame *>(QStringLiteral("pnlHeader")), panel.pnlHeader);
    EXPECT_EQ(panel.findChild<TPaintBox *>(QStringLiteral("pbHeader")), panel.pbHeader);
    panel.resize(200, 60);
    panel.show();
    const THeaderColors &colors = panel.HeaderColors();

    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        panel.ActiveSet(active);
        const QImage header = panel.pbHeader->grab().toImage();
        const int bottom = header.height() - 1;
        EXPECT_EQ(header.pixel(0, bottom), (active ? colors.activeLeft : colors.inactiveLeft).rgb());
        // The frame behind the paint box takes the state's right end as its Window colour, so each
        // ActiveSet must set it anew.
        EXPECT_EQ(panel.pnlHeader->palette().color(QPalette::Window).rgb(),
                  (active ? colors.activeRight : colors.inactiveRight).rgb());
    }

    // The caption is written over the gradient in the state's caption colour.
    panel.ActiveSet(true);
    const QImage plain = panel.pbHeader->grab().toImage();
    panel.CaptionSet(QStringLiteral("Camera 001"));
    const QImage captioned = panel.pbHeader->grab().toImage();
    // More than 20 changed pixels shows text was really drawn, while the unchanged top-right pixel
    // shows the caption leaves that corner to the gradient.
    int changed = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            changed += plain.pixel(x, y) != captioned.pixel(x, y);
    EXPECT_GT(changed, 20);
    EXPECT_EQ(captioned.pixelColor(captioned.width() - 1, 0), plain.pixelColor(plain.width() - 1, 0));
}

namespace {

// Caption drawing that fails on every paint and counts its calls.
class TFailingPanel : public TfrSV_GradientPanel
{
public:
    int draws = 0;

protected:
    void HeaderTextDraw(QPainter &, const QString &) override
    {
        ++draws;
        throw Exception(QStringLiteral("caption font is gone"));
    }
};

} // namespace

TEST(TfrSV_GradientPanel, PaintFailuresAreLoggedAndTheFirstIsShownOnce)
{
    const QString folder = TestEnvironment::newFolder(QStringLiteral("logs"));
    LogProgramFileSet(folder + QStringLiteral("/Kivo"));
    TScriptedPrompter prompter({mrOk});
    {
        TFailingPanel panel;
        panel.resize(200, 60);
        panel.pbHeader->grab();
        panel.pbHeader->grab();
        // Each grab paints once and calls HeaderTextDraw even though no caption has been set.
        EXPECT_EQ(panel.draws, 2);
        // Shown after the paint, not from inside it.
        EXPECT_TRUE(prompter.Prompts().isEmpty());
        // Waits for the report of the first failure; the third grab and the 50 ms wait give a
        // second report time to appear if one were sent.
        ASSERT_TRUE(EventWait::Until([&] { return !prompter.Prompts().isEmpty(); }));
        panel.pbHeader->grab();
        EventWait::For(50);
    }
    ASSERT_EQ(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Last().message, QStringLiteral("caption font is gone"));
    EXPECT_EQ(prompter.Last().type, mtError);
    const QString log = LogFilesText(folder + QStringLiteral("/Logs"), QStringLiteral("Kivo"));
    // All three failures are logged under DoRepaint, including the two that were not prompted.
    EXPECT_EQ(log.count(QStringLiteral("TfrSV_GradientPanel.DoRepaint: caption font is gone")), 3) << log.toStdString();
    LogProgramFileSet(QString());
}
