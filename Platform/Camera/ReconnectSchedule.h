#pragma once

#include <QList>

// When a lost stream is tried again: a list of phases, each "until this long after the stream was
// lost, try every so often"; past the last phase the last interval holds for ever. The default is a
// try every 20 s for the first 5 minutes, every minute up to 30 minutes, then every 5 minutes.
// A plain value: no thread, no clock of its own.
class ReconnectSchedule
{
public:
    struct Phase
    {
        qint64 untilMs;    // end of the phase, counted from the loss of the stream
        qint64 intervalMs; // time from the start of one try to the start of the next
    };

    ReconnectSchedule();
    // Phases in order of untilMs; an empty list means a try every second.
    explicit ReconnectSchedule(const QList<Phase> &phases);

    // The interval between tries, downMs after the stream was lost.
    qint64 intervalAt(qint64 downMs) const;
    // How long to wait before the next try: the previous try started lastTryMs after the loss and
    // it is now downMs after it. 0 when the next try is due.
    qint64 waitBeforeNextTry(qint64 lastTryMs, qint64 downMs) const;

private:
    QList<Phase> m_phases;
};
