/*
 * Tests TfrSV_Spin, a whole-number edit with up-down arrows. The tests cover its designed children
 * and the 16-bit range enforced on limits and value. They check that text which is no number
 * within the limits is put back at once, and that stepping by arrows or keys stops at the limits.
 * OnChange is expected only when the value really changes.
 */
#include "Source/Controls/SV_Spin.h"

#include "Source/Controls/UpDown.h"
#include "tests/support/TestHelpers.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

TEST(TfrSV_Spin, StartsAtZeroWithTheDesignedControls)
{
    TfrSV_Spin spin;
    EXPECT_EQ(QString::fromLatin1(spin.metaObject()->className()), QStringLiteral("TfrSV_Spin"));
    EXPECT_EQ(spin.edValue->objectName(), QStringLiteral("edValue"));
    EXPECT_EQ(spin.udValue->objectName(), QStringLiteral("udValue"));
    EXPECT_EQ(spin.edValue->text(), QStringLiteral("0"));
    EXPECT_EQ(spin.Value(), 0);
    // The up-down is tied to the edit whose number it steps.
    EXPECT_EQ(spin.udValue->Associate(), spin.edValue);
    // The arrows sit inside the edit.
    EXPECT_EQ(spin.udValue->parentWidget(), spin.edValue);
    // Focusing the spin passes focus to the edit, so key steps go there.
    EXPECT_EQ(spin.focusProxy(), spin.edValue);
}

TEST(TfrSV_Spin, LimitsAndValueOutsideSixteenBitsRaiseARangeError)
{
    TfrSV_Spin spin;
    spin.MinSet(-5);
    spin.MaxSet(40);
    spin.ValueSet(7);
    struct Case
    {
        const char *name;
        std::function<void()> call;
        const char *error;
    };
    // Run in order on one spin: each limit is accepted at -32768 or 32767 and refused one past, so
    // afterwards Min and Max hold the extremes and the refused values have left Value at 7.
    const Case cases[] = {
        {"Min -32768", [&] { spin.MinSet(-32768); }, "<none>"},
        {"Min -32769", [&] { spin.MinSet(-32769); }, "Range check error"},
        {"Max 32767", [&] { spin.MaxSet(32767); }, "<none>"},
        {"Max 32768", [&] { spin.MaxSet(32768); }, "Range check error"},
        {"Value 32768", [&] { spin.ValueSet(32768); }, "Range check error"},
        {"Value -40000", [&] { spin.ValueSet(-40000); }, "Range check error"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ErrorOf(c.call), QString::fromLatin1(c.error)) << c.name;
    EXPECT_EQ(spin.Min(), -32768);
    EXPECT_EQ(spin.Max(), 32767);
    EXPECT_EQ(spin.Value(), 7);
    spin.ValueSet(-32768);
    EXPECT_EQ(spin.Value(), -32768);
    EXPECT_EQ(spin.edValue->text(), QStringLiteral("-32768"));
}

TEST(TfrSV_Spin, TextThatIsNoNumberInRangeIsPutBackAtOnce)
{
    QList<int> changes;
    TfrSV_Spin spin;
    spin.MinSet(1);
    spin.MaxSet(30);
    spin.ValueSet(7);
    spin.OnChange = [&](TfrSV_Spin *sender) { changes.append(sender->Value()); };

    struct Case
    {
        const char *text;
        const char *shown;
        int value;
    };
    // With limits 1 to 30 and value 7, empty, non-numeric, out-of-range and fractional text all go
    // straight back to the last accepted value; only 30 and 12 replace it.
    const Case cases[] = {
        {"99", "7", 7}, {"", "7", 7}, {"abc", "7", 7}, {"0", "7", 7}, {"-3", "7", 7}, {"31", "7", 7},
        {"30", "30", 30}, {"12", "12", 12}, {"1.5", "12", 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        spin.edValue->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(spin.edValue->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(spin.Value(), c.value);
    }
    // Only the accepted numbers were reported.
    EXPECT_EQ(changes, (QList<int>{30, 12}));

    // Typed: "9" is a number in range, "99" is not and goes back to 9.
    changes.clear();
    spin.edValue->selectAll();
    QTest::keyClicks(spin.edValue, QStringLiteral("99"));
    EXPECT_EQ(spin.edValue->text(), QStringLiteral("9"));
    EXPECT_EQ(spin.Value(), 9);
    EXPECT_EQ(changes, QList<int>{9});
}

TEST(TfrSV_Spin, ArrowsAndKeysStepWithinTheLimits)
{
    int changes = 0;
    TfrSV_Spin spin;
    spin.MinSet(1);
    spin.MaxSet(3);
    spin.ValueSet(2);
    spin.resize(80, 24);
    // Shown so that mouse clicks reach the arrow button.
    spin.show();
    spin.OnChange = [&](TfrSV_Spin *) { ++changes; };
    QTest::mouseClick(spin.udValue->btnUp, Qt::LeftButton);
    EXPECT_EQ(spin.Value(), 3);
    // A step up at the maximum stays at 3 and does not wrap around.
    QTest::mouseClick(spin.udValue->btnUp, Qt::LeftButton);
    EXPECT_EQ(spin.Value(), 3);
    EXPECT_EQ(spin.edValue->text(), QStringLiteral("3"));
    // From 3 the value reaches 1 after two steps and the third is stopped at the limit, so changes
    // counts the first click and two key steps, 3 in all.
    QTest::keyClick(spin.edValue, Qt::Key_Down);
    QTest::keyClick(spin.edValue, Qt::Key_Down);
    QTest::keyClick(spin.edValue, Qt::Key_Down);
    EXPECT_EQ(spin.Value(), 1);
    EXPECT_EQ(spin.edValue->text(), QStringLiteral("1"));
    EXPECT_EQ(changes, 3);
    // Narrower limits bring the value inside them.
    spin.MinSet(2);
    EXPECT_EQ(spin.Value(), 2);
    EXPECT_EQ(spin.edValue->text(), QStringLiteral("2"));
}
