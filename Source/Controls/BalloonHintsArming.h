#pragma once

// When a balloon hint shows, without widgets or timers: the pointer must rest. A hint request for
// a catalogued control arms the balloon at the pointer's position; the next request, asked again
// ReshowTimeout milliseconds later, shows it when the pointer is still there. The shown balloon's
// control is watched: the first pointer move over it away from that position hides the balloon and
// ends the watch. Pointer positions are desktop coordinates; ticks are milliseconds of a monotonic
// clock. Main thread; owned by the catalogue (BalloonHints).

#include <QPoint>
#include <QtGlobal>

class TBalloonHintArming
{
public:
    static constexpr int ReshowTimeout = 100;

    enum TRequestResult {
        // The position is stored and armed: ask again after ReshowTimeout.
        rrArmed,
        // The pointer rested since the armed request: show the balloon and watch its control
        // (the watch of a previous control ends); disarmed.
        rrShow
    };

    // A hint request for a catalogued control whose balloon is allowed.
    TRequestResult Request(QPoint pointer, qint64 tick);
    // Milliseconds until the request should be asked again (0: now), or -1 when it should not:
    // nothing is armed, or the pointer has left the armed position.
    qint64 ReaskDelay(QPoint pointer, qint64 tick) const;
    // A pointer move over the watched control: true when it left the balloon's position, which
    // hides the balloon and ends the watch.
    bool MouseMove(QPoint pointer);

private:
    QPoint m_position;
    qint64 m_armedTick = 0;
    bool m_armed = false;
    bool m_watching = false;
};
