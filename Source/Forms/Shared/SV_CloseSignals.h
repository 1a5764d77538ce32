#pragma once

// The close of a footage program on SIGTERM, SIGINT or SIGHUP (logout, system shutdown, a service
// manager, Ctrl+C): the main window closes as on the updater's close request
// (TfrmSV_MainCommon::SignalClose), so the program ends as after any orderly close: queued
// snapshots written, jobs ended, the remote-access sign-off sent, the log closed. A signal that
// comes before the main window exists ends the loops of open boxes, and the window closes as soon
// as it is made. The first signal is logged at once, also while the main thread is stuck. A second
// signal, or a close that has not ended the process 18 s after the first (the orderly close's own
// bound and 2 s), ends the program at once, whatever its threads wait for, so that it has ended 19 s
// after the first signal at the latest: logged with what the save of the queued snapshots has come
// to (TSV_Controller::CloseCountsTell, unless the close told it) and why it ends. The bound holds to
// the process's end (ProcessEndKeep). A signal ignored when the program started stays ignored.
// Made by a program's start-up, kept until its end; main thread only. The program blocks the
// signals on the first line of main (TTerminationSignals::Block). When the signals cannot be taken
// (no signalfd), a warning is logged and they keep their default action.

#include <memory>

class TTerminationSignals;

class TfrmSV_MainCommon;

class TSV_CloseSignals
{
public:
    TSV_CloseSignals();
    ~TSV_CloseSignals();
    TSV_CloseSignals(const TSV_CloseSignals &) = delete;
    TSV_CloseSignals &operator=(const TSV_CloseSignals &) = delete;

    // At the program's end, once everything that logs or serves events has gone and before the exit
    // handlers run: the signals are taken on to the process's end (TTerminationSignals::ProcessEndKeep),
    // and the bound of one that came keeps counting through the exit.
    void ProcessEndKeep();

private:
    std::unique_ptr<TTerminationSignals> m_signals;
};

// Main thread: a signal's close is under way (its handler ran). Code after a wait that served
// events checks it before it goes on with a start.
bool CloseSignalsReceived();

// The window a signal closes: set by TfrmSV_MainCommon::Create, cleared when that window goes.
void CloseSignalsWindowSet(TfrmSV_MainCommon *window);
void CloseSignalsWindowClear(TfrmSV_MainCommon *window);
