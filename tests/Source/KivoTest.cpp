// The Kivo program started as a separate process, in this test's own message folder.
#include "Platform/Messages/WindowMessages.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Base/SV_SettingsKeys.h"
#include "xuLib/Common/DateTimeExt.h"

#include "tests/support/EventServing.h"
#include "tests/support/TestEnvironment.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using WindowMessages::TSendResult;

namespace {

const QString MainClass = QStringLiteral("TfrmSV_Main");

// The state after a first run: the footage folders exist, so no start asks where to keep footage,
// and the update check ran just now, so the updater asks no one. Returns the footage root.
QString FirstRunDone()
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("footage"));
    TSV_Settings settings;
    settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, root);
    settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Snapshots, TestEnvironment::newFolder(QStringLiteral("snapshots")));
    settings.WriteDateTime(SV_Upgrade::Section, SV_Upgrade::LastUpgradeCheck, DateTimeNow());
    return root;
}

void KivoStart(QProcess &process)
{
    FirstRunDone();
    process.setProgram(QStringLiteral(KIVO_PROGRAM_FILE));
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    ASSERT_TRUE(process.waitForStarted());
}

// Waits until the main window of a started Kivo answers messages.
bool KivoWaitUp()
{
    return EventServing::ServeUntil([] {
        return WindowMessages::MessageSend(MainClass, WM_SHOWINSTANCE, 1000) == TSendResult::Handled;
    }, 60000);
}

void KivoCloseAndCheckExit(QProcess &process)
{
    EXPECT_EQ(WindowMessages::MessageSend(MainClass, WM_CLOSEREQUEST), TSendResult::Handled);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

} // namespace

TEST(Kivo, SecondInstanceTellsTheFirstToShowAndEnds)
{
    // This test stands in for the first instance.
    MessageWindow first;
    ASSERT_TRUE(first.listen(MainClass));
    QList<int> received;
    first.OnMessage = [&](int message) { received << message; };

    QProcess second;
    KivoStart(second);
    ASSERT_TRUE(EventServing::ServeUntil([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(received, QList<int>({WM_SHOWINSTANCE}));
}

TEST(Kivo, StartedTwiceLeavesOneInstance)
{
    QProcess first;
    KivoStart(first);
    ASSERT_TRUE(KivoWaitUp());

    QProcess second;
    KivoStart(second);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    KivoCloseAndCheckExit(first);
}

TEST(Kivo, StaleSocketOfKilledInstanceDoesNotStopTheNextStart)
{
    QProcess killed;
    KivoStart(killed);
    ASSERT_TRUE(KivoWaitUp());
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(60000));
    ASSERT_TRUE(QFileInfo::exists(WindowMessages::FolderGet() + QLatin1Char('/') + MainClass));

    QProcess next;
    KivoStart(next);
    ASSERT_TRUE(KivoWaitUp());
    KivoCloseAndCheckExit(next);
}

TEST(Kivo, WithoutDisplaySaysSo)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(name);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(QStringLiteral(KIVO_PROGRAM_FILE));
    process.start();
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("Kivo needs a display"));
}

TEST(Kivo, RecordsFromATestCameraUnderXvfbAndEndsCleanlyOnTheCloseRequest)
{
    const QString root = FirstRunDone();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("KIVO_TEST_CAMERAS"), QStringLiteral("1"));
    environment.remove(QStringLiteral("KIVO_TEST_CAMERA_PATTERN"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("xvfb-run"), {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24"),
                                               QStringLiteral(KIVO_PROGRAM_FILE)});
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(KivoWaitUp());

    // Snapshots of the camera in the dated layout.
    const QRegularExpression snapshot(QStringLiteral("^\\d{8}/\\d{2}/\\d{2}/\\d{3}-\\d{17}\\.jpg$"));
    const auto snapshots = [&] {
        int count = 0;
        for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            count += snapshot.match(QDir(root).relativeFilePath(it.next())).hasMatch();
        return count;
    };
    EXPECT_TRUE(EventServing::ServeUntil([&] { return snapshots() >= 3; }, 60000));
    KivoCloseAndCheckExit(process);
}
