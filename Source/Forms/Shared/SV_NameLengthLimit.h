#pragma once

// A line edit for a name that is stored as a file or folder name: an edit that would make the name
// too long to store is refused as it is typed or pasted, and a tip beside the edit says why at
// once. A text set by the program is not checked here: the check at save time stays. Main thread.

#include <QString>

#include <functional>

class QLineEdit;

// fits: whether a name can be stored; tooLong: what the tip says when it cannot. The edit owns what
// this makes.
void NameLengthLimitSet(QLineEdit *edit, std::function<bool(const QString &name)> fits, const QString &tooLong);
