/*
 * Keeps the one registered archive run in a file-level pointer, so the close checks can ask it to
 * cancel, or end it, before the program goes.
 */
#include "Source/Forms/Archive/SV_ArchiveGuard.h"

namespace {

ISV_ArchiveRun *g_run = nullptr;

} // namespace

void ArchiveRunRegister(ISV_ArchiveRun *run)
{
    g_run = run;
}

void ArchiveRunUnregister(ISV_ArchiveRun *run)
{
    // Only the run now registered clears it, so a late unregister leaves a newer run in place.
    if (g_run == run)
        g_run = nullptr;
}

bool ArchiveRunning()
{
    return g_run != nullptr;
}

bool ArchiveCloseQuery()
{
    if (!g_run)
        return true;
    if (!g_run->CancelAsk())
        return false;
    ArchiveRunEnd();
    return true;
}

bool ArchiveCloseRequestObeyed()
{
    return !ArchiveRunning();
}

void ArchiveRunEnd()
{
    // The run may have ended while its question was open.
    if (ISV_ArchiveRun *run = g_run)
        run->CancelAndWait();
    g_run = nullptr;
}
