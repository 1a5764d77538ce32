/*
 * Computes grid cells for a container's visible children and applies them, with small helpers for
 * focusing, recursive enabling and buddy labels. ControlsGridBoundsCalc only computes and changes
 * nothing. ControlsArrangeInGrid gathers the children, calls it with the contents size and shifts
 * each cell by the contents rect's top-left corner.
 */
#include "xuLib/GUI/Common/ControlsExt.h"

#include "Platform/Runtime/Exception.h"

#include <QLabel>
#include <QWidget>

#include <cmath>

namespace {

int RoundHalfEven(double value)
{
    // Under the default floating-point rounding mode, nearbyint rounds halves to even: 2.5 gives 2
    // and 3.5 gives 4.
    return int(std::nearbyint(value));
}

QList<QWidget *> VisibleChildren(QWidget *container)
{
    QList<QWidget *> result;
    for (QObject *child : container->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // Top-level windows parented here and explicitly hidden widgets are skipped. isHidden
        // ignores hidden ancestors, so the children of a hidden container still count.
        if (widget && !widget->isWindow() && !widget->isHidden())
            result.append(widget);
    }
    return result;
}

} // namespace

QList<QRect> ControlsGridBoundsCalc(int count, int rows, int columns, int topMargin, int order, QSize clientSize,
                                    int leftMargin)
{
    if (count <= 0)
        return {};
    if (rows == -1) {
        if (columns <= 0)
            throw Exception(QStringLiteral("ControlsArrangeInGrid: the column count %1 is not above 0").arg(columns));
        // Ceiling division: 7 controls in 3 columns give 6 / 3 + 1 = 3 rows.
        rows = (count - 1) / columns + 1;
    } else {
        if (rows <= 0)
            throw Exception(QStringLiteral("ControlsArrangeInGrid: the row count %1 is not above 0").arg(rows));
        columns = (count - 1) / rows + 1;
    }
    // The order is checked only after the counts, so bad counts raise even with a bad order.
    if (order != cgoRows && order != cgoColumns)
        return {};

    const double cellWidth = double(clientSize.width()) / columns;
    const double cellHeight = double(clientSize.height()) / rows;
    // Example: a client 300 wide with 3 columns gives cellWidth 100; with leftMargin 4 each cell
    // is 92 wide and the cells start at x = 4, 104 and 204.
    const int width = RoundHalfEven(cellWidth) - 2 * leftMargin;
    const int height = RoundHalfEven(cellHeight) - 2 * topMargin;
    QList<QRect> bounds;
    bounds.reserve(count);
    for (int j = 0; j < count; ++j) {
        // With cgoRows and 3 columns, j = 4 gives row 1, column 1. With cgoColumns and 3 rows, j =
        // 4 gives row 1, column 1, and j = 3 gives row 0, column 1.
        const int row = order == cgoRows ? j / columns : j % rows;
        const int column = order == cgoRows ? j % columns : j / rows;
        bounds.append(QRect(leftMargin + RoundHalfEven(cellWidth * column), topMargin + RoundHalfEven(cellHeight * row),
                            width, height));
    }
    return bounds;
}

void ControlsArrangeInGrid(int rows, int columns, int topMargin, int order, QWidget *container, int leftMargin)
{
    const QList<QWidget *> children = VisibleChildren(container);
    if (children.isEmpty())
        return;
    const QRect client = container->contentsRect();
    const QList<QRect> bounds =
        ControlsGridBoundsCalc(int(children.size()), rows, columns, topMargin, order, client.size(), leftMargin);
    // The bounds hold one rect per child, in the same order as the children list.
    for (qsizetype i = 0; i < bounds.size(); ++i)
        children[i]->setGeometry(bounds[i].translated(client.topLeft()));
}

void ControlShowAndFocus(QWidget *control)
{
    control->show();
    if (control->focusPolicy() == Qt::NoFocus)
        return;
    // The loop walks up to the top-level widget; any disabled or explicitly hidden level stops the
    // focus change.
    for (const QWidget *widget = control; widget; widget = widget->parentWidget())
        if (!widget->isEnabled() || widget->isHidden())
            return;
    control->setFocus(Qt::OtherFocusReason);
}

void ControlsEnable(QWidget *control, bool enabled)
{
    for (QWidget *child : control->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            ControlsEnable(child, enabled);
    control->setEnabled(enabled);
}

QLabel *BuddyLabelMake(const QString &caption, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}
