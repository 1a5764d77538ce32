#pragma once

#include <functional>

namespace EventWait {

// Runs the event loop until the condition holds or the time-out passes; returns the condition.
bool Until(const std::function<bool()> &condition, int timeoutMs = 10000);
// Runs the event loop for the given time.
void For(int ms);

} // namespace EventWait
