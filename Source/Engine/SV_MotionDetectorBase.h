#pragma once

#include "Platform/Runtime/Exception.h"
#include "Platform/Threads/BoundedWorker.h"
#include "Source/Engine/SV_MotionClock.h"
#include "xuLib/Common/KernelObjects.h"

#include <QString>

#include <cstdint>
#include <memory>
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
//
// The lines never reach the disk under that lock, which the main thread takes often: they are
// handed to the detector's writer (a TBoundedWorker of its own, posted to only under that lock)
// with the root and camera number of the moment, and written there in the order handed over.
// A line that cannot be written is dropped: the writer logs the error once when writing starts
// to fail (and when its error changes), and the count of the lines lost once an append works
// again, or when the detector goes. While the disk does not answer, at most LinesWaitingMax lines
// wait; further ones are counted and the count is logged once the writer answers again.
// Destroying the detector waits TBoundedWorker::EndGraceMs at most for the writer; the lines it
// has not written by then are counted in the log, and its thread is given up after the batch it
// holds, telling nothing more.
class TSV_MotionDetectorBase
{
public:
    // Null clock: the system's.
    explicit TSV_MotionDetectorBase(ISV_MotionClock *clock = nullptr);
    virtual ~TSV_MotionDetectorBase();

    static constexpr std::size_t LinesWaitingMax = 3600;

    TSV_MotionDetectorBase(const TSV_MotionDetectorBase &) = delete;
    TSV_MotionDetectorBase &operator=(const TSV_MotionDetectorBase &) = delete;

    int CameraNumberGet();
    void CameraNumberSet(int number);
    void CatalogueSet(TSV_Catalogue *catalogue);
    // Raises "Motion Detector Catalog is not assigned" without one.
    TSV_Catalogue *CatalogueGet();

    virtual bool EnabledGet();
    // Nothing when unchanged. Else resets, switches the detector and, when switching it off,
    // closes the second being collected and hands every waiting line to the writer (see
    // FlushMotionLog).
    void EnabledSet(bool on);

    virtual std::uint8_t LevelGet();
    // Stores the level and adds it to the log at the current time.
    void LevelSet(std::uint8_t level);
    virtual void Reset();

    // Hands the waiting lines to the writer, which puts each into the day file of its own second
    // and forgets them whether or not the writes succeed (a failure is counted). Without a catalogue
    // the lines are forgotten and this raises. Never waits for the disk.
    void FlushMotionLog();
    // Whether lines handed to the writer are not yet written (or found unwritable). Any thread;
    // never waits for the writer.
    bool MotionLogPending();

protected:
    virtual void DoEnable(bool on) = 0;
    // Collects the level into the current second; a level a second or more after the second's
    // start (or before it: the clock was set back) closes it into a line, and at ten lines they
    // are handed to the writer. Failures are logged, never raised: this runs on capture threads.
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
    struct TLog;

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
    // Shared with the writer's calls, which may outlive the detector.
    std::shared_ptr<TLog> m_log;
    // Last: goes first.
    TBoundedWorker m_writer{"motion log"};
};
