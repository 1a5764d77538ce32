/*
 * Table-driven checks of three text rules of the video window: the header caption built from the
 * capture mode, the e-mail alert flag and the blocked-hour flag; the reading of a stored
 * pane-flags string; and the wording of the delete confirmation.
 */
#include "Source/Forms/Cameras/SV_VideoWindowRules.h"

#include <gtest/gtest.h>

TEST(TSV_VideoWindowRules, HeaderTextSaysModeAlertAndBlockedHour)
{
    struct Case
    {
        int mode;
        bool email;
        bool blocked;
        const char *text;
    };
    // Mode 0 reads "Constant Capture" and mode 1 "Record on Motion"; " E" follows only with mode 0
    // and e-mail on, and " - OFF" closes the caption whenever the hour is blocked.
    const Case cases[] = {
        {0, false, false, "name - Constant Capture"},
        {0, true, false, "name - Constant Capture E"},
        {0, true, true, "name - Constant Capture E - OFF"},
        {1, false, false, "name - Record on Motion"},
        // The e-mail mark belongs to constant capture only.
        {1, true, true, "name - Record on Motion - OFF"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VideoWindowHeaderText(QStringLiteral("name"), c.mode, c.email, c.blocked), QLatin1String(c.text));
}

TEST(TSV_VideoWindowRules, StoredPaneFlagsAreReadSafely)
{
    struct Case
    {
        const char *stored;
        int flags;
        bool damaged;
    };
    // Empty text falls back to 3 without a damage mark, and "0" to "2" pass through as stored.
    // Negative, non-numeric, fractional or overlong text also gives 3 but is marked damaged.
    const Case cases[] = {
        {"", 3, false},   {"1", 1, false},    {"2", 2, false},    {"0", 0, false},
        {"-1", 3, true},  {"abc", 3, true},   {"3.5", 3, true},   {"99999999999", 3, true},
    };
    for (const Case &c : cases) {
        const TSV_VWFlagsRead read = VWFlagsParse(QLatin1String(c.stored));
        EXPECT_EQ(read.flags, c.flags) << c.stored;
        EXPECT_EQ(read.damaged, c.damaged) << c.stored;
    }
}

TEST(TSV_VideoWindowRules, DeleteQuestionQuotesTheName)
{
    EXPECT_EQ(DeleteConfirmTextBuild(QStringLiteral("Porch")),
              QStringLiteral("Are you sure you want to delete camera \"Porch\"?"));
}
