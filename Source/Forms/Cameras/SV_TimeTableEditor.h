#pragma once

// The weekly schedule editor: a painted grid of 24 hours (columns) by 7 days (rows, Sunday at the
// top) over a schedule of its own, in which the user selects a rectangle of hours and marks it to
// record (blue) or not (white). Day, hour and "&All" buttons select rows, columns and the whole
// grid; the description line says the selection in words and the two radio buttons show and set
// its value. Main thread only; owned by its parent (the time-table dialog). Day names come from
// the system locale.

#include "Source/Engine/SV_TimeTable.h"
#include "Source/Forms/Cameras/SV_TimeTableSelection.h"

#include <QFrame>
#include <QList>
#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The grid: a cell per hour and day, filled with the colour of the hour's value; selected cells
// are hatched in silver over it. A press starts a selection, dragging with the left button spans
// it, arrow keys move it (with Shift: span it). Reports selection changes while the mouse moves
// or a key goes down, and once more when the mouse or key is released.
class TSV_TimeTableGrid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int CellWidth = 20;
    static constexpr int CellHeight = 20;

    TSV_TimeTableGrid(const TSV_TimeTable &table, QWidget *parent);

    const TSV_TimeTableSelection &Selection() const { return m_selection; }
    void SelectionSet(const TSV_TimeTableSelection &selection);
    // The cell (hour, day row) under a point of the widget, clipped to the grid.
    QPoint CellAt(QPoint position) const;
    QRect CellRect(int hour, int dayRow) const;
    QSize sizeHint() const override;

signals:
    // The selection changed while the user is still selecting.
    void selecting();
    // The mouse button or key that changed the selection was released.
    void selected();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    const TSV_TimeTable &m_table;
    TSV_TimeTableSelection m_selection;
    // The cell where the selection started.
    QPoint m_anchor;
    // The moving corner of a keyboard selection.
    QPoint m_cursor;
};

class TfrSV_TimeTableEditor : public QFrame
{
    Q_OBJECT

public:
    explicit TfrSV_TimeTableEditor(QWidget *parent = nullptr);

    TSV_TimeTable &TimeTableGet() { return m_timeTable; }
    // Redraws the grid and sets the radio buttons after the schedule changed from outside.
    void TimeTableChanged();

    QGroupBox *gbSelect;
    TSV_TimeTableGrid *dgTimeTable;
    QPushButton *btnAll;
    QList<QPushButton *> dayButtons;  // btnSunday ... btnSaturday, tags 0 to 6
    QList<QPushButton *> hourButtons; // tags 0 to 23
    QLabel *imgDayNight;
    QLabel *imgHourScale;
    QPushButton *btnRecordAlways;
    QPushButton *btnRecordNever;
    QLabel *lblSelected;
    QLabel *lblDescription;
    QGroupBox *gbEdit;
    QRadioButton *rbOnTime;
    QRadioButton *rbOffTime;
    QFrame *shpOnTime;
    QFrame *shpOffTime;

    void btnDayClick(int dayRow);
    void btnHourClick(int hour);
    void btnAllClick();
    // Sets the selection to record (rbOnTime) or not.
    void rbTimeClick(bool record);
    // The whole week to record (tag 0) or not (tag 1); the selection stays.
    void RecordAllClick(int tag);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SelectionSet(const TSV_TimeTableSelection &selection);
    void DescriptionUpdate();
    void RadioUpdate();

    TSV_TimeTable m_timeTable;
};
