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
#include <chrono>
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
// Set by the teller once it has logged the first signal.
std::atomic<bool> g_receivedLogged{false};

// When a close that has not ended is cut short. The orderly close stores what is queued for
// CloseDrainMs at most, and a writer held by the disk past that is waited for SnapshotQueuesGiveUpMs;
// the rest of the close and the exit take far less than the margin.
constexpr int CloseGiveUpMs = TSV_Controller::CloseDrainMs + SnapshotQueuesGiveUpMs + 2000;
// From the first signal to the process's end: the end that cuts the close short takes EndMs.
constexpr int CloseBoundMs = CloseGiveUpMs + TTerminationSignals::EndMs;

void ReceivedLog(int signal)
{
    Log(GlobalLogger(), TTerminationSignals::SignalName(signal) + QStringLiteral(" received: closing"), lmtWarning);
}

void WindowClose()
{
    if (TfrmSV_MainCommon *window = g_window)
        GuardedCall([window] { window->SignalClose(); });
}

// Main thread, from the event loop: the first signal.
void SignalHandle(int signal)
{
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

// The teller: the first signal is logged at once once the log exists, also while the main thread
// is busy (a start under way) or stuck.
void SignalTell(int signal)
{
    if (!GlobalLogger())
        return;
    ReceivedLog(signal);
    g_receivedLogged = true;
}

// The teller, before the process ends: what the save of the queued snapshots has come to (the rest
// is lost with the process, or left for the next start), and why it ends.
void LastWordsTell(int signal, TTerminationSignals::TEnd end)
{
    TSV_Controller::CloseCountsTell();
    const QString signalName = TTerminationSignals::SignalName(signal);
    Log(GlobalLogger(),
        end == TTerminationSignals::TEnd::SignalAgain
            ? signalName + QStringLiteral(" received again while closing: ending at once")
            : QStringLiteral("Closing: not ended %1 s after %2: ending at once").arg(CloseGiveUpMs / 1000).arg(signalName),
        lmtError);
    // On their way to the disk: written before the end when it answers, else counted.
    LogEndWait(TTerminationSignals::LastWordsMs / 2);
}

} // namespace

TSV_CloseSignals::TSV_CloseSignals()
{
    g_receivedLogged = false;
    try {
        m_signals = std::make_unique<TTerminationSignals>(SignalHandle, SignalTell, LastWordsTell,
                                                          std::chrono::milliseconds(CloseBoundMs));
    } catch (const Exception &e) {
        qWarning("%s", e.what());
        return;
    }
    g_installed = true;
    g_signalled = false;
}

void TSV_CloseSignals::ProcessEndKeep()
{
    if (m_signals)
        TTerminationSignals::ProcessEndKeep(std::move(m_signals));
}

TSV_CloseSignals::~TSV_CloseSignals()
{
    g_boxEnder.reset();
    g_installed = false;
    g_signalled = false;
}

bool CloseSignalsReceived()
{
    return g_installed && g_signalled;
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
