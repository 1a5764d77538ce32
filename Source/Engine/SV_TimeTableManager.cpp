/*
 * Runs TimeTableCheck on every capture manager of a list, in list order. Each constructor calls
 * Start last and each destructor Stop first, so Check never runs on a half-built or half-destroyed
 * watcher.
 */
#include "Source/Engine/SV_TimeTableManager.h"

#include "Source/Engine/SV_CameraCaptureManager.h"

#include <mutex>

namespace {

void CheckAll(ISV_CaptureCameraList &cameras)
{
    for (int i = 0; i < cameras.CaptureManagerCount(); ++i)
        cameras.CaptureManagerGet(i).TimeTableCheck();
}

} // namespace

namespace SV_Cameras {

TSV_TimeTableManager::TSV_TimeTableManager(ISV_USBCaptureCameraList &cameras) : m_cameras(cameras)
{
    Start();
}

TSV_TimeTableManager::~TSV_TimeTableManager()
{
    Stop();
}

void TSV_TimeTableManager::Check()
{
    // The list is the lock: its manager count cannot change during the loop.
    std::lock_guard lock(m_cameras);
    CheckAll(m_cameras);
}

void TSV_TimeTableManager::TimerArm()
{
    std::lock_guard lock(m_cameras);
    // The rearm takes the same lock as Check.
    TSV_SystemTimeWatcher::TimerArm();
}

} // namespace SV_Cameras

namespace SV_IPCameras {

TSV_TimeTableManager::TSV_TimeTableManager(ISV_CaptureCameraList &cameras) : m_cameras(cameras)
{
    Start();
}

TSV_TimeTableManager::~TSV_TimeTableManager()
{
    Stop();
}

void TSV_TimeTableManager::Check()
{
    CheckAll(m_cameras);
}

} // namespace SV_IPCameras
