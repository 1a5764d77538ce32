/*
 * Tests the editor in the default recording-times dialog. The week is stored as a 168-character
 * string, one character per hour for seven days. '0' marks a recording hour and '1' a blocked
 * hour. Selections made with the day buttons, the hour buttons, All, or a mouse drag update the
 * description text and the two radio buttons. A radio button or its colour sample then applies
 * that state to the selection. The tests also check how selected cells are drawn and that data of
 * the wrong length resets the editor.
 */
#include "Source/Forms/Cameras/SV_TimeTableDialog.h"

#include "Source/Engine/SV_TimeTable.h"
#include "Source/Forms/Cameras/SV_TimeTableEditor.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// The dialog's editor under the test's fixed English locale (the suite's environment).
class TimeTableEditorTest : public ::testing::Test
{
protected:
    TimeTableEditorTest() { dialog.show(); }

    // Cells are addressed by hour column and day row, with row 0 for Sunday. The centre gives a
    // point inside the cell for mouse events.
    QPoint CellCentre(int hour, int dayRow) const { return grid()->CellRect(hour, dayRow).center(); }
    TSV_TimeTableGrid *grid() const { return editor->dgTimeTable; }
    QString Description() const { return editor->lblDescription->text(); }
    // The radio buttons as "record/don't record" check marks.
    std::pair<bool, bool> Radios() const { return {editor->rbOnTime->isChecked(), editor->rbOffTime->isChecked()}; }

    TfrmSV_TimeTableDialog dialog;
    TfrSV_TimeTableEditor *editor = dialog.frSV_TimeTableEditor;
};

} // namespace

TEST_F(TimeTableEditorTest, StartsAllRecordWithTheTopLeftCellSelected)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Set Default Times For Recording"));
    // 168 is 7 days times 24 hours, all '0', so every hour records at the start.
    EXPECT_EQ(dialog.DataGet(), QString(168, u'0'));
    EXPECT_EQ(Description(), QStringLiteral("Sunday from 12 AM to 1 AM"));
    EXPECT_EQ(Radios(), std::make_pair(true, false));
    dialog.CameraNameSet(QStringLiteral("Porch"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Porch - Set Default Times For Recording"));
}

TEST_F(TimeTableEditorTest, SundayThenRecordNeverTurnsTheWeekOffAndKeepsTheSundaySelection)
{
    QTest::mouseClick(editor->dayButtons.at(0), Qt::LeftButton);
    // A day button selects that day's full 24 hours, shown as "from 12 AM to 12 AM".
    EXPECT_EQ(Description(), QStringLiteral("Sunday from 12 AM to 12 AM"));
    QTest::mouseClick(editor->btnRecordNever, Qt::LeftButton);
    EXPECT_EQ(dialog.DataGet(), QString(168, u'1'));
    EXPECT_EQ(Description(), QStringLiteral("Sunday from 12 AM to 12 AM"));
    EXPECT_EQ(Radios(), std::make_pair(false, true));
    EXPECT_EQ(editor->btnRecordNever->text(), QStringLiteral("Record &Never"));
}

TEST_F(TimeTableEditorTest, DraggingSelectsARectangleAndARadioButtonSetsIt)
{
    // The drag runs from Monday at hour 9 to Friday at hour 16. Hour 16's cell ends at 17:00, so
    // the description says 5 PM.
    QTest::mousePress(grid(), Qt::LeftButton, {}, CellCentre(9, 1));
    QMouseEvent move(QEvent::MouseMove, CellCentre(16, 5), grid()->mapToGlobal(CellCentre(16, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid(), &move);
    QTest::mouseRelease(grid(), Qt::LeftButton, {}, CellCentre(16, 5));
    EXPECT_EQ(Description(), QStringLiteral("Monday through Friday from 9 AM to 5 PM"));

    QTest::mouseClick(editor->rbOffTime, Qt::LeftButton);
    TSV_TimeTable expected;
    // The same block is built with RangeSet for comparison. Here Monday to Friday are days 2 to 6,
    // while they are rows 1 to 5 in the grid.
    expected.RangeSet(2, 6, 9, 16, true);
    EXPECT_EQ(dialog.DataGet(), expected.Data());

    // A selection over one recording and one blocked hour checks neither button.
    QTest::mousePress(grid(), Qt::LeftButton, {}, CellCentre(8, 1));
    QMouseEvent across(QEvent::MouseMove, CellCentre(9, 1), grid()->mapToGlobal(CellCentre(9, 1)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid(), &across);
    QTest::mouseRelease(grid(), Qt::LeftButton, {}, CellCentre(9, 1));
    EXPECT_EQ(Radios(), std::make_pair(false, false));

    // The colour sample of "&Record" applies it.
    QTest::mouseClick(editor->shpOnTime, Qt::LeftButton);
    EXPECT_EQ(Radios(), std::make_pair(true, false));
    EXPECT_FALSE(dialog.frSV_TimeTableEditor->TimeTableGet().IsOff(2, 9));
}

TEST_F(TimeTableEditorTest, HourButtonsSelectColumnsAndTheirHintsSayTheHour)
{
    QTest::mouseClick(editor->hourButtons.at(23), Qt::LeftButton);
    EXPECT_EQ(Description(), QStringLiteral("Sunday through Saturday from 11 PM to 12 AM"));
    EXPECT_EQ(editor->hourButtons.at(23)->toolTip(), QStringLiteral("11 PM to 12 AM"));
    EXPECT_EQ(editor->hourButtons.at(11)->toolTip(), QStringLiteral("11 AM to 12 PM"));
    QTest::mouseClick(editor->btnAll, Qt::LeftButton);
    EXPECT_EQ(Description(), QStringLiteral("Sunday through Saturday from 12 AM to 12 AM"));
}

TEST_F(TimeTableEditorTest, SelectedCellsAreHatchedInSilverOverTheirColour)
{
    QTest::mouseClick(editor->dayButtons.at(1), Qt::LeftButton);
    // The grid is grabbed as an image. Each pixel is masked with 0xFFFFFF to drop alpha, and each
    // cell is shrunk by one or two pixels to leave out the grid lines.
    const QImage picture = grid()->grab().toImage();
    QSet<QRgb> selected;
    QSet<QRgb> plain;
    const QRect monday = grid()->CellRect(3, 1).adjusted(1, 1, -2, -2);
    const QRect sunday = grid()->CellRect(3, 0).adjusted(1, 1, -2, -2);
    for (int y = monday.top(); y <= monday.bottom(); ++y)
        for (int x = monday.left(); x <= monday.right(); ++x)
            selected.insert(picture.pixel(x, y) & 0xFFFFFF);
    for (int y = sunday.top(); y <= sunday.bottom(); ++y)
        for (int x = sunday.left(); x <= sunday.right(); ++x)
            plain.insert(picture.pixel(x, y) & 0xFFFFFF);
    // The unselected Sunday cell holds only its own colour, while the selected Monday cell mixes
    // that colour with the silver hatch.
    EXPECT_EQ(plain, QSet<QRgb>{0x0000FF});
    EXPECT_TRUE(selected.contains(0x0000FF));
    EXPECT_TRUE(selected.contains(0xC0C0C0));
}

TEST_F(TimeTableEditorTest, ATextThatIsNoScheduleResetsTheEditorToRecordAlways)
{
    TSV_TimeTable earlier;
    // Hours 0 to 5 are blocked on days 1 to 7, so the top-left Sunday cell is blocked and the
    // "don't record" radio is checked.
    earlier.RangeSet(1, 7, 0, 5, true);
    dialog.DataSet(earlier.Data());
    EXPECT_EQ(dialog.DataGet(), earlier.Data());
    EXPECT_EQ(Radios(), std::make_pair(false, true));
    // An empty string and strings of 167 or 169 characters are not a week. Each one resets the
    // editor to all '0' with "record" checked, even right after valid data.
    for (const QString &damaged : {QString(), QString(167, u'1'), QString(169, u'1')}) {
        dialog.DataSet(earlier.Data());
        dialog.DataSet(damaged);
        EXPECT_EQ(dialog.DataGet(), QString(168, u'0')) << damaged.size();
        EXPECT_EQ(Radios(), std::make_pair(true, false));
    }
}
