#pragma once

class TSV_CameraCaptureManagerBase;

// What the time-table watchers need of a camera list: its cameras' capture managers. The USB and
// network camera lists implement these; each owns its watcher, which calls them on the main thread
// (at every full hour and after each change of the system clock) while the list lives. A camera
// leaves the list before its manager is freed: freeing a manager serves pending main-thread calls
// while its timers' threads end, and a watcher's check may be among them.

// The network cameras' list: used on the main thread only, so it has no lock.
class ISV_CaptureCameraList
{
public:
    virtual ~ISV_CaptureCameraList() = default;

    // The number of cameras.
    virtual int CaptureManagerCount() = 0;
    // The capture manager of the camera at the index, 0 to CaptureManagerCount() - 1.
    virtual TSV_CameraCaptureManagerBase &CaptureManagerGet(int index) = 0;
};

// The USB cameras' list changes on device events: its recursive lock keeps cameras from being added
// or removed while the watcher walks it. When both are held, the list's lock is taken before a
// camera's lock.
class ISV_USBCaptureCameraList : public ISV_CaptureCameraList
{
public:
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // For std::lock_guard.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
};
