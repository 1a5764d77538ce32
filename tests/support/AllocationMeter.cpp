/*
 * Counts heap bytes through AddressSanitizer's allocation hooks: allocations add their size to a
 * shared level and may raise the peak, and frees subtract the block's size, but only while
 * measuring is on.
 */
#include "tests/support/AllocationMeter.h"

#include <atomic>

namespace {

std::atomic<bool> g_measuring{false};
std::atomic<std::ptrdiff_t> g_level{0};
std::atomic<std::ptrdiff_t> g_peak{0};

} // namespace

#if defined(__SANITIZE_ADDRESS__)

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *, std::size_t),
                                              void (*freeHook)(const volatile void *));
std::size_t __sanitizer_get_allocated_size(const volatile void *pointer);
}

namespace {

void onMalloc(const volatile void *, std::size_t size)
{
    if (!g_measuring.load(std::memory_order_relaxed))
        return;
    // level is the value after this allocation; a failed exchange reloads peak, so the loop stops
    // once peak is at least level: with peak 100 and level 150 it stores 150 unless another thread
    // stored 200 first.
    const std::ptrdiff_t level = g_level.fetch_add(std::ptrdiff_t(size)) + std::ptrdiff_t(size);
    std::ptrdiff_t peak = g_peak.load();
    while (level > peak && !g_peak.compare_exchange_weak(peak, level)) {
    }
}

void onFree(const volatile void *pointer)
{
    if (pointer && g_measuring.load(std::memory_order_relaxed))
        g_level.fetch_sub(std::ptrdiff_t(__sanitizer_get_allocated_size(pointer)));
}

// The runtime keeps a hook for the process's life, so it is installed once.
bool hooksInstalled()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    return installed;
}

} // namespace

bool AllocationMeter::Supported()
{
    return hooksInstalled();
}

#else

bool AllocationMeter::Supported()
{
    return false;
}

#endif

AllocationMeter::AllocationMeter()
{
    // Installs the hooks first, and turns measuring on only after level and peak are zeroed.
    Supported();
    g_level = 0;
    g_peak = 0;
    g_measuring = true;
}

AllocationMeter::~AllocationMeter()
{
    g_measuring = false;
}

std::ptrdiff_t AllocationMeter::Peak() const
{
    return g_peak.load();
}
