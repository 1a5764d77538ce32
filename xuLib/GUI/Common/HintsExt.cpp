/*
 * Splits a hint at its first "|" and gives the short part to a widget's or action's tooltip and
 * the long part to its status tip.
 */
#include "xuLib/GUI/Common/HintsExt.h"

#include <QAction>
#include <QWidget>

THintParts HintSplit(const QString &hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return {hint, hint};
    // Only the first bar splits, so "a|b|c" gives the short part "a" and the long part "b|c".
    return {hint.left(bar), hint.mid(bar + 1)};
}

void HintSet(QWidget *control, const QString &hint)
{
    const THintParts parts = HintSplit(hint);
    control->setToolTip(parts.shortHint);
    control->setStatusTip(parts.longHint);
}

void HintSet(QAction *action, const QString &hint)
{
    const THintParts parts = HintSplit(hint);
    action->setToolTip(parts.shortHint);
    action->setStatusTip(parts.longHint);
}
