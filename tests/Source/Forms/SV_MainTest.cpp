#include "Source/Forms/SV_Main.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Forms/SV_Splash.h"
#include "tests/support/EventServing.h"
#include "tests/support/TestEnvironment.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/Common/ModulesExt.h"
#include "xuLib/GUI/Common/BoundsStore.h"

#include <gtest/gtest.h>

using WindowMessages::TSendResult;

namespace {

TSendResult SendServing(int message)
{
    return EventServing::CallServing(
        [=] { return WindowMessages::MessageSend(QStringLiteral("TfrmSV_Main"), message); });
}

// Runs the start-up items the window needs, with its footage root in the sandbox.
class TfrmSV_MainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BoundsStoreRegister();
        SV_ResourcesRegister();
        SV_SplashRegister();
        InitializationsProcess();
        TSV_Settings().WriteString(SV_Catalogue::Section, SV_Catalogue::Root,
                                   TestEnvironment::newFolder(QStringLiteral("footage")));
    }
    void TearDown() override { FinalizationsProcess(); }
};

} // namespace

TEST_F(TfrmSV_MainTest, ShowsOnShowInstanceAndClosesOnCloseRequest)
{
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    EXPECT_FALSE(frmSV_Main->isVisible());
    EXPECT_EQ(frmSV_Main->windowTitle(), QStringLiteral("Kivo Rizi"));
    EXPECT_EQ(frmSV_Main->minimumSize(), QSize(811, 725));
    EXPECT_TRUE(frmSV_Main->windowState() & Qt::WindowMaximized);

    EXPECT_EQ(SendServing(WM_SHOWINSTANCE), TSendResult::Handled);
    EXPECT_TRUE(frmSV_Main->isVisible());
    EXPECT_FALSE(frmSV_Main->isMinimized());
    EXPECT_TRUE(frmSV_Main->windowState() & Qt::WindowMaximized);

    frmSV_Main->showMinimized();
    EXPECT_EQ(SendServing(WM_SHOWINSTANCE), TSendResult::Handled);
    EXPECT_FALSE(frmSV_Main->isMinimized());

    EXPECT_EQ(SendServing(WM_CLOSEREQUEST), TSendResult::Handled);
    EXPECT_FALSE(frmSV_Main->isVisible());
    EXPECT_TRUE(frmSV_Main->CloseRequested());
}

TEST_F(TfrmSV_MainTest, SecondWindowOfTheClassIsRefused)
{
    const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    try {
        TfrmSV_MainCommon::Create<TfrmSV_Main>();
        FAIL() << "second window listens";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Another window of class TfrmSV_Main is already running"));
    }
}

TEST_F(TfrmSV_MainTest, FirstShowFreesTheSplashOrHidesItWithTheSkin)
{
    for (const bool skin : {false, true}) {
        SCOPED_TRACE(skin ? "skin" : "no skin");
        ResourcesGet()->SkinData.LoadFromBytes(ResourceBytesGet(QStringLiteral("SkinData")));
        ResourcesGet()->SkinData.ActiveSet(skin);
        SplashShow();
        const auto frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
        EXPECT_TRUE(SplashExists());
        frmSV_Main->show();
        EXPECT_EQ(SplashExists(), skin);
        SplashFree();
        ResourcesGet()->SkinData.ActiveSet(false);
    }
}
