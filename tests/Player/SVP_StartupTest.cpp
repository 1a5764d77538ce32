// KivoPlayer as a user starts it: the program's own start-up with no seam replaced, offscreen, on a
// footage root given on the command line.
#include "Player/SVP_Startup.h"

#include "Player/SVP_Main.h"
#include "Source/Forms/Footage/SV_CameraLogs.h"
#include "Platform/Messages/WindowMessages.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/EventServing.h"
#include "tests/support/EventWait.h"
#include "tests/support/FatStick.h"
#include "tests/support/FootageTree.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UserScript.h"
#include "tests/support/VisibleCommands.h"
#include "xuLib/GUI/Common/DialogsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QLabel>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <map>

namespace {

// The player started through its own start-up on a root of one camera's footage, finished at the
// end of the test.
class PlayerStarted
{
public:
    PlayerStarted()
    {
        m_tree.fill({1}, FootageTree::at(2024, 3, 12, 8, 0), FootageTree::at(2024, 3, 12, 8, 0, 20), 10000);
        auto *application = qobject_cast<TApplicationExt *>(qApp);
        m_started = application != nullptr;
        if (m_started)
            window = PlayerStart(*application, m_tree.root());
    }
    ~PlayerStarted()
    {
        window.reset();
        if (m_started)
            PlayerFinish();
    }
    PlayerStarted(const PlayerStarted &) = delete;
    PlayerStarted &operator=(const PlayerStarted &) = delete;

    std::unique_ptr<TfrmSVP_Main> window;

private:
    FootageTree m_tree{TestEnvironment::newFolder(QStringLiteral("footage"))};
    bool m_started = false;
};

} // namespace

TEST(SVP_Startup, EveryCommandIsOnAndEveryDialogOpensAndCancels)
{
    PlayerStarted player;
    std::unique_ptr<TfrmSVP_Main> &window = player.window;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    EXPECT_NE(dynamic_cast<TMessageDialogPrompter *>(&PrompterGet()), nullptr);

    std::map<QString, QAction *> commands;
    VisibleCommandsCollect(window->tbMainMenu->actions(), commands);
    VisibleCommandsCollect(window->tbMainToolbar->actions(), commands);
    for (const QString name : {"bbSettings", "bbAbout", "bbExit"})
        EXPECT_TRUE(commands.count(name)) << name.toStdString();
    for (const auto &[name, action] : commands)
        EXPECT_TRUE(action->isEnabled()) << name.toStdString() << " \"" << action->text().toStdString() << '"';

    const struct
    {
        const char *command;
        const char *dialogClass;
    } cases[] = {
        {"bbSettings", "TfrmSV_SettingsFrm"},
        {"bbAbout", "TfrmSV_About"},
    };
    for (const auto &dialogCase : cases) {
        SCOPED_TRACE(dialogCase.command);
        QString shown;
        {
            TModalDialogDriver driver({[&](QWidget *dialog) {
                shown = QString::fromLatin1(dialog->metaObject()->className());
                if (auto *box = qobject_cast<QDialog *>(dialog))
                    box->reject();
                else
                    dialog->close();
            }});
            commands.at(QString::fromLatin1(dialogCase.command))->trigger();
            EXPECT_TRUE(EventWait::Until([&] { return driver.ActionsLeft() == 0 && !QApplication::activeModalWidget(); }));
        }
        EXPECT_EQ(shown, QString::fromLatin1(dialogCase.dialogClass));
        EXPECT_TRUE(window->isVisible());
    }
}

// The close request (the updater's) ends the player also while one of its boxes is open: the
// box's loop ends with the program's.
TEST(SVP_Startup, TheCloseRequestEndsThePlayerAlsoWhileABoxIsOpen)
{
    PlayerStarted player;
    std::unique_ptr<TfrmSVP_Main> &window = player.window;
    ASSERT_NE(window, nullptr);
    QList<WindowMessages::TWindowReply> replies;
    UserScript script({
        {"the window", [&] { return window->isVisible(); },
         [&] { QTimer::singleShot(0, window.get(), [] { MessageDlgEx(QStringLiteral("Footage changed."), mtInformation, {mbOK}, 0); }); }},
        {"the box", [] { return ModalOf("TMessageForm") != nullptr; },
         [&] {
             replies = EventServing::CallServing([] {
                 return WindowMessages::MessageSendEach(QString::fromLatin1(TfrmSVP_Main::staticMetaObject.className()), WM_CLOSEREQUEST);
             });
         }},
    });
    EXPECT_EQ(script.Run(), 0);
    EXPECT_EQ(script.Done(), script.Count());
    EXPECT_EQ(replies.size(), 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Started on a footage disk that holds every call (a stick whose FUSE daemon stopped), the player
// says that it waits for the disk, and answers meanwhile: its window closes when asked and the
// player ends without waiting for the disk. When the disk answers again nothing is left to do.
TEST(SVP_Startup, OnADiskThatHoldsEveryCallThePlayerSaysItWaitsAndClosesWhenAsked)
{
    FatStick stick;
    if (!stick.Unavailable().isEmpty())
        GTEST_SKIP() << "no FUSE FAT stick: " << stick.Unavailable().toStdString();
    FootageTree tree(stick.Root() + QStringLiteral("/Footage"));
    tree.fill({1}, FootageTree::at(2024, 3, 12, 8, 0), FootageTree::at(2024, 3, 12, 8, 0, 20), 10000);
    auto *application = qobject_cast<TApplicationExt *>(qApp);
    ASSERT_NE(application, nullptr);
    {
        // Let go after a minute at the latest: a start held on the disk fails instead of hanging.
        FatStickHold hold(stick, 60);
        ASSERT_TRUE(hold.Held());
        std::unique_ptr<TfrmSVP_Main> window = PlayerStart(*application, tree.root());
        ASSERT_TRUE(window->isVisible());
        const QLabel *note = window->CameraLogs->lblFootageWaiting;
        EXPECT_TRUE(EventWait::Until(
            [&] { return note->isVisible() && note->text() == QLatin1String("The footage disk does not answer. Waiting for it..."); },
            30000))
            << note->text().toStdString();
        QTimer::singleShot(0, window.get(), [&window] { window->close(); });
        EXPECT_TRUE(EventWait::Until([&] { return !window->isVisible(); }));
        window.reset();
        PlayerFinish();
        EXPECT_TRUE(hold.Release()) << "the player waited on the disk";
    }
}
