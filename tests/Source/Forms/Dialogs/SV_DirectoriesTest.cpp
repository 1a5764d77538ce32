/*
 * Tests the footage storage folder dialog: its texts and the catalogue folders it starts with, and
 * OK creating the typed folders with their parents and storing them in the catalogue and settings.
 * It checks that Cancel stores nothing and that an empty or uncreatable folder keeps the dialog
 * open with a warning. It also covers the folder picker's title and what happens when the disk
 * check for a folder is held unanswered. Every test starts from the root and snapshots set in
 * SetUp and compares against them.
 */
#include "Source/Forms/Dialogs/SV_Directories.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Controls/ButtonEdit.h"
#include "Source/Controls/SV_DirectoryBrowse.h"
#include "Source/Controls/SV_ManualSnapshotsBrowse.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Resources/SV_Resources.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/DiskAsks.h"
#include "tests/support/FootageReads.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The folder frames build on the resources module, one per process: each test frees it.
class TfrmSV_DirectoriesTest : public ::testing::Test
{
protected:
    // Runs after the test body, whose dialogs are locals and are already destroyed by then.
    void TearDown() override { ResourcesFree(); }

    // A catalogue whose folders were stored once.
    TSV_Settings settings;
    // Declared after settings, because members are built in declaration order and the catalogue
    // needs the settings object.
    TSV_Catalogue catalogue{&settings};
    // Every path a test uses is built under this folder.
    const QString base = TestEnvironment::newFolder(QStringLiteral("folders"));

    void SetUp() override
    {
        // RootSet and SnapshotsSet also write to settings, and StoredRoot and StoredSnapshots read
        // these back as the old values.
        catalogue.RootSet(base + QStringLiteral("/old root"));
        catalogue.SnapshotsSet(base + QStringLiteral("/old root/Snapshots"));
    }

    // Replaces the whole text of a frame's path edit by simulated typing. Selecting all and
    // deleting first means an empty text leaves the edit empty, since typing an empty string sends
    // no keys.
    static void Type(TfrSV_DirectoryBrowse *frame, const QString &text)
    {
        frame->bePath->setFocus();
        frame->bePath->selectAll();
        frame->bePath->del();
        QTest::keyClicks(frame->bePath, text);
    }

    // Reads straight from settings, separately from the catalogue's own values. The empty default
    // makes a missing key read as an empty string.
    QString StoredRoot() { return settings.ReadString(SV_Catalogue::Section, SV_Catalogue::Root, {}); }
    QString StoredSnapshots() { return settings.ReadString(SV_Catalogue::Section, SV_Catalogue::Snapshots, {}); }
};

} // namespace

TEST_F(TfrmSV_DirectoriesTest, TextsAndFoldersOfTheCatalogue)
{
    TfrmSV_Directories dialog;
    dialog.CatalogueSet(&catalogue);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kivo Rizi - Footage Storage Folder"));
    EXPECT_EQ(dialog.lblWarning->text(), QStringLiteral("At least one of the folders required to run Kivo Rizi is missing."));
    EXPECT_EQ(dialog.stxtHeader->text(),
              QStringLiteral("                Choose Catalogue Root and Snapshots Path. The folders will be created after "
                             "you press the Ok button. If you press Cancel button the application will exit."));
    // Pins the exact padding of sixteen spaces before the header's first word, apart from the
    // full-text check above.
    EXPECT_TRUE(dialog.stxtHeader->text().startsWith(QString(16, u' ') + u'C'));
    EXPECT_EQ(dialog.frDB_CatalogueRoot->lblPrompt->text(), QStringLiteral("Catalogue Root Folder:"));
    EXPECT_EQ(dialog.frDB_ManualSnapshots->lblPrompt->text(), QStringLiteral("Manual &Snapshots Folder:"));
    // CatalogueSet fills both frames from the catalogue's current folders.
    EXPECT_EQ(dialog.frDB_CatalogueRoot->GetPath(), base + QStringLiteral("/old root"));
    EXPECT_EQ(dialog.frDB_ManualSnapshots->GetPath(), base + QStringLiteral("/old root/Snapshots"));
    EXPECT_EQ(dialog.btnOK->text(), QStringLiteral("&Ok"));
    EXPECT_TRUE(dialog.btnOK->isDefault());
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("&Cancel"));
    EXPECT_FALSE(dialog.imgWarning->pixmap().isNull());
}

TEST_F(TfrmSV_DirectoriesTest, TypedFoldersAreCreatedWithTheirParentsAndStored)
{
    const QString root = base + QStringLiteral("/new/deep/Footage");
    const QString snapshots = base + QStringLiteral("/other/Manual Snapshots");
    // The handler types into both frames while the dialog runs modally inside FootageFoldersAsk,
    // which returns true after OK.
    TModalDialogDriver driver({[&](QWidget *dialog) {
        auto *directories = qobject_cast<TfrmSV_Directories *>(dialog);
        ASSERT_NE(directories, nullptr);
        // The root is typed with two leading spaces and one trailing space. The checks below
        // expect the plain path, so the entry is trimmed before use.
        Type(directories->frDB_CatalogueRoot, QStringLiteral("  ") + root + QStringLiteral(" "));
        Type(directories->frDB_ManualSnapshots, snapshots);
        QTest::mouseClick(directories->btnOK, Qt::LeftButton);
    }});
    // Neither folder's parents exist yet, and OK creates every missing level.
    EXPECT_TRUE(FootageFoldersAsk(&catalogue));
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_TRUE(QFileInfo(snapshots).isDir());
    EXPECT_EQ(catalogue.Root(), root);
    EXPECT_EQ(catalogue.Snapshots(), snapshots);
    EXPECT_EQ(StoredRoot(), root);
    EXPECT_EQ(StoredSnapshots(), snapshots);
}

TEST_F(TfrmSV_DirectoriesTest, CancelStoresNothing)
{
    // After Cancel, FootageFoldersAsk returns false, and the typed folder is neither created nor
    // stored.
    TModalDialogDriver driver({[&](QWidget *dialog) {
        auto *directories = qobject_cast<TfrmSV_Directories *>(dialog);
        Type(directories->frDB_CatalogueRoot, base + QStringLiteral("/cancelled"));
        QTest::mouseClick(directories->btnCancel, Qt::LeftButton);
    }});
    EXPECT_FALSE(FootageFoldersAsk(&catalogue));
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/cancelled")));
    EXPECT_EQ(catalogue.Root(), base + QStringLiteral("/old root"));
    EXPECT_EQ(StoredRoot(), base + QStringLiteral("/old root"));
}

TEST_F(TfrmSV_DirectoriesTest, FolderThatCannotBeCreatedKeepsTheDialogOpenAndStoresNothing)
{
    // A plain file stands where a parent folder would have to be.
    const QString file = FileWrite(base + QStringLiteral("/a file"), "not a folder");
    const QString good = base + QStringLiteral("/good");
    // Each case pairs one bad folder with a good one. An empty or all-space entry is reported as
    // not given, and a path under a plain file is reported with the system's reason.
    const struct
    {
        QString root;
        QString snapshots;
        QString message;
    } cases[] = {
        {QString(), good, QStringLiteral("Cannot create the Catalogue Root Folder: no folder is given.")},
        {QStringLiteral("   "), good, QStringLiteral("Cannot create the Catalogue Root Folder: no folder is given.")},
        {file + QStringLiteral("/Footage"), good,
         QStringLiteral("Cannot create the Catalogue Root Folder \"") + file + QStringLiteral("/Footage\": Not a directory.")},
        {good, QString(), QStringLiteral("Cannot create the Manual Snapshots Folder: no folder is given.")},
        {good, file + QStringLiteral("/Snapshots/2024"),
         QStringLiteral("Cannot create the Manual Snapshots Folder \"") + file +
             QStringLiteral("/Snapshots/2024\": Not a directory.")},
    };
    // Each case gets a new dialog shown without a modal loop. A failed OK must leave it visible,
    // with its result unchanged.
    for (const auto &c : cases) {
        TfrmSV_Directories dialog;
        dialog.CatalogueSet(&catalogue);
        dialog.show();
        Type(dialog.frDB_CatalogueRoot, c.root);
        Type(dialog.frDB_ManualSnapshots, c.snapshots);
        // The prompter answers the single warning with Ok. A second prompt would fail the ASSERT
        // below.
        TScriptedPrompter prompter({mrOk});
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        ASSERT_EQ(prompter.Prompts().size(), 1) << c.message.toStdString();
        EXPECT_EQ(prompter.Last().message.toStdString(), c.message.toStdString());
        EXPECT_EQ(prompter.Last().type, mtWarning);
        EXPECT_TRUE(dialog.isVisible()) << c.message.toStdString();
        // A result of 0 means the dialog was not ended with OK.
        EXPECT_EQ(dialog.result(), 0) << c.message.toStdString();
        // Nothing is stored even when the other folder of the case is valid.
        EXPECT_EQ(catalogue.Root(), base + QStringLiteral("/old root"));
        EXPECT_EQ(catalogue.Snapshots(), base + QStringLiteral("/old root/Snapshots"));
        EXPECT_EQ(StoredRoot(), base + QStringLiteral("/old root"));
        EXPECT_EQ(StoredSnapshots(), base + QStringLiteral("/old root/Snapshots"));
    }
}

TEST_F(TfrmSV_DirectoriesTest, RootFolderDialogHasItsTitle)
{
    TfrmSV_Directories dialog;
    dialog.CatalogueSet(&catalogue);
    dialog.show();
    // The frame's picker opens the folder dialog under its title; the driver cancels it.
    QString title;
    // The picker is copied out of the frame and called directly, so the folder dialog is driven
    // without clicking the frame's browse button.
    const TFolderPicker picker = dialog.frDB_CatalogueRoot->FolderDialog;
    TModalDialogDriver driver({[&](QWidget *folderDialog) {
        title = folderDialog->windowTitle();
        qobject_cast<QDialog *>(folderDialog)->reject();
    }});
    // A cancelled folder dialog makes the picker return an empty string.
    EXPECT_EQ(picker(&dialog, base), QString());
    EXPECT_EQ(title, QStringLiteral("Select Catalogue Root Folder"));
}

// The folders are made on a worker: a disk that does not answer keeps the dialog open with its own
// text, and nothing is stored.
TEST_F(TfrmSV_DirectoriesTest, ADiskThatDoesNotAnswerKeepsTheDialogOpenAndStoresNothing)
{
    const QString root = base + QStringLiteral("/stick/Footage");
    // Held keeps each disk question waiting until the test answers it, and lists the paths asked.
    FootageReads::Held held;
    // Unlike the next test, this passes a second argument. With it, the OK click here ends in the
    // does-not-answer prompt while the question is still held.
    const ScopedDiskAsks seams(held.Runner(), 0);
    TfrmSV_Directories dialog;
    dialog.CatalogueSet(&catalogue);
    dialog.show();
    Type(dialog.frDB_CatalogueRoot, root);
    TScriptedPrompter prompter({mrOk});
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    ASSERT_EQ(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Last().message,
              QStringLiteral("The disk of \"%1\" does not answer. Try again when it answers.").arg(root));
    // The held question was asked for the typed root path itself.
    EXPECT_EQ(held.Keys(), QStringList{root});
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(dialog.isVisible());
    // The dialog remains usable after the failed check, so OK can be pressed again.
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(catalogue.Root(), base + QStringLiteral("/old root"));
    EXPECT_EQ(StoredRoot(), base + QStringLiteral("/old root"));
}

// A dialog closed with its title-bar button while its OK waits for the disk stores nothing and
// makes no folder, also once the disk answers.
TEST_F(TfrmSV_DirectoriesTest, ADialogClosedWhileItsDiskIsAskedStoresNothing)
{
    const QString root = base + QStringLiteral("/stick/Footage");
    FootageReads::Held held;
    const ScopedDiskAsks seams(held.Runner());
    TfrmSV_Directories dialog;
    dialog.CatalogueSet(&catalogue);
    dialog.show();
    Type(dialog.frDB_CatalogueRoot, root);
    // Closes the dialog while the disk holds its question, then answers whatever is asked.
    bool closed = false;
    // A 1 ms timer runs while the OK click waits. On the first tick that finds a held question it
    // closes the dialog, and on every later tick it answers whatever is held so the wait can end.
    QTimer disk;
    QObject::connect(&disk, &QTimer::timeout, [&] {
        if (!closed && held.Count() > 0) {
            closed = true;
            dialog.close();
        } else if (closed) {
            held.AnswerAll();
        }
    });
    disk.start(1);
    TScriptedPrompter prompter;
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    // Any question still held is answered after the click returns, so the checks below also cover
    // an answer arriving after the dialog closed.
    disk.stop();
    held.AnswerAll();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(prompter.Prompts().isEmpty());
    EXPECT_FALSE(dialog.isVisible());
    // Closing with the title-bar button does not give the Ok result.
    EXPECT_NE(dialog.result(), int(mrOk));
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(catalogue.Root(), base + QStringLiteral("/old root"));
    EXPECT_EQ(StoredRoot(), base + QStringLiteral("/old root"));
}
