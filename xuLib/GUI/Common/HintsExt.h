#pragma once

// Hints of controls and actions: "Short|Long" gives the short part as the tooltip and the long part
// as the status tip (shown in the window's status bar); a hint without "|" is both. Main thread.

#include <QString>

class QAction;
class QWidget;

struct THintParts
{
    QString shortHint;
    QString longHint;
};

// Splits at the first "|".
THintParts HintSplit(const QString &hint);

void HintSet(QWidget *control, const QString &hint);
void HintSet(QAction *action, const QString &hint);
