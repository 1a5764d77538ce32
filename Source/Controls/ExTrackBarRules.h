#pragma once

// The rules of the labelled track bar (ExTrackBar), apart from the widget so that they can be
// checked without painting: which values get a label and its text, where a label goes along the
// bar, which pixels a marked value highlights, and when the change and delayed-change events are
// due. Pure functions and a plain state record; any thread; no outside input.
//
// Pixels are counted along the bar: x on a horizontal bar, y on a vertical one.

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace ExTrackBarTypes {
Q_NAMESPACE
// How LabelsFactor turns a value into its label: multiply or divide.
enum TLabelsFactorOperation { foMul = 0, foDiv = 1 };
Q_ENUM_NS(TLabelsFactorOperation)
} // namespace ExTrackBarTypes

using ExTrackBarTypes::TLabelsFactorOperation;
using enum ExTrackBarTypes::TLabelsFactorOperation;

// Where the bar puts its values: the tick mark of a value lies at
// origin + QStyle::sliderPositionFromValue(minimum, maximum, value, span, upsideDown), the pixel the
// thumb's centre is on at that value.
struct TTrackBarScale
{
    int minimum = 0;
    int maximum = 0;
    // The tick mark of the minimum when not upside down.
    int origin = 0;
    // The pixels the thumb travels.
    int span = 0;
    bool upsideDown = false;

    int Position(int value) const;
    // Tick mark n is the n-th inner one, counted from 0: that of the value minimum + 1 + n.
    int TickMark(int n) const { return Position(minimum + 1 + n); }
};

// The bar's channel along the bar: from its first pixel up to (not including) end, and the thumb's
// length.
struct TTrackBarChannel
{
    int start = 0;
    int end = 0;
    int thumbLength = 0;
};

// The value multiplied (foMul) or divided (foDiv) by the factor, rounded to the nearest integer
// with halves to the even neighbour, followed by the suffix. A factor of 0 is never stored by the
// bar; here it gives the value unchanged.
QString TrackBarLabelText(int value, int factor, TLabelsFactorOperation operation, const QString &suffix);

struct TTrackBarLabelSettings
{
    // Label every inner value divisible by this (1 or more).
    int interval = 1;
    // Also label the minimum and the maximum at the ends of the channel.
    bool firstLast = true;
    int factor = 1;
    TLabelsFactorOperation operation = foMul;
    QString suffix;
};

enum TTrackBarLabelKind {
    // Centred on its tick mark.
    tlkInner,
    // At the end of the bar where pixels start: it starts on pixel 1 at the earliest.
    tlkLow,
    // At the other end: it ends one pixel inside the control at the latest.
    tlkHigh,
};

struct TTrackBarLabel
{
    int value = 0;
    QString text;
    // The pixel the label is centred on.
    int centre = 0;
    TTrackBarLabelKind kind = tlkInner;
};

// The labels of a bar, inner values first in rising order, then the minimum and the maximum. The
// minimum is centred half a thumb inside the channel's start, the maximum half a thumb inside its
// last pixel (the other way round on an upside-down bar). A bar without a range has only its end
// labels.
QList<TTrackBarLabel> TrackBarLabelsGet(const TTrackBarScale &scale, const TTrackBarChannel &channel,
                                        const TTrackBarLabelSettings &settings);

// The first pixel of a label `size` pixels long on a control `extent` pixels long.
int TrackBarLabelStart(const TTrackBarLabel &label, int size, int extent);

struct TTrackBarPlacedLabel
{
    TTrackBarLabel label;
    // Its first pixel (TrackBarLabelStart).
    int start = 0;
};

// The labels that are drawn, in the order given, with their first pixels: the minimum and maximum
// always, an inner label only when it keeps `gap` pixels from the end labels and from the inner
// labels before it; the others are left out. `size` gives a label's length in pixels.
QList<TTrackBarPlacedLabel> TrackBarLabelsPlace(const QList<TTrackBarLabel> &labels,
                                                const std::function<int(const QString &)> &size, int extent,
                                                int gap);

// Pixels from start up to (not including) end.
struct TPixelRange
{
    int start = 0;
    int end = 0;
    bool operator==(const TPixelRange &) const = default;
};

// The channel segment a marked value highlights on a horizontal bar: the minimum from the
// channel's start to the first inner tick mark; an inner value v from tick mark v - minimum - 1 to
// the next; maximum - 1 from its tick mark to the channel's end; the maximum that segment moved on by
// one tick spacing (the distance from the first to the last inner tick mark divided by the number of
// inner tick marks, rounded). Nothing for a value outside the range or a bar without a range.
std::optional<TPixelRange> TrackBarSegmentGet(const TTrackBarScale &scale, const TTrackBarChannel &channel,
                                              int value);

// The band across a horizontal bar that highlights are painted in: the channel (from the thumb's
// top to its bottom) less 4 pixels at the top and the bottom, or with `lower` 9 pixels off the top
// and reaching the bottom.
QRect TrackBarHighlightBand(const QRect &channel, bool lower);

// When the bar's change and delayed-change events are due.
class TTrackBarEventRule
{
public:
    explicit TTrackBarEventRule(int position) : m_lastReported(position) {}

    // The change event is due only for a position that differs from the last one reported, which
    // it then becomes.
    bool ChangeDue(int position);
    // DelayedChangeStart: with the delay enabled the position is remembered and the delay timer
    // must (re)start (true); without it nothing happens.
    bool DelayStart(bool delayEnabled, int position);
    // The position the delayed-change event reports when the delay runs out.
    int DelayedPosition() const { return m_delayedPosition; }

private:
    int m_lastReported;
    int m_delayedPosition = 0;
};
