/*
 * Keeps a frame rate and an optional long interval behind a count spinner and a unit list. User
 * edits in either control come to FrameRateChange, which clamps the count to the unit's limits and
 * stores it through RateSet. RateApply moves both controls under the m_rateSetting guard, so their
 * change events are ignored, and then fires OnChange.
 */
#include "Source/Controls/SV_Interval.h"

#include "Source/Controls/SV_Spin.h"
#include "xuLib/GUI/Common/HintsExt.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

constexpr qint64 HourMilliseconds = 3600 * 1000;

} // namespace

TfrSV_Interval::TfrSV_Interval(QWidget *parent)
    : QFrame(parent), cbFrameRate(new QComboBox(this)), frSpin_FrameRate(new TfrSV_Spin(this))
{
    setObjectName(QStringLiteral("frSV_Interval"));
    cbFrameRate->setObjectName(QStringLiteral("cbFrameRate"));
    frSpin_FrameRate->setObjectName(QStringLiteral("frSpin_FrameRate"));
    HintSet(cbFrameRate, QStringLiteral("Frame rate type"));
    HintSet(frSpin_FrameRate, QStringLiteral("Frame rate value"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frSpin_FrameRate);
    layout->addWidget(cbFrameRate, 1);

    frSpin_FrameRate->OnChange = [this](TfrSV_Spin *) { FrameRateChange(); };
    connect(cbFrameRate, &QComboBox::activated, this, &TfrSV_Interval::FrameRateChange);
    for (int unit = 0; unit < FrameRateUnitCount; ++unit)
        cbFrameRate->addItem(FrameRateUnitText(unit), unit);
    RateSet(RateCreate(0, 1));
}

void TfrSV_Interval::RateSet(const TFrameRate &rate)
{
    RateApply(rate, 0);
}

void TfrSV_Interval::RateApply(const TFrameRate &rate, qint64 intervalKept)
{
    const TFrameRateUnit &unit = FrameRateUnitGet(rate.unit);
    m_rate = rate;
    m_intervalKept = intervalKept;
    {
        const QScopedValueRollback<bool> setting(m_rateSetting, true);
        cbFrameRate->setCurrentIndex(cbFrameRate->findData(rate.unit));
        frSpin_FrameRate->MaxSet(int(unit.maximum));
        frSpin_FrameRate->MinSet(int(unit.minimum));
        frSpin_FrameRate->ValueSet(int(std::clamp(rate.count, unit.minimum, unit.maximum)));
    }
    if (OnChange)
        OnChange(this);
}

void TfrSV_Interval::FrameRateChange()
{
    if (m_rateSetting)
        return;
    // The count is read as the spinner shows it: with 45 shown and the unit switched from minutes
    // to seconds, the rate becomes 30 frame(s) per second.
    RateSet(RateClamp(RateCreate(cbFrameRate->currentData().toInt(), frSpin_FrameRate->Value())));
}

qint64 TfrSV_Interval::IntervalGet() const
{
    // A kept interval wins over the rate. RateSet clears it, so any user edit returns to the
    // interval the rate gives.
    return m_intervalKept > 0 ? m_intervalKept : IntervalFromRate(m_rate);
}

void TfrSV_Interval::IntervalSet(qint64 milliseconds)
{
    // Example: 7200000 ms (two hours) shows as 1 frame(s) per hour and is kept; 3600000 ms or less
    // keeps nothing.
    RateApply(RateFromInterval(milliseconds), milliseconds > HourMilliseconds ? milliseconds : 0);
}
