/*
 * Table tests of the update page's text helpers: AppListParse turning a bar-separated list of
 * items into a flat list of key and name pairs, UpdateProgramsDefault giving one such pair, and
 * ActionCanceledShown finding its phrase only as a case-sensitive whole word.
 */
#include "Tools/PictoLinkUpdate/UpdatePage.h"

#include <gtest/gtest.h>

TEST(UpdatePage, AppListSplitsItemsAtEveryBarAndEachAtItsFirstEquals)
{
    const struct
    {
        QString value;
        // Two entries per item, key then name; an item without '=', and even an empty input, still
        // yields an empty name.
        TAOS programs;
    } cases[] = {
        {"TfrmSV_Main=Kivo Rizi|TfrmSVP_Main=Kivo Rizi Player",
         {"TfrmSV_Main", "Kivo Rizi", "TfrmSVP_Main", "Kivo Rizi Player"}},
        {"A=b=c", {"A", "b=c"}},
        {"A", {"A", ""}},
        {"A=|=B", {"A", "", "", "B"}},
        {"", {"", ""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppListParse(c.value), c.programs) << c.value.toStdString();
    EXPECT_EQ(UpdateProgramsDefault(), TAOS({"TfrmSV_Main", "Kivo Rizi"}));
}

TEST(UpdatePage, ActionCanceledCountsOnlyAsAWholeWord)
{
    const struct
    {
        QString text;
        // False whenever a letter, digit or underscore touches either end of the phrase.
        bool shown;
    } cases[] = {
        {"Action canceled", true},
        {"Navigation\nAction canceled.\nRetry", true},
        {"(Action canceled)", true},
        {"Action canceledX", false},
        {"XAction canceled", false},
        {"_Action canceled", false},
        {"Action canceled_", false},
        {"Action canceled7", false},
        {"action canceled", false},
        {"Action cancelled", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ActionCanceledShown(c.text), c.shown) << c.text.toStdString();
}
