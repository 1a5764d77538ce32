/*
 * Holds the bar's rules with no widget: the value-to-pixel scale, label texts, which labels appear
 * and where, the pixel segment of a marked value, and when events are due. ExTrackBar takes the
 * label list from TrackBarLabelsGet and passes it to TrackBarLabelsPlace. Segments come from
 * TrackBarSegmentGet, and TTrackBarEventRule's state lives in the bar.
 */
#include "Source/Controls/ExTrackBarRules.h"

#include <QStyle>

#include <algorithm>
#include <cmath>

int TTrackBarScale::Position(int value) const
{
    return origin + QStyle::sliderPositionFromValue(minimum, maximum, value, span, upsideDown);
}

QString TrackBarLabelText(int value, int factor, TLabelsFactorOperation operation, const QString &suffix)
{
    // In 64 bits, value times factor cannot overflow.
    qint64 number = value;
    if (operation == foMul)
        number *= factor;
    else if (factor != 0)
        number = qint64(std::nearbyint(double(value) / double(factor)));
    return QString::number(number) + suffix;
}

QList<TTrackBarLabel> TrackBarLabelsGet(const TTrackBarScale &scale, const TTrackBarChannel &channel,
                                        const TTrackBarLabelSettings &settings)
{
    const auto text = [&settings](int value) {
        return TrackBarLabelText(value, settings.factor, settings.operation, settings.suffix);
    };
    QList<TTrackBarLabel> labels;
    const int interval = std::max(settings.interval, 1);
    // Counting in 64 bits keeps minimum + 1 and ++value from overflowing at the ends of the int
    // range. Example: range 0..10 with interval 2 gives 2, 4, 6 and 8, each on the tick mark at
    // Position(value).
    for (qint64 value = qint64(scale.minimum) + 1; value < scale.maximum; ++value)
        if (value % interval == 0)
            labels.append({int(value), text(int(value)), scale.TickMark(int(value - scale.minimum - 1)), tlkInner});
    if (settings.firstLast) {
        // Example: channel start 10, end 110 and thumb 11 give centres 15 and 104; end is
        // exclusive, hence end - 1.
        const int startCentre = channel.start + channel.thumbLength / 2;
        const int endCentre = channel.end - 1 - channel.thumbLength / 2;
        labels.append({scale.minimum, text(scale.minimum), scale.upsideDown ? endCentre : startCentre,
                       scale.upsideDown ? tlkHigh : tlkLow});
        labels.append({scale.maximum, text(scale.maximum), scale.upsideDown ? startCentre : endCentre,
                       scale.upsideDown ? tlkLow : tlkHigh});
    }
    return labels;
}

int TrackBarLabelStart(const TTrackBarLabel &label, int size, int extent)
{
    const int start = label.centre - size / 2;
    switch (label.kind) {
    case tlkLow:
        return std::max(start, 1);
    case tlkHigh:
        // Example: a high label 20 long centred on 104 in an extent of 110 starts at 94, but 114 >
        // 109, so it moves to 89.
        return start + size > extent - 1 ? extent - 1 - size : start;
    case tlkInner:
        break;
    }
    return start;
}

QList<TTrackBarPlacedLabel> TrackBarLabelsPlace(const QList<TTrackBarLabel> &labels,
                                                const std::function<int(const QString &)> &size, int extent,
                                                int gap)
{
    struct TSpan
    {
        int start;
        int end;
    };
    QList<TSpan> taken;
    const auto spanOf = [&](const TTrackBarLabel &label) {
        const int length = size(label.text);
        const int start = TrackBarLabelStart(label, length, extent);
        return TSpan{start, start + length};
    };
    // The end labels take their spans first, so an inner label yields to them even though it comes
    // first in the list.
    for (const TTrackBarLabel &label : labels)
        if (label.kind != tlkInner)
            taken.append(spanOf(label));
    QList<TTrackBarPlacedLabel> placed;
    for (const TTrackBarLabel &label : labels) {
        const TSpan span = spanOf(label);
        if (label.kind == tlkInner) {
            // Two spans are clear when one ends at least `gap` pixels before the other starts.
            // Example: with gap 7, [10,20) and [25,35) clash because 20 + 7 > 25, and the later
            // inner label is dropped.
            const bool clear = std::all_of(taken.cbegin(), taken.cend(), [&](const TSpan &other) {
                return span.end + gap <= other.start || other.end + gap <= span.start;
            });
            if (!clear)
                continue;
            taken.append(span);
        }
        placed.append({label, span.start});
    }
    return placed;
}

std::optional<TPixelRange> TrackBarSegmentGet(const TTrackBarScale &scale, const TTrackBarChannel &channel,
                                              int value)
{
    if (scale.maximum <= scale.minimum || value < scale.minimum || value > scale.maximum)
        return std::nullopt;
    // Example: range 0..10 has inner tick marks for 1..9, numbered 0..8. Value 3 spans Position(3)
    // to Position(4); value 9 spans Position(9) to the channel's end; value 10 is that span
    // shifted.
    const int inner = scale.maximum - scale.minimum - 1; // inner tick marks
    TPixelRange range;
    if (value == scale.minimum) {
        range = {channel.start, scale.TickMark(0)};
    } else if (value < scale.maximum - 1) {
        range = {scale.TickMark(value - scale.minimum - 1), scale.TickMark(value - scale.minimum)};
    } else {
        range = {scale.TickMark(inner - 1), channel.end};
        if (value == scale.maximum && inner > 0) {
            const int spacing = int(std::nearbyint(double(scale.TickMark(inner - 1) - scale.TickMark(0)) / inner));
            range.start += spacing;
            range.end += spacing;
        }
    }
    // An upside-down bar maps values to falling pixels, so the ends are swapped to keep start <=
    // end.
    if (range.end < range.start)
        std::swap(range.start, range.end);
    return range;
}

QRect TrackBarHighlightBand(const QRect &channel, bool lower)
{
    // Example: a channel from y 10 to 39 gives a band from 14 to 35, or with `lower` from 19 to
    // 39.
    return lower ? channel.adjusted(0, 4 + 5, 0, -4 + 4) : channel.adjusted(0, 4, 0, -4);
}

bool TTrackBarEventRule::ChangeDue(int position)
{
    if (position == m_lastReported)
        return false;
    m_lastReported = position;
    return true;
}

bool TTrackBarEventRule::DelayStart(bool delayEnabled, int position)
{
    if (!delayEnabled)
        return false;
    m_delayedPosition = position;
    return true;
}
