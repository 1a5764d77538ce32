/*
 * Paints labels, highlighted segments and a selection band over a QSlider and filters its change
 * events. The style's slider geometry is read through GeometryGet each time it is needed. The
 * placement and event rules come from ExTrackBarRules. initStyleOption narrows the slider to the
 * band before LabelsLeftTop, so the style's own painting and hit testing and these overlays all
 * use the same geometry.
 */
#include "Source/Controls/ExTrackBar.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QMouseEvent>
#include <QStyleOptionSlider>
#include <QStylePainter>

#include <algorithm>
#include <climits>

// The geometry of one paint or query, taken from the style with the narrowed style option.
struct TExTrackBar::TGeometry
{
    QRect channel;
    QRect thumb;
    TTrackBarScale scale;

    // Projects the channel onto the axis along the bar. The end is exclusive (left + width), as
    // TTrackBarChannel requires.
    TTrackBarChannel Along(bool horizontal) const
    {
        return horizontal ? TTrackBarChannel{channel.left(), channel.left() + channel.width(), thumb.width()}
                          : TTrackBarChannel{channel.top(), channel.top() + channel.height(), thumb.height()};
    }
};

// The event rule starts with 0 as the last reported position, the slider's starting value. A first
// valueChanged therefore fires OnChange only for a value other than 0.
TExTrackBar::TExTrackBar(QWidget *parent) : QSlider(Qt::Horizontal, parent), m_eventRule(0)
{
    setRange(0, 10);
    setPageStep(2);
    setSingleStep(1);
    setTickPosition(TicksBelow);
    // Labels every page step, here 2: values 2, 4, 6 and 8 plus the ends.
    m_labelsInterval = pageStep();
    LabelsSet(true);
    m_delayTimer.setSingleShot(true);
    m_delayTimer.setInterval(int(m_delayInterval));
    connect(&m_delayTimer, &QTimer::timeout, this, &TExTrackBar::DelayTimerTimer);
    connect(this, &QAbstractSlider::valueChanged, this, &TExTrackBar::Changed);
}

void TExTrackBar::DelayIntervalSet(uint milliseconds)
{
    m_delayInterval = milliseconds;
    // QTimer takes an int, so intervals above INT_MAX run at INT_MAX, while DelayInterval still
    // reports the stored value.
    m_delayTimer.setInterval(int(std::min<uint>(milliseconds, INT_MAX)));
}

void TExTrackBar::LabelsSet(bool on)
{
    m_labels = on;
    if (on && (tickPosition() == NoTicks || tickPosition() == TicksAbove))
        setTickPosition(TicksBelow);
    LabelsChanged();
}

void TExTrackBar::LabelsFirstLastSet(bool on)
{
    m_labelsFirstLast = on;
    LabelsChanged();
}

void TExTrackBar::LabelsLeftTopSet(int pixels)
{
    m_labelsLeftTop = pixels;
    LabelsChanged();
}

void TExTrackBar::LabelsTextSet(const QString &text)
{
    m_labelsText = text;
    LabelsChanged();
}

void TExTrackBar::LabelsFactorSet(int factor)
{
    // The factor divides under foDiv, so a 0 is kept out here.
    if (factor == 0)
        return;
    m_labelsFactor = factor;
    LabelsChanged();
}

void TExTrackBar::LabelsFactorOperationSet(TLabelsFactorOperation operation)
{
    m_labelsFactorOperation = operation;
    LabelsChanged();
}

void TExTrackBar::LabelsIntervalSet(int interval)
{
    m_labelsInterval = std::max(interval, 1);
    // The interval changes only which labels appear, not LabelsThickness, so no geometry update is
    // needed.
    update();
}

void TExTrackBar::SelEnableSet(bool on)
{
    m_selEnable = on;
    update();
}

void TExTrackBar::SelStartSet(int value)
{
    m_selStart = value;
    update();
}

void TExTrackBar::SelEndSet(int value)
{
    m_selEnd = value;
    update();
}

void TExTrackBar::TickAdd(int value)
{
    m_ticks.append(value);
    update();
}

void TExTrackBar::TicksClear()
{
    m_ticks.clear();
    update();
}

void TExTrackBar::SliderVisibleSet(bool visible)
{
    m_sliderVisible = visible;
    update();
}

void TExTrackBar::HighlightColorSet(const QColor &color)
{
    m_highlightColor = color;
    update();
}

void TExTrackBar::HighlightLowerSet(bool on)
{
    m_highlightLower = on;
    update();
}

void TExTrackBar::DelayedChangeStart()
{
    // QTimer::start restarts a running timer, so each call pushes the run-out back by the full
    // interval. OnDelayedChange fires only once the calls stop.
    if (m_eventRule.DelayStart(m_delayEnabled, value()))
        m_delayTimer.start();
}

void TExTrackBar::DelayTimerTimer()
{
    m_delayTimer.stop();
    // Reports the position remembered at the last DelayedChangeStart, which can differ from
    // value() if the value changed without another call.
    if (OnDelayedChange)
        OnDelayedChange(this, m_eventRule.DelayedPosition());
}

void TExTrackBar::Changed(int position)
{
    // valueChanged reaches here. The rule drops a position equal to the last reported one, and the
    // rule is updated even when no OnChange handler is set.
    if (m_eventRule.ChangeDue(position) && OnChange)
        OnChange(this);
}

void TExTrackBar::LabelsChanged()
{
    // LabelsThickness feeds the size hints, so the layout must re-query them as well as repaint.
    updateGeometry();
    update();
}

void TExTrackBar::initStyleOption(QStyleOptionSlider *option) const
{
    QSlider::initStyleOption(option);
    const int thickness = Horizontal() ? option->rect.height() : option->rect.width();
    // The rect is narrowed only when the band before LabelsLeftTop is thinner than the whole
    // control but at least the style's slider thickness. Example: a horizontal bar 50 high with
    // LabelsLeftTop 30 and a style thickness of 20 gets a 30-pixel rect, and the labels start at y
    // = 30.
    if (m_labelsLeftTop >= thickness || m_labelsLeftTop < style()->pixelMetric(QStyle::PM_SliderThickness, option, this))
        return;
    if (Horizontal())
        option->rect.setHeight(m_labelsLeftTop);
    else
        option->rect.setWidth(m_labelsLeftTop);
}

TExTrackBar::TGeometry TExTrackBar::GeometryGet() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    TGeometry geometry;
    geometry.thumb = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    // The channel takes its length from the groove and its thickness from the thumb.
    geometry.channel = Horizontal() ? QRect(groove.left(), geometry.thumb.top(), groove.width(), geometry.thumb.height())
                                    : QRect(geometry.thumb.left(), groove.top(), geometry.thumb.width(), groove.height());
    // The style draws its tick marks where the thumb's centre is at each value.
    const int length = style()->pixelMetric(QStyle::PM_SliderLength, &option, this);
    geometry.scale.minimum = option.minimum;
    geometry.scale.maximum = option.maximum;
    // Tick marks sit at the thumb's centre, so the scale starts half a slider length into the rect
    // and runs over the space available to the thumb.
    geometry.scale.origin = (Horizontal() ? option.rect.x() : option.rect.y()) + length / 2;
    geometry.scale.span = style()->pixelMetric(QStyle::PM_SliderSpaceAvailable, &option, this);
    geometry.scale.upsideDown = option.upsideDown;
    return geometry;
}

QRect TExTrackBar::ChannelRect() const
{
    return GeometryGet().channel;
}

QRect TExTrackBar::ThumbRect() const
{
    return GeometryGet().thumb;
}

TTrackBarScale TExTrackBar::Scale() const
{
    return GeometryGet().scale;
}

int TExTrackBar::LabelsThickness() const
{
    // Horizontal: LabelsLeftTop plus one line and a pixel, e.g. 30 + 13 + 1 = 44. Vertical: the
    // wider of the minimum's and maximum's labels, which stand in for the width of all labels.
    if (!m_labels || tickPosition() == NoTicks)
        return 0;
    const QFontMetrics metrics(font());
    if (Horizontal())
        return m_labelsLeftTop + metrics.height() + 1;
    const auto width = [&](int value) {
        return metrics.horizontalAdvance(
            TrackBarLabelText(value, m_labelsFactor, m_labelsFactorOperation, m_labelsText));
    };
    return m_labelsLeftTop + std::max(width(minimum()), width(maximum())) + 1;
}

QSize TExTrackBar::sizeHint() const
{
    QSize size = QSlider::sizeHint();
    if (Horizontal())
        size.setHeight(std::max(size.height(), LabelsThickness()));
    else
        size.setWidth(std::max(size.width(), LabelsThickness()));
    return size;
}

QSize TExTrackBar::minimumSizeHint() const
{
    QSize size = QSlider::minimumSizeHint();
    if (Horizontal())
        size.setHeight(std::max(size.height(), LabelsThickness()));
    else
        size.setWidth(std::max(size.width(), LabelsThickness()));
    return size;
}

void TExTrackBar::paintEvent(QPaintEvent *event)
{
    // With the thumb hidden, only the groove and the tick marks are drawn, through the same
    // narrowed style option.
    if (m_sliderVisible) {
        QSlider::paintEvent(event);
    } else {
        // The slider's own painting less the thumb.
        QStylePainter painter(this);
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.subControls = QStyle::SC_SliderGroove;
        if (tickPosition() != NoTicks)
            option.subControls |= QStyle::SC_SliderTickmarks;
        painter.drawComplexControl(QStyle::CC_Slider, option);
    }
    // Labels need tick marks; with NoTicks the Labels property is switched off here, so it stays
    // off even if ticks return.
    const bool labels = m_labels && tickPosition() != NoTicks;
    if (m_labels && !labels)
        m_labels = false;
    if (!m_selEnable && !labels)
        return;
    const TGeometry geometry = GeometryGet();
    QPainter canvas(this);
    // What is painted into the channel leaves the thumb alone.
    if (m_sliderVisible)
        canvas.setClipRegion(QRegion(rect()).subtracted(QRegion(geometry.thumb)));
    if (m_selEnable)
        SelectionPaint(canvas, geometry);
    if (!labels)
        return;
    // Highlight segments are computed only along a horizontal bar, so a vertical bar shows none.
    if (Horizontal())
        HighlightsPaint(canvas, geometry);
    // Labels lie in their own band, and clipping is lifted so a label under the thumb's column is
    // drawn whole.
    canvas.setClipping(false);
    canvas.setFont(font());
    LabelsPaint(canvas, geometry);
}

void TExTrackBar::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press without passing it on keeps a hidden thumb from being moved with the
    // mouse.
    if (!m_sliderVisible) {
        event->accept();
        return;
    }
    QSlider::mousePressEvent(event);
}

void TExTrackBar::SelectionPaint(QPainter &canvas, const TGeometry &geometry) const
{
    // An empty or reversed selection paints nothing. The ends are clamped to the range before they
    // are mapped to pixels.
    if (m_selEnd <= m_selStart)
        return;
    const int from = geometry.scale.Position(std::max(m_selStart, minimum()));
    const int to = geometry.scale.Position(std::min(m_selEnd, maximum()));
    const QRect &channel = geometry.channel;
    // The band of the highlights, 4 pixels inside the channel on either side.
    const QRect selection = Horizontal()
                                ? QRect(QPoint(std::min(from, to), channel.top() + 4),
                                        QPoint(std::max(from, to), channel.bottom() - 4))
                                : QRect(QPoint(channel.left() + 4, std::min(from, to)),
                                        QPoint(channel.right() - 4, std::max(from, to)));
    canvas.fillRect(selection, palette().color(QPalette::Highlight));
}

void TExTrackBar::HighlightsPaint(QPainter &canvas, const TGeometry &geometry) const
{
    const QRect band = TrackBarHighlightBand(geometry.channel, m_highlightLower);
    const TTrackBarChannel channel = geometry.Along(true);
    // Each marked value is painted separately, so a duplicate value paints the same segment twice.
    // Values outside the range give no segment and are skipped.
    for (int value : m_ticks) {
        const std::optional<TPixelRange> segment = TrackBarSegmentGet(geometry.scale, channel, value);
        if (segment)
            canvas.fillRect(QRect(segment->start, band.top(), segment->end - segment->start, band.height()),
                            m_highlightColor);
    }
}

void TExTrackBar::LabelsPaint(QPainter &canvas, const TGeometry &geometry) const
{
    const TTrackBarLabelSettings settings{m_labelsInterval, m_labelsFirstLast, m_labelsFactor,
                                          m_labelsFactorOperation, m_labelsText};
    const QFontMetrics metrics(font());
    const QList<TTrackBarLabel> labels = TrackBarLabelsGet(geometry.scale, geometry.Along(Horizontal()), settings);
    // Only the length along the bar matters for overlap: the text width on a horizontal bar, the
    // line height on a vertical one.
    const auto size = [&](const QString &text) {
        return Horizontal() ? metrics.horizontalAdvance(text) : metrics.height();
    };
    // Labels stay at least a digit's width apart, so that two never read as one number.
    const int gap = Horizontal() ? metrics.horizontalAdvance(u'0') : 0;
    for (const TTrackBarPlacedLabel &placed :
         TrackBarLabelsPlace(labels, size, Horizontal() ? width() : height(), gap)) {
        if (Horizontal())
            LabelDraw(canvas, QPoint(placed.start, m_labelsLeftTop), placed.label.text);
        else
            LabelDraw(canvas, QPoint(m_labelsLeftTop, placed.start), placed.label.text);
    }
}

void TExTrackBar::LabelDraw(QPainter &canvas, QPoint topLeft, const QString &text) const
{
    // drawText takes the baseline, so the ascent turns the label's top into its baseline.
    const int ascent = canvas.fontMetrics().ascent();
    if (isEnabled()) {
        canvas.setPen(palette().color(QPalette::Normal, QPalette::WindowText));
        canvas.drawText(topLeft + QPoint(0, ascent), text);
        return;
    }
    // Engraved: a copy in the button highlight colour one pixel right and down, then the text in
    // the button shadow colour in place (the system's colours, not those greyed for disabled parts).
    canvas.setPen(palette().color(QPalette::Normal, QPalette::Light));
    canvas.drawText(topLeft + QPoint(1, 1 + ascent), text);
    canvas.setPen(palette().color(QPalette::Normal, QPalette::Dark));
    canvas.drawText(topLeft + QPoint(0, ascent), text);
}
