/*
 * Switches a progress bar between its busy indicator and a normal range, and sets up a plain-text
 * edit as a fixed-width, read-only text view. The range in force before the marquee is kept as a
 * dynamic property on the bar itself, so switching off needs no other state.
 */
#include "xuLib/GUI/Common/ComCtrlsExt.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPoint>
#include <QProgressBar>
#include <QVariant>

namespace {

// The range a bar had before its marquee was switched on.
constexpr char RangeBeforeMarquee[] = "kivoRangeBeforeMarquee";

} // namespace

bool ProgressBarMarqueeSet(QProgressBar *progressBar, bool on, int interval)
{
    Q_UNUSED(interval);
    if (!progressBar)
        return false;
    // Qt shows the busy indicator exactly when minimum and maximum are both 0, so a bar set to
    // 0..0 by other code also counts as on.
    const bool marquee = progressBar->minimum() == 0 && progressBar->maximum() == 0;
    if (marquee == on)
        return false;
    if (on) {
        // The QPoint holds the minimum in x and the maximum in y.
        progressBar->setProperty(RangeBeforeMarquee, QPoint(progressBar->minimum(), progressBar->maximum()));
        progressBar->setRange(0, 0);
    } else {
        const QVariant saved = progressBar->property(RangeBeforeMarquee);
        const QPoint range = saved.isValid() ? saved.toPoint() : QPoint(0, 100);
        progressBar->setRange(range.x(), range.y());
        // Clearing the property means a later switch-off without a fresh switch-on falls back to
        // 0..100.
        progressBar->setProperty(RangeBeforeMarquee, QVariant());
    }
    return true;
}

void MemoFixedTextSetup(QPlainTextEdit *memo, int columns, int lines)
{
    memo->setReadOnly(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    memo->setFont(fixed);
    const QFontMetrics metrics(memo->font());
    // Example: 80 columns in a font 7 px wide give 82 × 7 = 574 px; the height is lines times the
    // line spacing.
    memo->setMinimumSize(metrics.horizontalAdvance(QString(columns + 2, u'x')), metrics.lineSpacing() * lines);
}
