#pragma once

#include "Source/Footage/SV_Snapshot.h"

#include <QtGlobal>

#include <memory>

class TSV_CameraSettingsWrapper;

// What the capture timers and capture managers need of a camera. The USB and network camera
// classes implement these interfaces; the capture rules see a camera through nothing else. The
// camera owns its capture manager and outlives it; every call comes on the main thread unless said
// otherwise, and none may wait on the main thread.

// Every camera, USB or network.
class ISV_CaptureCamera
{
public:
    virtual ~ISV_CaptureCamera() = default;

    // The camera's settings wrapper; its camera settings hold the timers' values ("Mode",
    // "Interval", "MD_Interval" with their "_U" kinds, "UTEnabled", "TimeTable").
    virtual TSV_CameraSettingsWrapper &SettingsWrapperGet() = 0;
    // The camera's active flag: the camera runs (a network camera: the user switched it on).
    virtual bool ActiveGet() = 0;
    // A new snapshot of what the camera shows now, with the camera's number and the current time;
    // null when there is nothing to take (USB: the graph is not running or has no frame yet;
    // network: no picture handler is set or it has no picture).
    virtual std::unique_ptr<TSV_Snapshot> SnapshotGet() = 0;
};

// A USB camera adds the state that its capture graph, frame skipper, e-mail alert switch and two
// motion detectors (recording and e-mail-alert) keep. The capture manager and timers call these
// with the camera's lock held. So that the timers never tick faster than frames arrive, the camera
// calls its recording and upload timers' `TimerArm` whenever its frame duration changes (a format
// change, or caps that settle after the graph started); switching a timer on arms it too, so a
// start that runs the graph before switching the recording timer on needs nothing more.
class ISV_USBCaptureCamera : public ISV_CaptureCamera
{
public:
    // The camera's recursive lock, shared with the streaming thread and the detector threads.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // For std::lock_guard.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

    // The capture graph is running.
    virtual bool GraphRunning() = 0;
    // The current actual frame duration in 100-ns units; 0 when not known.
    virtual qint64 FrameDurationGet() = 0;
    // The frame skipper has counted its frames since the last connection.
    virtual bool FrameSkipperPassed() = 0;

    // The camera's e-mail alert switch (camera value "EmailAlertsEnabled"). Switching it off never
    // changes the recording mode.
    virtual bool EmailAlertsEnabled() = 0;
    virtual void EmailAlertsEnabledSet(bool value) = 0;
    // The program's e-mail sender exists and is enabled.
    virtual bool EmailSenderEnabled() = 0;
    // Clears the e-mail sender's buffer of this camera's recent snapshots (nothing without a sender).
    virtual void EmailSnapshotsBufferClear() = 0;

    // The recording motion detector: in its motion state; switched on or off.
    virtual bool MotionDetected() = 0;
    virtual void MotionDetectorEnabledSet(bool value) = 0;
    // The e-mail-alert motion detector: in its motion state; re-evaluates whether it runs (camera
    // active, e-mail alerts on, e-mail sender enabled).
    virtual bool EmailAlertMotionDetected() = 0;
    virtual void EmailAlertDetectorUpdate() = 0;
};
