#pragma once

// Grid arrangement of a container's children, safe focusing and enabling a control with its children,
// and the caption label of a control.

#include <QList>
#include <QRect>
#include <QSize>

class QLabel;
class QString;
class QWidget;

// Order of the cells: row by row, or column by column.
enum TControlsGridOrder { cgoRows = 0, cgoColumns = 1 };

// Bounds of count controls in a grid over a client area of the given size. With rows = -1 the
// row count follows from the columns, otherwise the column count from the rows. Cell sizes are
// real numbers; positions and sizes are rounded, halves to the even neighbour; the margins are
// added to the position and taken twice off the size. An order other than cgoRows and cgoColumns
// places nothing (empty result). Raises Exception for no columns (with rows = -1) or no rows.
QList<QRect> ControlsGridBoundsCalc(int count, int rows, int columns, int topMargin, int order, QSize clientSize,
                                    int leftMargin);

// Places the container's visible child widgets, in child order, in such a grid over its contents.
void ControlsArrangeInGrid(int rows, int columns, int topMargin, int order, QWidget *container, int leftMargin);

// Shows the control, then gives it the focus when it accepts focus and it and all its parents are
// enabled and not hidden.
void ControlShowAndFocus(QWidget *control);

// Sets the enabled state of the control and of every control inside it (windows excepted),
// recursively, children before their parent; each keeps its own state afterwards.
void ControlsEnable(QWidget *control, bool enabled);

// A label with the caption whose mnemonic focuses the buddy control.
QLabel *BuddyLabelMake(const QString &caption, QWidget *buddy, QWidget *parent);
