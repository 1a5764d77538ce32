#pragma once

// The interval frame: a capture interval in milliseconds shown as a frame rate, a count in the
// spinner and its unit in the list ("frame(s) per second", "... minute", "... hour"). The rules
// are SV_FrameRate's. Main thread only; owned by its parent widget.
//
// An interval longer than an hour, which no unit can show, shows as 1 frame(s) per hour, and
// IntervalGet gives the longer interval back until the rate changes, so that confirming the
// dialog does not shorten it.

#include "Source/Controls/SV_FrameRate.h"

#include <QFrame>

#include <functional>

class QComboBox;
class TfrSV_Spin;

class TfrSV_Interval : public QFrame
{
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(TfrSV_Interval *sender)>;

    // The list holds the units; the rate is 1 frame per second.
    explicit TfrSV_Interval(QWidget *parent = nullptr);

    const TFrameRate &Rate() const { return m_rate; }
    // Stores the rate, selects its unit, gives the spinner the unit's limits (maximum first) and
    // the count, then fires OnChange.
    void RateSet(const TFrameRate &rate);
    qint64 IntervalGet() const;
    void IntervalSet(qint64 milliseconds);

    QComboBox *cbFrameRate;
    TfrSV_Spin *frSpin_FrameRate;

    TNotifyEvent OnChange;

private:
    // The user changed the unit or the count: the count, clamped to the unit's limits, is the rate.
    void FrameRateChange();
    void RateApply(const TFrameRate &rate, qint64 intervalKept);

    TFrameRate m_rate;
    // A longer interval than the rate shows, or 0.
    qint64 m_intervalKept = 0;
    // RateSet is moving the controls; their change events are its own.
    bool m_rateSetting = false;
};
