#pragma once

// How many malloc arenas the process keeps. The C library gives each thread that allocates an
// arena of its own, up to eight per core, and an arena keeps what was freed in it resident for its
// next allocations. After the first frame-sized block is freed, the library serves blocks of that
// size from the arenas too and lets each arena keep twice that much free at its end before it
// gives any back.
// With the capture, preview and worker threads of a few cameras that was some thirty arenas, each
// holding a few frames of free memory, and the resident set grew as cameras came and went while
// the memory in use stayed flat. A bound makes the threads share a few arenas and their free memory.
//
// Main thread, at the start, before the threads that capture start: arenas made before it stay.
// It never fails the program: an allocator that takes no such option (a sanitizer's) runs as it is.

// The most arenas the process uses, the main thread's included.
constexpr int MallocArenasMax = 2;

// Asks the allocator for the bound.
void MallocArenasBound();
// The bound asked for, or 0 before MallocArenasBound.
int MallocArenasBoundGet();
