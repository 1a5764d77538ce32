/*
 * Counts a camera's lost snapshots by kind, both since the last line and in all, and turns them
 * into log lines at most one per IntervalMs. Lost and Due go through LineDue, which holds a line
 * back while the last one is younger than the interval; Pending goes straight to Line, which
 * builds the text and zeroes the counts since the last line, so each loss is told once. Every
 * public call takes the lock; the private helpers expect it held.
 */
#include "Source/Engine/SV_SnapshotLossLog.h"

#include <chrono>

TSV_SnapshotLossLog::TSV_SnapshotLossLog(TClock clock) : m_clock(std::move(clock))
{
    // Only differences of this clock are used, so the steady clock's epoch does not matter.
    if (!m_clock)
        m_clock = [] {
            return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
}

QString TSV_SnapshotLossLog::Lost(TLoss loss, const QString &camera, qint64 count)
{
    const std::lock_guard lock(m_lock);
    Count(loss, count);
    // Kept for Pending, which gets no name and tells the camera as at its last loss; a count of 0
    // updates only this.
    m_camera = camera;
    // Nothing untold: a Lost with count 0 on a fresh log gives no line.
    if (m_noFrame == 0 && m_queueFull == 0)
        return QString();
    return LineDue(camera, m_clock());
}

QString TSV_SnapshotLossLog::Due(const QString &camera)
{
    const std::lock_guard lock(m_lock);
    if (m_noFrame == 0 && m_queueFull == 0)
        return QString();
    return LineDue(camera, m_clock());
}

QString TSV_SnapshotLossLog::Pending(qint64 queueFull)
{
    const std::lock_guard lock(m_lock);
    Count(TLoss::QueueFull, queueFull);
    if (m_noFrame == 0 && m_queueFull == 0)
        return QString();
    // Straight to Line: the interval since the last line is not waited for.
    return Line(m_camera, m_clock());
}

qint64 TSV_SnapshotLossLog::CountGet(TLoss loss) const
{
    const std::lock_guard lock(m_lock);
    return loss == TLoss::NoFreshFrame ? m_noFrameTotal : m_queueFullTotal;
}

void TSV_SnapshotLossLog::Count(TLoss loss, qint64 count)
{
    if (loss == TLoss::NoFreshFrame) {
        m_noFrame += count;
        m_noFrameTotal += count;
    } else {
        m_queueFull += count;
        m_queueFullTotal += count;
    }
}

QString TSV_SnapshotLossLog::LineDue(const QString &camera, qint64 now)
{
    // The first line always passes. Example: a line at 10000 and a loss at 30000 gives 20000 <
    // 60000, so empty, and the counts wait for a later line.
    if (m_reported && now - m_reportedAt < IntervalMs)
        return QString();
    return Line(camera, now);
}

QString TSV_SnapshotLossLog::Line(const QString &camera, qint64 now)
{
    // Example: after 3 and 2 losses since an earlier line, "5 snapshot(s) not taken since the last
    // report: 3 found no fresh frame, 2 found the queue full".
    const QString line = QStringLiteral("Camera \"%1\": %2 snapshot(s) not taken%3: %4 found no fresh frame, %5 found "
                                        "the queue full")
                             .arg(camera, QString::number(m_noFrame + m_queueFull),
                                  m_reported ? QStringLiteral(" since the last report") : QString(),
                                  QString::number(m_noFrame), QString::number(m_queueFull));
    m_reported = true;
    m_reportedAt = now;
    // The totals are left alone, so CountGet keeps every loss.
    m_noFrame = 0;
    m_queueFull = 0;
    return line;
}
