#pragma once

#include <utility>

// An object that lives until the process ends: made in its holder's storage and never destroyed,
// so no exit handler frees it. For what a thread that outlives `main` may still read while the
// exit handlers run: a thread given up (TThread::GiveUp) returns from the call that held it before
// it waits for the process's end. Hold it in static storage only (at namespace scope, or as a
// function-local static, made on first use as safely as any such static); what it owns stays
// reachable from there, so the leak check counts none of it as lost. Made at compile time where
// T's constructor allows it, as T itself would be.
template <typename T>
class TLifelong
{
public:
    template <typename... Args>
    constexpr explicit TLifelong(Args &&...args) : m_value(std::forward<Args>(args)...)
    {
    }
    // Leaves the value as it is.
    constexpr ~TLifelong() {}
    TLifelong(const TLifelong &) = delete;
    TLifelong &operator=(const TLifelong &) = delete;

    T &operator*() { return m_value; }
    const T &operator*() const { return m_value; }
    T *operator->() { return &m_value; }
    const T *operator->() const { return &m_value; }

private:
    union {
        T m_value;
    };
};
