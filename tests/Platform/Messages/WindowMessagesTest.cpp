#include "Platform/Messages/WindowMessages.h"

#include "tests/support/EventServing.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using WindowMessages::TSendResult;

namespace {

// A socket bound at the class's place in the message folder, listening or not.
int RawSocketBind(const QString &name, bool listening)
{
    const QByteArray path = QFile::encodeName(WindowMessages::FolderGet() + QLatin1Char('/') + name);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), path.size());
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || (listening && listen(fd, 4) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Leaves a socket file behind that nobody listens on, as a killed program does.
void StaleSocketLeave(const QString &name)
{
    const int fd = RawSocketBind(name, false);
    ASSERT_GE(fd, 0);
    close(fd);
}

TSendResult SendServing(const QString &className, int message, int timeoutMs = MessageSendTimeout)
{
    return EventServing::CallServing(
        [=] { return WindowMessages::MessageSend(className, message, timeoutMs); });
}

} // namespace

TEST(WindowMessages, FolderIsPrivateToTheUser)
{
    const QString expected = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/kivo");
    EXPECT_EQ(WindowMessages::FolderGet(), expected);
    ASSERT_EQ(chmod(QFile::encodeName(expected).constData(), 0755), 0);
    WindowMessages::FolderGet();
    struct stat status;
    ASSERT_EQ(stat(QFile::encodeName(expected).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    unsetenv("XDG_RUNTIME_DIR");
    const QString fallback = WindowMessages::FolderGet();
    EXPECT_EQ(fallback, QDir::tempPath() + QStringLiteral("/kivo-%1").arg(geteuid()));
    EXPECT_EQ(QFileInfo(fallback).permissions() & 0x0077, QFileDevice::Permissions());
}

TEST(WindowMessages, InvalidClassNamesAreRefused)
{
    for (const QString name : {"", "../TfrmSV_Main", "a/b", "with space", "dot.ted"}) {
        try {
            WindowMessages::MessageSend(name, WM_SHOWINSTANCE, 100);
            ADD_FAILURE() << "accepted " << name.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Invalid window class name '%1'").arg(name));
        }
    }
}

TEST(WindowMessages, NoWindowWhenNothingListens)
{
    EXPECT_EQ(WindowMessages::MessageSend(QStringLiteral("TNobody"), WM_SHOWINSTANCE), TSendResult::NoWindow);
    StaleSocketLeave(QStringLiteral("TNobody"));
    EXPECT_EQ(WindowMessages::MessageSend(QStringLiteral("TNobody"), WM_SHOWINSTANCE), TSendResult::NoWindow);
}

TEST(WindowMessages, SenderTimesOutAgainstPeerThatNeverAnswers)
{
    const int fd = RawSocketBind(QStringLiteral("TSilent"), true);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(WindowMessages::MessageSend(QStringLiteral("TSilent"), WM_SHOWINSTANCE, 300), TSendResult::TimedOut);
    close(fd);
}

TEST(WindowMessages, PeerOfTheSameUserIsAccepted)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(WindowMessages::PeerIsSameUser(pair[0]));
    close(pair[0]);
    close(pair[1]);
    EXPECT_FALSE(WindowMessages::PeerIsSameUser(-1));
}

TEST(WindowMessages, ClassLockHeldElsewhereIsNotTaken)
{
    WindowMessages::FolderGet();
    const QByteArray lockPath = QFile::encodeName(WindowMessages::FolderGet() + QStringLiteral("/TBusy.lock"));
    // flock locks belong to the open file, so a second open stands for another process.
    const int other = open(lockPath.constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(WindowMessages::ClassLock(QStringLiteral("TBusy")));
    MessageWindow window;
    EXPECT_FALSE(window.listen(QStringLiteral("TBusy")));

    close(other);
    EXPECT_TRUE(WindowMessages::ClassLock(QStringLiteral("TBusy")));
    EXPECT_TRUE(WindowMessages::ClassLock(QStringLiteral("TBusy")));
    EXPECT_TRUE(window.listen(QStringLiteral("TBusy")));
}

TEST(MessageWindow, HandlesThenAcknowledges)
{
    MessageWindow window;
    ASSERT_TRUE(window.listen(QStringLiteral("TTestMain")));
    EXPECT_EQ(window.socketPath(), WindowMessages::FolderGet() + QStringLiteral("/TTestMain"));
    QList<int> received;
    window.OnMessage = [&](int message) { received << message; };
    for (const int message : {WM_SHOWINSTANCE, WM_NOUPDATESFOUND, WM_CLOSEREQUEST})
        EXPECT_EQ(SendServing(QStringLiteral("TTestMain"), message), TSendResult::Handled);
    EXPECT_EQ(received, QList<int>({WM_SHOWINSTANCE, WM_NOUPDATESFOUND, WM_CLOSEREQUEST}));
}

TEST(MessageWindow, FailingHandlerStillAcknowledges)
{
    MessageWindow window;
    ASSERT_TRUE(window.listen(QStringLiteral("TTestMain")));
    window.OnMessage = [](int) { throw Exception(QStringLiteral("handler failed")); };
    EXPECT_EQ(SendServing(QStringLiteral("TTestMain"), WM_SHOWINSTANCE), TSendResult::Handled);
}

TEST(MessageWindow, StaleSocketIsRemovedBeforeListening)
{
    StaleSocketLeave(QStringLiteral("TTestMain"));
    ASSERT_TRUE(QFileInfo::exists(WindowMessages::FolderGet() + QStringLiteral("/TTestMain")));
    MessageWindow window;
    ASSERT_TRUE(window.listen(QStringLiteral("TTestMain")));
    bool received = false;
    window.OnMessage = [&](int) { received = true; };
    EXPECT_EQ(SendServing(QStringLiteral("TTestMain"), WM_SHOWINSTANCE), TSendResult::Handled);
    EXPECT_TRUE(received);
}

TEST(MessageWindow, LiveSocketIsNeverTakenOver)
{
    const int live = RawSocketBind(QStringLiteral("TTaken"), true);
    ASSERT_GE(live, 0);
    MessageWindow window;
    EXPECT_FALSE(window.listen(QStringLiteral("TTaken")));
    EXPECT_TRUE(window.socketPath().isEmpty());
    // The live socket still answers connections.
    EXPECT_EQ(WindowMessages::MessageSend(QStringLiteral("TTaken"), WM_SHOWINSTANCE, 200), TSendResult::TimedOut);
    close(live);

    MessageWindow first;
    ASSERT_TRUE(first.listen(QStringLiteral("TTestMain")));
    MessageWindow second;
    EXPECT_FALSE(second.listen(QStringLiteral("TTestMain")));
}

TEST(MessageWindow, MultiInstanceWindowsAreFoundByPrefix)
{
    StaleSocketLeave(QStringLiteral("TPlayer-1"));
    StaleSocketLeave(QStringLiteral("TPlayerOther-2"));
    MessageWindow window;
    ASSERT_TRUE(window.listen(QStringLiteral("TPlayer"), MessageWindow::MultiInstance));
    const QString folder = WindowMessages::FolderGet();
    const QString own = folder + QStringLiteral("/TPlayer-%1").arg(getpid());
    EXPECT_EQ(window.socketPath(), own);
    EXPECT_EQ(WindowMessages::WindowsFind(QStringLiteral("TPlayer")),
              QStringList({folder + QStringLiteral("/TPlayer-1"), own}));

    QList<int> received;
    window.OnMessage = [&](int message) { received << message; };
    EXPECT_EQ(SendServing(QStringLiteral("TPlayer"), WM_CLOSEREQUEST), TSendResult::Handled);
    EXPECT_EQ(received, QList<int>({WM_CLOSEREQUEST}));

    MessageWindow other;
    EXPECT_FALSE(other.listen(QStringLiteral("TPlayer"), MessageWindow::MultiInstance));
}

TEST(MessageWindow, PeerOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    MessageWindow window;
    ASSERT_TRUE(window.listen(QStringLiteral("TGuarded")));
    bool received = false;
    window.OnMessage = [&](int) { received = true; };
    // Open the way for the other user, so that only the window's own check stands between.
    const QByteArray folder = QFile::encodeName(WindowMessages::FolderGet());
    const QByteArray path = QFile::encodeName(window.socketPath());
    for (const QByteArray &parent : {QFile::encodeName(TestEnvironment::root()),
                                     QFile::encodeName(qEnvironmentVariable("XDG_RUNTIME_DIR")), folder})
        ASSERT_EQ(chmod(parent.constData(), 0711), 0);
    ASSERT_EQ(chmod(path.constData(), 0777), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes: 0 refused, 1 acknowledged, 2 could not connect, 3 could not change user.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), path.size());
        if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            _exit(2);
        const qint32 message = WM_CLOSEREQUEST;
        if (send(fd, &message, sizeof message, MSG_NOSIGNAL) != sizeof message)
            _exit(0);
        char answer[4];
        _exit(recv(fd, answer, sizeof answer, 0) > 0 ? 1 : 0);
    }
    int status = 0;
    ASSERT_TRUE(EventServing::ServeUntil([&] { return waitpid(child, &status, WNOHANG) == child; }));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(received);
}

TEST(WindowMessages, MessageSendEachReachesEveryWindowWithinOneTimeOut)
{
    // Found in name order: a window that never answers, a stale socket, then a live window.
    const int silent = RawSocketBind(QStringLiteral("TEach-1"), true);
    ASSERT_GE(silent, 0);
    StaleSocketLeave(QStringLiteral("TEach-2"));
    MessageWindow window;
    ASSERT_TRUE(window.listen(QStringLiteral("TEach"), MessageWindow::MultiInstance));
    QList<int> received;
    window.OnMessage = [&](int message) { received << message; };

    const QList<WindowMessages::TWindowReply> replies = EventServing::CallServing(
        [] { return WindowMessages::MessageSendEach(QStringLiteral("TEach"), WM_CLOSEREQUEST, 300); });
    ASSERT_EQ(replies.size(), 2);
    const QString folder = WindowMessages::FolderGet();
    EXPECT_EQ(replies[0].path, folder + QStringLiteral("/TEach-1"));
    EXPECT_EQ(replies[0].result, TSendResult::TimedOut);
    // The silent window used up the time-out: the live one got the message without a wait.
    EXPECT_EQ(replies[1].path, window.socketPath());
    EXPECT_EQ(replies[1].result, TSendResult::TimedOut);
    for (const WindowMessages::TWindowReply &reply : replies)
        EXPECT_EQ(reply.processId, getpid());
    EXPECT_TRUE(EventServing::ServeUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<int>({WM_CLOSEREQUEST}));

    received.clear();
    close(silent);
    const QList<WindowMessages::TWindowReply> answered = EventServing::CallServing(
        [] { return WindowMessages::MessageSendEach(QStringLiteral("TEach"), WM_CLOSEREQUEST, MessageSendTimeout); });
    ASSERT_EQ(answered.size(), 1);
    EXPECT_EQ(answered[0].result, TSendResult::Handled);
    EXPECT_EQ(received, QList<int>({WM_CLOSEREQUEST}));
}

TEST(WindowMessages, WindowProcessesFindListsLiveWindowsOnly)
{
    EXPECT_TRUE(WindowMessages::WindowProcessesFind(QStringLiteral("TFound")).isEmpty());
    StaleSocketLeave(QStringLiteral("TFound"));
    const int silent = RawSocketBind(QStringLiteral("TFound-7"), true);
    ASSERT_GE(silent, 0);
    EXPECT_EQ(WindowMessages::WindowProcessesFind(QStringLiteral("TFound")), QList<qint64>({getpid()}));
    close(silent);
    EXPECT_TRUE(WindowMessages::WindowProcessesFind(QStringLiteral("TFound")).isEmpty());

    EXPECT_TRUE(WindowMessages::ClassNameValid(QStringLiteral("TfrmSVP_Main")));
    for (const QString &name : QStringList{"", "../TfrmSV_Main", "a/b", "with space", "dot.ted", QString(65, u'A')})
        EXPECT_FALSE(WindowMessages::ClassNameValid(name)) << name.toStdString();
}

namespace {

// Takes the class's start-up lock through an open file of its own, as another process would (flock
// locks belong to the open file), and writes the lock file's content. Returns the descriptor.
int LockHoldElsewhere(const QString &className, const QByteArray &content)
{
    const QByteArray path = QFile::encodeName(WindowMessages::FolderGet() + QLatin1Char('/') + className + QStringLiteral(".lock"));
    const int fd = open(path.constData(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 || ftruncate(fd, 0) != 0
        || write(fd, content.constData(), content.size()) != content.size()) {
        close(fd);
        return -1;
    }
    return fd;
}

QString OwnProcessName()
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
}

} // namespace

TEST(WindowMessages, OtherInstanceShowTellsAClosingHolderFromOneThatDoesNotAnswer)
{
    using WindowMessages::TOtherInstance;
    const QByteArray own = QByteArray::number(getpid());
    struct Case
    {
        const char *className;
        QByteArray content;     // of the lock file
        bool silentWindow;      // a window that takes messages but never answers
        TOtherInstance expected;
    };
    const Case cases[] = {
        {"TClosing", "closing " + own + '\n', false, TOtherInstance::Closing},
        // An earlier run's close, left in the file: the holder now is another process.
        {"TStaleClose", "closing 1\n", false, TOtherInstance::NotAnswering},
        {"TSilentHolder", "", true, TOtherInstance::NotAnswering},
    };
    for (const Case &c : cases) {
        const QString className = QString::fromLatin1(c.className);
        const int lock = LockHoldElsewhere(className, c.content);
        ASSERT_GE(lock, 0) << c.className;
        const int silent = c.silentWindow ? RawSocketBind(className, true) : -1;
        const WindowMessages::TOtherInstanceResult other = WindowMessages::OtherInstanceShow(className);
        EXPECT_EQ(other.state, c.expected) << c.className;
        EXPECT_EQ(other.holder.processId, getpid()) << c.className;
        EXPECT_EQ(other.holder.name, OwnProcessName()) << c.className;
        EXPECT_EQ(other.holder.closing, c.expected == TOtherInstance::Closing) << c.className;
        if (silent >= 0)
            close(silent);
        close(lock);
        EXPECT_EQ(WindowMessages::ClassLockHolder(className).processId, 0) << c.className;
    }
}

TEST(WindowMessages, AClosingHolderIsToldUntilItTakesTheLockAgain)
{
    const QString className = QStringLiteral("TAnnounced");
    // Not holding the lock, the process tells nothing.
    WindowMessages::ClassClosingAnnounce(className);
    EXPECT_FALSE(WindowMessages::ClassLockHolder(className).closing);
    const int other = LockHoldElsewhere(className, "closing " + QByteArray::number(getpid()) + '\n');
    ASSERT_GE(other, 0);
    close(other);

    // A close told by an earlier holder is gone once the lock is taken.
    ASSERT_TRUE(WindowMessages::ClassLock(className));
    WindowMessages::TLockHolder holder = WindowMessages::ClassLockHolder(className);
    EXPECT_EQ(holder.processId, getpid());
    EXPECT_FALSE(holder.closing);
    WindowMessages::ClassClosingAnnounce(className);
    EXPECT_TRUE(WindowMessages::ClassLockHolder(className).closing);
    // A window of the class that listens again takes the lock again: no longer closing.
    MessageWindow window;
    ASSERT_TRUE(window.listen(className));
    EXPECT_FALSE(WindowMessages::ClassLockHolder(className).closing);
}
