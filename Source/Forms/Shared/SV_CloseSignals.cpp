#include "Source/Forms/Shared/SV_CloseSignals.h"

#include "Platform/Threads/TerminationSignals.h"
#include "Source/Base/SV_Logger.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Engine/SV_ControllerThread.h"
#include "Source/Forms/Shared/SV_MainCommon.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <csignal>
#include <memory>

namespace {

// After a signal that came before the main window exists: each box that opens ends at once, so
// the start goes on to the window, which then closes.
class TBoxEnder : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget *>(watched)->isModal())
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        return false;
    }
};

TfrmSV_MainCommon *g_window = nullptr;
std::unique_ptr<TBoxEnder> g_boxEnder;
bool g_installed = false;
bool g_signalled = false;
// Set by the signals' own thread at the first signal, and once it has logged that signal.
std::atomic<bool> g_received{false};
std::atomic<bool> g_receivedLogged{false};

void ReceivedLog(int signal)
{
    Log(GlobalLogger(), TTerminationSignals::SignalName(signal) + QStringLiteral(" received: closing"), lmtWarning);
}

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
    // A signal before the log existed is logged now.
    if (!g_receivedLogged)
        ReceivedLog(signal);
    if (g_window) {
        WindowClose();
        return;
    }
    // The loops of open boxes end now, those of later boxes as they show.
    QCoreApplication::exit(0);
    g_boxEnder = std::make_unique<TBoxEnder>();
    qApp->installEventFilter(g_boxEnder.get());
}

// The signals' own thread: the first signal is logged at once once the log exists, also while the
// main thread is busy (a start under way); a SIGTERM or SIGINT after it ends the program even when
// the close hangs.
bool SignalFilter(int signal)
{
    if (!g_received.exchange(true)) {
        if (GlobalLogger()) {
            ReceivedLog(signal);
            g_receivedLogged = true;
        }
        return true;
    }
    if (signal != SIGTERM && signal != SIGINT)
        return true;
    // What the save of the queued snapshots has come to: the rest is lost with the process.
    TSV_CloseCounts counts;
    if (TSV_Controller::CloseCountsGet(counts) && counts.Any())
        Log(GlobalLogger(), counts.Text(), counts.LogType());
    Log(GlobalLogger(), TTerminationSignals::SignalName(signal) + QStringLiteral(" received again while closing: ending at once"),
        lmtError);
    TTerminationSignals::DefaultActionTake(signal);
}

} // namespace

TSV_CloseSignals::TSV_CloseSignals()
{
    g_received = false;
    g_receivedLogged = false;
    try {
        m_signals = std::make_unique<TTerminationSignals>(SignalHandle, SignalFilter);
    } catch (const Exception &e) {
        qWarning("%s", e.what());
        return;
    }
    g_installed = true;
    g_signalled = false;
}

TSV_CloseSignals::~TSV_CloseSignals()
{
    g_boxEnder.reset();
    g_installed = false;
    g_signalled = false;
}

void CloseSignalsWindowSet(TfrmSV_MainCommon *window)
{
    g_window = window;
    g_boxEnder.reset();
    // The signal came while the window was made: it closes once the loop runs.
    if (g_installed && g_signalled)
        QTimer::singleShot(0, window, [] { WindowClose(); });
}

void CloseSignalsWindowClear(TfrmSV_MainCommon *window)
{
    if (g_window == window)
        g_window = nullptr;
}
