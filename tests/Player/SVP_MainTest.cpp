#include "Player/SVP_Main.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Controls/SV_DirectoryBrowse.h"
#include "Source/Footage/SV_Catalogue_SlideShow.h"
#include "Source/Footage/SV_PlayerCatalogue.h"
#include "Source/Forms/SV_CameraLogs.h"
#include "Source/Forms/SV_CameraLogsModel.h"
#include "Source/Forms/SV_Resources.h"
#include "Source/Forms/SV_SettingsFrm.h"
#include "Source/Forms/SV_SnapshotWindow.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/EventWait.h"
#include "tests/support/FootageTree.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/GUI/Common/BoundsStore.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The player's window over a program folder of its own, with a stored root and playback mode.
class TfrmSVP_MainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BoundsStoreRegister();
        SV_ResourcesRegister();
        InitializationsProcess();
        program = QDir(TestEnvironment::newFolder(QStringLiteral("program"))).canonicalPath();
        stored = QDir(TestEnvironment::newFolder(QStringLiteral("stored"))).canonicalPath();
        TSV_Settings settings(SV_PlayerRootKey);
        settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, stored);
        settings.WriteInteger(SV_SlideShow::Section, SV_SlideShow::PlaybackMode, 0);
    }
    void TearDown() override { FinalizationsProcess(); }

    std::unique_ptr<TfrmSVP_Main> PlayerMake()
    {
        return TfrmSV_MainCommon::Create<TfrmSVP_Main>(QString(), program);
    }
    static QString StoredRoot()
    {
        return TSV_Settings(SV_PlayerRootKey).ReadString(SV_Catalogue::Section, SV_Catalogue::Root, QString());
    }
    static int StoredPlaybackMode()
    {
        return TSV_Settings(SV_PlayerRootKey).ReadInteger(SV_SlideShow::Section, SV_SlideShow::PlaybackMode, -1);
    }

    QString program;
    QString stored;
};

TfrmSV_SettingsFrm *SettingsOf(QWidget *dialog)
{
    auto *settings = qobject_cast<TfrmSV_SettingsFrm *>(dialog);
    EXPECT_NE(settings, nullptr);
    return settings;
}

} // namespace

TEST_F(TfrmSVP_MainTest, WindowBrowsesTheArchiveWithItsCameraNamesAndNoSnapshotButton)
{
    FootageTree tree(program);
    tree.fill({1, 7}, FootageTree::at(2024, 3, 12, 8, 0), FootageTree::at(2024, 3, 12, 8, 1), 10000);
    FileWrite(program + QStringLiteral("/sorvoarc.ini"), "[Cameras]\r\n0001=Porch\r\n\r\n\r\n[Catalogue]\r\nRoot=.");

    const auto player = PlayerMake();
    EXPECT_EQ(player->windowTitle(), "Kivo Rizi Player");
    EXPECT_EQ(player->minimumSize(), QSize(800, 725));
    EXPECT_EQ(player->Catalogue()->Root(), program);
    EXPECT_EQ(player->Catalogue()->SlideShow().PlaybackMode(), 2) << "archive mode plays continuously";
    player->show();
    EXPECT_TRUE(player->CameraLogs->frSnapshotPreview->sbtnSnapshot->isHidden());

    const auto names = [&] {
        QStringList shown;
        for (const TSV_CameraCellView &cell : player->CameraLogs->Model().View().cameraCells)
            shown << cell.cameraName;
        return shown;
    };
    player->CameraLogs->Model().DayClick(QDate(2024, 3, 12));
    EXPECT_TRUE(EventWait::Until([&] { return names() == QStringList({"Porch", "Camera #7"}); })) << qPrintable(names().join(u','));
    player->close();
    EXPECT_EQ(StoredRoot(), stored) << "an archive's root is not stored";
}

TEST_F(TfrmSVP_MainTest, SettingsShowOnlyRootAndPlaybackAndCheckTheRootOnOk)
{
    const QString missing = TestEnvironment::newFolder(QStringLiteral("target")) + QStringLiteral("/new/footage");
    const auto player = PlayerMake();
    TScriptedPrompter prompter({mrOk, mrNo, mrYes});
    TModalDialogDriver driver({[&](QWidget *dialog) {
        TfrmSV_SettingsFrm *settings = SettingsOf(dialog);
        ASSERT_NE(settings, nullptr);
        for (int tab = 0; tab < SettingsTabCount; ++tab)
            EXPECT_EQ(settings->pcMain->isTabVisible(tab), tab == stCameraLogs) << tab;
        EXPECT_EQ(settings->pcMain->tabText(stCameraLogs), "Playback");
        EXPECT_EQ(settings->rgPlaybackPreferences->title(), "Play&back preferences");
        EXPECT_TRUE(settings->rgCameraLogsShowAction->isHidden());
        EXPECT_EQ(settings->frDB_CatalogueRoot->GetPath(), stored);
        EXPECT_TRUE(settings->bgPlaybackPreferences->button(0)->isChecked());
        QStringList buttons;
        for (const QPushButton *button : {settings->btnDefaults, settings->btnCancel, settings->btnOk})
            buttons << button->text();
        EXPECT_EQ(buttons, QStringList({"&Defaults", "&Cancel", "&Ok"}));

        settings->frDB_CatalogueRoot->SetPath(QStringLiteral("   "));
        settings->btnOk->click();
        settings->frDB_CatalogueRoot->SetPath(missing);
        settings->btnOk->click();
        EXPECT_TRUE(settings->isVisible()) << "No keeps the dialog open";
        EXPECT_FALSE(QFileInfo::exists(missing));
        settings->bgPlaybackPreferences->button(1)->click();
        settings->btnOk->click();
    }});

    EXPECT_TRUE(player->SettingsEdit());

    ASSERT_EQ(prompter.Prompts().size(), 3);
    const struct
    {
        TMsgDlgType type;
        QString message;
    } expected[] = {
        {mtWarning, "Catalogue Root Folder must be specified."},
        {mtConfirmation, "Directory '" + missing + "' not found. Create?"},
        {mtConfirmation, "Directory '" + missing + "' not found. Create?"},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(prompter.Prompts().at(i).type, expected[i].type) << i;
        EXPECT_EQ(prompter.Prompts().at(i).message, expected[i].message) << i;
    }
    EXPECT_TRUE(QFileInfo(missing).isDir());
    EXPECT_EQ(player->Catalogue()->Root(), missing);
    EXPECT_EQ(StoredRoot(), missing);
    EXPECT_EQ(StoredPlaybackMode(), 1);
}

TEST_F(TfrmSVP_MainTest, SettingsDefaultsApplyOnlyOnOkWithTheProgramFolderAsRoot)
{
    const auto player = PlayerMake();
    for (const bool ok : {false, true}) {
        TScriptedPrompter prompter({mrYes});
        TModalDialogDriver driver({[&](QWidget *dialog) {
            TfrmSV_SettingsFrm *settings = SettingsOf(dialog);
            ASSERT_NE(settings, nullptr);
            settings->btnDefaults->click();
            EXPECT_EQ(prompter.Last().message, "Are you sure you want to load Application Default values?");
            EXPECT_EQ(settings->frDB_CatalogueRoot->GetPath(), program);
            EXPECT_TRUE(settings->bgPlaybackPreferences->button(2)->isChecked());
            (ok ? settings->btnOk : settings->btnCancel)->click();
        }});

        EXPECT_EQ(player->SettingsEdit(), ok);

        EXPECT_EQ(player->Catalogue()->Root(), ok ? program : stored) << ok;
        EXPECT_EQ(player->Catalogue()->SlideShow().PlaybackMode(), ok ? 2 : 0) << ok;
        EXPECT_EQ(StoredRoot(), ok ? program : stored) << ok;
        EXPECT_EQ(StoredPlaybackMode(), ok ? 2 : 0) << ok;
    }
}

TEST_F(TfrmSVP_MainTest, SettingsStoreARelativeRootAsAnAbsoluteOne)
{
    const QString work = QDir(TestEnvironment::newFolder(QStringLiteral("work"))).canonicalPath();
    QDir(work).mkpath(QStringLiteral("footage"));
    QDir::setCurrent(work);
    const auto player = PlayerMake();
    TModalDialogDriver driver({[&](QWidget *dialog) {
        TfrmSV_SettingsFrm *settings = SettingsOf(dialog);
        ASSERT_NE(settings, nullptr);
        settings->frDB_CatalogueRoot->SetPath(QStringLiteral("footage/../footage"));
        settings->btnOk->click();
    }});

    EXPECT_TRUE(player->SettingsEdit());
    EXPECT_EQ(player->Catalogue()->Root(), work + QStringLiteral("/footage"));
    EXPECT_EQ(StoredRoot(), work + QStringLiteral("/footage"));
}
