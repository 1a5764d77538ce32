// The Kivo program started and ended again and again, as a separate process under the sanitizers.
#include "Platform/Messages/WindowMessages.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Base/SV_SettingsKeys.h"

#include "tests/Source/KivoProcess.h"
#include "tests/support/EventServing.h"
#include "tests/support/FakeNetworkCamera.h"
#include "tests/support/XDesktop.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Minimise into the tray (the main window's afSysTrayMinimize).
constexpr int TrayMinimizeFlag = 4;

// What a sanitizer's runtime writes when it finds a fault or a leak, and what Qt writes when a
// thread ends after the program's statics went.
const QRegularExpression Report(QStringLiteral("ERROR: (Address|Leak|Thread)Sanitizer|runtime error:|"
                                               "QThreadStorage: Thread .* exited after QThreadStorage"));

} // namespace

// On a desktop with a window manager and a tray, Kivo records from two test cameras and a network
// camera, is shown, minimised, hidden in the tray or shown again from there, and is ended by the
// close request or a SIGTERM; again and again. Every run ends with 0, with no sanitizer's report
// and no thread that ends after the program's statics went.
TEST(KivoExits, StartedAndEndedOftenKivoEndsCleanly)
{
    XDesktop desktop;
    if (!desktop.Unavailable().isEmpty())
        GTEST_SKIP() << desktop.Unavailable().toStdString();
    FakeNetworkCamera network;
    const QString root = FirstRunDone();
    {
        TSV_Settings settings;
        const int number =
            settings.CameraIndexGet(QStringLiteral("{6A1C54E2-3B7D-4F0E-9C21-7D5B0E8A4F13}"), SV_Camera::TypeNetwork, true);
        settings.CameraValueWrite(number, SV_Camera::URL, FakeNetworkCamera::host());
        settings.CameraValueWrite(number, SV_Camera::Port, QString::number(network.port()));
    }
    QProcessEnvironment environment = TwoCamerasEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), desktop.Display());

    enum TState { Shown, Minimised, InTheTray, BackFromTheTray };
    const struct
    {
        const char *label;
        TState state;
        // 0: the close request.
        int signal;
    } cases[] = {
        {"shown, close request", Shown, 0},
        {"minimised, SIGTERM", Minimised, SIGTERM},
        {"in the tray, close request", InTheTray, 0},
        {"back from the tray, SIGTERM", BackFromTheTray, SIGTERM},
        {"shown, SIGTERM", Shown, SIGTERM},
        {"minimised, close request", Minimised, 0},
        {"in the tray, SIGTERM", InTheTray, SIGTERM},
        {"back from the tray, close request", BackFromTheTray, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        {
            TSV_Settings settings;
            const int flags = AppFlagsRead(settings);
            const bool tray = c.state == InTheTray || c.state == BackFromTheTray;
            AppFlagsWrite(settings, tray ? flags | TrayMinimizeFlag : flags & ~TrayMinimizeFlag);
        }
        PrivateKivo kivo;
        kivo.Start(environment, {}, QProcess::SeparateChannels);
        const qint64 pid = kivo.process.processId();
        ASSERT_TRUE(KivoWaitUp()) << kivo.process.readAllStandardError().toStdString();
        const int before = JpegFilesCount(root);
        ASSERT_TRUE(EventServing::ServeUntil([&] { return JpegFilesCount(root) > before; }, 120000))
            << kivo.LogLines().join(u'\n').toStdString();
        if (c.state != Shown) {
            QList<quint32> windows;
            ASSERT_TRUE(EventServing::ServeUntil(
                [&] {
                    windows = XDesktop::ClientWindowsOf(desktop.Display(), pid);
                    return windows.size() == 1;
                },
                120000));
            const quint32 window = windows.first();
            // Minimised, or hidden in the tray once the tray shows Kivo's icon (the window manager no
            // longer lists it then). Asked again until it is: a window not yet managed takes no ask.
            EXPECT_TRUE(EventServing::ServeUntil(
                [&] {
                    if (XDesktop::ClientWindowsOf(desktop.Display(), pid).isEmpty() ||
                        XDesktop::WindowManagerState(desktop.Display(), window) == 3)
                        return true;
                    XDesktop::Iconify(desktop.Display(), window);
                    return false;
                },
                120000));
            if (c.state == BackFromTheTray) {
                EXPECT_EQ(WindowMessages::MessageSend(KivoMainClass, WM_SHOWINSTANCE), WindowMessages::TSendResult::Handled);
                EXPECT_TRUE(EventServing::ServeUntil(
                    [&] {
                        const QList<quint32> shown = XDesktop::ClientWindowsOf(desktop.Display(), pid);
                        return !shown.isEmpty() && XDesktop::WindowManagerState(desktop.Display(), shown.first()) == 1;
                    },
                    120000));
            }
        }
        if (c.signal != 0)
            kivo.Signal(c.signal);
        else
            EXPECT_EQ(WindowMessages::MessageSend(KivoMainClass, WM_CLOSEREQUEST), WindowMessages::TSendResult::Handled);
        EXPECT_EQ(kivo.Finish(), 0);
        const QString errors = QString::fromLocal8Bit(kivo.process.readAllStandardError());
        EXPECT_FALSE(errors.contains(Report)) << errors.toStdString();
        const QStringList log = kivo.LogLines();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(log.last().contains(QStringLiteral(": Log closed ("))) << log.join(u'\n').toStdString();
    }
}
