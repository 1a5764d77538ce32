/*
 * Checks the list of GStreamer elements the capture stack needs, and that CaptureStackPresent
 * finds all of them installed and accepts an empty list. It must report false as soon as any
 * listed name is unknown or empty.
 */
#include "Components/DirectShow/DS_CaptureStack.h"

#include <gtest/gtest.h>

TEST(DS_CaptureStack, PresentWithTheInstalledElementsAndMissingWithAMadeUpOne)
{
    EXPECT_EQ(CaptureStackElements(), QStringList({"v4l2src", "videoconvert", "appsink", "jpegdec"}));
    EXPECT_TRUE(CaptureStackPresent());
    EXPECT_TRUE(CaptureStackPresent({}));

    const QStringList missing[] = {
        {QStringLiteral("kivonosuchcamerasource")},
        CaptureStackElements() + QStringList{QStringLiteral("kivonosuchcamerasource")},
        {QStringLiteral("videoconvert"), QString()},
    };
    for (const QStringList &elements : missing)
        EXPECT_FALSE(CaptureStackPresent(elements)) << elements.join(u',').toStdString();
}
