/*
 * Tests the update check: building the page and check URLs, finding words among the parameters,
 * the three-hour limit kept in the stored last-check time, reading the service's reply, and
 * UpdaterStart's error prompt and title. FakeUpdateService answers checks locally and counts them.
 * Times are TDateTime days, so an hour is 1/24, and each test passes a clock lambda so that "now"
 * is fixed.
 */
#include "Tools/PictoLinkUpdate/UpdateCheck.h"
#include "Tools/PictoLinkUpdate/UpdaterStart.h"

#include "tests/support/FakeRemoteAccessService.h"
#include "tests/support/FakeUpdateService.h"
#include "tests/support/ScriptedPrompter.h"
#include "xuLib/Common/WinInetExt.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

// A last check at a time that sums exactly with the interval.
constexpr TDateTime lastCheck = 46000.5;
// One hour is 1/24 of a day and one second is 1/86400.
constexpr TDateTime oneHour = 1.0 / 24;
constexpr TDateTime oneSecond = 1.0 / 86400;

} // namespace

// The page URL gets clinc=1 when silent and clinc=0 otherwise, and the check URL is the page URL
// plus uc=1. A trailing & is not doubled: "S=cu&" becomes "S=cu&clinc=0".
TEST(UpdateCheck, PageAndCheckURLsAppendTheirPairs)
{
    const struct
    {
        QString first;
        bool silent;
        QString page;
    } cases[] = {
        {"http://h/default.asp?S=cu&v=1", false, "http://h/default.asp?S=cu&v=1&clinc=0"},
        {"http://h/default.asp?S=cu&v=1", true, "http://h/default.asp?S=cu&v=1&clinc=1"},
        {"http://h/default.asp?S=cu&", false, "http://h/default.asp?S=cu&clinc=0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(UpdatePageURLBuild(c.first, c.silent), c.page);
        EXPECT_EQ(UpdateCheckRequestURLBuild(c.page), c.page + "&uc=1");
    }
    EXPECT_EQ(URLQueryPairAppend("x?", "a b", "c&d"), "x?&a+b=c%26d") << "names and values are URL-encoded";
}

// A word must match a whole parameter, ignoring case. "FORCE" matches force, but "forced" and "
// force" do not.
TEST(UpdateCheck, WordsCountAnywhereIgnoringCase)
{
    const struct
    {
        QStringList parameters;
        QString word;
        bool present;
    } cases[] = {
        {{"FORCE"}, "force", true},
        {{"url", "x", "Silent"}, "silent", true},
        {{"url", "silent", "force"}, "force", true},
        {{"url", "forced"}, "force", false},
        {{"url", " force"}, "force", false},
        {{}, "force", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParamWordPresent(c.parameters, c.word), c.present) << c.parameters.join(' ').toStdString();
}

// Exactly 3 h after the last check does not ask, while 3 h + 1 s does. A force word in any letter
// case asks even after 1 h. Every run with parameters moves the last check to now, whether it
// asked or not.
TEST(UpdateCheck, ChecksAtMostOnceInThreeHoursUnlessForcedAndAlwaysMovesTheLastCheck)
{
    FakeUpdateService service;
    const struct
    {
        const char *name;
        TDateTime since;
        QStringList words;
        bool asks;
    } cases[] = {
        {"2 h", 2 * oneHour, {}, false},
        {"3 h", UpdateCheckInterval, {}, false},
        {"3 h + 1 s", UpdateCheckInterval + oneSecond, {}, true},
        {"forced after 1 h", oneHour, {"force"}, true},
        {"FORCE after 1 h", oneHour, {"silent", "FORCE"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LastUpgradeCheckSet(lastCheck);
        const int checksBefore = service.checks();
        const TDateTime now = lastCheck + c.since;
        QString pageURL;
        EXPECT_TRUE(UpdateCheck(QStringList{service.checkURL()} + c.words, pageURL, [now] { return now; }) == c.asks);
        EXPECT_EQ(service.checks() - checksBefore, c.asks ? 1 : 0);
        EXPECT_EQ(LastUpgradeCheckGet(), now);
    }

    LastUpgradeCheckSet(lastCheck);
    QString pageURL = "untouched";
    // Without parameters, nothing is checked, and neither the last check nor the page URL changes.
    EXPECT_FALSE(UpdateCheck({}, pageURL, [] { return lastCheck + 1; }));
    EXPECT_EQ(LastUpgradeCheckGet(), lastCheck) << "a run without parameters touches nothing";
    EXPECT_EQ(pageURL, "untouched");
}

// Only a body that starts with "Msg:OK" in exactly that case means an update. Lower case, a
// leading space, "Msg:NO" and an empty body do not.
TEST(UpdateCheck, OnlyAReplyBeginningWithMsgOKMeansAnUpdate)
{
    FakeUpdateService service;
    const struct
    {
        LoopbackHttpServer::Reply reply;
        bool update;
    } cases[] = {
        {{200, "Msg:OK version 1.1"}, true},
        {{200, "Msg:OK"}, true},
        {{200, "msg:ok"}, false},
        {{200, " Msg:OK"}, false},
        {{200, "Msg:NO"}, false},
        {{200, ""}, false},
    };
    for (const auto &c : cases) {
        service.checkReplySet(c.reply);
        QString pageURL;
        // force makes every case reach the service, and silent gives the page URL clinc=1.
        EXPECT_EQ(UpdateCheck({service.checkURL(), "force", "silent"}, pageURL), c.update) << c.reply.body.constData();
        EXPECT_EQ(pageURL, service.checkURL() + "&clinc=1");
    }
    const auto request = service.http().requests().last();
    EXPECT_EQ(request.method, "GET");
    // The last request is a GET whose query carries the version pairs followed by clinc=1 and
    // uc=1.
    EXPECT_EQ(request.query, "S=cu&v=1.0.0.0&pv=1.0.0.0&uv=1.0.0.0&clinc=1&uc=1");

    // A 404 throws EWIError even though the body says Msg:OK, because the status is checked before
    // the body.
    service.checkReplySet({404, "Msg:OK"});
    QString pageURL;
    EXPECT_THROW(UpdateCheck({service.checkURL(), "force"}, pageURL), EWIError)
        << "a refused check is no answer about updates";
}

// A closed port and a 500 reply are both reported as "Cannot connect to server". The error is
// shown whenever force is given, even together with silent, and never without force.
TEST(UpdaterStart, ConnectErrorIsShownOnlyWhenForcedAlsoWhenSilent)
{
    FakeUpdateService service;
    const QString closed = QStringLiteral("http://127.0.0.1:%1/default.asp?S=cu").arg(FakeRemoteAccessService::closedPort());
    const struct
    {
        const char *name;
        QStringList parameters;
        bool shown;
    } cases[] = {
        {"forced", {closed, "force"}, true},
        {"forced and silent", {closed, "force", "silent"}, true},
        {"unforced", {closed}, false},
        {"refused by the service, forced", {service.checkURL(), "force"}, true},
    };
    service.checkReplySet({500, "Msg:OK"});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LastUpgradeCheckSet(0);
        // The prompter gets an answer only when a prompt is expected, so the prompt count checks
        // that no prompt appeared in the other cases.
        TScriptedPrompter prompter(c.shown ? QList<int>{mrOk} : QList<int>{});
        QString pageURL;
        EXPECT_FALSE(UpdaterStart(c.parameters, pageURL));
        ASSERT_EQ(prompter.Prompts().size(), c.shown ? 1 : 0);
        if (c.shown) {
            EXPECT_EQ(prompter.Last().message, "Cannot connect to server");
            EXPECT_EQ(prompter.Last().caption, "Kivo Rizi Update");
            EXPECT_EQ(prompter.Last().type, mtError);
        }
    }
}

TEST(UpdaterStart, AnUpdateShowsThePageWithTheTitleSet)
{
    FakeUpdateService service;
    QString pageURL;
    // The reply is an update and silent is not given, so the page URL ends in clinc=0.
    EXPECT_TRUE(UpdaterStart({service.checkURL(), "force"}, pageURL));
    EXPECT_EQ(pageURL, service.checkURL() + "&clinc=0");
    EXPECT_EQ(ApplicationTitle(), "Kivo Rizi Update");
    // Window captions get nothing appended.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
    service.checkReplySet({200, "Msg:NO"});
    // With Msg:NO, UpdaterStart returns false even though force is given.
    EXPECT_FALSE(UpdaterStart({service.checkURL(), "force", "silent"}, pageURL));
}
