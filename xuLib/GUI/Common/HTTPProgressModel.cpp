/*
 * Turns a connection's progress events and their times into the caption, gauge values and text
 * figures a progress dialog shows. Event updates the gauge and byte counters for each event.
 * labelsUpdate then works out the sizes, average speed, elapsed time and time left again from
 * m_bytesDone, m_elapsedMs and the gauge maximum. A direction's begin event sets m_startMs, so
 * elapsed times are measured from the last begin event. Event compares the whole view before and
 * after, so the caller redraws only on a change.
 */
#include "xuLib/GUI/Common/HTTPProgressModel.h"

namespace {
// Shown for any size, speed or time that cannot be worked out yet.
const QString Unknown = QStringLiteral("?");
} // namespace

THTTPProgressModel::THTTPProgressModel(const QString &title, bool showSend, bool showReceive, const QLocale &locale)
    : m_title(title), m_showSend(showSend), m_showReceive(showReceive), m_locale(locale)
{
    // Group separators are switched on whatever the locale's default, so in an English locale
    // 1234567 bytes shows as "1,234,567".
    m_locale.setNumberOptions(m_locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    m_view.Caption = CaptionMake(QStringLiteral("Preparing"), m_title);
    m_view.CurrentSize = Unknown;
    m_view.TotalSize = Unknown;
    m_view.TotalSpeed = Unknown;
    m_view.TimeElapsed = DurationFormat(0);
    m_view.TimeLeft = DurationFormat(0);
}

QString THTTPProgressModel::CaptionMake(const QString &word, const QString &title)
{
    return title.isEmpty() ? word : word + QStringLiteral(": ") + title;
}

QString THTTPProgressModel::DurationFormat(qint64 milliseconds)
{
    // Negative input counts as zero and milliseconds are cut to whole seconds; 3725999 ms gives
    // 3725 s, which is "01:02:05".
    const qint64 seconds = qMax<qint64>(0, milliseconds) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool THTTPProgressModel::Event(TWIProgressKind kind, qint64 value, qint64 nowMs)
{
    // Copied so the return value can tell whether this event changed anything visible.
    const THTTPProgressView before = m_view;
    switch (kind) {
    case wipSendBegin:
    case wipReceiveBegin:
        // Events of a direction that is not shown leave the view alone, so Event returns false for
        // them.
        if (kind == wipSendBegin ? m_showSend : m_showReceive)
            transferBegin(kind == wipSendBegin ? QStringLiteral("Sending") : QStringLiteral("Receiving"), value, nowMs);
        break;
    case wipRequestSent:
    case wipResponseReceived:
        if (kind == wipRequestSent ? m_showSend : m_showReceive) {
            m_bytesDone += value;
            // The gauge stops at its maximum while m_bytesDone keeps counting past it; with a
            // maximum of 0 the gauge stays at 0.
            m_view.GaugePosition = qMin(m_view.GaugePosition + value, m_view.GaugeMaximum);
            m_elapsedMs = nowMs - m_startMs;
            labelsUpdate();
        }
        break;
    case wipSendEnd:
    case wipReceiveEnd:
        if (kind == wipSendEnd ? m_showSend : m_showReceive) {
            // Without a length given at the start, the end tells the total.
            m_view.GaugeMaximum = value;
            // The end value replaces the counted bytes rather than adding to them, so the final
            // figures match the total exactly.
            m_bytesDone = value;
            m_view.GaugePosition = value;
            labelsUpdate();
        }
        break;
    default:
        break;
    }
    // True when any field of the view differs, captions and texts included.
    return !(m_view == before);
}

void THTTPProgressModel::transferBegin(const QString &word, qint64 total, qint64 nowMs)
{
    m_view.Caption = CaptionMake(word, m_title);
    m_view.GaugeVisible = true;
    // A total below 1 means the length is unknown; labelsUpdate then shows "?" for the total size
    // and the time left.
    m_view.GaugeMaximum = total;
    m_view.GaugePosition = 0;
    m_bytesDone = 0;
    m_elapsedMs = 0;
    m_startMs = nowMs;
    labelsUpdate();
}

void THTTPProgressModel::labelsUpdate()
{
    m_view.TimeElapsed = DurationFormat(m_elapsedMs);
    m_view.TotalSize = m_view.GaugeMaximum < 1 ? Unknown : sizeFormat(m_view.GaugeMaximum);
    m_view.CurrentSize = sizeFormat(m_bytesDone);
    // Zero elapsed time, for example when the first data arrives in the same millisecond as the
    // begin event, would divide by zero below.
    if (m_elapsedMs <= 0) {
        m_view.TotalSpeed = Unknown;
        m_view.TimeLeft = Unknown;
        return;
    }
    // Average bytes per second since the begin event: 5000 bytes in 2000 ms gives 2500.
    m_view.TotalSpeed = sizeFormat(m_bytesDone * 1000 / m_elapsedMs);
    if (m_view.GaugeMaximum < 1 || m_bytesDone <= 0) {
        m_view.TimeLeft = Unknown;
        return;
    }
    // What is left at the average speed so far; more bytes than announced leave nothing.
    const qint64 left = qMax<qint64>(0, m_view.GaugeMaximum - m_bytesDone);
    // The product is taken in double, so large byte counts times milliseconds cannot overflow;
    // 7500 bytes left after 2500 bytes in 2000 ms gives 6000 ms, which is "00:00:06".
    m_view.TimeLeft = DurationFormat(qint64(double(left) * double(m_elapsedMs) / double(m_bytesDone)));
}

QString THTTPProgressModel::sizeFormat(qint64 value) const
{
    return m_locale.toString(value);
}
