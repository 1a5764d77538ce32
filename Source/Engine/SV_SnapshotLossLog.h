#pragma once

// Counts the snapshots a camera's capture timer loses before they reach a queue: a tick that finds
// no fresh frame, a tick that finds the queue full (but those that a silent disk's end counts,
// TSV_SaveFailures: the timer tells only the camera's own, some of them later). A machine that cannot keep up says so in the
// log, at most one line a minute: the first loss at once, later ones summed up in the next line
// once the minute since the last line is over (at the next loss or tick), and what is not told yet
// when the camera stops, goes or Kivo closes (Pending). Owned by the timer; any thread (a network
// camera's timer ticks on its own, while its stop comes on the main thread): each call takes the
// unit's lock. The clock is a monotonic one in milliseconds.

#include <QString>

#include <functional>
#include <mutex>

class TSV_SnapshotLossLog
{
public:
    enum class TLoss { NoFreshFrame, QueueFull };
    using TClock = std::function<qint64()>;
    static constexpr qint64 IntervalMs = 60000;

    // No clock: the steady clock.
    explicit TSV_SnapshotLossLog(TClock clock = {});

    // Counts `count` losses of the camera so named (0: names it only); the line to log now, or empty.
    QString Lost(TLoss loss, const QString &camera, qint64 count = 1);
    // The line due at a tick, or empty.
    QString Due(const QString &camera);
    // The line of the losses not told yet, with queueFull more skips for a full queue, however recent
    // the last line is (named as at the last loss), or empty.
    QString Pending(qint64 queueFull = 0);
    // All losses of the kind so far.
    qint64 CountGet(TLoss loss) const;

private:
    // With the lock held.
    void Count(TLoss loss, qint64 count);
    QString LineDue(const QString &camera, qint64 now);
    QString Line(const QString &camera, qint64 now);

    mutable std::mutex m_lock;
    TClock m_clock;
    QString m_camera;
    bool m_reported = false;
    qint64 m_reportedAt = 0;
    qint64 m_noFrame = 0;
    qint64 m_queueFull = 0;
    qint64 m_noFrameTotal = 0;
    qint64 m_queueFullTotal = 0;
};
