#include "Source/Engine/SV_CameraCaptureManager.h"

#include "Source/Base/SV_Settings.h"

#include <mutex>
#include <utility>

// TSV_CameraCaptureManagerBase

TSV_CameraCaptureManagerBase::TSV_CameraCaptureManagerBase(TSV_CameraSettings &cameraSettings)
    : m_timeTable(cameraSettings)
{
    m_timeTable.OnChangeSet([this](TSV_TimeTable *) { TimeTableCheck(); });
}

TSV_CameraCaptureManagerBase::~TSV_CameraCaptureManagerBase()
{
    m_timeTable.OnChangeSet({});
}

void TSV_CameraCaptureManagerBase::Update()
{
}

bool TSV_CameraCaptureManagerBase::CapturingGet()
{
    return m_capturing;
}

void TSV_CameraCaptureManagerBase::CapturingSet(bool value)
{
    // Compared with the stored flag, not CapturingGet: a network camera whose picture is missing
    // at the moment must still be switched off.
    if (value == m_capturing)
        return;
    if (value && m_timeTable.IsOffNow())
        return;
    m_capturing = value;
    CapturingChangedTell();
}

void TSV_CameraCaptureManagerBase::CapturingChangedTell()
{
    if (m_onCapturingChanged)
        m_onCapturingChanged(CameraGet(), CapturingGet());
}

void TSV_CameraCaptureManagerBase::CapturingChangedHandlerSet(TCapturingChangedEvent handler)
{
    CapturingChangedHandlerExchange(std::move(handler));
}

void TSV_CameraCaptureManagerBase::TimeTableStateHandlerSet(TTimeTableStateEvent handler)
{
    TimeTableStateHandlerExchange(std::move(handler));
}

TSV_CameraCaptureManagerBase::TCapturingChangedEvent
TSV_CameraCaptureManagerBase::CapturingChangedHandlerExchange(TCapturingChangedEvent handler)
{
    return std::exchange(m_onCapturingChanged, std::move(handler));
}

TSV_CameraCaptureManagerBase::TTimeTableStateEvent
TSV_CameraCaptureManagerBase::TimeTableStateHandlerExchange(TTimeTableStateEvent handler)
{
    return std::exchange(m_onTimeTableState, std::move(handler));
}

void TSV_CameraCaptureManagerBase::TimeTableCheck()
{
    const bool blocked = m_timeTable.IsOffNow();
    const int mode = CaptureTimerGet().Mode();
    const bool active = CameraActiveGet();
    const bool capture = (CapturingGet() || (active && mode == TSV_CameraCaptureTimerBase::ModeContinuous) ||
                          (active && mode == TSV_CameraCaptureTimerBase::ModeOnMotion && MotionDetectedGet())) &&
                         !blocked;
    CapturingSet(capture);
    if (m_onTimeTableState)
        m_onTimeTableState(CameraGet(), blocked);
}

void TSV_CameraCaptureManagerBase::Load()
{
    m_timeTable.Load();
    CaptureTimerGet().Load();
    UploadTimerGet().Load();
}

void TSV_CameraCaptureManagerBase::TimersStop()
{
    CaptureTimerGet().TimerStop();
    UploadTimerGet().TimerStop();
}

// TSV_CameraCaptureManager

TSV_CameraCaptureManager::TSV_CameraCaptureManager(ISV_USBCaptureCamera &camera, TSV_CameraSettings &cameraSettings)
    : TSV_CameraCaptureManagerBase(cameraSettings), m_camera(camera)
{
}

TSV_CameraCaptureManager::~TSV_CameraCaptureManager() = default;

void TSV_CameraCaptureManager::Update()
{
    const bool active = CameraActiveGet();
    const int mode = CaptureTimerGet().Mode();
    m_camera.MotionDetectorEnabledSet(active && mode == TSV_CameraCaptureTimerBase::ModeOnMotion);
    m_camera.EmailAlertDetectorUpdate();
    const bool continuous = active && mode == TSV_CameraCaptureTimerBase::ModeContinuous;
    CapturingSet(continuous);
    if (continuous)
        m_camera.EmailSnapshotsBufferClear();
    // A stopped camera whose graph runs on for its preview keeps its timer ticking.
    if (!active)
        CaptureTimerGet().LossesTell();
}

void TSV_CameraCaptureManager::CapturingSet(bool value)
{
    std::lock_guard lock(m_camera);
    TSV_CameraCaptureManagerBase::CapturingSet(value);
}

bool TSV_CameraCaptureManager::CameraActiveGet()
{
    return m_camera.ActiveGet();
}

bool TSV_CameraCaptureManager::MotionDetectedGet()
{
    return m_camera.MotionDetected();
}

TSV_CameraCaptureManagerBase::TCapturingChangedEvent
TSV_CameraCaptureManager::CapturingChangedHandlerExchange(TCapturingChangedEvent handler)
{
    std::lock_guard lock(m_camera);
    return TSV_CameraCaptureManagerBase::CapturingChangedHandlerExchange(std::move(handler));
}

TSV_CameraCaptureManagerBase::TTimeTableStateEvent
TSV_CameraCaptureManager::TimeTableStateHandlerExchange(TTimeTableStateEvent handler)
{
    std::lock_guard lock(m_camera);
    return TSV_CameraCaptureManagerBase::TimeTableStateHandlerExchange(std::move(handler));
}

TSV_CameraCaptureTimer &TSV_CameraCaptureManager::CaptureTimerGet()
{
    if (!m_captureTimer)
        m_captureTimer = std::make_unique<TSV_CameraCaptureTimer>(*this);
    return *m_captureTimer;
}

TSV_CameraCaptureUploadTimer &TSV_CameraCaptureManager::UploadTimerGet()
{
    if (!m_uploadTimer)
        m_uploadTimer = std::make_unique<TSV_CameraCaptureUploadTimer>(*this);
    return *m_uploadTimer;
}

void TSV_CameraCaptureManager::TimeTableCheck()
{
    std::lock_guard lock(m_camera);
    TSV_CameraCaptureManagerBase::TimeTableCheck();
}

// TSV_IPCameraCaptureManager

TSV_IPCameraCaptureManager::TSV_IPCameraCaptureManager(ISV_CaptureCamera &camera, TSV_CameraSettings &cameraSettings)
    : TSV_CameraCaptureManagerBase(cameraSettings), m_camera(camera)
{
}

TSV_IPCameraCaptureManager::~TSV_IPCameraCaptureManager() = default;

void TSV_IPCameraCaptureManager::Update()
{
    CapturingSet(CameraActiveGet() && CaptureTimerGet().Mode() == TSV_CameraCaptureTimerBase::ModeContinuous);
}

bool TSV_IPCameraCaptureManager::CapturingGet()
{
    if (!Capturing())
        return false;
    const std::lock_guard lock(m_canCaptureLock);
    return !m_onCanCapture || m_onCanCapture(m_camera);
}

void TSV_IPCameraCaptureManager::CanCaptureHandlerSet(TCanCaptureEvent handler)
{
    CanCaptureHandlerExchange(std::move(handler));
}

TSV_IPCameraCaptureManager::TCanCaptureEvent TSV_IPCameraCaptureManager::CanCaptureHandlerExchange(TCanCaptureEvent handler)
{
    const std::lock_guard lock(m_canCaptureLock);
    return std::exchange(m_onCanCapture, std::move(handler));
}

bool TSV_IPCameraCaptureManager::CameraActiveGet()
{
    return m_camera.ActiveGet();
}

bool TSV_IPCameraCaptureManager::MotionDetectedGet()
{
    return false;
}

TSV_IPCameraCaptureTimer &TSV_IPCameraCaptureManager::CaptureTimerGet()
{
    if (!m_captureTimer)
        m_captureTimer = std::make_unique<TSV_IPCameraCaptureTimer>(*this);
    return *m_captureTimer;
}

TSV_IPCameraCaptureUploadTimer &TSV_IPCameraCaptureManager::UploadTimerGet()
{
    if (!m_uploadTimer)
        m_uploadTimer = std::make_unique<TSV_IPCameraCaptureUploadTimer>(*this);
    return *m_uploadTimer;
}
