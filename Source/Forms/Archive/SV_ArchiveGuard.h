#pragma once

// The exit guard of archive runs: at most one copy or burn runs at a time, under its progress
// window, which registers itself here while its run goes on. The main window asks this unit
// before it closes, before it obeys the updater's close request, and once more when it is
// destroyed (before the catalogue and the settings store go). Main thread only.

// A running archive as the guard sees it; its progress window implements it.
class ISV_ArchiveRun
{
public:
    virtual ~ISV_ArchiveRun() = default;
    // Asks the window's own cancel question; true when the user chose to cancel.
    virtual bool CancelAsk() = 0;
    // Cancels without asking, waits for the run to end (serving the main thread's calls meanwhile)
    // and frees the window. The run is unregistered afterwards.
    virtual void CancelAndWait() = 0;
};

// Registration by the progress windows: the run that starts, and its end.
void ArchiveRunRegister(ISV_ArchiveRun *run);
void ArchiveRunUnregister(ISV_ArchiveRun *run);

// Whether a copy or a burn runs.
bool ArchiveRunning();
// Before the program closes (the window's close, menu Exit, tray Exit): true when it may close,
// that is no run goes on, or the user chose to cancel the run and it has ended. False keeps the
// program and the run going.
bool ArchiveCloseQuery();
// Whether the updater's close request is obeyed now: not while a run goes on (the updater asks
// again).
bool ArchiveCloseRequestObeyed();
// Ends a run without asking and waits for it; nothing when none runs. The main window calls it
// when it is destroyed.
void ArchiveRunEnd();
