#pragma once

#include "Platform/Runtime/Exception.h"
#include "Source/Engine/SV_MotionClock.h"
#include "xuLib/Common/KernelObjects.h"

#include <QString>

#include <cstdint>
#include <mutex>
#include <vector>

class TSV_Catalogue;

// What every motion detector shares: the enabled switch, the last motion level and the camera's
// motion-level log, root/YYYYMMDD/N.mdl (N the camera number). Each second of activity becomes one
// line "fraction of the day,average level" (CR LF, "." decimals) in the day file of the second it
// describes; lines are written ten at a time and when the detector is switched off.
//
// Levels arrive on a capture thread (`LevelSet`); the switch, the catalogue and the camera number
// are set on the main thread. One recursive lock guards every field, derived classes' included.
// The catalogue is borrowed and must outlive the detector. Levels are trusted to be 0 to 255.
class TSV_MotionDetectorBase
{
public:
    // Null clock: the system's.
    explicit TSV_MotionDetectorBase(ISV_MotionClock *clock = nullptr);
    virtual ~TSV_MotionDetectorBase();

    TSV_MotionDetectorBase(const TSV_MotionDetectorBase &) = delete;
    TSV_MotionDetectorBase &operator=(const TSV_MotionDetectorBase &) = delete;

    int CameraNumberGet();
    void CameraNumberSet(int number);
    void CatalogueSet(TSV_Catalogue *catalogue);
    // Raises "Motion Detector Catalog is not assigned" without one.
    TSV_Catalogue *CatalogueGet();

    virtual bool EnabledGet();
    // Nothing when unchanged. Else resets, switches the detector and, when switching it off,
    // closes the second being collected and writes every waiting line (a failed write raises).
    void EnabledSet(bool on);

    virtual std::uint8_t LevelGet();
    // Stores the level and adds it to the log at the current time.
    void LevelSet(std::uint8_t level);
    virtual void Reset();

    // Writes the waiting lines, each into the day file of its own second, and forgets them
    // whether or not the writes succeed (a failure raises).
    void FlushMotionLog();

protected:
    virtual void DoEnable(bool on) = 0;
    // Collects the level into the current second; a level a second or more after the second's
    // start (or before it: the clock was set back) closes it into a line, and at ten lines they
    // are written. Write failures are logged, never raised: this runs on capture threads.
    virtual void AddLevel(std::uint8_t level, TDateTime time);

    TCriticalSection &Lock() { return m_lock; }
    // A copy of a field read under the lock.
    template <class T>
    T Locked(const T &field)
    {
        std::lock_guard lock(m_lock);
        return field;
    }
    ISV_MotionClock &Clock() { return m_clock; }
    // For derived classes that already hold the lock.
    bool Enabled() const { return m_enabled; }

private:
    struct TLine
    {
        TDateTime start;
        QString text;
    };

    void BucketClose();

    ISV_MotionClock &m_clock;
    int m_cameraNumber = 0;
    TSV_Catalogue *m_catalogue = nullptr;
    bool m_enabled = false;
    TCriticalSection m_lock;
    int m_bucketCount = 0;
    TDateTime m_bucketStart = 0;
    int m_bucketSum = 0;
    std::uint8_t m_level = 0;
    std::vector<TLine> m_lines;
};
