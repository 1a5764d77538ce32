#pragma once

#include "Source/Footage/SV_Catalogue_SlideShow.h"

// A slide-show clock the test ticks by hand (only for test executables that link the footage
// code). Put it in with `TSV_Catalogue_SlideShow::TimerSet`.
struct ManualSlideShowTimer : ISV_SlideShowTimer
{
    bool enabled = true;
    int interval = -1;
    TTickEvent tick;

    bool Enabled() const override { return enabled; }
    void EnabledSet(bool value) override { enabled = value; }
    int Interval() const override { return interval; }
    void IntervalSet(int milliseconds) override { interval = milliseconds; }
    void OnTimerSet(TTickEvent handler) override { tick = std::move(handler); }
    // Ticks like a timer: only while enabled.
    void Fire()
    {
        if (enabled)
            tick();
    }
};
