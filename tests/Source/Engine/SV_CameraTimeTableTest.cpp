/*
 * Tests how a camera's time table loads from and stores to its camera settings and reports
 * changes. Load takes a stored text only when it has exactly 168 characters and fires the change
 * handler only when the loaded data differs, and RangeSet stores the new data before it calls the
 * handler.
 */
#include "Source/Engine/SV_CameraTimeTable.h"

#include "Source/Base/SV_Settings.h"

#include <gtest/gtest.h>

TEST(TSV_CameraTimeTable, LoadTakesOnlyAWholeStoredTableFromTheStore)
{
    TSV_Settings settings;
    TSV_CameraSettings cameraSettings(QStringLiteral("usb-1"), SV_Camera::TypeUSB, &settings);
    // The cached values were read before the table was stored.
    cameraSettings.ValuesGet();
    // 167 zeros followed by a single '1' at the end, so a loaded table is told apart from the
    // all-zero one.
    QString stored(168, u'0');
    stored[167] = u'1';
    const struct
    {
        QString text;
        QString loaded;
        int changes;
    } cases[] = {
        {stored.left(167), QString(168, u'0'), 0},
        {stored + u'0', QString(168, u'0'), 0},
        {stored, stored, 1},
        {stored, stored, 0},
    };
    // The cases run in order on one table, so the last case loads the same text again and must
    // fire no change.
    TSV_CameraTimeTable table(cameraSettings);
    int changes = 0;
    table.OnChangeSet([&](TSV_TimeTable *) { ++changes; });
    for (const auto &c : cases) {
        // The count is cleared per case, so each case sees only the changes its own Load causes.
        changes = 0;
        cameraSettings.ValueWrite(SV_Camera::TimeTable, c.text);
        table.Load();
        EXPECT_EQ(table.Data(), c.loaded) << c.text.size();
        EXPECT_EQ(changes, c.changes) << c.text.size();
    }
}

TEST(TSV_CameraTimeTable, ChangeIsStoredBeforeItIsReported)
{
    TSV_Settings settings;
    TSV_CameraSettings cameraSettings(QStringLiteral("usb-1"), SV_Camera::TypeUSB, &settings);
    TSV_CameraTimeTable table(cameraSettings);
    QStringList seen;
    table.OnChangeSet([&](TSV_TimeTable *) { seen.append(cameraSettings.ValueRead(SV_Camera::TimeTable)); });
    // The handler reads the store, so seeing the same text as Data proves the value was written
    // before the change was reported.
    table.RangeSet(2, 6, 9, 16, true);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.at(0), table.Data());
    // 40 ones: the range covers the 5 values from 2 to 6 in its first pair times the 8 from 9 to
    // 16 in its second.
    EXPECT_EQ(table.Data().count(u'1'), 40);
}
