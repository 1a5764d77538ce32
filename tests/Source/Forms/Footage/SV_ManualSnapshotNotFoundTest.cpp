/*
 * Tests the dialog that says no picture of the current camera exists for a minute and asks whether
 * to go on. It checks the fixed texts, the "%s" placeholder replaced by the minute written in
 * 12-hour form, and ManualSnapshotNotFoundAsk, which returns true only when Next is pressed. A
 * modal dialog driver answers each dialog shown, in order, with the next scripted action.
 */
#include "Source/Forms/Footage/SV_ManualSnapshotNotFound.h"

#include "tests/Source/Forms/ModalDialogDriver.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Seconds are fixed at 42; the expected texts show they are dropped.
TDateTime At(int hour, int minute)
{
    return DateTimeEncode(QDate(2007, 3, 15), QTime(hour, minute, 42));
}

} // namespace

TEST(TfrmSV_ManualSnapshotNotFound, KeepsItsTextsAndWritesTheMinuteTheSameEverywhere)
{
    TfrmSV_ManualSnapshotNotFound dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Warning"));
    EXPECT_EQ(dialog.lblMessage->text(), QStringLiteral("No images of current camera for %s are found"));
    EXPECT_EQ(dialog.btnNext->text(), QStringLiteral("&Next"));
    EXPECT_TRUE(dialog.btnNext->isDefault());
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("&Cancel"));

    // Hour 0 is written as 12 am and hour 12 as 12 pm. Hours and minutes are padded to two digits,
    // e.g. 9:59 gives "09:59 am".
    const std::pair<TDateTime, const char *> cases[] = {
        {At(14, 5), "03/15/2007 02:05 pm"},
        {At(0, 30), "03/15/2007 12:30 am"},
        {At(12, 0), "03/15/2007 12:00 pm"},
        {At(9, 59), "03/15/2007 09:59 am"},
    };
    for (const auto &[time, text] : cases)
        EXPECT_EQ(TfrmSV_ManualSnapshotNotFound::TimeText(time), QString::fromLatin1(text));
    // TimeSet puts the formatted time where the message had "%s".
    dialog.TimeSet(At(14, 5));
    EXPECT_EQ(dialog.lblMessage->text(), QStringLiteral("No images of current camera for 03/15/2007 02:05 pm are found"));
}

TEST(TfrmSV_ManualSnapshotNotFound, NextGoesOnAndCancelOrClosingStops)
{
    TModalDialogDriver driver({[](QWidget *dialog) {
                                   auto *ask = qobject_cast<TfrmSV_ManualSnapshotNotFound *>(dialog);
                                   ASSERT_NE(ask, nullptr);
                                   EXPECT_TRUE(ask->lblMessage->text().contains(QStringLiteral("02:05 pm")));
                                   ask->btnNext->click();
                               },
                               [](QWidget *dialog) {
                                   qobject_cast<TfrmSV_ManualSnapshotNotFound *>(dialog)->btnCancel->click();
                               },
                               [](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->reject(); }});
    // The three calls meet the driver's three actions in order. Next gives true; Cancel and a
    // reject, as closing the window does, give false.
    EXPECT_TRUE(ManualSnapshotNotFoundAsk(At(14, 5)));
    EXPECT_FALSE(ManualSnapshotNotFoundAsk(At(14, 5)));
    EXPECT_FALSE(ManualSnapshotNotFoundAsk(At(14, 5)));
}
