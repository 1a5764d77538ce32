#pragma once

// Counts the snapshots a camera's capture timer loses before they reach a queue: a tick that finds
// no fresh frame, a tick that finds the queue full. A machine that cannot keep up says so in the
// log, at most one line a minute: the first loss at once, later ones summed up in the next line
// once the minute since the last line is over (at the next loss or tick). Owned by the timer;
// main thread only. The clock is a monotonic one in milliseconds.

#include <QString>

#include <functional>

class TSV_SnapshotLossLog
{
public:
    enum class TLoss { NoFreshFrame, QueueFull };
    using TClock = std::function<qint64()>;
    static constexpr qint64 IntervalMs = 60000;

    // No clock: the steady clock.
    explicit TSV_SnapshotLossLog(TClock clock = {});

    // Counts a loss of the camera so named; the line to log now, or empty.
    QString Lost(TLoss loss, const QString &camera);
    // The line due at a tick, or empty.
    QString Due(const QString &camera);
    // All losses of the kind so far.
    qint64 CountGet(TLoss loss) const { return loss == TLoss::NoFreshFrame ? m_noFrameTotal : m_queueFullTotal; }

private:
    QString LineDue(const QString &camera, qint64 now);

    TClock m_clock;
    bool m_reported = false;
    qint64 m_reportedAt = 0;
    qint64 m_noFrame = 0;
    qint64 m_queueFull = 0;
    qint64 m_noFrameTotal = 0;
    qint64 m_queueFullTotal = 0;
};
