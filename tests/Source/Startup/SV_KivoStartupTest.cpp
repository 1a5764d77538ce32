// Kivo as a user starts it: the program's own start-up with no seam replaced, offscreen, after a
// finished first run, with two test cameras.
#include "Source/Startup/SV_KivoStartup.h"

#include "Platform/Browser/WebEngine/WebEnginePage.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Base/SV_SettingsKeys.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Forms/Cameras/SV_VideoWindowCommon.h"
#include "Source/Forms/Main/SV_Main.h"
#include "Source/Forms/Main/SV_MainRules.h"
#include "Source/Forms/Shared/SV_BarButton.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/VisibleCommands.h"
#include "xuLib/Common/DateTimeExt.h"
#include "xuLib/GUI/Common/DialogsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QAction>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolBar>

#include <gtest/gtest.h>

#include <map>

namespace {

// The state after a first run: footage folders chosen, and the update check done just now.
void FirstRunDone()
{
    TSV_Settings settings;
    settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, TestEnvironment::newFolder(QStringLiteral("footage")));
    settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Snapshots, TestEnvironment::newFolder(QStringLiteral("snapshots")));
    settings.WriteDateTime(SV_Upgrade::Section, SV_Upgrade::LastUpgradeCheck, DateTimeNow());
}

bool SameTarget(const auto &inUse, const auto &real)
{
    return inUse && inUse.target_type() == real.target_type();
}

} // namespace

TEST(SV_KivoStartup, EveryCommandFollowsTheRulesAndEveryDialogOpensAndCancels)
{
    ScopedEnvironment testCameras("KIVO_TEST_CAMERAS", QByteArray("2"));
    ScopedEnvironment testPattern("KIVO_TEST_CAMERA_PATTERN", std::nullopt);
    FirstRunDone();
    auto *application = qobject_cast<TApplicationExt *>(qApp);
    ASSERT_NE(application, nullptr);
    std::unique_ptr<TfrmSV_Main> window = KivoStart(*application);
    const auto finish = qScopeGuard([&] {
        window.reset();
        KivoFinish();
    });
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());

    // The program's own seams.
    const TSV_MainHooks &hooks = TSV_MainHooks::Get();
    const TSV_MainHooks real = TSV_MainHooks::Real();
    EXPECT_TRUE(SameTarget(hooks.captureStackPresent, real.captureStackPresent));
    EXPECT_TRUE(SameTarget(hooks.updaterRun, real.updaterRun));
    EXPECT_TRUE(SameTarget(hooks.trayIconMake, real.trayIconMake));
    EXPECT_TRUE(SameTarget(hooks.ipCameraAddShow, real.ipCameraAddShow));
    EXPECT_TRUE(SameTarget(hooks.urlOpen, real.urlOpen));
    EXPECT_NE(dynamic_cast<TMessageDialogPrompter *>(&PrompterGet()), nullptr);
    EXPECT_NE(dynamic_cast<TWebEnginePage *>(WebPageCreate().get()), nullptr);
    const TUpdaterRunFailureShow failureShow = UpdaterRunFailureShowSet({});
    UpdaterRunFailureShowSet(failureShow);
    ASSERT_NE(failureShow.target<void (*)(const QString &, const QString &)>(), nullptr);
    EXPECT_EQ(*failureShow.target<void (*)(const QString &, const QString &)>(), &UpdaterRunFailureBoxShow);
    // The updater is started from beside the program.
    EXPECT_EQ(UpdaterCommandLineBuild(QStringLiteral(KIVO_PROGRAM_FILE), false, false).value(0),
              QStringLiteral(KIVO_UPDATE_PROGRAM_FILE));

    // Both test cameras run, and one pane is the active one.
    ASSERT_TRUE(window->ControllerAssigned());
    TSV_Controller &controller = window->ControllerGet();
    ASSERT_TRUE(EventWait::Until([&] { return window->CapturingCameraCount() == 2; }, 60000));
    EXPECT_EQ(controller.CameraCountGet(), 2);
    ASSERT_TRUE(EventWait::Until([&] { return window->ActivePane() != nullptr; }, 30000));
    TfrSV_VideoWindowCommon &pane = *window->ActivePane();

    TSV_MainButtonsState state;
    state.previewPageActive = true;
    state.activePaneShown = true;
    state.controllerPresent = true;
    state.startedCameras = 2;
    state.cameraCount = 2;
    const TSV_MainButtonsEnabled rules = MainButtonsEnabled(state);
    // Commands the rules decide; the remote-access commands wait for an account, which a first
    // run has none of; every other command is on.
    const std::map<QString, bool> ruled{
        {"actArchive", rules.archive},           {"bbArchive", rules.archive},
        {"bbFullScreen", rules.fullScreen},      {"bbStartAll", rules.startAll},
        {"bbStopAll", rules.stopAll},            {"bbAdjustments", rules.cameraActions},
        {"bbConfigure", rules.cameraActions},    {"bbInfo", rules.cameraActions},
        {"bbMotion", rules.cameraActions},       {"bbPreview", rules.cameraActions},
        {"bbStartStop", rules.cameraActions},    {"bbSnapshot", rules.cameraActions},
        {"bbTimeTable", rules.cameraActions},    {"bbServerStart", false},
        {"bbServerStop", false},                 {"bbServerHomePage", false}};
    EXPECT_TRUE(EventWait::Until([&] { return window->bbStopAll->isEnabled() == rules.stopAll && window->bbStartAll->isEnabled() == rules.startAll; }));
    EXPECT_EQ(window->bsiCamera->menuAction()->isVisible(), rules.cameraMenu);

    std::map<QString, QAction *> commands;
    VisibleCommandsCollect(window->tbMainMenu->actions(), commands);
    VisibleCommandsCollect(window->tbMainToolbar->actions(), commands);
    VisibleCommandsCollect(pane.pmnVideo->actions(), commands);
    for (const QString name : {"bbIPCameraAdd", "bbSettings", "bbAbout", "bbExit", "bbPurgeNow", "bbServerConfigure",
                               "bbServerHomePage", "miConfigure", "miAdjustments", "miTimeTable", "miDelete"})
        EXPECT_TRUE(commands.count(name)) << name.toStdString();
    for (const auto &[name, action] : commands) {
        const auto rule = ruled.find(name);
        const bool expected = rule == ruled.end() ? true : rule->second;
        EXPECT_EQ(action->isEnabled(), expected) << name.toStdString() << " \"" << action->text().toStdString() << '"';
    }

    // Each command's dialog opens through the program's own road and is cancelled.
    struct TDialogCase
    {
        const char *command;
        const char *dialogClass;
    };
    const TDialogCase cases[] = {
        {"bbIPCameraAdd", "TfrmSV_IPCameraAdd"},
        {"bbArchive", "TfrmSV_ArchiveDialog"},
        {"bbSettings", "TfrmSV_SettingsFrm"},
        {"bbPLSettings", "TfrmSV_SettingsFrm"},
        {"bbAbout", "TfrmSV_About"},
        {"bbServerConfigure", "TfrmSV_AccountSetupForm"},
        {"bbPurgeNow", "TMessageForm"},
        {"miConfigure", "TfrmSV_CameraPropertiesDialog"},
        {"bbConfigure", "TfrmSV_CameraPropertiesDialog"},
        {"miAdjustments", "TfrmSV_CameraControlsDialog"},
        {"bbAdjustments", "TfrmSV_CameraControlsDialog"},
        {"miTimeTable", "TfrmSV_TimeTableDialog"},
        {"bbTimeTable", "TfrmSV_TimeTableDialog"},
        {"miDelete", "TMessageForm"},
    };
    for (const TDialogCase &dialogCase : cases) {
        SCOPED_TRACE(dialogCase.command);
        const auto found = commands.find(QString::fromLatin1(dialogCase.command));
        ASSERT_TRUE(found != commands.end());
        QString shown;
        {
            TModalDialogDriver driver({[&](QWidget *dialog) {
                shown = QString::fromLatin1(dialog->metaObject()->className());
                if (auto *box = qobject_cast<QDialog *>(dialog))
                    box->reject();
                else
                    dialog->close();
            }});
            found->second->trigger();
            EXPECT_TRUE(EventWait::Until([&] { return driver.ActionsLeft() == 0 && !QApplication::activeModalWidget(); }));
        }
        EXPECT_EQ(shown.toStdString(), dialogCase.dialogClass);
        EXPECT_TRUE(window->isVisible());
    }
    // Nothing was added or deleted.
    EXPECT_EQ(controller.CameraCountGet(), 2);

    // Exit never asks: the window closes.
    TModalDialogDriver noDialog;
    commands.at(QStringLiteral("bbExit"))->trigger();
    EXPECT_TRUE(EventWait::Until([&] { return !window->isVisible(); }));
}
