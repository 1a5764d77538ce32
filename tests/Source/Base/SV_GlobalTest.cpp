/*
 * Checks the shared helpers by running tables of inputs through them: camera name validation,
 * zero-padded camera numbers, date-time formatting with exclusion flags, conversion of time
 * components and next-image intervals into fractions of a day, product tags, web folder paths and
 * the license text lookup. Name validation runs under a scripted prompter that records every
 * dialog, so each case can check both whether a warning was shown and its exact text. Where input
 * is rejected, the tests compare the thrown exception's message.
 */
#include "Source/Base/SV_Global.h"

#include "tests/support/ScriptedPrompter.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

// 15 March 2007 14:05:09.123 as days since 1899-12-30.
constexpr double MarchAfternoon = 39156 + (14 * 3600 + 5 * 60 + 9.123) / 86400;

} // namespace

// A valid name must return true and show no prompt. An invalid one shows exactly one OK-only
// warning and then throws EAbort. Blank and whitespace-only names get the "specify" text. Names
// with any listed punctuation or any control character (CR/LF, tab, 0x01, ESC, 0x7F) get the
// character-list text. Bytes above 0x7F are accepted.
TEST(SV_Global, NameValidateTexts)
{
    const QByteArray charsText = "The name of camera is incorrect.\r\n"
                                 "Please don't use the following characters: / \\ * ? | : \" < >";
    struct Case {
        const char *name;
        QByteArray warning;  // empty: valid
    } cases[] = {
        {"Front door", ""},
        {"   ", "Please specify camera name"},
        {"", "Please specify camera name"},
        {"Back:door", charsText},
        {"a/b", charsText},
        {"a\\b", charsText},
        {"a*b", charsText},
        {"a?b", charsText},
        {"a\"b", charsText},
        {"a<b", charsText},
        {"a>b", charsText},
        {"a|b", charsText},
        {"Front\r\n[Catalogue]", charsText},
        {"Tab\tbed", charsText},
        {"Nul\x01", charsText},
        {"Escape\x1B[2J", charsText},
        {"Delete\x7F", charsText},
        {"Caf\xE9 \xA0", ""},
    };
    for (const Case &c : cases) {
        // Built from Latin-1, so each byte of the table becomes exactly one character, including
        // those at 0x7F and above.
        const QString name = QString::fromLatin1(c.name);
        if (c.warning.isEmpty()) {
            TScriptedPrompter prompter;
            EXPECT_TRUE(NameValidate(QStringLiteral("camera"), name)) << c.name;
            EXPECT_TRUE(prompter.Prompts().isEmpty()) << c.name;
            continue;
        }
        // One scripted OK reply for the single warning that an invalid name is expected to raise.
        TScriptedPrompter prompter({mrOk});
        // Rejection is reported by throwing after the warning, not by returning false.
        EXPECT_THROW(NameValidate(QStringLiteral("camera"), name), EAbort) << c.name;
        ASSERT_EQ(prompter.Prompts().size(), 1) << c.name;
        EXPECT_EQ(prompter.Last().type, mtWarning) << c.name;
        EXPECT_EQ(prompter.Last().buttons, TMsgDlgButtons{mbOK}) << c.name;
        // Compared as Latin-1 bytes so the message matches the QByteArray table, including the
        // CRLF between its two sentences.
        EXPECT_EQ(prompter.Last().message.toLatin1(), c.warning) << c.name;
    }
}

TEST(SV_Global, CameraNumberToStr)
{
    // Numbers are zero-padded to at least three digits; wider ones such as 1234 are kept whole,
    // not cut.
    const std::pair<unsigned, const char *> cases[] = {{0, "000"}, {7, "007"}, {42, "042"}, {999, "999"}, {1234, "1234"}};
    for (const auto &[number, text] : cases)
        EXPECT_EQ(CameraNumberToStr(number), QString::fromLatin1(text));
}

TEST(SV_Global, DateTimeToStrFormat)
{
    // A 12-hour layout with a colon before the milliseconds. DTF_ExcludeSec alone drops only the
    // seconds, so 09 disappears but 123 stays, giving "02:05:123".
    const std::pair<int, const char *> cases[] = {
        {0, "03/15/2007 02:05:09:123 PM"},
        {DTF_ExcludeMSec, "03/15/2007 02:05:09 PM"},
        {DTF_ExcludeSec, "03/15/2007 02:05:123 PM"},
        {DTF_ExcludeSec | DTF_ExcludeMSec, "03/15/2007 02:05 PM"},
    };
    for (const auto &[flags, text] : cases)
        EXPECT_EQ(DateTimeToStrFormat(flags, MarchAfternoon), QString::fromLatin1(text)) << flags;
    // Flags 3 give the same minutes-only layout as both exclusions together. A whole day number is
    // midnight, shown as 12:00 AM, and adding 0.5 day gives noon, 12:00 PM.
    EXPECT_EQ(DateTimeToStrFormat(3, 39156), QStringLiteral("03/15/2007 12:00 AM"));
    EXPECT_EQ(DateTimeToStrFormat(3, 39156.5), QStringLiteral("03/15/2007 12:00 PM"));
    // Each of these values is rejected with the same message, including 7, which also holds all
    // the bits of the accepted 3.
    for (int flags : {4, 7, -1}) {
        try {
            DateTimeToStrFormat(flags, MarchAfternoon);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << flags;
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), QStringLiteral("DateTimeToStrFormat: Only sec and msec are excludeable"));
        }
    }
}

TEST(SV_Global, IntervalsInDays)
{
    // Components 0 to 4 are milliseconds, seconds, minutes, hours and days as fractions of one
    // day; for example a minute is 1/1440 because 24 × 60 = 1440.
    const std::pair<int, double> components[] = {
        {0, 1.0 / 86400000}, {1, 1.0 / 86400}, {2, 1.0 / 1440}, {3, 1.0 / 24}, {4, 1}};
    for (const auto &[component, days] : components)
        EXPECT_DOUBLE_EQ(DateTimeComponentToDateTimeInterval(component), days) << component;
    // The values just below and just above the handled range.
    for (int component : {-1, 5}) {
        try {
            DateTimeComponentToDateTimeInterval(component);
            ADD_FAILURE() << component;
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), QStringLiteral("DateTimeComponentToDateTimeInterval: component is not handled"));
        }
    }

    // Going backward makes the interval negative, so 2 hours back is -2/24. A frame unit yields 0
    // days whatever the count.
    struct Case {
        bool forward;
        int value;
        TSV_NextImageIntervalUnit unit;
        double days;
    } cases[] = {
        {true, 30, niiuMinute, 30.0 / 1440}, {false, 2, niiuHour, -2.0 / 24}, {true, 3, niiuDay, 3},
        {false, 5, niiuFrame, 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(NextImageIntervalToDays(c.forward, c.value, c.unit), c.days);
}

TEST(SV_Global, ProductTagsInOrder)
{
    QStringList tags;
    ProductTagsGet(tags);
    const QStringList expected = {
        QStringLiteral("SetupFile"),        QStringLiteral("KivoSetup.exe"),
        QStringLiteral("ProductName"),      QStringLiteral("Kivo"),
        QStringLiteral("ProductNameUpper"), QStringLiteral("KIVO"),
        QStringLiteral("ApplicationName"),  QStringLiteral("Kivo Rizi"),
        QStringLiteral("CompanyName"),      QStringLiteral("Kivo LLC"),
        QStringLiteral("CompanyNameUpper"), QStringLiteral("KIVORIZI.EXAMPLE"),
        QStringLiteral("CompanyDomainCapitalized"), QStringLiteral("Kivorizi.example"),
        QStringLiteral("CompanyDomainUpper"), QStringLiteral("KIVORIZI.EXAMPLE"),
        QStringLiteral("CopyrightYear"),    QString::number(QDate::currentDate().year()),
    };
    EXPECT_EQ(tags, expected);
    // The live reseller info must still hold the build-time URL; the URL tests change only the
    // reseller id and restore it.
    EXPECT_EQ(ResellerInfo().CompanyURL, SV_ResellerInfoBuild.CompanyURL);
}

TEST(SV_Global, WebFolders)
{
    // A trailing separator on the root does not double, and the result always ends with a slash.
    EXPECT_EQ(WebFolderGet(QStringLiteral("/opt/kivo")), QStringLiteral("/opt/kivo/web/"));
    EXPECT_EQ(WebFolderGet(QStringLiteral("/opt/kivo/")), QStringLiteral("/opt/kivo/web/"));
    EXPECT_EQ(WebSharedImagesFolderGet(QStringLiteral("/opt/kivo")), QStringLiteral("/opt/kivo/web/Shared/Images/"));
}

// The test binary carries no License resource, so the lookup throws an Exception naming the
// missing resource instead of returning empty text.
TEST(SV_Global, LicenseTextNeedsItsResource)
{
    QString text;
    try {
        LicenseAgreementTextGet(text);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The resource \"License\" is missing"));
    }
}
