#pragma once

#include "Components/DirectShow/DS_FrameRef.h"
#include "Components/DirectShow/DS_MediaTypes.h"
#include "Components/DirectShow/DS_SampleGrabber.h"
#include "Components/DirectShow/SV_Bitmap.h"
#include "Platform/Threads/Thread.h"
#include "Source/Engine/SV_MotionDetectorBase.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class TSV_CameraSettings;
class TSV_MotionDetector;

// The frame-difference motion detectors of a USB camera: each frame is compared with the one
// before it, the share of changed pixels becomes the motion level (0 to 100), and a small state
// machine turns levels into motion starts, motion ends and motion blasts.
//
// Each detector holds its own slot of the camera's sample grabber (borrowed; it must outlive the
// detector) from construction to destruction: frames reach `OnFrame` on the streaming thread and are
// dropped there while the detector is off, and the graph's stop resets the detector. The slot is
// never changed while the detector's lock is held, since clearing it waits for a running call.
//
// A USB camera owns its two detectors and makes and frees them on the main thread.
//
// Threads: settings, switching, calibration and the unchanged timer's tick run on the main thread;
// the detector's own thread only hands motion changes and blasts to the main thread, where every
// handler runs. The detector's lock guards every field and is never held while waiting for another
// thread.
//
// Frames that come through the grabber are kept by reference (the previous frame is never copied),
// and the recording and e-mail detectors of a camera, comparing the same two frames by the same
// pixel rules, share one count of the changed pixels.
//
// Outside input: frames come from the camera through the grabber; a frame is compared only when its
// header says 24 bits per pixel and its width, height and length all equal the previous frame's, and
// the buffer holds every row the header describes. Stored settings that are no number read as their
// default; out-of-range ones are clamped and logged.

// Hands a detector's motion changes and blasts to the main thread. A motion delivery carries the
// state at delivery time, so changes close together may arrive as one. Paused while the detector is
// off; a delivery due when it is paused or being destroyed is dropped.
class TSV_MotionDetectorThread final : public TThread
{
public:
    using TMotionChangedEvent = std::function<void(TSV_MotionDetector *detector, bool motion)>;
    using TMotionBlastEvent = std::function<void(TSV_MotionDetector *detector)>;

    explicit TSV_MotionDetectorThread(TSV_MotionDetector &detector);
    ~TSV_MotionDetectorThread() override;

    // Each waits until a running handler has finished.
    void MotionChangedHandlerSet(TMotionChangedEvent handler);
    void MotionBlastHandlerSet(TMotionBlastEvent handler);

    // Wakes the thread to deliver the detector's motion state.
    void MotionChangedSignal() { m_event.SetEvent(); }
    // Starts the thread on the first resume.
    void PausedSet(bool paused);

protected:
    void Execute() override;

private:
    bool Delivering() const { return !Terminated() && !m_paused.load(); }
    void MotionChangedDeliver();
    void MotionBlastDeliver();

    TSV_MotionDetector &m_detector;
    TEvent m_event;
    TCriticalSection m_lock;
    std::atomic<bool> m_paused{true};
    TMotionChangedEvent m_onMotionChanged;
    TMotionBlastEvent m_onMotionBlast;
};

class TSV_MotionDetector : public TSV_MotionDetectorBase
{
public:
    using TCalibratingChangedEvent = std::function<void(TSV_MotionDetector *detector)>;

    // Loads the settings (null: defaults, nothing written), writes back the blast threshold and
    // method, then takes the grabber's MotionDetector slot (null grabber: frames come only through
    // OnFrame). Null clock: the system's.
    TSV_MotionDetector(TDS_SampleGrabber *grabber, TSV_CameraSettings *settings, ISV_MotionClock *clock = nullptr);
    ~TSV_MotionDetector() override;

    virtual void DefaultsLoad();
    virtual void Load();

    // The frame entry: one frame with the header of the frames passed on. The buffer is read only
    // during the call.
    void OnFrame(const BITMAPINFOHEADER &header, const std::uint8_t *buffer, std::size_t length);
    // The unchanged timer's tick, on the main thread: motion ends unless a changed frame came since
    // the timer was armed.
    void UnchangedTimeout();
    void Reset() override;

    // Each setter stores the value and writes its key.
    void MotionBlastMethodSet(std::uint8_t value);
    void PDMSet(std::uint8_t value);
    void PreviewColorSet(std::int32_t value);
    void ThresholdChangedSet(std::int32_t value);
    void ThresholdFrameSet(std::int32_t value);
    void ThresholdMotionBlastSet(std::uint8_t value);
    void ThresholdPixelSet(std::int32_t value);
    // Writes "MD_Time_Unchanged" only when the timer's due time changes.
    void TimeUnchangedSet(std::int32_t milliseconds);
    // Whether changed pixels are painted into the preview frame; not stored.
    void PreviewSet(bool value);

    std::uint8_t MotionBlastMethodGet() { return Locked(m_motionBlastMethod); }
    std::uint8_t PDMGet() { return Locked(m_pdm); }
    std::int32_t PreviewColorGet() { return Locked(m_previewColor); }
    std::int32_t ThresholdChangedGet() { return Locked(m_thresholdChanged); }
    std::int32_t ThresholdFrameGet() { return Locked(m_thresholdFrame); }
    std::uint8_t ThresholdMotionBlastGet() { return Locked(m_thresholdMotionBlast); }
    std::int32_t ThresholdPixelGet() { return Locked(m_thresholdPixel); }
    std::int32_t TimeUnchangedGet();
    bool PreviewGet() { return Locked(m_previewOn); }
    bool MotionGet() { return Locked(m_motion); }
    bool FrameChangedGet() { return Locked(m_frameChanged); }
    bool CalibratingGet() { return Locked(m_calibrating); }
    bool BlastPendingGet() { return Locked(m_blastPending); }
    void BlastPendingSet(bool value);
    // The changed pixels and all pixels of the last comparison.
    std::uint32_t ChangedPixelsGet() { return Locked(m_changedPixels); }
    std::uint32_t PixelTotalGet() { return Locked(m_pixelTotal); }

    // A copy of the preview frame, made under the lock into the caller's bitmap.
    void PreviewFrameGet(TSV_Bitmap &frame);

    // Enables the detector with motion changes unreported, saving the enabled and calibrating
    // states; CalibrationStop restores them. Nothing when already (not) calibrating.
    void CalibrationStart();
    void CalibrationStop();
    void CalibratingSet(bool value);

    void CalibratingChangedHandlerSet(TCalibratingChangedEvent handler);
    void MotionChangedHandlerSet(TSV_MotionDetectorThread::TMotionChangedEvent handler);
    void MotionBlastHandlerSet(TSV_MotionDetectorThread::TMotionBlastEvent handler);

protected:
    // For the kinds with their own key prefix and grabber slot.
    TSV_MotionDetector(TDS_SampleGrabber *grabber, TSV_CameraSettings *settings, ISV_MotionClock *clock,
                       const QString &keyPrefix, TDS_GrabberSlot slot);

    void DoEnable(bool on) override;

private:
    // OnFrame; a frame of the grabber's (source set) is kept by reference, not copied.
    void FrameTake(const BITMAPINFOHEADER &header, const std::uint8_t *buffer, std::size_t length,
                   const TDS_SampleGrabber *source);
    // The level of the frame against the previous one; `number` is the frame's number when it is
    // kept by reference (0: a copy), so that the detectors of one grabber comparing the same two
    // frames with the same pixel rules count the changed pixels once.
    std::uint8_t ComputeMotionLevel(const BITMAPINFOHEADER &header, const std::uint8_t *buffer,
                                    std::size_t length, std::uint64_t number);
    // The graph stopped: Reset, and a previous frame held by reference becomes a copy, so the
    // stopped device gets its buffers back.
    void StreamStopped();
    const std::uint8_t *PreviousPixels() const;
    std::size_t PreviousSize() const;
    void MotionSet(bool on);
    // The grabber's handler: OnFrame with the header of the stream (an empty one when the stream
    // is no raw video, which gives level 0).
    void FrameReceived(TDS_SampleGrabber *sender, const std::uint8_t *buffer, std::size_t length);
    // The stored integer, or the default when it is missing or no number.
    int ValueRead(const QString &key, int defaultValue);
    // ValueRead, clamped into [low, high] with a warning.
    int ValueReadClamped(const QString &key, int defaultValue, int low, int high);
    void ValueWrite(const QString &key, qint64 value);
    // Stores a setting under the lock and writes its key.
    template <class T>
    void SettingSet(T &field, T value, const QString &key);

    TDS_SampleGrabber *m_grabber;
    const TDS_GrabberSlot m_slot;
    TSV_CameraSettings *m_settings;
    const QString m_keyPrefix;
    std::unique_ptr<TSV_MotionDetectorThread> m_thread;
    std::unique_ptr<ISV_OneShotTimer> m_unchangedTimer;
    TCalibratingChangedEvent m_onCalibratingChanged;

    // State.
    std::int32_t m_changedCount = 0;
    bool m_frameChanged = false;
    bool m_calibrating = false;
    bool m_blastPending = false;
    bool m_motion = false;
    std::uint8_t m_baseline = 0;
    std::uint32_t m_changedPixels = 0;
    std::uint32_t m_pixelTotal = 0;
    TSV_Bitmap m_preview;
    // The previous frame: its header always here, its pixels here (a copy) or in m_previousRef.
    TSV_Bitmap m_previous;
    TDS_FrameRef m_previousRef;
    bool m_calibrationRunning = false;
    bool m_savedEnabled = false;
    bool m_savedCalibrating = false;

    // Settings.
    std::uint8_t m_motionBlastMethod = 0;
    std::uint8_t m_pdm = 1;
    std::int32_t m_previewColor = 0xFFFFFF;
    bool m_previewOn = false;
    std::int32_t m_thresholdChanged = 2;
    std::int32_t m_thresholdFrame = 2;
    std::uint8_t m_thresholdMotionBlast = 20;
    std::int32_t m_thresholdPixel = 9;
};

// The e-mail-alert detector: its keys carry "EA_" and its unchanged time is always 500 ms.
class TSV_MotionDetector_EA : public TSV_MotionDetector
{
public:
    // Takes the grabber's EmailAlertDetector slot.
    TSV_MotionDetector_EA(TDS_SampleGrabber *grabber, TSV_CameraSettings *settings, ISV_MotionClock *clock = nullptr);

    void DefaultsLoad() override;
    void Load() override;
};
