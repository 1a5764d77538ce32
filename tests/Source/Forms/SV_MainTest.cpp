#include "Source/Forms/SV_Main.h"

#include "tests/support/EventServing.h"

#include <gtest/gtest.h>

using WindowMessages::TSendResult;

namespace {

TSendResult SendServing(int message)
{
    return EventServing::CallServing(
        [=] { return WindowMessages::MessageSend(QStringLiteral("TfrmSV_Main"), message); });
}

} // namespace

TEST(TfrmSV_Main, ShowsOnShowInstanceAndClosesOnCloseRequest)
{
    TfrmSV_Main frmSV_Main;
    EXPECT_FALSE(frmSV_Main.isVisible());
    EXPECT_EQ(frmSV_Main.windowTitle(), QStringLiteral("Kivo Rizi"));

    EXPECT_EQ(SendServing(WM_SHOWINSTANCE), TSendResult::Handled);
    EXPECT_TRUE(frmSV_Main.isVisible());
    EXPECT_FALSE(frmSV_Main.isMinimized());

    frmSV_Main.showMinimized();
    EXPECT_EQ(SendServing(WM_SHOWINSTANCE), TSendResult::Handled);
    EXPECT_FALSE(frmSV_Main.isMinimized());

    EXPECT_EQ(SendServing(WM_CLOSEREQUEST), TSendResult::Handled);
    EXPECT_FALSE(frmSV_Main.isVisible());
}

TEST(TfrmSV_Main, SecondWindowOfTheClassIsRefused)
{
    TfrmSV_Main frmSV_Main;
    try {
        TfrmSV_Main second;
        FAIL() << "second window listens";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Another window of class TfrmSV_Main is already running"));
    }
}
