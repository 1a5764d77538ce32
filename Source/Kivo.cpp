/*
 * Starts the program. It stops at once when no display is set, routes Qt's messages through
 * MessageOutput and builds the application object. It then lets each unit register its start-up
 * and shut-down work and runs the main window, unless OtherInstanceShow returns true.
 * MessageOutput relies on two globals set in ProgramMain: the handler it forwards every message
 * to, and a flag that is true only while the application object is built. Shut-down work runs
 * after the loop ends, and also when an Exception ends the start.
 */
#include "Platform/Browser/WebEngine/WebEnginePage.h"
#include "Platform/Messages/WindowMessages.h"
#include "Source/Alerts/SV_Email.h"
#include "Source/Base/SV_Logger.h"
#include "Source/Controls/SV_ClickSound.h"
#include "Source/Forms/SV_CameraControlsPages.h"
#include "Source/Forms/SV_Main.h"
#include "Source/Forms/SV_Resources.h"
#include "Source/Forms/SV_SettingsFrm.h"
#include "Source/Forms/SV_Splash.h"
#include "Source/Forms/SV_WarningNoFreeSpace.h"
#include "Source/PictoLink/PL_CommandListener.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/Common/WinSockExt.h"
#include "xuLib/GUI/Common/BoundsStore.h"
#include "xuLib/GUI/Common/DialogsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

QtMessageHandler g_previousMessageHandler = nullptr;
bool g_applicationStarting = false;

// Qt ends the process when it cannot open the display; say so in plain words instead. Warnings
// and errors reported through Qt's channel (timers, graphs, device monitors) go to the program log.
void MessageOutput(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg && g_applicationStarting) {
        std::fprintf(stderr, "Kivo cannot open the display: %s\n", qUtf8Printable(text));
        std::fprintf(stderr, "Start Kivo on a desktop, or on a virtual display: xvfb-run -a Kivo\n");
        std::_Exit(1);
    }
    // Keeps a warning that Log itself raises through Qt from re-entering the logger on the same
    // thread; the nested message still reaches the previous handler.
    thread_local bool logging = false;
    if ((type == QtWarningMsg || type == QtCriticalMsg) && !logging) {
        logging = true;
        Log(GlobalLogger(), text, type == QtWarningMsg ? lmtWarning : lmtError);
        logging = false;
    }
    g_previousMessageHandler(type, context, text);
}

bool DisplayAvailable()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // A named platform other than xcb or wayland needs no display variable. For example,
    // QT_QPA_PLATFORM=offscreen gives true, while xcb with DISPLAY and WAYLAND_DISPLAY both unset
    // gives false.
    if (!platform.isEmpty() && !platform.startsWith(QLatin1String("xcb")) && !platform.startsWith(QLatin1String("wayland")))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int ProgramMain(int argc, char **argv)
{
    if (!DisplayAvailable()) {
        std::fprintf(stderr, "Kivo needs a display, but neither DISPLAY nor WAYLAND_DISPLAY is set.\n"
                             "Start Kivo on a desktop, or on a virtual display: xvfb-run -a Kivo\n");
        return 1;
    }
    // Installed before the application object is built, because building it is where a display
    // that cannot be opened is reported as fatal.
    g_previousMessageHandler = qInstallMessageHandler(MessageOutput);
    g_applicationStarting = true;
    WebEngineApplicationPrepare();
    TApplicationExt application(argc, argv);
    g_applicationStarting = false;
    // A hint stays while the pointer stays on its control.
    application.HintHidePauseSet(TApplicationExt::HintHidePauseForever);

    int result = 0;
    try {
        // Units register their start-up and shut-down work.
        BoundsStoreRegister();
        WinSockExtRegister();
        SV_LoggerRegister();
        PL_CommandListenerRegister();
        SV_EmailRegister();
        SV_ResourcesRegister();
        SV_SplashRegister();
        SV_WarningNoFreeSpaceRegister();
        SV_ClickSoundRegister();
        MessageDialogPrompterInstall();
        CameraControlsPagesInstall();
        WebEnginePageFactoryInstall();
        // Runs the start-up work registered above, and FinalizationsProcess below runs the
        // shut-down work.
        InitializationsProcess();

        // When this returns true, no window is created here and the program ends with 0.
        if (!WindowMessages::OtherInstanceShow(QString::fromLatin1(TfrmSV_Main::staticMetaObject.className()))) {
            // The skin comes on before any window shows.
            ResourcesGet()->SkinApply();
            SplashShow();
            ApplicationTitleSet(QStringLiteral("Kivo Rizi"));
            // Created hidden; shown as the loop starts unless the start was cancelled.
            const std::unique_ptr<TfrmSV_Main> frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
            frmSV_Main->SettingsRunnerSet(
                std::make_unique<TSV_SettingsDialogRunner>(TSV_SettingsProfile::Main(), frmSV_Main.get()));
            // A cancelled start leaves result 0 and never enters the event loop; the window goes
            // when the unique_ptr leaves scope.
            if (!frmSV_Main->StartCancelled()) {
                frmSV_Main->show();
                result = application.exec();
            }
        }
    } catch (const Exception &e) {
        std::fprintf(stderr, "Kivo: %s\n", e.what());
        result = 1;
    }
    FinalizationsProcess();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    return ProgramMain(argc, argv);
}
