#pragma once

#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_CameraCaptureManager.h"
#include "Source/Engine/SV_CaptureCamera.h"
#include "Source/Engine/SV_CaptureCameraList.h"
#include "xuLib/Common/KernelObjects.h"

#include <QDateTime>

#include <memory>
#include <vector>

// A camera whose state the test sets field by field, stored under Cameras\NNNN of the test's store
// by its identifier. It counts the snapshots asked of it and notes whether each was asked under its
// lock. Main thread only.
class FakeCaptureCamera : public ISV_USBCaptureCamera
{
public:
    FakeCaptureCamera(TSV_Settings &settings, const QString &identifier, int type = SV_Camera::TypeUSB)
        : cameraSettings(identifier, type, &settings), wrapper(QStringLiteral("Fake Camera"), &cameraSettings)
    {
    }

    TSV_CameraSettingsWrapper &SettingsWrapperGet() override { return wrapper; }
    bool ActiveGet() override { return active; }
    std::unique_ptr<TSV_Snapshot> SnapshotGet() override
    {
        ++snapshotsAsked;
        snapshotsAskedUnlocked += lockDepth == 0 ? 1 : 0;
        if (!hasFrame)
            return nullptr;
        return std::make_unique<TSV_Snapshot>(cameraSettings.IndexGet(), DateTimeNow());
    }

    void Lock() override
    {
        lockSection.Enter();
        ++lockDepth;
    }
    void Unlock() override
    {
        --lockDepth;
        lockSection.Leave();
    }

    bool GraphRunning() override { return graphRunning; }
    qint64 FrameDurationGet() override { return frameDuration; }
    bool FrameSkipperPassed() override { return skipperPassed; }
    bool EmailAlertsEnabled() override { return emailAlerts; }
    void EmailAlertsEnabledSet(bool value) override { emailAlerts = value; }
    bool EmailSenderEnabled() override { return senderEnabled; }
    void EmailSnapshotsBufferClear() override { ++bufferClears; }
    bool MotionDetected() override { return motion; }
    void MotionDetectorEnabledSet(bool value) override { detectorEnabled = value; }
    bool EmailAlertMotionDetected() override { return emailAlertMotion; }
    void EmailAlertDetectorUpdate() override { ++emailAlertDetectorUpdates; }

    TSV_CameraSettings cameraSettings;
    TSV_CameraSettingsWrapper wrapper;
    TCriticalSection lockSection;
    int lockDepth = 0;

    bool active = false;
    bool hasFrame = true;
    bool graphRunning = false;
    qint64 frameDuration = 0; // 100-ns units
    bool skipperPassed = true;
    bool emailAlerts = false;
    bool senderEnabled = false;
    bool motion = false;
    bool detectorEnabled = false;
    bool emailAlertMotion = false;

    int snapshotsAsked = 0;
    int snapshotsAskedUnlocked = 0;
    int bufferClears = 0;
    int emailAlertDetectorUpdates = 0;
};

// A camera list over the managers the test adds; it notes whether every walk over it held its lock.
class FakeCameraList : public ISV_USBCaptureCameraList
{
public:
    int CaptureManagerCount() override
    {
        walkedUnlocked = walkedUnlocked || lockDepth == 0;
        return int(managers.size());
    }
    TSV_CameraCaptureManagerBase &CaptureManagerGet(int index) override { return *managers.at(std::size_t(index)); }
    void Lock() override
    {
        lockSection.Enter();
        ++lockDepth;
        ++locks;
    }
    void Unlock() override
    {
        --lockDepth;
        lockSection.Leave();
    }

    std::vector<TSV_CameraCaptureManagerBase *> managers;
    TCriticalSection lockSection;
    int lockDepth = 0;
    int locks = 0;
    bool walkedUnlocked = false;
};

// A local time the test moves; tables and watchers read it through ClockSet.
struct FakeClock
{
    QDateTime now;

    std::function<QDateTime()> clock()
    {
        return [this] { return now; };
    }
};
