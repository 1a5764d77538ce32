/*
 * Checks that a camera's first-added stamp is written only the first time, while its last-removed
 * stamp is overwritten on every write.
 */
#include "Source/Engine/SV_CameraStamp.h"

#include "Source/Base/SV_Settings.h"

#include <gtest/gtest.h>

TEST(CameraStampWrite, FirstAddedOnceLastRemovedEveryTime)
{
    TSV_Settings settings;
    const int camera = settings.CameraIndexGet(QStringLiteral("usb-1"), SV_Camera::TypeUSB, true);
    const TDateTime first = DateTimeEncode(QDate(2024, 2, 29), QTime(13, 5, 7, 89));
    const TDateTime later = DateTimeEncode(QDate(2024, 3, 1), QTime(0, 0, 0, 1));

    CameraStampWrite(settings, camera, TSV_CameraStamp::FirstAdded, first);
    CameraStampWrite(settings, camera, TSV_CameraStamp::LastRemoved, first);
    // Stamps are stored as unseparated digits of year, month, day, hour, minute, second and three
    // digits of milliseconds.
    EXPECT_EQ(settings.CameraValueRead(camera, SV_Camera::FirstAdded), QStringLiteral("20240229130507089"));
    EXPECT_EQ(settings.CameraValueRead(camera, SV_Camera::LastRemoved), QStringLiteral("20240229130507089"));

    CameraStampWrite(settings, camera, TSV_CameraStamp::FirstAdded, later);
    CameraStampWrite(settings, camera, TSV_CameraStamp::LastRemoved, later);
    // The second FirstAdded write leaves the first stamp in place.
    EXPECT_EQ(settings.CameraValueRead(camera, SV_Camera::FirstAdded), QStringLiteral("20240229130507089"));
    EXPECT_EQ(settings.CameraValueRead(camera, SV_Camera::LastRemoved), QStringLiteral("20240301000000001"));
}
