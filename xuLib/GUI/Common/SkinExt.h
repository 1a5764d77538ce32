#pragma once

// The skin: a look for every window of the program, made of the Fusion style and a palette built
// from the colours of the skin data (tooltips included). No style sheet: an application style sheet
// stops Qt passing a container's palette on to its children, which windows rely on. Widgets that
// draw their own parts read the active skin's colours. A control marked unskinned keeps the style
// and palette the program had before the skin came on. Main thread only; the skin data is the
// program's own resource.
//
// Skin data: a JSON object whose members name the colours of SkinColors as "#rrggbb" texts
// ("panel", "text", "window", "windowText", "button", "buttonText", "highlight",
// "highlightedText", "light", "mid", "dark", "barBackground", "barText", "barSelection",
// "barBorder", "barHighlight").

#include "Platform/Runtime/Exception.h"

#include <QByteArray>
#include <QColor>
#include <QPalette>
#include <QString>

#include <memory>

class QStyle;
class QWidget;

KIVO_DECLARE_EXCEPTION(ESkinData, Exception);

struct SkinColors
{
    QColor panel;
    QColor text;
    QColor window;
    QColor windowText;
    QColor button;
    QColor buttonText;
    QColor highlight;
    QColor highlightedText;
    QColor light;
    QColor mid;
    QColor dark;
    QColor barBackground;
    QColor barText;
    QColor barSelection;
    QColor barBorder;
    QColor barHighlight;
};

// The colours of skin data; raises ESkinData "The skin data is damaged: " and the reason.
SkinColors SkinColorsParse(const QByteArray &data);
// The palette a skin of these colours applies.
QPalette SkinPaletteMake(const SkinColors &colors);

// The skin component. At most one skin is active at a time.
class TSkinData
{
public:
    TSkinData();
    // Deactivates the skin.
    ~TSkinData();
    TSkinData(const TSkinData &) = delete;
    TSkinData &operator=(const TSkinData &) = delete;

    // Takes the colours of the skin data (applied at once while active).
    void LoadFromBytes(const QByteArray &data);
    bool Loaded() const { return m_loaded; }
    const SkinColors &Colors() const { return m_colors; }

    bool Active() const { return m_active; }
    // Activating needs loaded data ("No skin data is loaded") and no other active skin ("Another
    // skin is active"); deactivating brings back the style and palette from before.
    void ActiveSet(bool active);

private:
    friend void SkinDisabledSet(QWidget *control, bool disabled);

    void Apply();
    void ControlsUnskinnedApply();

    bool m_loaded = false;
    bool m_active = false;
    SkinColors m_colors;
    // What the application had before the skin came on; unskinned controls keep it.
    QString m_savedStyleName;
    QPalette m_savedPalette;
    std::unique_ptr<QStyle> m_unskinnedStyle;
};

// The active skin, or none.
const TSkinData *SkinActiveGet();

// The property that keeps a control unskinned (tag 99 of the design): true keeps it in the style
// and palette from before the skin; applied at once while a skin is active, and when one comes on.
inline constexpr const char *SkinDisabledProperty = "skinDisabled";
void SkinDisabledSet(QWidget *control, bool disabled);
