#pragma once

// An owner-drawn grid of equal cells, without grid lines or scroll bars: the owner paints every
// cell and hears of the cell the left mouse button presses. Cells that do not fit are cut off.
// Main thread only; owned by its parent widget; it takes no outside input.

#include <QSize>
#include <QWidget>

#include <functional>

class TSV_DrawGrid : public QWidget
{
    Q_OBJECT

public:
    using TDrawCellEvent = std::function<void(QPainter &canvas, int column, int row, const QRect &rect)>;
    using TCellEvent = std::function<void(int column, int row)>;

    explicit TSV_DrawGrid(QWidget *parent = nullptr);

    int ColCount() const { return m_colCount; }
    void ColCountSet(int count);
    int RowCount() const { return m_rowCount; }
    void RowCountSet(int count);
    QSize DefaultCellSize() const { return m_cellSize; }
    void DefaultCellSizeSet(const QSize &size);

    // The cell's rectangle in the grid (cell (0, 0) at the top left).
    QRect CellRect(int column, int row) const;
    // The cell under the point; (-1, -1) outside every cell.
    QPoint CellAt(const QPoint &point) const;

    QSize sizeHint() const override;

    TDrawCellEvent OnDrawCell;
    TCellEvent OnClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int m_colCount = 0;
    int m_rowCount = 0;
    QSize m_cellSize{64, 24};
};
