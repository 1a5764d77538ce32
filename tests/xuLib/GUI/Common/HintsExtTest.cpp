/*
 * Tests splitting a hint at the bar into a short and a long part, and applying the parts to
 * widgets and actions as their tooltip and status tip.
 */
#include "xuLib/GUI/Common/HintsExt.h"

#include <QAction>
#include <QWidget>

#include <gtest/gtest.h>

TEST(HintsExt, SplitTable)
{
    struct Case
    {
        QString hint, shortHint, longHint;
    };
    // Only the first bar splits, so "A|B|C" keeps "B|C" as the long part. Without a bar both parts
    // take the whole hint, and an empty side stays empty.
    const Case cases[] = {
        {QStringLiteral("Settings|Change application settings"), QStringLiteral("Settings"),
         QStringLiteral("Change application settings")},
        {QStringLiteral("Toggle Camera Preview On/Off"), QStringLiteral("Toggle Camera Preview On/Off"),
         QStringLiteral("Toggle Camera Preview On/Off")},
        {QString(), QString(), QString()},
        {QStringLiteral("A|B|C"), QStringLiteral("A"), QStringLiteral("B|C")},
        {QStringLiteral("|Long only"), QString(), QStringLiteral("Long only")},
        {QStringLiteral("Short only|"), QStringLiteral("Short only"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hint.toStdString());
        const THintParts parts = HintSplit(c.hint);
        EXPECT_EQ(parts.shortHint, c.shortHint);
        EXPECT_EQ(parts.longHint, c.longHint);
    }
}

TEST(HintsExt, ControlsAndActionsTakeTooltipAndStatusTip)
{
    QWidget control;
    HintSet(&control, QStringLiteral("Exit|Exit Kivo Rizi"));
    EXPECT_EQ(control.toolTip(), QStringLiteral("Exit"));
    EXPECT_EQ(control.statusTip(), QStringLiteral("Exit Kivo Rizi"));

    QAction action(QStringLiteral("&About..."));
    HintSet(&action, QStringLiteral("Show Info|Show Information On-Screen"));
    EXPECT_EQ(action.toolTip(), QStringLiteral("Show Info"));
    EXPECT_EQ(action.statusTip(), QStringLiteral("Show Information On-Screen"));
    // A later hint without a bar replaces both earlier parts.
    HintSet(&action, QStringLiteral("Refresh selected day frames"));
    EXPECT_EQ(action.toolTip(), QStringLiteral("Refresh selected day frames"));
    EXPECT_EQ(action.statusTip(), QStringLiteral("Refresh selected day frames"));
}
