// The Kivo program started as a separate process, in this test's own message folder.
#include "Platform/Messages/WindowMessages.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Base/SV_SettingsKeys.h"

#include "tests/support/EventServing.h"
#include "tests/support/TestEnvironment.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using WindowMessages::TSendResult;

namespace {

const QString MainClass = QStringLiteral("TfrmSV_Main");

void KivoStart(QProcess &process)
{
    // The program asks for its footage folders when they are missing: here they exist.
    TSV_Settings settings;
    settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, TestEnvironment::newFolder(QStringLiteral("footage")));
    settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Snapshots,
                         TestEnvironment::newFolder(QStringLiteral("snapshots")));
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
