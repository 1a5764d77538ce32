/*
 * Parses skin JSON into SkinColors, builds a palette from them and tracks the one active skin in
 * g_activeSkin. Activating saves the application's style name and a fully explicit copy of its
 * palette, and creates a style of that name for unskinned controls. Apply then sets Fusion and the
 * skin palette and marks every unskinned widget again. SkinDisabledSet stores the property on a
 * control and, while a skin is active, gives the control the saved style and palette or clears
 * them. Deactivating restores unskinned controls first, then the application's style and palette,
 * and only then drops the unskinned style.
 */
#include "xuLib/GUI/Common/SkinExt.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace {

// Set and cleared only by ActiveSet; SkinDisabledSet reads it to reach the saved style and
// palette.
TSkinData *g_activeSkin = nullptr;

// Every parse error is raised as ESkinData with this prefix and the reason.
[[noreturn]] void Damaged(const QString &reason)
{
    throw ESkinData(QStringLiteral("The skin data is damaged: ") + reason);
}

QColor ColorRead(const QJsonObject &object, const char *name)
{
    const QString key = QString::fromLatin1(name);
    const QJsonValue value = object.value(key);
    // A missing key and a non-string value fail alike.
    if (!value.isString())
        Damaged(QStringLiteral("the colour \"%1\" is missing").arg(key));
    const QString text = value.toString();
    // Only "#" and exactly six hex digits pass, so "#fff" and eight-digit forms are rejected
    // before QColor sees them.
    static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!pattern.match(text).hasMatch())
        Damaged(QStringLiteral("the colour \"%1\" is no \"#rrggbb\" text").arg(key));
    return QColor::fromString(text);
}

bool ControlUnskinned(const QWidget *control)
{
    // A control without the property converts to false and counts as skinned.
    return control->property(SkinDisabledProperty).toBool();
}

// The palette with every colour set explicitly, so that no colour follows the application's.
QPalette PaletteExplicit(const QPalette &source)
{
    // Copies the brush of every role in the active, inactive and disabled groups.
    QPalette result;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            result.setBrush(group, QPalette::ColorRole(role), source.brush(group, QPalette::ColorRole(role)));
    return result;
}

void ControlSkinRestore(QWidget *control)
{
    // Clearing the control's own style and palette lets it follow the application's again.
    control->setStyle(nullptr);
    control->setPalette(QPalette());
}

} // namespace

SkinColors SkinColorsParse(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // A JSON syntax error reports the parser's own message.
    if (error.error != QJsonParseError::NoError)
        Damaged(error.errorString());
    if (!document.isObject())
        Damaged(QStringLiteral("no object"));
    const QJsonObject object = document.object();
    SkinColors colors;
    // Colours are read in this order, so the first missing one is the one reported.
    colors.panel = ColorRead(object, "panel");
    colors.text = ColorRead(object, "text");
    colors.window = ColorRead(object, "window");
    colors.windowText = ColorRead(object, "windowText");
    colors.button = ColorRead(object, "button");
    colors.buttonText = ColorRead(object, "buttonText");
    colors.highlight = ColorRead(object, "highlight");
    colors.highlightedText = ColorRead(object, "highlightedText");
    colors.light = ColorRead(object, "light");
    colors.mid = ColorRead(object, "mid");
    colors.dark = ColorRead(object, "dark");
    colors.barBackground = ColorRead(object, "barBackground");
    colors.barText = ColorRead(object, "barText");
    colors.barSelection = ColorRead(object, "barSelection");
    colors.barBorder = ColorRead(object, "barBorder");
    colors.barHighlight = ColorRead(object, "barHighlight");
    return colors;
}

QPalette SkinPaletteMake(const SkinColors &colors)
{
    QPalette palette;
    palette.setColor(QPalette::Window, colors.panel);
    palette.setColor(QPalette::WindowText, colors.text);
    palette.setColor(QPalette::Base, colors.window);
    // Derived shades: 106 and 108 make colours slightly lighter, and darker(150) divides the
    // brightness by 1.5 for the shadow.
    palette.setColor(QPalette::AlternateBase, colors.panel.lighter(106));
    palette.setColor(QPalette::Text, colors.windowText);
    palette.setColor(QPalette::Button, colors.button);
    palette.setColor(QPalette::ButtonText, colors.buttonText);
    palette.setColor(QPalette::BrightText, colors.highlightedText);
    palette.setColor(QPalette::Highlight, colors.highlight);
    palette.setColor(QPalette::HighlightedText, colors.highlightedText);
    palette.setColor(QPalette::Light, colors.light);
    palette.setColor(QPalette::Midlight, colors.button.lighter(108));
    palette.setColor(QPalette::Mid, colors.mid);
    palette.setColor(QPalette::Dark, colors.dark);
    palette.setColor(QPalette::Shadow, colors.dark.darker(150));
    palette.setColor(QPalette::ToolTipBase, colors.window);
    palette.setColor(QPalette::ToolTipText, colors.windowText);
    palette.setColor(QPalette::PlaceholderText, colors.mid);
    palette.setColor(QPalette::Link, colors.highlight);
    // Disabled text, window text and button text, and the disabled highlight, all use the mid
    // colour.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, colors.mid);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, colors.mid);
    return palette;
}

TSkinData::TSkinData() = default;

TSkinData::~TSkinData()
{
    // Destroying an active skin clears g_activeSkin and brings back the previous look.
    ActiveSet(false);
}

void TSkinData::LoadFromBytes(const QByteArray &data)
{
    m_colors = SkinColorsParse(data);
    m_loaded = true;
    // Loading while active applies the new colours at once.
    if (m_active)
        Apply();
}

void TSkinData::ActiveSet(bool active)
{
    // A repeated call with the same state does nothing, so the saved style and palette are never
    // overwritten with the skin's own.
    if (active == m_active)
        return;
    if (active) {
        if (!m_loaded)
            throw ESkinData(QStringLiteral("No skin data is loaded"));
        if (g_activeSkin)
            throw ESkinData(QStringLiteral("Another skin is active"));
        // Saved before Apply replaces the application's style and palette.
        m_savedStyleName = QApplication::style()->name();
        // Every colour is stored explicitly, so unskinned controls keep these colours even after
        // the application palette becomes the skin's.
        m_savedPalette = PaletteExplicit(QApplication::palette());
        // A separate instance owned here, because changing the application style replaces the
        // style the application had.
        m_unskinnedStyle.reset(QStyleFactory::create(m_savedStyleName));
        m_active = true;
        // Set before Apply so that the SkinDisabledSet calls in ControlsUnskinnedApply find the
        // active skin.
        g_activeSkin = this;
        Apply();
        return;
    }
    m_active = false;
    g_activeSkin = nullptr;
    // Unskinned controls are restored while m_unskinnedStyle still exists, since they may still
    // use it.
    for (QWidget *control : QApplication::allWidgets())
        if (ControlUnskinned(control))
            ControlSkinRestore(control);
    QApplication::setStyle(m_savedStyleName);
    QApplication::setPalette(m_savedPalette);
    // Freed only after no control uses it any more.
    m_unskinnedStyle.reset();
}

void TSkinData::Apply()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(SkinPaletteMake(m_colors));
    // Runs after the application palette is set, so unskinned controls get the saved palette back.
    ControlsUnskinnedApply();
}

void TSkinData::ControlsUnskinnedApply()
{
    // Runs on every Apply, including a reload while active, and covers only widgets that exist at
    // that moment.
    for (QWidget *control : QApplication::allWidgets())
        if (ControlUnskinned(control))
            SkinDisabledSet(control, true);
}

const TSkinData *SkinActiveGet()
{
    return g_activeSkin;
}

void SkinDisabledSet(QWidget *control, bool disabled)
{
    // The property is stored even with no active skin, so ControlsUnskinnedApply honours it when a
    // skin comes on.
    control->setProperty(SkinDisabledProperty, disabled);
    if (!g_activeSkin)
        return;
    if (!disabled) {
        ControlSkinRestore(control);
        return;
    }
    // The unskinned style is null when no style of the saved name could be created; the control
    // then keeps its current style but still gets the saved palette.
    if (g_activeSkin->m_unskinnedStyle)
        control->setStyle(g_activeSkin->m_unskinnedStyle.get());
    control->setPalette(g_activeSkin->m_savedPalette);
}
