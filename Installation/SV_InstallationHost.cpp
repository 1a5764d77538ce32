/*
 * Runs each export inside a catch-all guard, and makes sure a widget application exists on the
 * right thread before any page is shown. SetupApplicationEnsure checks the thread, checks the
 * display, prepares WebEngine and makes the application, in that order. It then installs the
 * message-box prompter and the page factory once.
 */
#include "Installation/SV_InstallationHost.h"

#include "Platform/Browser/WebEngine/WebEnginePage.h"
#include "Platform/Runtime/Exception.h"
#include "xuLib/Common/ModulesExt.h"
#include "xuLib/GUI/Common/DialogsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QApplication>
#include <QFileInfo>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdio>
#include <exception>

namespace {

// Qt keeps argc and argv for the application's life.
int g_argc = 1;
char g_programName[] = "SV_Installation";
char *g_argv[] = {g_programName, nullptr};

// The library's own application, when it made one; never freed.
QApplication *g_application = nullptr;
// Set once the prompter and the factory are installed. This also covers an installer's own
// application, which the library does not make.
bool g_pagesInstalled = false;

bool XDisplayOpens()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // Any failure to connect shows as a null or an error-state connection. The connection is
    // closed either way, since only the answer is wanted.
    const bool opens = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return opens;
}

// Qt aborts the process when it cannot open the X display it starts on by default: that case is
// checked first. Other platforms (offscreen, Wayland) are left to Qt.
void DisplayCheck()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // A platform set to something other than xcb, or no platform with a Wayland display set, is
    // not checked here.
    if (!platform.isEmpty() && !platform.startsWith(QLatin1String("xcb")))
        return;
    if (platform.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        throw Exception(QStringLiteral("No display: DISPLAY is not set"));
    if (!XDisplayOpens())
        throw Exception(QStringLiteral("The display \"%1\" cannot be opened").arg(qEnvironmentVariable("DISPLAY")));
}

} // namespace

bool SetupExportRun(const char *exportName, const std::function<void()> &work) noexcept
{
    // Both handlers catch everything, so nothing leaves this noexcept function; an escaping
    // exception would terminate the process.
    try {
        work();
        return true;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "SV_Installation: %s: %s\n", exportName, e.what());
    } catch (...) {
        std::fprintf(stderr, "SV_Installation: %s: unknown failure\n", exportName);
    }
    return false;
}

void SetupThreadCheck()
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (application && QThread::currentThread() != application->thread())
        throw Exception(QStringLiteral("called from a thread other than the Qt application's; nothing done"));
}

void SetupApplicationEnsure()
{
    SetupThreadCheck();
    if (!QCoreApplication::instance()) {
        // Checked before any QApplication is made, because Qt would end the process on a display
        // it cannot open. WebEngine is prepared while no application exists yet.
        DisplayCheck();
        WebEngineApplicationPrepare();
        g_application = new TApplicationExt(g_argc, g_argv);
    }
    // An installer's QCoreApplication or QGuiApplication passes the first test but cannot host
    // widgets, so it is refused here.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw Exception(QStringLiteral("the installer's Qt application cannot show windows"));
    if (!g_pagesInstalled) {
        MessageDialogPrompterInstall();
        WebEnginePageFactoryInstall();
        g_pagesInstalled = true;
    }
}

QString SetupLibraryFolderGet()
{
    return QFileInfo(CurrentModuleFileNameGet()).absolutePath();
}
