/*
 * Tests for the uninstall step that deletes captured footage under a catalogue root. The first
 * test watches the progress gauge and the elided root label while FoldersCollect works folder by
 * folder through a small footage tree, then checks that the form refuses a close. The second
 * checks that CapturedDataRemoveExecute takes the root from the settings when it is set, falls
 * back to the given default root otherwise, and leaves foreign files and the folders that hold
 * them.
 */
#include "Installation/SV_Uninstall.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Base/SV_SettingsKeys.h"
#include "tests/support/FootageTree.h"
#include "tests/support/TestEnvironment.h"
#include "xuLib/Common/FileSystemExt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

TEST(TfrmSV_Uninstall, ShowsTheRootAndMovesTheGaugeFolderByFolder)
{
    // The path is made too long for the label so that it has to be shortened for display.
    const QString root = TestEnvironment::newFolder(QStringLiteral("a rather long folder name that will not fit")) +
                         QStringLiteral("/and more folders below it/Kivo Rizi Footage");
    FootageTree tree(root);
    tree.add(1, FootageTree::at(2024, 1, 31, 7, 5));
    tree.add(1, FootageTree::at(2024, 1, 31, 8, 5));
    TSV_Settings settings;
    settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, root);

    QList<int> gauge;
    // The deletion callback needs the form, so it captures this pointer, which is set once the
    // form exists; the callback fires only during FoldersCollect.
    TfrmSV_Uninstall *page = nullptr;
    // The form calls this for every file it removes; the test records the gauge value at each call
    // and performs the deletion itself.
    TfrmSV_Uninstall form(&settings, QStringLiteral("/nonexistent/default root"), [&](const QString &file) {
        gauge.append(page->ggProgress->value());
        EXPECT_EQ(page->ggProgress->maximum(), 6);
        FileDeleteEx(file);
    });
    page = &form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Setup"));
    EXPECT_EQ(form.lblStatus->text(), QStringLiteral("Setup Status"));
    EXPECT_EQ(form.lblSubtitle->text(), QStringLiteral(" "));
    EXPECT_EQ(form.lblPerforming->text(), QStringLiteral("Sorvo-Capture Setup is performing the requested operations "));
    EXPECT_EQ(form.lblDeleting->text(), QStringLiteral("Deleting captured data from :"));
    form.show();
    form.FoldersCollect();

    // Root, day, hour 07, its minute, hour 08, its minute; cleaned from the last.
    EXPECT_EQ(gauge, (QList<int>{1, 3}));
    // When all six folders are done, the gauge stands at its maximum.
    EXPECT_EQ(form.ggProgress->value(), 6);
    EXPECT_FALSE(QFileInfo::exists(root));
    const QString shown = form.lblRootDirectory->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("..."))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/Kivo Rizi Footage"))) << shown.toStdString();
    // The elided text must fit the label's width in pixels, keep the last folder name and show an
    // ellipsis.
    EXPECT_LE(form.lblRootDirectory->fontMetrics().horizontalAdvance(shown), form.lblRootDirectory->width());

    // The page cannot be closed by the user.
    QCloseEvent close;
    QApplication::sendEvent(&form, &close);
    EXPECT_FALSE(close.isAccepted());
}

TEST(TfrmSV_Uninstall, CapturedDataRemoveExecuteCleansTheRootOfTheSettingsElseTheDefaultRoot)
{
    // The test runs once with the real root in the settings and a wrong default, and once with the
    // key removed and the real root passed as the default; both runs must leave the same result.
    for (const bool rootSet : {true, false}) {
        SCOPED_TRACE(rootSet ? "root set" : "no root set");
        const QString root =
            TestEnvironment::newFolder(QStringLiteral("footage")) + QStringLiteral("/Kivo Rizi Footage");
        FootageTree tree(root);
        tree.fill({1, 2}, FootageTree::at(2024, 1, 31, 7, 58), FootageTree::at(2024, 1, 31, 8, 2), 30000);
        // The foreign file must survive the removal, and so must every folder on its path.
        tree.foreignAdd(QStringLiteral("20240131/08/00/keep.txt"));
        TSV_Settings settings;
        if (rootSet)
            settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, root);
        else
            settings.DeleteKey(SV_Catalogue::Section, SV_Catalogue::Root);
        CapturedDataRemoveExecute(&settings, rootSet ? QStringLiteral("/nonexistent/default root") : root);
        QStringList left;
        // Collects what remains under the root, recursively, into left.
        FolderFilesList(root, QStringLiteral("*"), faAnyFile, QStringLiteral("*"), true, true, left, true);
        // Only the foreign file and the folders leading to it are left; every folder that held
        // only footage has been removed.
        EXPECT_EQ(left, (QStringList{root + QStringLiteral("/20240131/"), root + QStringLiteral("/20240131/08/"),
                                     root + QStringLiteral("/20240131/08/00/"),
                                     root + QStringLiteral("/20240131/08/00/keep.txt")}));
    }
}
