/*
 * Checks the splash functions, which keep at most one splash window. Hide and free are called
 * before any splash exists, showing twice makes a single window, hiding keeps it, and freeing
 * destroys it. A click on the logo or on the window hides the splash without freeing it.
 */
#include "Source/Forms/Dialogs/SV_Splash.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Counts the top-level widgets that are splash windows. Each comparison adds 0 or 1.
int SplashWindows()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += qobject_cast<TfrmSV_Splash *>(widget) != nullptr;
    return count;
}

// Returns the first splash among the top-level widgets, or nullptr when there is none.
TfrmSV_Splash *SplashWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *splash = qobject_cast<TfrmSV_Splash *>(widget))
            return splash;
    return nullptr;
}

} // namespace

TEST(TfrmSV_Splash, ShowHideAndFree)
{
    EXPECT_FALSE(SplashExists());
    SplashHide();
    SplashFree();

    // The second SplashShow reuses the existing window, so only one is counted.
    SplashShow();
    SplashShow();
    ASSERT_TRUE(SplashExists());
    EXPECT_EQ(SplashWindows(), 1);
    TfrmSV_Splash *splash = SplashWindow();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(splash->lblPleaseWait->text(), QStringLiteral("Please Wait..."));
    EXPECT_EQ(splash->lblName->text(), QStringLiteral("Currently opening Kivo Rizi"));
    EXPECT_FALSE(splash->imgLogo->pixmap().isNull());

    SplashHide();
    EXPECT_FALSE(splash->isVisible());
    EXPECT_TRUE(SplashExists());
    SplashFree();
    EXPECT_FALSE(SplashExists());
    // Freeing removes the window from the top-level widgets instead of only hiding it.
    EXPECT_EQ(SplashWindows(), 0);
}

TEST(TfrmSV_Splash, ClickOnTheLogoOrTheWindowHidesIt)
{
    // The second pass shows the kept splash again, since the first click only hid it.
    for (const bool onLogo : {true, false}) {
        SplashShow();
        TfrmSV_Splash *splash = SplashWindow();
        ASSERT_NE(splash, nullptr);
        // In the window case, the click lands at (2, 2) near the window's top-left corner.
        if (onLogo)
            QTest::mouseClick(splash->imgLogo, Qt::LeftButton);
        else
            QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_FALSE(splash->isVisible()) << onLogo;
        EXPECT_TRUE(SplashExists());
    }
    SplashFree();
}
