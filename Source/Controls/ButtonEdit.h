#pragma once

// The button edit: a line edit with one button inside its right end, showing "..." or a picture.
// Main thread only; owned by its parent widget.

#include <QLineEdit>

class QPixmap;
class QToolButton;

class TButtonEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TButtonEdit(QWidget *parent = nullptr);

    // The button shows the picture; a null picture brings "..." back.
    void GlyphSet(const QPixmap &glyph);

    QToolButton *Button;

signals:
    void buttonClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void ButtonPlace();
};
