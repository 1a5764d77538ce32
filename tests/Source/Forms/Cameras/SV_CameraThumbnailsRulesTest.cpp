/*
 * Table tests for the thumbnails page's pure rules: where a pane sits in the grid, how a
 * full-screen pane is scaled and centred, which image a tree node shows and what text a blocked
 * camera gets. Each case holds the inputs and the expected result, and one loop checks them all.
 */
#include "Source/Forms/Cameras/SV_CameraThumbnailsRules.h"

#include <gtest/gtest.h>

TEST(TSV_CameraThumbnailsRules, PanePlaceFillsRowsOfTheScrollBoxWidth)
{
    struct Case
    {
        int index;
        int scrollWidth;
        bool fullScreen;
        QRect bounds;
    };
    // The cases show a 2 px margin and a 2 px gap, so column x = 2 + col × 322 and row y = 2 + row
    // × 262. At width 700 two cells fit (644), at 1000 three fit (index 2 at x = 646), and at 100
    // one still sits in each row.
    const QSize cell(320, 260);
    const QSize client(700, 560);
    const Case cases[] = {
        {0, 700, false, QRect(2, 2, 320, 260)},
        {1, 700, false, QRect(324, 2, 320, 260)},
        {2, 700, false, QRect(2, 264, 320, 260)},
        {3, 700, false, QRect(324, 264, 320, 260)},
        // Narrower than a cell: one per row.
        {1, 100, false, QRect(2, 264, 320, 260)},
        {2, 1000, false, QRect(646, 2, 320, 260)},
        // Full screen: the place of the index, the size of the client area.
        {0, 700, true, QRect(2, 2, 700, 560)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PanePlaceBounds(c.index, cell, c.scrollWidth, client, c.fullScreen), c.bounds)
            << c.index << " in " << c.scrollWidth;
}

TEST(TSV_CameraThumbnailsRules, FullScreenScalesTheCellIntoTheClientAreaAndCentresIt)
{
    struct Case
    {
        QSize cell;
        QSize client;
        QRect bounds;
    };
    const Case cases[] = {
        // Width bound: (1005 - 5) / 320 = 3.125 against (1000 - 14) / 260 = 3.79.
        {QSize(320, 260), QSize(1005, 1000), QRect(2, 93, 1000, 813)},
        // Height bound: (414 - 14) / 260 = 1.538.
        {QSize(320, 260), QSize(1000, 414), QRect(254, 7, 492, 400)},
        // Smaller than the cell: scaled down.
        {QSize(320, 260), QSize(165, 144), QRect(2, 7, 160, 130)},
        {QSize(0, 0), QSize(500, 400), QRect(250, 200, 0, 0)},
    };
    // The scaled size is centred with the remainder halved and truncated: (1005 − 1000) / 2 gives
    // x 2, (1000 − 813) / 2 gives y 93, and (414 − 400) / 2 gives y 7. A zero cell lands at the
    // client's centre, 250,200.
    for (const Case &c : cases)
        EXPECT_EQ(FullScreenBounds(c.cell, c.client), c.bounds) << c.client.width() << "x" << c.client.height();
}

TEST(TSV_CameraThumbnailsRules, NodeImagesFollowKindCaptureAndMotionLog)
{
    struct Case
    {
        TSV_CameraKind kind;
        bool capturing;
        bool motionLog;
        int image;
    };
    // USB cameras show 0 when idle and 1 when capturing, whatever the motion log. Network cameras
    // show 5, 6, or 7 when capturing with a motion log.
    const Case cases[] = {
        {TSV_CameraKind::USB, false, false, 0}, {TSV_CameraKind::USB, true, false, 1},
        {TSV_CameraKind::USB, true, true, 1},   {TSV_CameraKind::IP, false, true, 5},
        {TSV_CameraKind::IP, true, false, 6},   {TSV_CameraKind::IP, true, true, 7},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CameraImageIndexGet(c.kind, c.capturing, c.motionLog), c.image)
            << int(c.kind) << c.capturing << c.motionLog;
    // The image index points into this list: 0 is "CameraUSB", 1 "CameraUSBRec", 5 "CameraIP", 6
    // "CameraIPRec" and 7 "CameraIPRecLog".
    EXPECT_EQ(CameraNodeImageNamesGet(),
              (QStringList{"CameraUSB", "CameraUSBRec", "CheckboxUnchecked", "CheckboxChecked", "Cameras", "CameraIP",
                           "CameraIPRec", "CameraIPRecLog"}));
}

TEST(TSV_CameraThumbnailsRules, ABlockedCameraIsShownOff)
{
    // The second argument marks the camera as blocked, and only a blocked camera gets the " - OFF"
    // suffix.
    EXPECT_EQ(CameraNodeTextGet(QStringLiteral("Porch"), false), QStringLiteral("Porch"));
    EXPECT_EQ(CameraNodeTextGet(QStringLiteral("Porch"), true), QStringLiteral("Porch - OFF"));
}
