#pragma once

#include <functional>

// Notice of changes of the system's wall clock (a time set by the user, by time sync stepping the
// clock, or by a time zone tool that sets the clock). One shared watcher thread, running while any
// subscription exists, holds a real-time timerfd armed far in the future with cancel-on-set: each
// time the clock is set its read fails with ECANCELED, the watcher arms it again and posts one
// delivery to the main thread, which runs every subscription's handler there.
//
// Handlers run on the main thread only, one after the other. A handler that throws is logged and the
// others still run. A handler may create or destroy subscriptions, its own included. Trusts no outside
// input: the kernel tells only that the clock was set.
class TClockChangeSubscription
{
public:
    explicit TClockChangeSubscription(std::function<void()> handler);
    // No call of the handler starts after this returns, and one that runs on the main thread is
    // waited for. Destroy it on the main thread (or from within a handler).
    ~TClockChangeSubscription();

    TClockChangeSubscription(const TClockChangeSubscription &) = delete;
    TClockChangeSubscription &operator=(const TClockChangeSubscription &) = delete;

private:
    unsigned long long m_id;
};

// Delivers a notification to every subscription exactly as a clock change does: on the main thread,
// at once when called there, else posted to it (for tests; the machine's clock is never touched).
void ClockChangeNotify();
