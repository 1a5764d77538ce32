#pragma once

// The labelled track bar: the toolkit's slider with number labels painted under its tick marks,
// highlighted channel segments for marked values, an optional selection range, and a delayed-change
// event that fires once after the user has stopped moving the thumb. Main thread only; owned by its
// parent widget; it takes no outside input. The rules it paints and fires by live in ExTrackBarRules.
//
// The bar itself keeps to the band before LabelsLeftTop (above the labels of a horizontal bar, left
// of those of a vertical one) when the band is at least as thick as the thumb; the labels take the
// rest. A tick position other than NoTicks is the automatic tick style; with NoTicks the labels
// switch themselves off at the next paint.

#include "Source/Controls/ExTrackBarRules.h"

#include <QColor>
#include <QList>
#include <QSlider>
#include <QString>
#include <QTimer>

#include <functional>

class QPainter;
class QStyleOptionSlider;

class TExTrackBar : public QSlider
{
    Q_OBJECT
    Q_PROPERTY(bool DelayEnabled READ DelayEnabled WRITE DelayEnabledSet)
    Q_PROPERTY(uint DelayInterval READ DelayInterval WRITE DelayIntervalSet)
    Q_PROPERTY(bool Labels READ Labels WRITE LabelsSet)
    Q_PROPERTY(bool LabelsFirstLast READ LabelsFirstLast WRITE LabelsFirstLastSet)
    Q_PROPERTY(int LabelsLeftTop READ LabelsLeftTop WRITE LabelsLeftTopSet)
    Q_PROPERTY(QString LabelsText READ LabelsText WRITE LabelsTextSet)
    Q_PROPERTY(int LabelsFactor READ LabelsFactor WRITE LabelsFactorSet)
    Q_PROPERTY(ExTrackBarTypes::TLabelsFactorOperation LabelsFactorOperation READ LabelsFactorOperation WRITE
                   LabelsFactorOperationSet)
    Q_PROPERTY(int LabelsInterval READ LabelsInterval WRITE LabelsIntervalSet)
    Q_PROPERTY(bool SelEnable READ SelEnable WRITE SelEnableSet)
    Q_PROPERTY(QList<int> Ticks READ Ticks)

public:
    using TNotifyEvent = std::function<void(TExTrackBar *sender)>;
    using TDelayedChangeEvent = std::function<void(TExTrackBar *sender, int position)>;

    // Navy.
    static constexpr QRgb HighlightColorDefault = 0xFF000080;

    // A horizontal bar from 0 to 10, page size 2, tick marks below, labelled every page size.
    explicit TExTrackBar(QWidget *parent = nullptr);

    bool DelayEnabled() const { return m_delayEnabled; }
    void DelayEnabledSet(bool enabled) { m_delayEnabled = enabled; }
    // Milliseconds from the last DelayedChangeStart to OnDelayedChange; also the delay timer's interval.
    uint DelayInterval() const { return m_delayInterval; }
    void DelayIntervalSet(uint milliseconds);
    bool Labels() const { return m_labels; }
    // On also moves tick marks from above (or none) to below and so makes the tick style automatic.
    void LabelsSet(bool on);
    bool LabelsFirstLast() const { return m_labelsFirstLast; }
    void LabelsFirstLastSet(bool on);
    // The labels' top (horizontal bar) or left (vertical bar).
    int LabelsLeftTop() const { return m_labelsLeftTop; }
    void LabelsLeftTopSet(int pixels);
    // Appended to every label.
    QString LabelsText() const { return m_labelsText; }
    void LabelsTextSet(const QString &text);
    int LabelsFactor() const { return m_labelsFactor; }
    // 0 is refused: the factor stays as it was.
    void LabelsFactorSet(int factor);
    TLabelsFactorOperation LabelsFactorOperation() const { return m_labelsFactorOperation; }
    void LabelsFactorOperationSet(TLabelsFactorOperation operation);
    int LabelsInterval() const { return m_labelsInterval; }
    // Values of 0 or below become 1.
    void LabelsIntervalSet(int interval);
    // Shows the range SelStart..SelEnd in the channel.
    bool SelEnable() const { return m_selEnable; }
    void SelEnableSet(bool on);
    int SelStart() const { return m_selStart; }
    void SelStartSet(int value);
    int SelEnd() const { return m_selEnd; }
    void SelEndSet(int value);
    // The values whose channel segment is highlighted.
    const QList<int> &Ticks() const { return m_ticks; }
    void TickAdd(int value);
    void TicksClear();
    // Without its thumb the bar shows no position and cannot be dragged.
    bool SliderVisible() const { return m_sliderVisible; }
    void SliderVisibleSet(bool visible);
    QColor HighlightColor() const { return m_highlightColor; }
    void HighlightColorSet(const QColor &color);
    bool HighlightLower() const { return m_highlightLower; }
    void HighlightLowerSet(bool on);

    // Called by the owner from its change handler: with DelayEnabled remembers the position and
    // restarts the delay timer, whose run-out stops it and calls OnDelayedChange with that position.
    void DelayedChangeStart();
    bool DelayPending() const { return m_delayTimer.isActive(); }

    // The channel (the groove along the bar, the thumb's extent across it) and the thumb, in the
    // bar's coordinates.
    QRect ChannelRect() const;
    QRect ThumbRect() const;
    // Where the bar draws each value's tick mark.
    TTrackBarScale Scale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Only for a position that differs from the last one reported.
    TNotifyEvent OnChange;
    TDelayedChangeEvent OnDelayedChange;

protected:
    void initStyleOption(QStyleOptionSlider *option) const override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct TGeometry;

    TGeometry GeometryGet() const;
    bool Horizontal() const { return orientation() == Qt::Horizontal; }
    void Changed(int position);
    void DelayTimerTimer();
    void SelectionPaint(QPainter &canvas, const TGeometry &geometry) const;
    void HighlightsPaint(QPainter &canvas, const TGeometry &geometry) const;
    void LabelsPaint(QPainter &canvas, const TGeometry &geometry) const;
    void LabelDraw(QPainter &canvas, QPoint topLeft, const QString &text) const;
    // Room for the labels beyond LabelsLeftTop, or 0 while no labels are shown.
    int LabelsThickness() const;
    void LabelsChanged();

    bool m_delayEnabled = false;
    uint m_delayInterval = 100;
    bool m_labels = false;
    bool m_labelsFirstLast = true;
    int m_labelsLeftTop = 30;
    QString m_labelsText;
    int m_labelsFactor = 1;
    TLabelsFactorOperation m_labelsFactorOperation = foMul;
    int m_labelsInterval = 1;
    bool m_selEnable = false;
    int m_selStart = 0;
    int m_selEnd = 0;
    QList<int> m_ticks;
    QColor m_highlightColor = QColor::fromRgb(HighlightColorDefault);
    bool m_highlightLower = false;
    bool m_sliderVisible = true;
    QTimer m_delayTimer;
    TTrackBarEventRule m_eventRule;
};
