#pragma once

#include "Source/Engine/SV_CaptureCameraList.h"
#include "Source/Engine/SV_SystemTimeWatcher.h"

// The time-table watchers of the two camera lists: at every full hour and after each change of the
// system clock they run `TimeTableCheck` of every camera's capture manager. Each list owns its
// watcher and outlives it; both run on the main thread.

namespace SV_Cameras {

// The USB cameras' watcher: it arms its timer and checks the cameras under the list's lock, so no
// camera is added or removed meanwhile.
class TSV_TimeTableManager final : public TSV_SystemTimeWatcher
{
public:
    explicit TSV_TimeTableManager(ISV_USBCaptureCameraList &cameras);
    ~TSV_TimeTableManager() override;

    void Check() override;
    void TimerArm() override;

private:
    ISV_USBCaptureCameraList &m_cameras;
};

} // namespace SV_Cameras

namespace SV_IPCameras {

// The network cameras' watcher.
class TSV_TimeTableManager final : public TSV_SystemTimeWatcher
{
public:
    explicit TSV_TimeTableManager(ISV_CaptureCameraList &cameras);
    ~TSV_TimeTableManager() override;

    void Check() override;

private:
    ISV_CaptureCameraList &m_cameras;
};

} // namespace SV_IPCameras
