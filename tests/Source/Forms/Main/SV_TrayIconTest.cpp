/*
 * Checks the tray tip text and the camera items of the tray menu. TrayTipText gives an empty tip
 * when its first argument is false and cuts the tip to 63 characters. TSV_TrayCameraItems keeps a
 * disabled "(Empty)" item whenever no camera is listed, and keys each checkable item by its camera
 * pointer.
 */
#include "Source/Forms/Main/SV_TrayIcon.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(SV_TrayIcon, TipCountsCamerasAndIsCutTo63Characters)
{
    EXPECT_EQ(TrayTipText(true, "Kivo Rizi", 0, 0), "Kivo Rizi (Currently capturing 0 of 0 cameras)");
    EXPECT_EQ(TrayTipText(false, "Kivo Rizi", 1, 2), "");
    // The field holds 64 characters with its terminating zero.
    EXPECT_EQ(TrayTipText(true, QString(30, QLatin1Char('t')), 12, 34),
              QString(30, QLatin1Char('t')) + " (Currently capturing 12 of 34 ca");
}

TEST(SV_TrayIcon, CameraItemsReplaceAndRestoreTheEmptyItem)
{
    int first = 0, second = 0;
    QList<bool> toggles;
    QMenu menu;
    TSV_TrayCameraItems items(&menu);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions().first()->text(), "(Empty)");
    EXPECT_FALSE(menu.actions().first()->isEnabled());

    QAction *a = items.Add("Camera 1", &first, [&](bool on) { toggles.append(on); });
    items.Add("Camera 2", &second, nullptr);
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions().at(0), a);
    // Object names are generated, so only their shape is checked.
    EXPECT_TRUE(QRegularExpression("^mi[a-z]{10}$").match(a->objectName()).hasMatch()) << a->objectName().toStdString();
    EXPECT_TRUE(a->isCheckable());

    a->trigger();
    a->trigger();
    EXPECT_EQ(toggles, (QList<bool>{true, false}));

    // CheckedUpdate sets each item's check from the predicate applied to its camera pointer.
    items.CheckedUpdate([&](const void *camera) { return camera == &second; });
    EXPECT_FALSE(items.Find(&first)->isChecked());
    EXPECT_TRUE(items.Find(&second)->isChecked());
    items.CheckedSet(&first, true);
    EXPECT_TRUE(items.Find(&first)->isChecked());

    items.Remove(&first);
    EXPECT_EQ(items.Find(&first), nullptr);
    ASSERT_EQ(menu.actions().size(), 1);
    // Removing the last camera puts the empty item back in the menu.
    items.Remove(&second);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions().first(), items.EmptyItem());
    EXPECT_FALSE(items.EmptyItem()->isEnabled());
    // An unknown camera changes nothing.
    items.Remove(&first);
    EXPECT_EQ(menu.actions().size(), 1);
}
