/*
 * Tests the bounds store, which keeps each group's control geometry and window state as text of
 * the form "#path#item:value|...#", keyed by group name. A group is defined with BoundsGroupAdd on
 * a form and its controls, written with BoundsSave and applied with BoundsRestore. The text moves
 * to and from a settings section. Most tests need the store's start-up item run first, which
 * StoreSetUp does for the length of the test. In the text, 0 is height, 1 left, 2 top, 3 width and
 * 5 window state, where state 0 is normal, 1 minimised and 2 maximised.
 */
#include "xuLib/GUI/Common/BoundsStore.h"

#include "Platform/Registry/Registry.h"
#include "tests/support/TestChildProcess.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/InitializationsExt.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Runs the store's start-up item for the test's life; the items are registered once per process.
class StoreSetUp
{
public:
    StoreSetUp()
    {
        // The static makes registration happen only on the first construction, while every
        // construction still runs the items. The destructor runs the finalizations so the next
        // test starts afresh.
        static const bool registered = (BoundsStoreRegister(), true);
        Q_UNUSED(registered);
        InitializationsProcess();
    }
    ~StoreSetUp() { FinalizationsProcess(); }
};

// Forms also store their window state; plain controls store only position and size.
const TBoundsSetItems FormItems{bsiHeight, bsiLeft, bsiTop, bsiWidth, bsiWindowState};
const TBoundsSetItems ControlItems{bsiHeight, bsiLeft, bsiTop, bsiWidth};

// A form with two child controls whose names share a beginning.
struct TestForm
{
    // The first child's name extends the form's name, as in "frmTest1", so lookups by name must
    // not match on a shared beginning. The nested control is stored by the dotted path
    // "Panel.Inner".
    explicit TestForm(const QString &name = QStringLiteral("frmTest"))
    {
        form.setObjectName(name);
        panel1->setObjectName(name + QStringLiteral("1"));
        panel->setObjectName(QStringLiteral("Panel"));
        inner->setObjectName(QStringLiteral("Inner"));
    }
    // Lists a child before the form, and the saved text keeps this order.
    TBoundsControlItems Entries() { return {{panel1, ControlItems}, {&form, FormItems}, {inner, ControlItems}}; }

    QWidget form;
    // The children are owned by form and deleted with it.
    QWidget *panel1 = new QWidget(&form);
    QWidget *panel = new QWidget(&form);
    QWidget *inner = new QWidget(panel);
};

} // namespace

TEST(BoundsStore, TextIsParsedByPath)
{
    struct Case
    {
        QString text;
        QList<TBoundsTextEntry> entries;
    };
    // Items whose number is missing or not a number, or that lack a colon, are dropped. A kept
    // value may be non-numeric or empty, since the text is only split here. An empty string or a
    // lone "#" gives no entries.
    const Case cases[] = {
        {QStringLiteral("#frmMain#0:600|1:120|2:80|3:800|5:0|#"),
         {{QStringLiteral("frmMain"),
           {{0, QStringLiteral("600")}, {1, QStringLiteral("120")}, {2, QStringLiteral("80")},
            {3, QStringLiteral("800")}, {5, QStringLiteral("0")}}}}},
        {QStringLiteral("#Panel1#0:30|#Panel#0:50|#"),
         {{QStringLiteral("Panel1"), {{0, QStringLiteral("30")}}}, {QStringLiteral("Panel"), {{0, QStringLiteral("50")}}}}},
        {QStringLiteral("#Frame.Panel#x:1|:2|3|4:abc|1:|#"),
         {{QStringLiteral("Frame.Panel"), {{4, QStringLiteral("abc")}, {1, QString()}}}}},
        {QString(), {}},
        {QStringLiteral("#"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QList<TBoundsTextEntry> entries = BoundsTextParse(c.text);
        // Asserting stops the loop from indexing past the shorter list.
        ASSERT_EQ(entries.size(), c.entries.size());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].path, c.entries[i].path);
            EXPECT_EQ(entries[i].items, c.entries[i].items);
        }
    }
}

TEST(BoundsStore, FormAndControlsRoundTrip)
{
    StoreSetUp setUp;
    TBoundsStore store;
    TestForm saved;
    // For geometry (110, 90, 500, 400), the form's entry reads 0:400|1:110|2:90|3:500, that is
    // height, left, top and width.
    saved.form.setGeometry(110, 90, 500, 400);
    saved.panel1->setGeometry(1, 2, 30, 40);
    saved.inner->setGeometry(5, 6, 70, 80);
    store.BoundsGroupAdd(QStringLiteral("frmTest"), &saved.form, saved.Entries());
    store.BoundsSave(QStringLiteral("frmTest"), &saved.form);
    // The form is stored under its own name, and the never-shown form writes state 0.
    EXPECT_EQ(store.ValueGet(QStringLiteral("frmTest")),
              QStringLiteral("#frmTest1#0:40|1:1|2:2|3:30|#frmTest#0:400|1:110|2:90|3:500|5:0|"
                             "#Panel.Inner#0:80|1:5|2:6|3:70|#"));

    TestForm restored;
    // A fresh form with the same names gets every saved rectangle back, which shows controls are
    // found by name, not by pointer.
    EXPECT_TRUE(store.BoundsGroupAddAndRestore(QStringLiteral("frmTest"), &restored.form, restored.Entries()));
    EXPECT_EQ(restored.form.geometry(), QRect(110, 90, 500, 400));
    EXPECT_EQ(restored.panel1->geometry(), QRect(1, 2, 30, 40));
    EXPECT_EQ(restored.inner->geometry(), QRect(5, 6, 70, 80));
}

TEST(BoundsStore, FormIsWrittenByClassNameWhenTheGroupNamesIt)
{
    StoreSetUp setUp;
    TBoundsStore store;
    QWidget form;
    form.setObjectName(QStringLiteral("frmMain"));
    form.setGeometry(10, 20, 300, 200);
    // The group name is the form's class name followed by "Bounds". The form's entry is then
    // written under "QWidget" instead of its object name "frmMain".
    store.BoundsGroupAdd(QStringLiteral("QWidgetBounds"), &form, {{&form, {bsiWidth}}});
    store.BoundsSave(QStringLiteral("QWidgetBounds"), &form);
    EXPECT_EQ(store.ValueGet(QStringLiteral("QWidgetBounds")), QStringLiteral("#QWidget#3:300|#"));
}

TEST(BoundsStore, MaximisedWindowRoundTripsWithItsEarlierNormalSize)
{
    StoreSetUp setUp;
    TBoundsStore store;
    const QString group = QStringLiteral("Panel");
    {
        // The form "Panel" holds "Panel1", stored first: its values must not stand in for the form's.
        TestForm first(QStringLiteral("Panel"));
        // The first save, in the normal state, records the normal geometry.
        first.form.setGeometry(100, 120, 400, 300);
        first.panel1->setGeometry(3, 4, 50, 60);
        first.form.show();
        store.BoundsGroupAdd(group, &first.form, first.Entries());
        store.BoundsSave(group, &first.form);
        // After maximising, the saved entry keeps the earlier normal geometry and only changes the
        // state to 2.
        first.form.showMaximized();
        ASSERT_TRUE(first.form.windowState() & Qt::WindowMaximized);
        store.BoundsSave(group, &first.form);
    }
    EXPECT_TRUE(store.ValueGet(group).contains(QStringLiteral("#Panel#0:300|1:100|2:120|3:400|5:2|#")))
        << store.ValueGet(group).toStdString();

    TestForm second(QStringLiteral("Panel"));
    // Restoring applies the normal geometry and then maximises, so normalGeometry holds the stored
    // rectangle and showNormal returns to it.
    ASSERT_TRUE(store.BoundsGroupAddAndRestore(group, &second.form, second.Entries()));
    second.form.show();
    EXPECT_TRUE(second.form.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(second.form.normalGeometry(), QRect(100, 120, 400, 300));
    second.form.showNormal();
    EXPECT_EQ(second.form.geometry(), QRect(100, 120, 400, 300));
    EXPECT_EQ(second.panel1->geometry(), QRect(3, 4, 50, 60));
}

TEST(BoundsStore, MaximisedWindowWithoutEarlierValueKeepsItsNormalGeometry)
{
    StoreSetUp setUp;
    TBoundsStore store;
    QWidget form;
    form.setObjectName(QStringLiteral("frmMain"));
    // With no earlier stored value, a maximised form writes its normal geometry (50, 60, 320, 240)
    // with state 2.
    form.setGeometry(50, 60, 320, 240);
    form.show();
    form.showMaximized();
    store.BoundsGroupAdd(QStringLiteral("frmMain"), &form, {{&form, FormItems}});
    store.BoundsSave(QStringLiteral("frmMain"), &form);
    EXPECT_EQ(store.ValueGet(QStringLiteral("frmMain")), QStringLiteral("#frmMain#0:240|1:50|2:60|3:320|5:2|#"));
}

TEST(BoundsStore, AKeptWindowStateStandsInForTheFormsOwnUntilItIsDropped)
{
    StoreSetUp setUp;
    const struct
    {
        const char *label;
        Qt::WindowStates own;
        int kept;
        const char *saved;
    } cases[] = {
        {"minimised, kept normal", Qt::WindowMinimized, 0, "#frmMain#0:240|1:50|2:60|3:320|5:0|#"},
        {"minimised from maximised, kept maximised", Qt::WindowMinimized | Qt::WindowMaximized, 2,
         "#frmMain#0:240|1:50|2:60|3:320|5:2|#"},
        {"normal, kept minimised", Qt::WindowNoState, 1, "#frmMain#0:240|1:50|2:60|3:320|5:1|#"},
        {"minimised, its own", Qt::WindowMinimized, -1, "#frmMain#0:240|1:50|2:60|3:320|5:1|#"},
    };
    // A fresh store per case means no earlier value affects the saved state. The form is never
    // shown, so its geometry stays as set.
    for (const auto &c : cases) {
        TBoundsStore store;
        QWidget form;
        form.setObjectName(QStringLiteral("frmMain"));
        form.setGeometry(50, 60, 320, 240);
        form.setWindowState(c.own);
        store.BoundsGroupAdd(QStringLiteral("frmMain"), &form, {{&form, FormItems}});
        // A kept state of 0, 1 or 2 is written instead of the form's own state. With -1 the form's
        // own state is used, where a minimised flag gives 1 even when maximised is also set.
        BoundsKeptWindowStateSet(&form, c.kept);
        store.BoundsSave(QStringLiteral("frmMain"), &form);
        EXPECT_EQ(store.ValueGet(QStringLiteral("frmMain")), QString::fromLatin1(c.saved)) << c.label;

        // After the kept state is dropped, the form's own state is written again.
        BoundsKeptWindowStateSet(&form, -1);
        store.BoundsSave(QStringLiteral("frmMain"), &form);
        EXPECT_TRUE(store.ValueGet(QStringLiteral("frmMain")).endsWith(
            c.own & Qt::WindowMinimized ? QStringLiteral("5:1|#") : QStringLiteral("5:0|#")))
            << c.label << ": dropped";
    }
}

TEST(BoundsStore, MissingControlsAndValuesAreSkipped)
{
    StoreSetUp setUp;
    TBoundsStore store;
    TestForm form;
    form.panel1->setGeometry(1, 2, 30, 40);
    // Without a definition or a stored value nothing happens.
    EXPECT_FALSE(store.BoundsRestore(QStringLiteral("frmTest"), &form.form));
    store.BoundsGroupAdd(QStringLiteral("frmTest"), &form.form, form.Entries());
    EXPECT_FALSE(store.BoundsRestore(QStringLiteral("frmTest"), &form.form));

    store.BoundsSave(QStringLiteral("frmTest"), &form.form);
    const QString saved = store.ValueGet(QStringLiteral("frmTest"));

    // A renamed control is skipped on restore and on save; a group with no control found keeps its value.
    QWidget other;
    other.setObjectName(QStringLiteral("frmOther"));
    auto *renamed = new QWidget(&other);
    renamed->setObjectName(QStringLiteral("Renamed"));
    renamed->setGeometry(9, 9, 9, 9);
    // Restore reports true because a stored value exists, yet no stored path matches a control on
    // the other form, so the renamed child keeps its geometry.
    EXPECT_TRUE(store.BoundsRestore(QStringLiteral("frmTest"), &other));
    EXPECT_EQ(renamed->geometry(), QRect(9, 9, 9, 9));
    // A save that finds none of the group's controls keeps the earlier text unchanged.
    store.BoundsSave(QStringLiteral("frmTest"), &other);
    EXPECT_EQ(store.ValueGet(QStringLiteral("frmTest")), saved);
}

TEST(BoundsStore, UnparsableStoredNumbersAreIgnored)
{
    StoreSetUp setUp;
    TBoundsStore store;
    const QString folder = QStringLiteral("\\Software\\Xarn\\Kivo");
    TRegistryIniFile settings(folder);
    settings.WriteString(QStringLiteral("Bounds"), QStringLiteral("frmTest"),
                         QStringLiteral("#frmTest1#0:abc|1:7|2:|3:33|#"));
    store.LoadFromSettings(settings, QStringLiteral("Bounds"));
    TestForm form;
    form.panel1->setGeometry(1, 2, 30, 40);
    EXPECT_TRUE(store.BoundsGroupAddAndRestore(QStringLiteral("frmTest"), &form.form, form.Entries()));
    // The height "abc" and the empty top cannot be read as numbers and are skipped, so only left 7
    // and width 33 change the panel: (1, 2, 30, 40) becomes (7, 2, 33, 40).
    EXPECT_EQ(form.panel1->geometry(), QRect(7, 2, 33, 40));
}

TEST(BoundsStore, RegistrationErrors)
{
    StoreSetUp setUp;
    TBoundsStore store;
    TestForm form;
    // Listing the same control twice in one group is refused.
    EXPECT_EQ(ErrorOf([&] {
                  store.BoundsGroupAdd(QStringLiteral("frmTest"), &form.form,
                                       {{form.panel1, ControlItems}, {form.panel1, {bsiWidth}}});
              }),
              QStringLiteral("Internal Error: TBoundsStore.BoundsGroupAdd, frmTest1 appeared twice"));

    struct Case
    {
        TAlign align;
        TBoundsSetItem item;
        bool refused;
    };
    // A control's Align property limits which items it may store. A client-aligned control refuses
    // width, height and left. Top refuses width but takes height, bottom refuses top, left refuses
    // height but takes width, and right refuses left. alNone and alCustom take the items tried.
    const Case cases[] = {
        {alClient, bsiWidth, true},  {alClient, bsiHeight, true}, {alClient, bsiLeft, true},
        {alTop, bsiWidth, true},     {alTop, bsiHeight, false},   {alBottom, bsiTop, true},
        {alLeft, bsiHeight, true},   {alLeft, bsiWidth, false},   {alRight, bsiLeft, true},
        {alNone, bsiLeft, false},    {alCustom, bsiTop, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << AlignName(c.align).toStdString() << " "
                                        << BoundsSetItemName(c.item).toStdString());
        // The panel is a child of the form and is destroyed at the end of each pass.
        QWidget panel(&form.form);
        panel.setObjectName(QStringLiteral("pnlClient"));
        panel.setProperty("Align", int(c.align));
        const QString message =
            ErrorOf([&] { store.BoundsGroupAdd(QStringLiteral("frmTest"), &form.form, {{&panel, {c.item}}}); });
        if (c.refused)
            EXPECT_EQ(message, QStringLiteral("BoundsStore - cannot store ") + BoundsSetItemName(c.item)
                                   + QStringLiteral(" of control with align ") + AlignName(c.align)
                                   + QStringLiteral(", control: pnlClient: QWidget"));
        else
            EXPECT_EQ(message, QStringLiteral("<none>"));
    }

    // An item number outside the enumeration and a control without a name are both refused with
    // EBoundsStore.
    EXPECT_THROW(store.BoundsGroupAdd(QStringLiteral("frmTest"), &form.form,
                                      {{form.panel1, {TBoundsSetItem(9)}}}),
                 EBoundsStore);
    QWidget unnamed(&form.form);
    EXPECT_THROW(store.BoundsGroupAdd(QStringLiteral("frmTest"), &form.form, {{&unnamed, {bsiWidth}}}), EBoundsStore);
}

TEST(BoundsStore, ItemsWithoutHandlerFailOnSaveAndRestore)
{
    StoreSetUp setUp;
    TBoundsStore store;
    TestForm form;
    // Each BoundsGroupAdd with the same name replaces the group's definition. These three items
    // have no handler for a plain QWidget, so saving fails, naming the control class and the item
    // number.
    for (TBoundsSetItem item : {bsiColumns, bsiPosition, bsiVisibility}) {
        store.BoundsGroupAdd(QStringLiteral("frmTest"), &form.form, {{form.panel1, {item}}});
        EXPECT_EQ(ErrorOf([&] { store.BoundsSave(QStringLiteral("frmTest"), &form.form); }),
                  QStringLiteral("Not Registered: Control: QWidget, ABoundsSetItem: %1").arg(int(item)));
    }
    // A width-only definition saves and leaves a stored value, so the following restore gets as
    // far as the unhandled columns item.
    store.BoundsGroupAdd(QStringLiteral("frmTest"), &form.form, {{form.panel1, {bsiWidth}}});
    store.BoundsSave(QStringLiteral("frmTest"), &form.form);
    store.BoundsGroupAdd(QStringLiteral("frmTest"), &form.form, {{form.panel1, {bsiWidth, bsiColumns}}});
    EXPECT_THROW(store.BoundsRestore(QStringLiteral("frmTest"), &form.form), EBoundsStore);
    // The window-state item on a child control rather than the form also fails on save.
    store.BoundsGroupAdd(QStringLiteral("frmTest"), &form.form, {{form.panel1, {bsiWindowState}}});
    EXPECT_THROW(store.BoundsSave(QStringLiteral("frmTest"), &form.form), EBoundsStore);
}

TEST(BoundsStore, SettingsSectionRoundTrip)
{
    StoreSetUp setUp;
    const QString section = QStringLiteral("Bounds");
    TRegistryIniFile settings(QStringLiteral("\\Software\\Xarn\\Kivo"));
    settings.WriteString(section, QStringLiteral("BarManager"), QStringLiteral("kept"));
    settings.WriteString(section, QStringLiteral("frmOld"), QStringLiteral("#frmOld#3:10|#"));

    TBoundsStore store;
    // Loading takes every name in the section, including values this store did not write.
    store.LoadFromSettings(settings, section);
    EXPECT_EQ(store.ValueGet(QStringLiteral("frmOld")), QStringLiteral("#frmOld#3:10|#"));
    TestForm form;
    form.form.setGeometry(10, 20, 300, 200);
    store.BoundsGroupAdd(QStringLiteral("frmTest"), &form.form, {{&form.form, FormItems}});
    store.BoundsSave(QStringLiteral("frmTest"), &form.form);
    // A name added after loading survives the save, and the earlier names keep their values
    // alongside the store's new entry.
    settings.WriteString(section, QStringLiteral("Other"), QStringLiteral("left alone"));
    store.SaveToSettings(settings, section);

    QStringList lines;
    settings.ReadSectionValues(section, lines);
    // Sorted so the comparison does not depend on the order the section is read in.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("BarManager=kept"), QStringLiteral("Other=left alone"), QStringLiteral("frmOld=#frmOld#3:10|#"),
                                  QStringLiteral("frmTest=#frmTest#0:200|1:10|2:20|3:300|5:0|#")}));

    TBoundsStore reloaded;
    reloaded.LoadFromSettings(settings, section);
    EXPECT_EQ(reloaded.ValueGet(QStringLiteral("frmTest")), store.ValueGet(QStringLiteral("frmTest")));
    // An unknown group gives an empty string.
    EXPECT_EQ(reloaded.ValueGet(QStringLiteral("Missing")), QString());
}

TEST(BoundsStore, BoundsKeptOnAScreen)
{
    // Two side-by-side screens: the first 1920 wide, the second starting at x 1920.
    const QList<QRect> screens{{0, 0, 1920, 1040}, {1920, 0, 1280, 1024}};
    struct Case
    {
        QRect bounds, expected;
    };
    // Bounds that overlap a screen enough stay as they are. An 800-wide window at x 5000 moves to
    // 1120, which is 1920 - 800, putting its right edge at the first screen's right edge. A window
    // above the top or with only 10 pixels visible is pushed fully onto the first screen. A
    // 20-pixel window must lie wholly on a screen. A window larger than the screens and off screen
    // takes the first screen's rectangle.
    const Case cases[] = {
        {{100, 100, 800, 600}, {100, 100, 800, 600}},
        {{2000, 100, 800, 600}, {2000, 100, 800, 600}},     // on the second screen
        {{-8, -8, 1936, 1056}, {-8, -8, 1936, 1056}},       // overlapping the edges
        {{1890, 500, 400, 300}, {1890, 500, 400, 300}},     // across both screens
        {{5000, 100, 800, 600}, {1120, 100, 800, 600}},     // beyond every screen
        {{100, -700, 800, 600}, {100, 0, 800, 600}},        // above
        {{-790, 100, 800, 600}, {0, 100, 800, 600}},        // only 10 pixels visible
        {{-5, -5, 20, 20}, {0, 0, 20, 20}},                 // a small window needs all of it on screen
        {{100, 100, 3000, 2000}, {100, 100, 3000, 2000}},   // larger than the screen, partly visible
        {{4000, 3000, 3000, 2000}, {0, 0, 1920, 1040}},     // larger and off screen
    };
    for (const Case &c : cases)
        EXPECT_EQ(BoundsKeepOnScreen(c.bounds, screens), c.expected) << c.bounds.x() << "," << c.bounds.y();
    // With no screens, the bounds come back unchanged.
    EXPECT_EQ(BoundsKeepOnScreen({5000, 0, 10, 10}, {}), QRect(5000, 0, 10, 10));
}

TEST(BoundsStore, RestoredFormLandsOnAnExistingScreen)
{
    StoreSetUp setUp;
    TBoundsStore store;
    TRegistryIniFile settings(QStringLiteral("\\Software\\Xarn\\Kivo"));
    // Left 9000 and top 7000 lie far outside any screen.
    settings.WriteString(QStringLiteral("Bounds"), QStringLiteral("frmTest"),
                         QStringLiteral("#frmTest#0:200|1:9000|2:7000|3:300|5:0|#"));
    store.LoadFromSettings(settings, QStringLiteral("Bounds"));
    TestForm form;
    ASSERT_TRUE(store.BoundsGroupAddAndRestore(QStringLiteral("frmTest"), &form.form, {{&form.form, FormItems}}));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The restored form must end inside the primary screen's available area with its stored size
    // of 300 by 200.
    EXPECT_TRUE(screen.contains(form.form.geometry())) << form.form.geometry().x() << "," << form.form.geometry().y();
    EXPECT_EQ(form.form.size(), QSize(300, 200));
}

TEST(BoundsStore, GlobalStoreFollowsTheInitializationItems)
{
    // Checks the store before the first start-up of the process.
    if (TestChild::RunInFreshProcess())
        return;
    EXPECT_EQ(ErrorOf([] { GlobalBoundsStore(); }), QStringLiteral("BoundsStore was not Initialized"));
    BoundsStoreRegister();
    InitializationsProcess();
    TBoundsStore &store = GlobalBoundsStore();
    // After initialization, every call returns the same store.
    EXPECT_EQ(&GlobalBoundsStore(), &store);

    QWidget form;
    form.setObjectName(QStringLiteral("frmMain"));
    form.setWindowTitle(QStringLiteral("Kivo Rizi"));
    // The form is shown so the message after finalization can list it by name, class and title.
    form.show();
    FinalizationsProcess();
    // After finalization, the access error names the store and lists the shown form.
    const QString message = ErrorOf([] { GlobalBoundsStore(); });
    EXPECT_TRUE(message.startsWith(QStringLiteral(
        "Attempt to access to not yet created or already freed GlobalBoundsStore (GBS)\r\n\r\n"
        "frmMain: QWidget Kivo Rizi\r\n\r\n")))
        << message.toStdString();
}
