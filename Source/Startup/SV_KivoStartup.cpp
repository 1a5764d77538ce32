#include "Source/Startup/SV_KivoStartup.h"

#include "Components/DirectShow/DS_CaptureStack.h"
#include "Platform/Browser/WebPageModule.h"
#include "Platform/Messages/WindowMessages.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Threads/TerminationSignals.h"
#include "Platform/Runtime/MallocArenas.h"
#include "Source/Alerts/SV_Email.h"
#include "Source/Base/SV_Global.h"
#include "Source/Base/SV_Logger.h"
#include "Source/Controls/SV_ClickSound.h"
#include "Source/Controls/SV_PictureLoader.h"
#include "Source/Forms/Cameras/SV_CameraControlsPages.h"
#include "Source/Forms/Dialogs/SV_InstanceWait.h"
#include "Source/Forms/Dialogs/SV_Splash.h"
#include "Source/Forms/Dialogs/SV_StartupReport.h"
#include "Source/Forms/Dialogs/SV_WarningNoFreeSpace.h"
#include "Source/Forms/Main/SV_Main.h"
#include "Source/Forms/Shared/SV_CloseSignals.h"
#include "Source/PictoLink/PL_CommandListener.h"
#include "Source/Resources/SV_Resources.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/Common/WinSockExt.h"
#include "xuLib/GUI/Common/BoundsStore.h"
#include "xuLib/GUI/Common/DialogsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler g_previousMessageHandler = nullptr;
bool g_applicationStarting = false;
// How long a start waits for the footage folders' check before it shows the window.
constexpr int FootageFoldersCheckShowMs = 1000;

// Qt ends the process when it cannot open the display; say so in plain words instead. Warnings
// and errors reported through Qt's channel (timers, graphs, device monitors) go to the program log.
void MessageOutput(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg && g_applicationStarting) {
        std::fprintf(stderr, "Kivo cannot open the display: %s\n", qUtf8Printable(text));
        std::fprintf(stderr, "Start Kivo on a desktop, or on a virtual display: xvfb-run -a Kivo\n");
        std::_Exit(1);
    }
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
    if (!platform.isEmpty() && !platform.startsWith(QLatin1String("xcb")) && !platform.startsWith(QLatin1String("wayland")))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Units register their start-up and shut-down work.
void UnitsRegister()
{
    BoundsStoreRegister();
    WinSockExtRegister();
    SV_LoggerRegister();
    PL_CommandListenerRegister();
    SV_EmailRegister();
    SV_ResourcesRegister();
    SV_SplashRegister();
    SV_WarningNoFreeSpaceRegister();
    SV_ClickSoundRegister();
    SV_PictureLoaderRegister();
}

// The program's own message boxes, camera controls pages and web pages.
void SeamsInstall()
{
    MessageDialogPrompterInstall();
    CameraControlsPagesInstall();
    WebPageModuleFactoryInstall(WebEngineModuleFileGet());
}

QString MainClassName()
{
    return QString::fromLatin1(TfrmSV_Main::staticMetaObject.className());
}

// What the start says when another process holds the start-up lock but neither answers nor closes.
QString InstanceNotAnsweringText(const WindowMessages::TLockHolder &holder)
{
    const QString process = holder.processId == 0
                                ? QStringLiteral("its process cannot be told")
                                : QStringLiteral("process %1%2").arg(holder.processId).arg(
                                      holder.name.isEmpty() ? QString() : QStringLiteral(", \"%1\"").arg(holder.name));
    const QString end = holder.processId == 0
                            ? QStringLiteral("end the other %1").arg(SV_ApplicationName)
                            : QStringLiteral("end process %1 (for example: kill %1)").arg(holder.processId);
    return QStringLiteral("%1 cannot start: another %1 (%2) is running but does not answer.\n\n"
                          "Wait a moment and start %1 again. If it still does not answer, %3 and start %1 again.")
        .arg(SV_ApplicationName, process, end);
}

// The single-instance rule: true when this process goes on to start. A Kivo that runs is shown
// instead; one that is closing is waited for. Raises Exception naming a holder of the start-up lock
// that neither answers nor closes.
bool InstanceStartAllowed()
{
    for (;;) {
        WindowMessages::TOtherInstanceResult other = WindowMessages::OtherInstanceShow(MainClassName());
        switch (other.state) {
        case WindowMessages::TOtherInstance::None:
            return true;
        case WindowMessages::TOtherInstance::Shown:
            return false;
        case WindowMessages::TOtherInstance::Closing:
            Log(GlobalLogger(),
                QStringLiteral("Start: waiting for the closing %1 (process %2) to end").arg(SV_ApplicationName).arg(other.holder.processId),
                lmtMessage);
            if (!InstanceCloseWait(std::move(other.process)))
                return false;
            break;
        case WindowMessages::TOtherInstance::NotAnswering:
            throw Exception(InstanceNotAnsweringText(other.holder));
        }
    }
}

} // namespace

std::unique_ptr<TfrmSV_Main> KivoStart(TApplicationExt &application)
{
    // Before any camera's threads allocate.
    MallocArenasBound();
    // A hint stays while the pointer stays on its control.
    application.HintHidePauseSet(TApplicationExt::HintHidePauseForever);
    UnitsRegister();
    SeamsInstall();
    InitializationsProcess();

    if (!InstanceStartAllowed())
        return nullptr;
    SettingsStoreStartupCheck();
    // The skin comes on before any window shows.
    ResourcesGet()->SkinApply();
    SplashShow();
    ApplicationTitleSet(QStringLiteral("Kivo Rizi"));
    // The window's creation and first showing write many settings (defaults, layout, cameras):
    // they reach the store in one write.
    TRegistryWriteScope startupWrites;
    // Created hidden; shown as the loop starts unless the start was cancelled.
    std::unique_ptr<TfrmSV_Main> frmSV_Main = TfrmSV_MainCommon::Create<TfrmSV_Main>();
    frmSV_Main->FootageFoldersCheckWait(FootageFoldersCheckShowMs);
    // The wait served events: the start may have been cancelled meanwhile, or a signal or the close
    // request may have closed the window, which then closes without showing.
    if (frmSV_Main->StartCancelled())
        return nullptr;
    if (frmSV_Main->CloseDone() || CloseSignalsReceived()) {
        WindowMessages::ClassClosingAnnounce(MainClassName());
        return nullptr;
    }
    ProgramEndOnClose(*frmSV_Main);
    frmSV_Main->show();
    startupWrites.Commit();
    return frmSV_Main;
}

void KivoFinish()
{
    FinalizationsProcess();
}

namespace {

// The application's life: its start, its loop and the units' shut-down work. Returns the exit code.
int KivoRun(int argc, char **argv)
{
    g_previousMessageHandler = qInstallMessageHandler(MessageOutput);
    g_applicationStarting = true;
    TApplicationExt application(argc, argv);
    g_applicationStarting = false;

    int result = 0;
    try {
        if (const std::unique_ptr<TfrmSV_Main> frmSV_Main = KivoStart(application)) {
            result = application.exec();
            // From here on a start finds this Kivo closing and waits for its end.
            WindowMessages::ClassClosingAnnounce(MainClassName());
        }
    } catch (const Exception &e) {
        StartupErrorShow(QStringLiteral("Kivo"), e.message());
        result = 1;
    }
    KivoFinish();
    return result;
}

} // namespace

int KivoMain(int argc, char **argv)
{
    // Before any thread starts, so that every thread inherits it: only the signals thread takes them.
    TTerminationSignals::Block();
    MediaFrameworkThreadsKeep();
    if (!DisplayAvailable()) {
        std::fprintf(stderr, "Kivo needs a display, but neither DISPLAY nor WAYLAND_DISPLAY is set.\n"
                             "Start Kivo on a desktop, or on a virtual display: xvfb-run -a Kivo\n");
        return 1;
    }
    // First of all, so that a signal during the start closes in order; kept to the end, so a signal
    // also ends an error box.
    TSV_CloseSignals closeSignals;
    const int result = KivoRun(argc, argv);
    // The application and the log are gone: a signal's bound holds on through the exit handlers.
    closeSignals.ProcessEndKeep();
    return result;
}
