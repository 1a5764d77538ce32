#pragma once

// The named colour box: "Custom..." first (choosing it opens the colour dialog; the item keeps
// the colour chosen last), then the standard, extended and system colours, each under its name
// with a swatch. System colours take the application palette's colours when the box is made.
// Main thread only; owned by its parent widget.

#include <QColor>
#include <QComboBox>
#include <QList>
#include <QString>

#include <functional>

struct TSV_NamedColor
{
    QString name;
    QColor color;
};

class TSV_ColorBox : public QComboBox
{
    Q_OBJECT

public:
    static const QString CustomName;
    // The colours after "Custom...", in their order.
    static QList<TSV_NamedColor> StandardColors();
    static QList<TSV_NamedColor> ExtendedColors();
    static QList<TSV_NamedColor> SystemColors();

    explicit TSV_ColorBox(QWidget *parent = nullptr);

    QColor Selected() const;
    // Selects the first item of the colour; a colour without one becomes the custom colour.
    void SelectedSet(const QColor &color);

    // Asks for the custom colour (the colour dialog); an invalid answer keeps the colour. Tests
    // replace it.
    std::function<QColor(const QColor &current)> CustomColorAsk;

signals:
    // The user chose a colour.
    void colorChanged(const QColor &color);

private:
    void ItemAdd(const QString &name, const QColor &color);
    void CustomColorSet(const QColor &color);
    void Activated(int index);
};
