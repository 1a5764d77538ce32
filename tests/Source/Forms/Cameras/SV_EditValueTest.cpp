/*
 * Checks the edit-value rules in two ways. A table gives each value kind texts it must accept,
 * texts it must refuse, and the rule sentence that ends its refusal message. A widget test then
 * runs a refused line edit through EditValueValidate and checks four things: a single OK-only
 * warning is shown, the focus moves to that edit, EAbort is thrown, and a later valid text passes
 * with no new prompt.
 */
#include "Source/Forms/Cameras/SV_EditValue.h"

#include "Platform/Runtime/Exception.h"
#include "tests/support/ScriptedPrompter.h"
#include "xuLib/Common/DateTimeExt.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QDateTime>
#include <QLocale>
#include <QVBoxLayout>

TEST(EditValueTest, EachKindAcceptsItsValuesAndNamesItsRuleWhenRefusing)
{
    // Both texts come from the system locale, so the accepted date and time follow the machine's
    // format instead of a fixed pattern.
    const QString today = QLocale::system().toString(QDate(2026, 12, 14), ShortDateFormatGet());
    const QString noon = QLocale::system().toString(QTime(12, 30), QLocale::ShortFormat);
    // Each row holds a kind, texts that must pass, texts that must fail, and its rule sentence.
    // The edge cases differ between kinds: an empty string is refused by most kinds but accepted
    // by evkNoDigits, and a single blank counts as not empty.
    const struct
    {
        TEditValueKind kind;
        QStringList accepted;
        QStringList refused;
        const char *rule;
    } cases[] = {
        {evkNotEmpty, {QStringLiteral("x"), QStringLiteral(" ")}, {QString()}, "Value must be not empty"},
        {evkInteger, {QStringLiteral("42"), QStringLiteral("-7")}, {QString(), QStringLiteral("4.5"), QStringLiteral("x1")},
         "Value must be Integer"},
        {evkCurrency, {QStringLiteral("12"), QStringLiteral("0.5")}, {QString(), QStringLiteral("abc")}, "Value must be Currency"},
        {evkFloat, {QStringLiteral("3.25"), QStringLiteral("-1")}, {QStringLiteral("1.2.3")}, "Value must be Float"},
        {evkDate, {today}, {QStringLiteral("not a date"), QString()}, "Value must be Date"},
        {evkTime, {noon}, {QStringLiteral("25:99"), QStringLiteral("x")}, "Value must be Time"},
        {evkEMail, {QStringLiteral("owner@example.com")}, {QStringLiteral("owner"), QStringLiteral("@example.com")},
         "Value must be EMail"},
        {evkNoDigits, {QStringLiteral("Garden"), QString()}, {QStringLiteral("Cam1"), QStringLiteral("0")},
         "Value must be string with no numerical characters"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        for (const QString &text : c.accepted)
            EXPECT_TRUE(EditValueAccepted(text, c.kind)) << text.toStdString();
        for (const QString &text : c.refused)
            EXPECT_FALSE(EditValueAccepted(text, c.kind)) << text.toStdString();
        // The refusal uses "v" as the value and "F" as the field, so the expected text is the
        // common prefix "'v' is not a valid value for F field. " followed by the row's rule.
        EXPECT_EQ(EditValueRefusalText(QStringLiteral("v"), c.kind, QStringLiteral("F")),
                  QStringLiteral("'v' is not a valid value for F field. ") + QString::fromLatin1(c.rule));
    }
}

TEST(EditValueTest, ARefusedEditGivesTheWarningTakesTheFocusAndAbortsSilently)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *other = new QLineEdit(&window);
    auto *edit = new QLineEdit(QStringLiteral("Cam 2"), &window);
    layout->addWidget(other);
    layout->addWidget(edit);
    window.show();
    // The focus starts on the other edit, so a later focus on the refused edit shows that
    // validation moved it there.
    other->setFocus();

    TScriptedPrompter prompter({mrOk});
    // "Cam 2" contains a digit, so evkNoDigits refuses it. The failure surfaces as an EAbort
    // exception after the warning, not as a false return.
    EXPECT_THROW(EditValueValidate(edit, evkNoDigits, QStringLiteral("Name")), EAbort);
    ASSERT_EQ(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Last().message,
              QStringLiteral("'Cam 2' is not a valid value for Name field. Value must be string with no numerical characters"));
    EXPECT_EQ(prompter.Last().type, mtWarning);
    EXPECT_EQ(prompter.Last().buttons, TMsgDlgButtons{mbOK});
    EXPECT_EQ(window.focusWidget(), edit);

    edit->setText(QStringLiteral("Garden"));
    // With valid text, validation returns true and the prompt count stays at one, so no second
    // warning appeared.
    EXPECT_TRUE(EditValueValidate(edit, evkNoDigits, QStringLiteral("Name")));
    EXPECT_EQ(prompter.Prompts().size(), 1);
}
