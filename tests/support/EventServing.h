#pragma once

#include <functional>
#include <future>
#include <type_traits>

// Helpers for tests whose peer (a sender thread, a child process) needs this thread's event loop.
namespace EventServing {

// Serves this thread's events until done() holds or the time runs out; returns done().
bool ServeUntil(const std::function<bool()> &done, int timeoutMs = 30000);

// Runs call on a new thread while this thread serves its events; returns the call's result.
template <class F>
auto CallServing(F &&call) -> std::invoke_result_t<F>
{
    auto result = std::async(std::launch::async, std::forward<F>(call));
    ServeUntil([&result] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
               120000);
    return result.get();
}

} // namespace EventServing
