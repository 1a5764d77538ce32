/*
 * Tests the skin support: parsing the JSON colour set, the ESkinData messages for damaged data,
 * and how activating a TSkinData changes the application palette and style for every control
 * except those marked with SkinDisabledSet. Only one skin can be active at a time. Deactivating
 * it, or destroying it while it is active, brings back the palette and style seen before. The
 * tests read colours through WindowColor, which first lets pending palette events reach the
 * widget.
 */
#include "xuLib/GUI/Common/SkinExt.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Every colour key is filled in and only panel varies, so single bad values can be fed to the
// parser.
QByteArray SkinDataMake(const QString &panel = QStringLiteral("#dde6f2"))
{
    return QStringLiteral(R"({"panel": "%1", "text": "#1e2b3c", "window": "#ffffff", "windowText": "#1e2b3c",
        "button": "#e6eef8", "buttonText": "#1e2b3c", "highlight": "#3d7cc9", "highlightedText": "#ffffff",
        "light": "#f7fafe", "mid": "#9fb3cc", "dark": "#6e84a3", "barBackground": "#d6e3f3",
        "barText": "#15428b", "barSelection": "#ffe7a2", "barBorder": "#99bbe8", "barHighlight": "#fff4cc"})")
        .arg(panel)
        .toUtf8();
}

// The palette colour a control shows once the application has passed palette changes on.
QColor WindowColor(QWidget &control)
{
    // Palette changes reach widgets through events, so the pending ones are handled before the
    // colour is read.
    QCoreApplication::processEvents();
    // The widgets are never shown, so polishing is forced here to let the style act on them.
    control.ensurePolished();
    return control.palette().color(QPalette::Window);
}

} // namespace

TEST(SkinExt, ColoursAreReadFromTheSkinData)
{
    const SkinColors colors = SkinColorsParse(SkinDataMake());
    EXPECT_EQ(colors.panel, QColor(0xdd, 0xe6, 0xf2));
    EXPECT_EQ(colors.barText, QColor(0x15, 0x42, 0x8b));
    EXPECT_EQ(colors.barHighlight, QColor(0xff, 0xf4, 0xcc));
}

TEST(SkinExt, DamagedSkinDataIsRefused)
{
    struct Case
    {
        QByteArray data;
        QString reason;
    };
    // The panel check fails for a word and for five hex digits alike; a missing key and a
    // non-object top level each have their own reason.
    const Case cases[] = {
        {"[1, 2]", QStringLiteral("no object")},
        {"{}", QStringLiteral("the colour \"panel\" is missing")},
        {SkinDataMake(QStringLiteral("blue")), QStringLiteral("the colour \"panel\" is no \"#rrggbb\" text")},
        {SkinDataMake(QStringLiteral("#12345")), QStringLiteral("the colour \"panel\" is no \"#rrggbb\" text")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        try {
            SkinColorsParse(c.data);
            ADD_FAILURE() << "accepted";
        } catch (const ESkinData &e) {
            EXPECT_EQ(e.message(), QStringLiteral("The skin data is damaged: ") + c.reason);
        }
    }
    // Truncated JSON is refused too; only the exception type is checked here, not the message.
    EXPECT_THROW(SkinColorsParse("{\"panel\": "), ESkinData);
}

TEST(SkinExt, ActivationAppliesAndDeactivationRestores)
{
    const QString styleBefore = QApplication::style()->name();
    const QColor windowBefore = QApplication::palette().color(QPalette::Window);
    QWidget form;
    QPushButton unskinned(&form);
    SkinDisabledSet(&unskinned, true);
    QPushButton skinned(&form);

    TSkinData skin;
    try {
        // Activating with no data loaded must throw and leave no skin active.
        skin.ActiveSet(true);
        ADD_FAILURE() << "activated without data";
    } catch (const ESkinData &e) {
        EXPECT_EQ(e.message(), QStringLiteral("No skin data is loaded"));
    }
    skin.LoadFromBytes(SkinDataMake());
    EXPECT_EQ(SkinActiveGet(), nullptr);
    skin.ActiveSet(true);
    EXPECT_EQ(SkinActiveGet(), &skin);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), skin.Colors().panel);
    EXPECT_EQ(WindowColor(skinned), skin.Colors().panel);
    // Marked before activation, this button keeps the palette from before the skin.
    EXPECT_EQ(WindowColor(unskinned), windowBefore);

    // Containers still pass their palette on to their children.
    QWidget container;
    QWidget inner(&container);
    QPalette white = container.palette();
    white.setColor(QPalette::Window, Qt::white);
    container.setPalette(white);
    // An explicit palette on a plain container still reaches its child while the skin is on.
    EXPECT_EQ(WindowColor(inner), QColor(Qt::white));

    // Marked while the skin is on: unskinned at once; unmarked: skinned again.
    QPushButton late(&form);
    SkinDisabledSet(&late, true);
    EXPECT_EQ(WindowColor(late), windowBefore);
    SkinDisabledSet(&late, false);
    EXPECT_EQ(WindowColor(late), skin.Colors().panel);

    TSkinData other;
    other.LoadFromBytes(SkinDataMake(QStringLiteral("#102030")));
    try {
        // A second skin is refused while the first is active, even when its data is valid.
        other.ActiveSet(true);
        ADD_FAILURE() << "two skins active";
    } catch (const ESkinData &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Another skin is active"));
    }

    skin.ActiveSet(false);
    EXPECT_EQ(SkinActiveGet(), nullptr);
    EXPECT_EQ(QApplication::style()->name(), styleBefore);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), windowBefore);
    EXPECT_EQ(WindowColor(unskinned), windowBefore);
    // The opt-out mark survives deactivation.
    EXPECT_TRUE(unskinned.property(SkinDisabledProperty).toBool());
}

TEST(SkinExt, ControlsMarkedBeforeActivationStayUnskinned)
{
    const QColor windowBefore = QApplication::palette().color(QPalette::Window);
    QWidget form;
    QWidget unskinned(&form);
    SkinDisabledSet(&unskinned, true);
    {
        TSkinData skin;
        skin.LoadFromBytes(SkinDataMake(QStringLiteral("#102030")));
        skin.ActiveSet(true);
        EXPECT_EQ(WindowColor(form), QColor(0x10, 0x20, 0x30));
        EXPECT_EQ(WindowColor(unskinned), windowBefore);
        // Opted-out controls get a style of their own while the skin is active; after the skin is
        // freed they share the form's style again, as checked below.
        EXPECT_NE(unskinned.style(), form.style());
        // Loading other data while active applies it at once.
        skin.LoadFromBytes(SkinDataMake(QStringLiteral("#405060")));
        EXPECT_EQ(WindowColor(form), QColor(0x40, 0x50, 0x60));
        EXPECT_EQ(WindowColor(unskinned), windowBefore);
    }
    // Freeing the active skin deactivates it.
    EXPECT_EQ(SkinActiveGet(), nullptr);
    EXPECT_EQ(WindowColor(form), windowBefore);
    EXPECT_EQ(unskinned.style(), form.style());
}
