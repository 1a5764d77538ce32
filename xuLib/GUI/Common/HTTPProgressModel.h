#pragma once

// What the HTTP progress dialog shows, worked out from the connection's progress events and a
// clock: the caption, the gauge and the five figures. No widget and no clock of its own: the
// dialog feeds it the events with their times on the main thread. Sizes are formatted with the
// given locale's thousands separators, times as hh:nn:ss with the hours not wrapped at 24.

#include "xuLib/Common/WinInetExt.h"

#include <QLocale>
#include <QString>

struct THTTPProgressView
{
    QString Caption;
    bool GaugeVisible = false;
    qint64 GaugeMaximum = 0;
    qint64 GaugePosition = 0;
    QString CurrentSize;
    QString TotalSize;
    QString TotalSpeed;
    QString TimeElapsed;
    QString TimeLeft;

    bool operator==(const THTTPProgressView &other) const = default;
};

class THTTPProgressModel
{
public:
    // Starts at "Preparing" with "?" sizes and zero times. Send and receive events count only
    // when their direction is shown.
    THTTPProgressModel(const QString &title, bool showSend, bool showReceive, const QLocale &locale = QLocale());

    // Applies one event that happened at nowMs (milliseconds on a monotonic clock); true when the
    // view changed.
    bool Event(TWIProgressKind kind, qint64 value, qint64 nowMs);
    const THTTPProgressView &View() const { return m_view; }

    // The word, then ": " and the title when there is one.
    static QString CaptionMake(const QString &word, const QString &title);
    // Milliseconds as hh:nn:ss; the hours go on beyond 24.
    static QString DurationFormat(qint64 milliseconds);

private:
    void transferBegin(const QString &word, qint64 total, qint64 nowMs);
    void labelsUpdate();
    QString sizeFormat(qint64 value) const;

    QString m_title;
    bool m_showSend;
    bool m_showReceive;
    QLocale m_locale;
    qint64 m_bytesDone = 0;
    qint64 m_startMs = 0;
    qint64 m_elapsedMs = 0;
    THTTPProgressView m_view;
};
