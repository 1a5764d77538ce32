/*
 * Lays cells out at multiples of the default cell size from the top left, and sizes its hint to
 * fit them all; painting and hit tests both rest on that arithmetic. paintEvent hands each cell
 * touching the dirty rectangle to OnDrawCell, with the painter clipped to that cell.
 */
#include "Source/Controls/SV_DrawGrid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>

TSV_DrawGrid::TSV_DrawGrid(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

void TSV_DrawGrid::ColCountSet(int count)
{
    // Negative counts become zero.
    m_colCount = std::max(0, count);
    updateGeometry();
    update();
}

void TSV_DrawGrid::RowCountSet(int count)
{
    m_rowCount = std::max(0, count);
    updateGeometry();
    update();
}

void TSV_DrawGrid::DefaultCellSizeSet(const QSize &size)
{
    m_cellSize = size;
    updateGeometry();
    update();
}

QRect TSV_DrawGrid::CellRect(int column, int row) const
{
    return QRect(QPoint(column * m_cellSize.width(), row * m_cellSize.height()), m_cellSize);
}

QPoint TSV_DrawGrid::CellAt(const QPoint &point) const
{
    if (point.x() < 0 || point.y() < 0 || m_cellSize.isEmpty())
        return {-1, -1};
    const int column = point.x() / m_cellSize.width();
    const int row = point.y() / m_cellSize.height();
    if (column >= m_colCount || row >= m_rowCount)
        return {-1, -1};
    return {column, row};
}

QSize TSV_DrawGrid::sizeHint() const
{
    return QSize(m_colCount * m_cellSize.width(), m_rowCount * m_cellSize.height());
}

void TSV_DrawGrid::paintEvent(QPaintEvent *event)
{
    if (!OnDrawCell)
        return;
    QPainter canvas(this);
    for (int column = 0; column < m_colCount; ++column) {
        for (int row = 0; row < m_rowCount; ++row) {
            const QRect cell = CellRect(column, row);
            if (!event->rect().intersects(cell))
                continue;
            canvas.save();
            canvas.setClipRect(cell);
            OnDrawCell(canvas, column, row, cell);
            canvas.restore();
        }
    }
}

void TSV_DrawGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint cell = CellAt(event->position().toPoint());
    // A left press outside every cell is swallowed rather than passed to QWidget.
    if (cell.x() >= 0 && OnClick)
        OnClick(cell.x(), cell.y());
}
