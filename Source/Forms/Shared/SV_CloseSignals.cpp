#include "Source/Forms/Shared/SV_CloseSignals.h"

#include "Platform/Threads/TerminationSignals.h"
#include "Source/Base/SV_Logger.h"
#include "Source/Forms/Shared/SV_MainCommon.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

TfrmSV_MainCommon *g_window = nullptr;
bool g_installed = false;
bool g_signalled = false;

void WindowClose()
{
    if (TfrmSV_MainCommon *window = g_window)
        GuardedCall([window] { window->SignalClose(); });
}

void SignalHandle(int signal)
{
    if (g_signalled)
        return;
    g_signalled = true;
    Log(GlobalLogger(), TTerminationSignals::SignalName(signal) + QStringLiteral(" received: closing"), lmtWarning);
    if (g_window)
        WindowClose();
    else
        QCoreApplication::exit(0);
}

} // namespace

TSV_CloseSignals::TSV_CloseSignals()
{
    try {
        m_signals = std::make_unique<TTerminationSignals>(SignalHandle);
    } catch (const Exception &e) {
        qWarning("%s", e.what());
        return;
    }
    g_installed = true;
    g_signalled = false;
}

TSV_CloseSignals::~TSV_CloseSignals()
{
    g_installed = false;
    g_signalled = false;
}

void CloseSignalsWindowSet(TfrmSV_MainCommon *window)
{
    g_window = window;
    // The signal came while the window was made: it closes once the loop runs.
    if (g_installed && g_signalled)
        QTimer::singleShot(0, window, [] { WindowClose(); });
}

void CloseSignalsWindowClear(TfrmSV_MainCommon *window)
{
    if (g_window == window)
        g_window = nullptr;
}
