#pragma once

// The spinner frame: an integer edit with up-down arrows inside it. The edit never keeps a text
// that is no integer within Min..Max: such a text is put back to the up-down's position at once.
// Main thread only; owned by its parent widget.

#include <QFrame>

#include <functional>

class QLineEdit;
class TUpDown;

class TfrSV_Spin : public QFrame
{
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(TfrSV_Spin *sender)>;

    // The edit reads "0"; range 0..100. Focus given to the frame goes to the edit.
    explicit TfrSV_Spin(QWidget *parent = nullptr);

    // The up-down's limits and position; setting one outside -32768..32767 raises ERangeError
    // ("Range check error") and changes nothing.
    int Min() const;
    void MinSet(int min);
    int Max() const;
    void MaxSet(int max);
    int Value() const;
    void ValueSet(int value);

    // Room for any 16-bit number beside the arrows.
    QSize sizeHint() const override;

    QLineEdit *edValue;
    TUpDown *udValue;

    // The up-down took a new text of the edit.
    TNotifyEvent OnChange;

private:
    void edValueChange();
};
