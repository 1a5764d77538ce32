#include "Player/SVP_Startup.h"

#include "Platform/Threads/TerminationSignals.h"
#include "Player/SVP_Main.h"
#include "Source/Base/SV_Logger.h"
#include "Source/Controls/SV_PictureLoader.h"
#include "Source/Forms/Dialogs/SV_Splash.h"
#include "Source/Forms/Dialogs/SV_StartupReport.h"
#include "Source/Forms/Shared/SV_CloseSignals.h"
#include "Source/Resources/SV_Resources.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/BoundsStore.h"
#include "xuLib/GUI/Common/DialogsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <cstdio>

namespace {

bool DisplayMissing()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const bool windowSystem = platform.isEmpty() || platform.startsWith(QLatin1String("xcb"))
                              || platform.startsWith(QLatin1String("wayland"));
    return windowSystem && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

std::unique_ptr<TfrmSVP_Main> PlayerStart(TApplicationExt &application, const QString &rootParameter)
{
    application.HintHidePauseSet(TApplicationExt::HintHidePauseForever);
    BoundsStoreRegister();
    SV_LoggerRegister();
    SV_ResourcesRegister();
    SV_SplashRegister();
    SV_PictureLoaderRegister();
    MessageDialogPrompterInstall();
    InitializationsProcess();

    SettingsStoreStartupCheck();
    ResourcesGet()->SkinApply(SV_PlayerRootKey);
    SplashShow();
    ApplicationTitleSet(QStringLiteral("Kivo Rizi Player"));
    std::unique_ptr<TfrmSVP_Main> frmSVP_Main = TfrmSV_MainCommon::Create<TfrmSVP_Main>(rootParameter);
    ProgramEndOnClose(*frmSVP_Main);
    frmSVP_Main->show();
    return frmSVP_Main;
}

void PlayerFinish()
{
    FinalizationsProcess();
}

namespace {

// The application's life: its start, its loop and the units' shut-down work. Returns the exit code.
int PlayerRun(int argc, char **argv)
{
    TApplicationExt application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString rootParameter = arguments.size() > 1 ? arguments.at(1) : QString();

    int result = 0;
    try {
        const std::unique_ptr<TfrmSVP_Main> frmSVP_Main = PlayerStart(application, rootParameter);
        result = application.exec();
    } catch (const Exception &e) {
        StartupErrorShow(QStringLiteral("KivoPlayer"), e.message());
        result = 1;
    }
    PlayerFinish();
    return result;
}

} // namespace

int PlayerMain(int argc, char **argv)
{
    // Before any thread starts, so that every thread inherits it: only the signals thread takes them.
    TTerminationSignals::Block();
    if (DisplayMissing()) {
        std::fprintf(stderr, "KivoPlayer needs a display, but neither DISPLAY nor WAYLAND_DISPLAY is set.\n");
        return 1;
    }
    // Before the application, so that a signal during the start closes in order; kept to the end,
    // so a signal also ends an error box.
    TSV_CloseSignals closeSignals;
    const int result = PlayerRun(argc, argv);
    // The application and the log are gone: a signal's bound holds on through the exit handlers.
    closeSignals.ProcessEndKeep();
    return result;
}
