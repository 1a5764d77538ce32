// Termination signals sent to the Kivo program, started as a separate process: at moments across
// its start, and while a disk it writes to has stopped answering.
#include "Platform/Threads/TerminationSignals.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Base/SV_SettingsKeys.h"

#include "tests/Source/KivoProcess.h"
#include "tests/support/EventServing.h"
#include "tests/support/FatStick.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <csignal>

namespace {

const QRegularExpression CountsLine(
    QStringLiteral("Closing: \\d+ snapshots stored, \\d+ left for the next start to recover, \\d+ never written"));

// The footage root on the stick, the snapshots' folder beside the test.
void FootageOnStick(const FatStick &stick)
{
    const QString root = stick.Root() + QStringLiteral("/Footage");
    ASSERT_TRUE(QDir().mkpath(root));
    TSV_Settings settings;
    settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, root);
}

} // namespace

// A SIGTERM or SIGHUP at any moment of the start, before, while or after the main window is made
// (a signal from the first instant: Kivo.ASIGTERMFromTheFirstInstantClosesInOrder), while two
// test cameras record, closes Kivo in order: the close counts what the cameras had queued, the log
// tells the signal once and ends with its close, and Kivo ends with 0. While the window is made, the start waits for the check of
// the footage folders on a stick whose daemon is held (the signal comes once that check sleeps on
// the stick); the stick answers again once the signal was told.
TEST(KivoSignals, ASignalAtAnyMomentOfTheStartClosesKivoInOrder)
{
    enum TMoment { OnceItsLogExists, WhileTheWindowIsMade, OnceTheWindowAnswers };
    const struct
    {
        const char *label;
        TMoment moment;
        int signal;
    } cases[] = {
        {"once its log exists", OnceItsLogExists, SIGTERM},
        {"while the window is made, SIGTERM", WhileTheWindowIsMade, SIGTERM},
        {"while the window is made, SIGHUP", WhileTheWindowIsMade, SIGHUP},
        {"once the window answers", OnceTheWindowAnswers, SIGHUP},
    };
    QStringList skipped;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        TestEnvironment::nextTest();
        FirstRunDone();
        std::unique_ptr<FatStick> stick;
        if (c.moment == WhileTheWindowIsMade) {
            // Large enough for Kivo's free-space floor.
            stick = std::make_unique<FatStick>(512);
            if (!stick->Unavailable().isEmpty()) {
                skipped << QString::fromLatin1(c.label) + QStringLiteral(": ") + stick->Unavailable();
                continue;
            }
            FootageOnStick(*stick);
            ASSERT_TRUE(stick->Stop());
        }
        PrivateKivo kivo;
        kivo.Start(TwoCamerasEnvironment());
        const qint64 pid = kivo.process.processId();
        if (c.moment == OnceItsLogExists) {
            ASSERT_TRUE(EventServing::ServeUntil(
                [&] { return QFileInfo::exists(kivo.Folder() + QStringLiteral("/Logs/Kivo.log")); }, 120000));
        }
        if (c.moment == WhileTheWindowIsMade) {
            ASSERT_TRUE(EventServing::ServeUntil([&] { return !CallsAsleepOnFuse(pid).isEmpty(); }, 120000))
                << kivo.LogLines().join(u'\n').toStdString();
        }
        if (c.moment == OnceTheWindowAnswers) {
            ASSERT_TRUE(KivoWaitUp());
        }
        kivo.Signal(c.signal);
        const QString received = TTerminationSignals::SignalName(c.signal) + QStringLiteral(" received: closing");
        if (stick) {
            ASSERT_TRUE(EventServing::ServeUntil([&] { return kivo.LogHas(received); }, 120000))
                << kivo.LogLines().join(u'\n').toStdString();
            ASSERT_TRUE(stick->Continue());
        }
        EXPECT_EQ(kivo.Finish(), 0);
        const QStringList log = kivo.LogLines();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.filter(received).size(), 1) << log.join(u'\n').toStdString();
        // What the cameras had queued is counted, once.
        const qsizetype counted = log.filter(CountsLine).size();
        EXPECT_LE(counted, 1) << log.join(u'\n').toStdString();
        if (!log.filter(QStringLiteral("Closing: saving")).isEmpty()) {
            EXPECT_EQ(counted, 1) << log.join(u'\n').toStdString();
        }
        EXPECT_TRUE(log.last().contains(QStringLiteral(": Log closed ("))) << log.join(u'\n').toStdString();
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << skipped.join(QStringLiteral("; ")).toStdString();
}

// Two test cameras record onto a stick whose daemon then stops answering: the close waits for the
// stick. A SIGTERM ends the process 19 s after it at the latest (the README's figure), by the
// kernel's own account, also when the signals thread has to cut the close short.
TEST(KivoSignals, ASignalEndsKivoWithinItsBoundWhileItsFootageDiskHasStoppedAnswering)
{
    // Large enough for Kivo's free-space floor.
    FatStick stick(512);
    if (!stick.Unavailable().isEmpty())
        GTEST_SKIP() << "no FUSE FAT stick: " << stick.Unavailable().toStdString();
    FirstRunDone();
    FootageOnStick(stick);
    const QString root = stick.Root() + QStringLiteral("/Footage");
    PrivateKivo kivo;
    RecordingOnStickStart(kivo, root);
    if (HasFatalFailure())
        return;
    const qint64 pid = kivo.process.processId();
    // Held while no call waits for the daemon: every later call waits for it.
    ASSERT_TRUE(EventServing::ServeUntil(
        [&] {
            if (!stick.Stop())
                return false;
            if (CallsAsleepOnFuse(pid).isEmpty())
                return true;
            stick.Continue();
            return false;
        },
        120000));
    ASSERT_TRUE(EventServing::ServeUntil([&] { return !CallsAsleepOnFuse(pid).isEmpty(); }, 120000));

    const auto sent = std::chrono::steady_clock::now();
    kivo.Signal(SIGTERM);
    // The process has ended but for a call the daemon may have taken as it was held, which only the
    // daemon lets go.
    std::chrono::steady_clock::time_point end;
    const bool ended = EventServing::ServeUntil(
        [&] {
            end = std::chrono::steady_clock::now();
            return MainThreadEnded(pid);
        },
        120000);
    ASSERT_TRUE(stick.Continue());
    ASSERT_TRUE(ended);
    EXPECT_LE(end - sent, std::chrono::seconds(19))
        << std::chrono::duration_cast<std::chrono::milliseconds>(end - sent).count() << " ms; the log:\n"
        << kivo.LogLines().join(u'\n').toStdString();
    const int status = kivo.Finish();
    EXPECT_TRUE(status == 0 || (status == -1 && kivo.process.exitCode() == SIGTERM)) << status;
}
