/*
 * Passes MallocArenasMax to mallopt and records it for MallocArenasBoundGet, whatever mallopt
 * returns.
 */
#include "Platform/Runtime/MallocArenas.h"

#include <malloc.h>

namespace {

int g_bound = 0;

} // namespace

void MallocArenasBound()
{
    ::mallopt(M_ARENA_MAX, MallocArenasMax);
    g_bound = MallocArenasMax;
}

int MallocArenasBoundGet()
{
    return g_bound;
}
