/*
 * Fills a combo box with named colours. Each item holds its QColor as item data and shows a
 * 12-pixel swatch icon. Item 0 is the custom colour, followed by the standard, extended and system
 * lists in that order. SelectedSet matches a colour by RGBA against the items after the first and
 * otherwise stores it in item 0. Activating item 0 asks CustomColorAsk for a new custom colour
 * before colorChanged is emitted.
 */
#include "Source/Controls/SV_ColorBox.h"

#include <QApplication>
#include <QColorDialog>
#include <QPalette>
#include <QPixmap>

namespace {

constexpr int SwatchSize = 12;

QIcon Swatch(const QColor &color)
{
    QPixmap pixmap(SwatchSize, SwatchSize);
    pixmap.fill(color);
    return QIcon(pixmap);
}

} // namespace

const QString TSV_ColorBox::CustomName = QStringLiteral("Custom...");

QList<TSV_NamedColor> TSV_ColorBox::StandardColors()
{
    return {{QStringLiteral("Black"), QColor(0x00, 0x00, 0x00)},   {QStringLiteral("Maroon"), QColor(0x80, 0x00, 0x00)},
            {QStringLiteral("Green"), QColor(0x00, 0x80, 0x00)},   {QStringLiteral("Olive"), QColor(0x80, 0x80, 0x00)},
            {QStringLiteral("Navy"), QColor(0x00, 0x00, 0x80)},    {QStringLiteral("Purple"), QColor(0x80, 0x00, 0x80)},
            {QStringLiteral("Teal"), QColor(0x00, 0x80, 0x80)},    {QStringLiteral("Gray"), QColor(0x80, 0x80, 0x80)},
            {QStringLiteral("Silver"), QColor(0xC0, 0xC0, 0xC0)},  {QStringLiteral("Red"), QColor(0xFF, 0x00, 0x00)},
            {QStringLiteral("Lime"), QColor(0x00, 0xFF, 0x00)},    {QStringLiteral("Yellow"), QColor(0xFF, 0xFF, 0x00)},
            {QStringLiteral("Blue"), QColor(0x00, 0x00, 0xFF)},    {QStringLiteral("Fuchsia"), QColor(0xFF, 0x00, 0xFF)},
            {QStringLiteral("Aqua"), QColor(0x00, 0xFF, 0xFF)},    {QStringLiteral("White"), QColor(0xFF, 0xFF, 0xFF)}};
}

QList<TSV_NamedColor> TSV_ColorBox::ExtendedColors()
{
    return {{QStringLiteral("Money Green"), QColor(0xC0, 0xDC, 0xC0)},
            {QStringLiteral("Sky Blue"), QColor(0xA6, 0xCA, 0xF0)},
            {QStringLiteral("Cream"), QColor(0xFF, 0xFB, 0xF0)},
            {QStringLiteral("Medium Gray"), QColor(0xA4, 0xA0, 0xA0)}};
}

QList<TSV_NamedColor> TSV_ColorBox::SystemColors()
{
    const QPalette palette = QApplication::palette();
    // Each name maps to a palette role in the active group. Several names share a role, so their
    // colours are equal. The palette is read at each call.
    const std::pair<const char *, QPalette::ColorRole> roles[] = {
        {"ScrollBar", QPalette::Button},
        {"Background", QPalette::Window},
        {"ActiveCaption", QPalette::Highlight},
        {"InactiveCaption", QPalette::Mid},
        {"Menu", QPalette::Window},
        {"Window", QPalette::Base},
        {"WindowFrame", QPalette::Shadow},
        {"MenuText", QPalette::WindowText},
        {"WindowText", QPalette::Text},
        {"CaptionText", QPalette::HighlightedText},
        {"ActiveBorder", QPalette::Button},
        {"InactiveBorder", QPalette::Button},
        {"AppWorkSpace", QPalette::Dark},
        {"Highlight", QPalette::Highlight},
        {"HighlightText", QPalette::HighlightedText},
        {"BtnFace", QPalette::Button},
        {"BtnShadow", QPalette::Dark},
        {"GrayText", QPalette::PlaceholderText},
        {"BtnText", QPalette::ButtonText},
        {"InactiveCaptionText", QPalette::WindowText},
        {"BtnHighlight", QPalette::Light},
        {"3DDkShadow", QPalette::Shadow},
        {"3DLight", QPalette::Midlight},
        {"InfoText", QPalette::ToolTipText},
        {"InfoBk", QPalette::ToolTipBase},
    };
    QList<TSV_NamedColor> colors;
    for (const auto &[name, role] : roles)
        colors.append({QString::fromLatin1(name), palette.color(QPalette::Active, role)});
    return colors;
}

TSV_ColorBox::TSV_ColorBox(QWidget *parent) : QComboBox(parent)
{
    CustomColorAsk = [this](const QColor &current) { return QColorDialog::getColor(current, this); };
    // The custom item starts black; its colour is replaced whenever a colour without its own item
    // is selected or chosen in the dialog.
    ItemAdd(CustomName, Qt::black);
    for (const auto &list : {StandardColors(), ExtendedColors(), SystemColors()})
        for (const TSV_NamedColor &color : list)
            ItemAdd(color.name, color.color);
    setMaxVisibleItems(16);
    // Black matches the Black item at index 1, so a new box shows that item rather than the custom
    // one.
    SelectedSet(Qt::black);
    connect(this, &QComboBox::activated, this, &TSV_ColorBox::Activated);
}

void TSV_ColorBox::ItemAdd(const QString &name, const QColor &color)
{
    addItem(Swatch(color), name, color);
}

QColor TSV_ColorBox::Selected() const
{
    return currentData().value<QColor>();
}

void TSV_ColorBox::SelectedSet(const QColor &color)
{
    // By value: a colour read back from text may carry another colour model.
    for (int i = 1; i < count(); ++i)
        if (itemData(i).value<QColor>().rgba() == color.rgba()) {
            setCurrentIndex(i);
            return;
        }
    CustomColorSet(color);
    setCurrentIndex(0);
}

void TSV_ColorBox::CustomColorSet(const QColor &color)
{
    setItemData(0, color);
    setItemIcon(0, Swatch(color));
}

void TSV_ColorBox::Activated(int index)
{
    if (index == 0) {
        // After activation item 0 is current, so Selected gives the custom colour that the dialog
        // starts from.
        const QColor chosen = CustomColorAsk(Selected());
        if (chosen.isValid())
            CustomColorSet(chosen);
    }
    // Emitted on every activation, including a cancelled dialog or choosing the item already
    // selected.
    emit colorChanged(Selected());
}
