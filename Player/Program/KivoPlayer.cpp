// KivoPlayer: browses stored footage without the main program, in archive mode when the archive
// description lies beside it. Its first command-line parameter, when not empty, is the footage root.

#include "Player/SVP_Main.h"
#include "Source/Base/SV_Logger.h"
#include "Source/Forms/SV_Resources.h"
#include "Source/Forms/SV_Splash.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/GUI/Common/BoundsStore.h"
#include "xuLib/GUI/Common/DialogsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <cstdio>
#include <memory>

namespace {

// True only when the platform plugin is unset or starts with xcb or wayland, and both display
// variables are empty; any other plugin, for example QT_QPA_PLATFORM=offscreen, never counts as
// missing, so the player then starts without a display.
bool DisplayMissing()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const bool windowSystem = platform.isEmpty() || platform.startsWith(QLatin1String("xcb"))
                              || platform.startsWith(QLatin1String("wayland"));
    return windowSystem && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int PlayerMain(int argc, char **argv)
{
    // Checked before the application object exists, so the refusal is a plain message on standard
    // error with exit code 1.
    if (DisplayMissing()) {
        std::fprintf(stderr, "KivoPlayer needs a display, but neither DISPLAY nor WAYLAND_DISPLAY is set.\n");
        return 1;
    }
    TApplicationExt application(argc, argv);
    application.HintHidePauseSet(TApplicationExt::HintHidePauseForever);
    const QStringList arguments = QCoreApplication::arguments();
    const QString rootParameter = arguments.size() > 1 ? arguments.at(1) : QString();

    int result = 0;
    // An Exception from registration, the start-up work or the window's constructor, such as a
    // window that cannot listen, is printed and gives exit code 1.
    try {
        BoundsStoreRegister();
        SV_LoggerRegister();
        SV_ResourcesRegister();
        SV_SplashRegister();
        MessageDialogPrompterInstall();
        InitializationsProcess();

        ResourcesGet()->SkinApply(SV_PlayerRootKey);
        SplashShow();
        ApplicationTitleSet(QStringLiteral("Kivo Rizi Player"));
        // The window lives until exec returns and is destroyed as the try block ends, before
        // FinalizationsProcess runs.
        const std::unique_ptr<TfrmSVP_Main> frmSVP_Main = TfrmSV_MainCommon::Create<TfrmSVP_Main>(rootParameter);
        frmSVP_Main->show();
        result = application.exec();
    } catch (const Exception &e) {
        std::fprintf(stderr, "KivoPlayer: %s\n", e.what());
        result = 1;
    }
    // Runs on both the normal and the error path, after the window is gone.
    FinalizationsProcess();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    return PlayerMain(argc, argv);
}
