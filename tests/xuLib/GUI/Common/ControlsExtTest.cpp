/*
 * Tests the grid and control helpers. ControlsGridBoundsCalc splits a client size into equal cells
 * by rows or by columns, and ControlsArrangeInGrid gives such cells to the visible children of a
 * container. ControlShowAndFocus shows a control but focuses it only when its parents and focus
 * policy allow. ControlsEnable switches a widget tree, children before their parent. Table cases
 * compare only the first, second and last cell, since the cells in between follow the same rule.
 */
#include "xuLib/GUI/Common/ControlsExt.h"

#include "Platform/Runtime/Exception.h"

#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

TEST(ControlsExt, GridBoundsTable)
{
    struct Case
    {
        int count, rows, columns, topMargin, order;
        QSize client;
        int leftMargin;
        QList<QRect> expected; // the first, second and last cell (or all when fewer)
    };
    // With rows given, the columns come from the count: 24 over 2 rows gives 12 columns of 1200/12
    // = 100 by 100/2 = 50. With rows -1 and columns 3, 7 controls need 3 rows 30 high, and the
    // last lands at y 60. Rows 2 win over columns 99, giving 3 columns. Fractional widths round to
    // even, so 2.5 gives 2 and 3.5 gives 4. Margins shift each cell and shrink it on both sides:
    // 100 - 2*5 = 90 wide and 50 - 2*3 = 44 high.
    const Case cases[] = {
        // 24 hour buttons in 2 rows: 12 columns.
        {24, 2, 0, 0, cgoRows, {1200, 100}, 0, {{0, 0, 100, 50}, {100, 0, 100, 50}, {1100, 50, 100, 50}}},
        // 5 navigator buttons in 1 row: 5 columns.
        {5, 1, 0, 0, cgoRows, {500, 30}, 0, {{0, 0, 100, 30}, {100, 0, 100, 30}, {400, 0, 100, 30}}},
        // Rows from the columns.
        {7, -1, 3, 0, cgoRows, {300, 90}, 0, {{0, 0, 100, 30}, {100, 0, 100, 30}, {0, 60, 100, 30}}},
        // Column order.
        {5, 2, 99, 0, cgoColumns, {300, 100}, 0, {{0, 0, 100, 50}, {0, 50, 100, 50}, {200, 0, 100, 50}}},
        // Halves go to the even neighbour: cells 2.5 wide.
        {2, 1, 0, 0, cgoRows, {5, 10}, 0, {{0, 0, 2, 10}, {2, 0, 2, 10}}},
        // Cells 3.5 wide.
        {2, 1, 0, 0, cgoRows, {7, 10}, 0, {{0, 0, 4, 10}, {4, 0, 4, 10}}},
        // Margins move the cell and shrink it twice.
        {4, 2, 0, 3, cgoRows, {200, 100}, 5, {{5, 3, 90, 44}, {105, 3, 90, 44}, {105, 53, 90, 44}}},
        // Another order places nothing.
        {4, 2, 0, 0, 2, {200, 100}, 0, {}},
        {0, 2, 0, 0, cgoRows, {200, 100}, 0, {}},
    };
    for (const Case &c : cases) {
        // The pointer difference gives the table index, so a failure names its row.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const QList<QRect> bounds =
            ControlsGridBoundsCalc(c.count, c.rows, c.columns, c.topMargin, c.order, c.client, c.leftMargin);
        // Rows with no expected cells cover an unknown order value and a zero count, for which
        // nothing comes back.
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(bounds.isEmpty());
            continue;
        }
        // ASSERT ends the test when the sizes differ, so bounds[1] and last() are never read from
        // a shorter list. For two-cell rows, the last cell is also the second.
        ASSERT_EQ(bounds.size(), c.count);
        EXPECT_EQ(bounds[0], c.expected[0]);
        EXPECT_EQ(bounds[1], c.expected[1]);
        EXPECT_EQ(bounds.last(), c.expected.last());
    }
}

TEST(ControlsExt, GridWithoutRowsOrColumnsIsRefused)
{
    // Each call leaves the grid with no usable dimension, and Exception must be raised.
    EXPECT_THROW(ControlsGridBoundsCalc(3, -1, 0, 0, cgoRows, {100, 100}, 0), Exception);
    EXPECT_THROW(ControlsGridBoundsCalc(3, 0, 4, 0, cgoRows, {100, 100}, 0), Exception);
}

TEST(ControlsExt, ArrangeInGridPlacesOnlyVisibleChildren)
{
    QWidget container;
    container.resize(400, 100);
    QList<QPushButton *> buttons;
    for (int i = 0; i < 5; ++i)
        buttons.append(new QPushButton(&container));
    // The hidden button is skipped, so the four visible ones fill a 2-by-2 grid of 200-by-50
    // cells. Buttons 2 to 4 take the places after button 0.
    buttons[1]->hide();
    ControlsArrangeInGrid(2, 0, 0, cgoRows, &container, 0);
    EXPECT_EQ(buttons[0]->geometry(), QRect(0, 0, 200, 50));
    EXPECT_EQ(buttons[2]->geometry(), QRect(200, 0, 200, 50));
    EXPECT_EQ(buttons[3]->geometry(), QRect(0, 50, 200, 50));
    EXPECT_EQ(buttons[4]->geometry(), QRect(200, 50, 200, 50));

    QWidget empty;
    // A childless container must be handled without throwing, even with rows -1.
    ControlsArrangeInGrid(-1, 0, 0, cgoRows, &empty, 0);
}

TEST(ControlsExt, ShowAndFocusOnlyWhenTheChainCanTakeIt)
{
    QWidget window;
    auto *panel = new QWidget(&window);
    auto *edit = new QLineEdit(panel);
    auto *other = new QLineEdit(&window);
    window.show();

    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        bool focused;
    };
    const Case cases[] = {
        {"hidden edit is shown and focused", [&] { edit->hide(); }, true},
        {"disabled panel", [&] { panel->setEnabled(false); }, false},
        {"hidden panel", [&] { panel->hide(); }, false},
        {"edit without focus", [&] { edit->setFocusPolicy(Qt::NoFocus); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case first restores an enabled, shown panel, a focusable edit and focus on the
        // other edit, so one case's change does not carry into the next.
        panel->setEnabled(true);
        panel->show();
        edit->setFocusPolicy(Qt::StrongFocus);
        other->setFocus();
        c.arrange();
        ControlShowAndFocus(edit);
        EXPECT_FALSE(edit->isHidden());
        // The edit is shown in every case, but focus moves to it only when nothing in the chain
        // refuses it.
        EXPECT_EQ(window.focusWidget() == edit, c.focused);
    }
}

namespace {

// Records the order in which watched controls change their enabled state.
class EnabledChangeRecorder : public QObject
{
public:
    QStringList names;

protected:
    // Returning false lets every event go on to its target, so the recorder only watches.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange)
            names.append(watched->objectName());
        return false;
    }
};

} // namespace

TEST(ControlsExt, EnableGoesDownToEveryControlChildrenFirst)
{
    QWidget panel;
    panel.setObjectName(QStringLiteral("panel"));
    QWidget group(&panel);
    group.setObjectName(QStringLiteral("group"));
    QLineEdit edit(&group);
    edit.setObjectName(QStringLiteral("edit"));
    QPushButton button(&panel);
    button.setObjectName(QStringLiteral("button"));
    QDialog window(&panel);
    window.setObjectName(QStringLiteral("window"));
    EnabledChangeRecorder recorder;
    for (QObject *control : std::initializer_list<QObject *>{&panel, &group, &edit, &button})
        control->installEventFilter(&recorder);

    // The order edit, group, button, panel shows a depth-first walk that switches children before
    // their parent.
    ControlsEnable(&panel, false);
    EXPECT_EQ(recorder.names, (QStringList{QStringLiteral("edit"), QStringLiteral("group"), QStringLiteral("button"),
                                           QStringLiteral("panel")}));
    // Each control keeps its own state: enabling only the panel leaves the others off; a window
    // with the panel for parent was never switched itself.
    panel.setEnabled(true);
    EXPECT_FALSE(group.isEnabled());
    EXPECT_FALSE(edit.isEnabled());
    EXPECT_TRUE(window.isEnabled());

    // Unlike the plain setEnabled above, ControlsEnable also reaches the descendants that were
    // left off.
    ControlsEnable(&panel, true);
    EXPECT_TRUE(edit.isEnabled());
    EXPECT_TRUE(button.isEnabled());
}
