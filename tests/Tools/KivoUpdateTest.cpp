// The KivoUpdate program started as a separate process, in this test's own settings and message
// folders, against the fake update service.
#include "Platform/Messages/WindowMessages.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "tests/support/EventServing.h"
#include "tests/support/FakeUpdateService.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Runs the updater to its end, serving this thread's message windows meanwhile; its exit code.
int UpdaterRun(const QStringList &arguments)
{
    QProcess process;
    process.setProgram(QStringLiteral(KIVO_UPDATE_PROGRAM_FILE));
    process.setArguments(arguments);
    // Forwarded channels pass the updater's own output straight into the test's output.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    EXPECT_TRUE(process.waitForStarted());
    // Polling through ServeUntil rather than blocking lets the listening windows receive what the
    // updater sends while it runs, capped at 120000 ms.
    EXPECT_TRUE(EventServing::ServeUntil([&] { return process.state() == QProcess::NotRunning; }, 120000));
    // The exit code is only meaningful after a normal exit, so the exit status is checked first.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return process.exitCode();
}

} // namespace

TEST(KivoUpdate, ForcedCheckFindingNothingTellsTheMainProgramOnceUnlessSilent)
{
    FakeUpdateService service;
    // Every check gets status 200 with body "Msg:NO", the reply under which the updater is
    // expected to report that nothing was found.
    service.checkReplySet({200, "Msg:NO"});
    QList<int> received;
    MessageWindow main;
    // Listening under the main form's name makes this window the main program the updater reports
    // to.
    ASSERT_TRUE(main.listen(QStringLiteral("TfrmSV_Main")));
    main.OnMessage = [&](int message) { received << message; };

    EXPECT_EQ(UpdaterRun({service.checkURL(), QStringLiteral("force")}), 0);
    EXPECT_EQ(received, QList<int>({WM_NOUPDATESFOUND}));
    received.clear();
    EXPECT_EQ(UpdaterRun({service.checkURL(), QStringLiteral("force"), QStringLiteral("silent")}), 0);
    EXPECT_TRUE(received.isEmpty()) << "a silent run tells nobody";
    // Both runs reached the service, so the silent run still checks and only keeps quiet.
    EXPECT_EQ(service.checks(), 2);
}

TEST(KivoUpdate, SecondUpdaterShowsTheFirstAndEnds)
{
    FakeUpdateService service;
    QList<int> received;
    MessageWindow first;
    // A window listening under the updater's own form name makes the new updater see an instance
    // already running.
    ASSERT_TRUE(first.listen(QStringLiteral("TfrmApplicationUpdate")));
    first.OnMessage = [&](int message) { received << message; };

    EXPECT_EQ(UpdaterRun({service.checkURL(), QStringLiteral("force")}), 0);
    EXPECT_EQ(received, QList<int>({WM_SHOWINSTANCE}));
    // No check reached the service: the second updater ends before asking it.
    EXPECT_EQ(service.checks(), 0);
}

TEST(KivoUpdate, BuiltProgramsCarryTheVersionsOfTheCheckURL)
{
    // The result has two parts, the updater path and the check URL.
    const QStringList commandLine = UpdaterCommandLineBuild(QStringLiteral(KIVO_PROGRAM_FILE), false, false);
    ASSERT_EQ(commandLine.size(), 2);
    EXPECT_EQ(commandLine.first(), QStringLiteral(KIVO_UPDATE_PROGRAM_FILE)) << "the updater is built beside Kivo";
    const QUrlQuery query(QUrl(commandLine.last()).query());
    EXPECT_FALSE(query.queryItemValue(QStringLiteral("v")).isEmpty());
    EXPECT_FALSE(query.queryItemValue(QStringLiteral("uv")).isEmpty());
    // pv must equal the version of the KivoPlayer built in Kivo's folder.
    const QString player = QFileInfo(QStringLiteral(KIVO_PROGRAM_FILE)).absolutePath() + QStringLiteral("/KivoPlayer");
    EXPECT_EQ(query.queryItemValue(QStringLiteral("pv")), ExeVersionGet(player));
}
