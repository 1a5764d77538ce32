/*
 * Runs the stop as a small state machine over m_active, m_swingStop and three times read from the
 * injected clock. Stopped begins a stop or adds cameras to the one that lasts, SpaceEnough times
 * how long the space has been back, and Resume ends the stop and hands back the cameras to start.
 * SwingsLog writes the pending count of swing stops once and zeroes it.
 */
#include "Source/Engine/SV_LowDiskStop.h"

#include "Source/Base/SV_Logger.h"

#include <chrono>
#include <utility>

namespace {

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// An empty function is replaced by the steady clock, so m_clock is never empty.
TSV_LowDiskStop::TSV_LowDiskStop(TClock clock) : m_clock(clock ? std::move(clock) : TClock(SteadyMs))
{
}

TSV_LowDiskStop::~TSV_LowDiskStop()
{
    SwingsLog();
}

void TSV_LowDiskStop::ClockSet(TClock clock)
{
    m_clock = clock ? std::move(clock) : TClock(SteadyMs);
}

void TSV_LowDiskStop::Stopped(const QList<ISV_CaptureCamera *> &cameras, const QString &root, int minimumMB)
{
    // The size before merging tells whether this call brought new cameras; a camera already held
    // is not added twice.
    const qsizetype before = m_cameras.size();
    for (const ISV_CaptureCamera *camera : cameras) {
        if (!m_cameras.contains(camera))
            m_cameras.append(camera);
    }
    const qint64 now = m_clock();
    // Any shortage restarts the hold, so SpaceEnough must find the space back at every check for
    // ResumeHoldMs after this.
    m_backSince = -1;
    if (m_active) {
        // A stop of the run that lasts: the run ends, and this stop is told as any other.
        if (m_swingStop && now - m_stopSince >= FlapWindowMs) {
            // E.g. a swing stop begun at 0 and still short at 60000 ms leaves the run: its own
            // count is taken back, the earlier swings are logged, then it is logged as an ordinary
            // stop with all its cameras.
            --m_swings;
            SwingsLog();
            m_swingStop = false;
            BeginLog(m_cameras.size());
        } else if (!m_swingStop && m_cameras.size() > before) {
            // Cameras that started later are stopped too: told with all the stop holds.
            BeginLog(m_cameras.size());
        }
        return;
    }
    m_active = true;
    m_root = root;
    m_minimumMB = minimumMB;
    m_stopSince = now;
    // E.g. resumed at 100000 ms and short again at 130000 ms: 30000 is below 60000, so the stop is
    // a swing and logs nothing.
    m_swingStop = m_resumedAt >= 0 && now - m_resumedAt < FlapWindowMs;
    if (m_swingStop) {
        ++m_swings;
        return;
    }
    // A run of swings still unlogged is written before the new stop's own line.
    SwingsLog();
    BeginLog(cameras.size());
}

bool TSV_LowDiskStop::SpaceEnough()
{
    const qint64 now = m_clock();
    if (!m_active) {
        // Once recording has gone on for FlapWindowMs with no new stop, the pending run is logged.
        if (m_swings > 0 && now - m_resumedAt >= FlapWindowMs)
            SwingsLog();
        return false;
    }
    // The first good check after a shortage starts the hold: e.g. back at 5000 ms, true from 15000
    // ms on.
    if (m_backSince < 0)
        m_backSince = now;
    return now - m_backSince >= ResumeHoldMs;
}

void TSV_LowDiskStop::Forget(const ISV_CaptureCamera *camera)
{
    m_cameras.removeAll(camera);
}

QList<const ISV_CaptureCamera *> TSV_LowDiskStop::Resume()
{
    if (!m_active)
        return {};
    m_active = false;
    m_backSince = -1;
    // Marks the restart so that a stop within FlapWindowMs counts as a swing.
    m_resumedAt = m_clock();
    // A swing stop logged no beginning, so it logs no end either; the logged threshold includes
    // the margin.
    if (!m_swingStop) {
        Log(GlobalLogger(),
            QStringLiteral("Free space on the disk of \"%1\" is back above %2 MB: recording goes on (cameras started: %3)")
                .arg(m_root)
                .arg(m_minimumMB + ResumeMarginMB)
                .arg(m_cameras.size()),
            lmtMessage);
    }
    m_swingStop = false;
    // The list is emptied as it is returned, so a later stop starts with no cameras.
    return std::exchange(m_cameras, {});
}

QString TSV_LowDiskStop::ReasonGet() const
{
    return QStringLiteral("Recording stopped: less than %1 MB free on the footage disk").arg(m_minimumMB);
}

void TSV_LowDiskStop::BeginLog(int cameraCount) const
{
    Log(GlobalLogger(),
        QStringLiteral("Free space on the disk of \"%1\" is below %2 MB: recording stops until it is back (cameras stopped: %3)")
            .arg(m_root)
            .arg(m_minimumMB)
            .arg(cameraCount),
        lmtWarning);
}

void TSV_LowDiskStop::SwingsLog()
{
    if (m_swings == 0)
        return;
    Log(GlobalLogger(),
        QStringLiteral("Free space on the disk of \"%1\" fell below %2 MB %3 more times, each within a minute of recording "
                       "going on again; each stop lasted until the space had been back for %4 s")
            .arg(m_root)
            .arg(m_minimumMB)
            .arg(m_swings)
            .arg(ResumeHoldMs / 1000),
        lmtWarning);
    m_swings = 0;
}
