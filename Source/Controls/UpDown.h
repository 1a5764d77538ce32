#pragma once

// The up-down control: two arrow buttons that step a position by 1 within Min..Max, attached to a
// line edit (its associate) inside whose right end it sits. A step, the Up and Down keys in the
// edit, and PositionSet write the position into the edit as a decimal number. Main thread only;
// owned by the edit it is attached to.

#include <QWidget>

class QLineEdit;
class QToolButton;

class TUpDown : public QWidget
{
    Q_OBJECT

public:
    // Range 0..100, position 0.
    explicit TUpDown(QWidget *parent = nullptr);

    int Min() const { return m_min; }
    void MinSet(int min);
    int Max() const { return m_max; }
    void MaxSet(int max);
    int Position() const { return m_position; }
    // Brought into Min..Max; the edit shows it unless its text already reads that number.
    void PositionSet(int position);

    QLineEdit *Associate() const { return m_associate; }
    void AssociateSet(QLineEdit *edit);

    QToolButton *btnUp;
    QToolButton *btnDown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Step(int delta);
    void Place();

    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
    QLineEdit *m_associate = nullptr;
};
