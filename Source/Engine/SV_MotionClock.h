#pragma once

#include "xuLib/Common/DateTimeExt.h"

#include <QtGlobal>

#include <functional>
#include <memory>

// The time a motion detector stamps its levels with and the one-shot timer that ends its motion,
// behind one interface so that the detector's state machine can run on a made-up clock. The
// system clock is shared by every detector and lives for the process; a detector owns the timers
// it makes. Nothing here trusts outside input.

// A one-shot timer: once armed, it ticks once on the main thread `DueTimeGet` ms later. It has no
// lock of its own: its owner serialises every call, the tick's included.
class ISV_OneShotTimer
{
public:
    using TTickEvent = std::function<void()>;

    virtual ~ISV_OneShotTimer() = default;

    // Set before the timer is first armed.
    virtual void OnTickSet(TTickEvent handler) = 0;
    virtual qint64 DueTimeGet() const = 0;
    // A new due time re-arms an armed timer from now.
    virtual void DueTimeSet(qint64 milliseconds) = 0;
    virtual bool ActiveGet() const = 0;
    // Arms the timer from now, or disarms it; nothing when unchanged.
    virtual void ActiveSet(bool value) = 0;
    // Whether the timer is armed and its due time has passed since it was armed. A tick that finds
    // this false is stale: the timer was disarmed or armed again after that expiry.
    virtual bool Expired() const = 0;
};

class ISV_MotionClock
{
public:
    virtual ~ISV_MotionClock() = default;

    // The local date-time; any thread.
    virtual TDateTime Now() = 0;
    // A new disarmed timer; on the main thread.
    virtual std::unique_ptr<ISV_OneShotTimer> OneShotTimerCreate() = 0;
};

// The system's local time, with timers that are precise timers (their ticks come from each timer's
// own waiting thread through the main thread).
ISV_MotionClock &SystemMotionClock();
