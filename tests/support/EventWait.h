#pragma once

#include <functional>

namespace EventWait {

// Runs the event loop until the condition holds or the time-out passes; returns whether it held.
// The condition is asked once per turn and not again once it has held: it may take what it
// looks at (a snapshot), so a second look could miss what the first one saw.
bool Until(const std::function<bool()> &condition, int timeoutMs = 10000);
// Runs the event loop for the given time.
void For(int ms);

} // namespace EventWait
