/*
 * Tests the process-wide no-free-space warning. NoFreeSpaceWarningShow opens one non-modal,
 * stays-on-top top-level dialog and shows it again only when forced or after
 * NoFreeSpaceWarningReset; NoFreeSpaceWarningFree destroys it. Warnings finds the dialog among the
 * application's top-level widgets, so the test can count instances without holding a handle.
 */
#include "Source/Forms/Dialogs/SV_WarningNoFreeSpace.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QList<TfrmSV_WarningNoFreeSpace *> Warnings()
{
    QList<TfrmSV_WarningNoFreeSpace *> warnings;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *warning = qobject_cast<TfrmSV_WarningNoFreeSpace *>(widget))
            warnings.append(warning);
    return warnings;
}

} // namespace

TEST(TfrmSV_WarningNoFreeSpace, ShownOnceUntilResetAndAgainWhenForced)
{
    // Resets first so that a warning left shown by another test does not count as already shown
    // here.
    NoFreeSpaceWarningReset();
    EXPECT_TRUE(Warnings().isEmpty());

    NoFreeSpaceWarningShow(false);
    ASSERT_EQ(Warnings().size(), 1);
    TfrmSV_WarningNoFreeSpace *warning = Warnings().first();
    EXPECT_TRUE(warning->isVisible());
    EXPECT_FALSE(warning->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(warning->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(warning->windowTitle(), QStringLiteral("Cameras were stopped"));
    EXPECT_EQ(warning->stxtCaption->text(),
              QStringLiteral("Disk free space is not enough to continue recording. Cameras were stopped."));
    // This warning hides its don't-show box.
    EXPECT_TRUE(warning->cbMessageShow->isHidden());
    QTest::mouseClick(warning->btnOk, Qt::LeftButton);
    EXPECT_FALSE(warning->isVisible());

    const struct
    {
        const char *step;
        bool reset;
        bool force;
        bool visible;
    } steps[] = {
        {"shown already", false, false, false},
        {"forced", false, true, true},
        {"shown already after forcing", false, false, false},
        {"after a reset", true, false, true},
        {"once more", false, false, false},
    };
    for (const auto &s : steps) {
        if (s.reset)
            NoFreeSpaceWarningReset();
        NoFreeSpaceWarningShow(s.force);
        EXPECT_EQ(warning->isVisible(), s.visible) << s.step;
        // Every call reuses the one dialog, never adding a second.
        EXPECT_EQ(Warnings().size(), 1) << s.step;
        // Hides it after each step so the next visibility check reflects only that step's call.
        warning->hide();
    }
    NoFreeSpaceWarningFree();
    EXPECT_TRUE(Warnings().isEmpty());
}
