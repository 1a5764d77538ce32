#pragma once

#include <cstddef>

// Measures the most heap bytes the process holds above the level at its start while it lives, by
// AddressSanitizer's allocation hooks: what a routine reserves shows even when it fails afterwards.
// Without AddressSanitizer nothing is measured (Supported() is false). One meter at a time; all
// threads' allocations count.
class AllocationMeter
{
public:
    AllocationMeter();
    ~AllocationMeter();
    AllocationMeter(const AllocationMeter &) = delete;
    AllocationMeter &operator=(const AllocationMeter &) = delete;

    static bool Supported();
    // The highest level reached so far, in bytes above the start.
    std::ptrdiff_t Peak() const;
};
