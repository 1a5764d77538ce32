#include "Platform/Messages/WindowMessages.h"

#include "Platform/Threads/ProcessEndNotifier.h"

#include "tests/support/EventServing.h"
#include "tests/support/TestChildProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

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
}

namespace {

// The folder is this user's, mode 0700, not a link.
void PrivateFolderExpect(const QString &folder, const char *name)
{
    struct stat status;
    ASSERT_EQ(lstat(QFile::encodeName(folder).constData(), &status), 0) << name;
    EXPECT_TRUE(S_ISDIR(status.st_mode)) << name;
    EXPECT_EQ(status.st_uid, geteuid()) << name;
    EXPECT_EQ(status.st_mode & 0777, 0700u) << name;
}

} // namespace

// Without a runtime folder the sockets go to the user's own cache folder, where no other user can
// make the name first.
TEST(WindowMessages, WithoutARuntimeFolderTheFolderIsInTheUsersCache)
{
    const QByteArray home = qgetenv("HOME");
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    struct Case
    {
        const char *name;
        std::optional<QByteArray> runtime;  // XDG_RUNTIME_DIR; none: unset
        std::optional<QByteArray> cache;    // XDG_CACHE_HOME; none: unset
        QByteArray expected;
    };
    const Case cases[] = {
        {"no runtime folder", std::nullopt, cache, cache + "/kivo"},
        {"a runtime folder that is missing", qgetenv("XDG_RUNTIME_DIR") + "/missing", cache, cache + "/kivo"},
        {"no cache folder named", std::nullopt, std::nullopt, home + "/.cache/kivo"},
        {"a relative cache folder", std::nullopt, QByteArray("relative/cache"), home + "/.cache/kivo"},
    };
    for (const Case &c : cases) {
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", c.runtime);
        const ScopedEnvironment cacheHome("XDG_CACHE_HOME", c.cache);
        const QString folder = WindowMessages::FolderGet();
        EXPECT_EQ(folder, QFile::decodeName(c.expected)) << c.name;
        PrivateFolderExpect(folder, c.name);
    }
    // A cache folder that was missing is made private too.
    PrivateFolderExpect(QFile::decodeName(home + "/.cache"), "the cache folder made");
}

// Any user may make a name in the shared temp folder first; a folder of another user there, where
// the sockets once went, keeps no start from going on. At the new place the owner is still checked.
TEST(WindowMessages, AFolderOfAnotherUserInTheTempFolderDoesNotStopTheStart)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder of another user";
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const QByteArray taken = QFile::encodeName(QDir::tempPath() + QStringLiteral("/kivo-%1").arg(geteuid()));
    ASSERT_EQ(mkdir(taken.constData(), 0700), 0);
    ASSERT_EQ(chown(taken.constData(), 65534, 65534), 0);

    // The start's rule: the start-up lock, the window, and a message to it.
    EXPECT_EQ(WindowMessages::OtherInstanceShow(QStringLiteral("TStarting")).state, WindowMessages::TOtherInstance::None);
    MessageWindow window;
    ASSERT_TRUE(window.listen(QStringLiteral("TStarting")));
    EXPECT_EQ(window.socketPath(), qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/kivo/TStarting"));
    bool received = false;
    window.OnMessage = [&](int) { received = true; };
    EXPECT_EQ(SendServing(QStringLiteral("TStarting"), WM_SHOWINSTANCE), TSendResult::Handled);
    EXPECT_TRUE(received);

    const QString cache = TestEnvironment::newFolder(QStringLiteral("cache"));
    const ScopedEnvironment otherCache("XDG_CACHE_HOME", QFile::encodeName(cache));
    const QByteArray foreign = QFile::encodeName(cache + QStringLiteral("/kivo"));
    ASSERT_EQ(mkdir(foreign.constData(), 0700), 0);
    ASSERT_EQ(chown(foreign.constData(), 65534, 65534), 0);
    EXPECT_EQ(ErrorOf([] { WindowMessages::FolderGet(); }),
              QStringLiteral("The message folder '%1/kivo' is not a folder of this user").arg(cache));
}

// A window's socket path holds at most 106 bytes (the system's 107 less the byte that Qt's server
// keeps free), and its folder must leave room for the name Qt's server binds first
// (<folder>/<6 characters>/s): a window past either is refused with a text that says what to do.
TEST(MessageWindow, ASocketPathTooLongForASocketIsRefusedWithWhatToDo)
{
    struct Case
    {
        const char *className;
        int folderLength;   // of the message folder, <runtime>/kivo
        bool listens;
    };
    const Case cases[] = {
        {"TLongName6", 95, true},   // the socket path: 106 bytes
        {"TLongName7", 96, false},  // 107
        {"T1", 97, true},           // the path Qt's server binds first: 106
        {"T2", 98, false},          // 107
    };
    for (const Case &c : cases) {
        // A runtime folder padded to give the message folder its length.
        QString runtime = TestEnvironment::newFolder(QStringLiteral("run"));
        const qsizetype padding = c.folderLength - runtime.size() - 1 - qsizetype(sizeof "/kivo" - 1);
        ASSERT_GT(padding, 0) << c.className;
        runtime += u'/' + QString(padding, u'r');
        ASSERT_EQ(mkdir(QFile::encodeName(runtime).constData(), 0700), 0) << c.className;
        const ScopedEnvironment runtimeFolder("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        ASSERT_EQ(QFile::encodeName(WindowMessages::FolderGet()).size(), c.folderLength) << c.className;

        MessageWindow window;
        const QString className = QLatin1String(c.className);
        const QString path = runtime + QStringLiteral("/kivo/") + className;
        if (c.listens) {
            ASSERT_TRUE(window.listen(className)) << c.className;
            EXPECT_EQ(window.socketPath(), path);
            EXPECT_EQ(SendServing(className, WM_SHOWINSTANCE), TSendResult::Handled) << c.className;
        } else {
            EXPECT_EQ(ErrorOf([&] { window.listen(className); }),
                      QStringLiteral("The window socket '%1' is too long: a local socket's path may hold at most 106 bytes. "
                                     "Set XDG_RUNTIME_DIR to a shorter folder that only this user can write to.")
                          .arg(path));
        }
    }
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

// Another process for the tests below: "close <class>" takes the class's start-up lock and tells
// that it closes, as a closing program does; it answers with its process id ("taken" when the lock
// is held elsewhere) and ends when its input ends.
TEST(WindowMessagesChild, DISABLED_ClosingHolder)
{
    if (!TestChild::AdoptParentMessageFolder())
        GTEST_SKIP() << "runs only as a helper process";
    TestChild::Serve([](const QStringList &words) {
        if (!WindowMessages::ClassLock(words.value(1)))
            return QStringLiteral("taken");
        WindowMessages::ClassClosingAnnounce(words.value(1));
        return QString::number(getpid());
    });
}

// A closing holder's id, once read, may pass to another process before the holder's process is
// opened. This process stands for that: it holds the lock as a closing holder and, between the read
// and the open, lets the lock go while it lives on under the same id. The start must look at the
// lock again and follow whoever holds it then, never this process.
TEST(WindowMessages, AClosingHolderIsFollowedOnlyWhileTheLockStillNamesIt)
{
    using WindowMessages::TOtherInstance;
    struct Case
    {
        const char *className;
        bool takenByAnother;    // another closing process takes the lock before the open; else none
        TOtherInstance expected;
    };
    const Case cases[] = {
        {"TPassedOn", true, TOtherInstance::Closing},
        {"TLetGo", false, TOtherInstance::None},
    };
    for (const Case &c : cases) {
        const QString className = QString::fromLatin1(c.className);
        std::optional<TestChildProcess> other;
        if (c.takenByAnother)
            other.emplace(QStringLiteral("WindowMessagesChild.DISABLED_ClosingHolder"));
        int lock = LockHoldElsewhere(className, "closing " + QByteArray::number(getpid()) + '\n');
        ASSERT_GE(lock, 0) << c.className;
        qint64 taker = 0;
        int reads = 0;
        const auto holderChange = [&] {
            if (++reads > 1)
                return;
            close(lock);
            if (other)
                taker = other->Request({QStringLiteral("close"), className}).toLongLong();
        };
        WindowMessages::TOtherInstanceResult result = WindowMessages::OtherInstanceShow(className, holderChange);
        EXPECT_EQ(result.state, c.expected) << c.className;
        if (!other) {
            EXPECT_EQ(WindowMessages::ClassLockHolder(className).processId, getpid()) << c.className;
            continue;
        }
        ASSERT_GT(taker, 0) << c.className;
        EXPECT_EQ(result.holder.processId, taker) << c.className;
        EXPECT_TRUE(result.holder.closing) << c.className;
        ASSERT_EQ(result.process.ProcessId(), taker) << c.className;
        // The wait follows the new holder: it ends when that process ends, while this one lives on.
        bool ended = false;
        const TProcessEndNotifier end(std::move(result.process), [&] { ended = true; });
        EXPECT_EQ(other->Finish(), 0) << c.className;
        EXPECT_TRUE(EventServing::ServeUntil([&] { return ended; })) << c.className;
    }
}
