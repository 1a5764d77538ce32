/*
 * Lets processes of one user find and message each other's windows through Unix sockets in a
 * private folder, and keeps one instance per class with flock lock files. A window listens through
 * MessageWindow::listen at <folder>/<class>, after taking the class lock, or at
 * <folder>/<class>-<pid>. Senders find those sockets with WindowsFind, connect, check that the
 * peer runs as the same user, write a 4-byte little-endian message and wait for the same bytes
 * echoed back as proof it was handled. While its holder shuts down, the lock file carries "closing
 * <pid>", and OtherInstanceShow checks that pid against /proc/locks to tell a closing instance
 * from one that does not answer. Lock descriptors sit in a process-wide table guarded by a mutex.
 */
#include "Platform/Messages/WindowMessages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QtDebug>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Every message on the wire is one little-endian qint32, and the reply is the same four bytes.
constexpr qsizetype MessageSize = 4;

// The longest socket path a window can listen on: the system's address holds 107 bytes and a
// closing zero, and Qt's server keeps one more byte free (for an abstract name's leading zero).
constexpr qsizetype SocketPathMax = qsizetype(sizeof(sockaddr_un::sun_path)) - 2;
// Asked for UserAccessOption, Qt's server binds first at <folder>/<6 characters>/s, then renames
// the socket into place: the folder needs this much room as well.
constexpr qsizetype ServerBindRoom = qsizetype(sizeof "/XXXXXX/s") - 1;

// The default argument reads errno at the call site, so nothing may change errno between the
// failing call and this one.
[[noreturn]] void SystemErrorRaise(const QString &routine, const QString &operation, int code = errno)
{
    throw Exception(QStringLiteral("WindowMessages.%1: %2 failed. %3")
                        .arg(routine, operation, QString::fromLocal8Bit(std::strerror(code))));
}

void ClassNameCheck(const QString &className)
{
    if (!WindowMessages::ClassNameValid(className))
        throw Exception(QStringLiteral("Invalid window class name '%1'").arg(className));
}

// SO_PEERCRED gives the uid and pid of the process at the other end of a Unix socket; false when
// the query fails.
bool PeerCredentialsGet(int descriptor, ucred &credentials)
{
    socklen_t length = sizeof credentials;
    return ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0;
}

[[noreturn]] void SocketPathTooLongRaise(const QString &path)
{
    throw Exception(QStringLiteral("The window socket '%1' is too long: a local socket's path may hold at most %2 bytes. "
                                   "Set XDG_RUNTIME_DIR to a shorter folder that only this user can write to.")
                        .arg(path)
                        .arg(SocketPathMax));
}

// At most SocketPathMax bytes go into the zeroed sun_path, so a terminating zero always follows; a
// longer path throws instead of being cut short.
sockaddr_un AddressMake(const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.size() > SocketPathMax)
        SocketPathTooLongRaise(path);
    std::memcpy(address.sun_path, bytes.constData(), bytes.size());
    return address;
}

// Closes its descriptor when it goes out of scope, so every early return or throw below releases
// it; copying is deleted so no descriptor is closed twice, and a negative value is held without
// closing.
class TDescriptor
{
public:
    explicit TDescriptor(int fd) : m_fd(fd) {}
    ~TDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TDescriptor(const TDescriptor &) = delete;
    TDescriptor &operator=(const TDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

enum class TConnectResult { Connected, Busy, Refused, Missing, Failed };

// On a non-blocking socket, connecting to a listener whose backlog is full fails with EAGAIN,
// reported as Busy. ECONNREFUSED means the file exists with no listener, and ENOENT means there is
// no file.
TConnectResult SocketConnect(int fd, const QString &path)
{
    const sockaddr_un address = AddressMake(path);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return TConnectResult::Connected;
    switch (errno) {
    case EAGAIN:
    case EINPROGRESS:
        return TConnectResult::Busy;
    case ECONNREFUSED:
        return TConnectResult::Refused;
    case ENOENT:
        return TConnectResult::Missing;
    default:
        return TConnectResult::Failed;
    }
}

// Waits for the descriptor's event until the deadline; false on time-out.
bool DescriptorWait(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        // An unbounded deadline gives -1 (poll waits without limit), an expired one gives 0 (one
        // check); after a signal, poll restarts with the time left.
        const int result = ::poll(&entry, 1, int(deadline.remainingTime()));
        if (result > 0)
            return true;
        if (result == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

enum class TProbeResult { Live, Stale, Missing };

// Whether a socket file belongs to a listening window.
TProbeResult SocketProbe(const QString &path)
{
    TDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0)
        SystemErrorRaise(QStringLiteral("SocketProbe"), QStringLiteral("socket"));
    // A busy socket counts as live, since only a listener has a backlog to fill; a refused one is
    // a file left behind by a window that ended.
    switch (SocketConnect(fd.get(), path)) {
    case TConnectResult::Connected:
    case TConnectResult::Busy:
        return TProbeResult::Live;
    case TConnectResult::Refused:
        return TProbeResult::Stale;
    case TConnectResult::Missing:
        return TProbeResult::Missing;
    case TConnectResult::Failed:
        break;
    }
    SystemErrorRaise(QStringLiteral("SocketProbe"), QStringLiteral("connect to '%1'").arg(path));
}

// Sends one message over a new connection to path; NoWindow when nobody listens there. The
// window's process id goes to processId once connected.
WindowMessages::TSendResult SocketMessageSend(const QString &path, int message, const QDeadlineTimer &deadline,
                                              qint64 &processId)
{
    using WindowMessages::TSendResult;
    TDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0)
        SystemErrorRaise(QStringLiteral("MessageSend"), QStringLiteral("socket"));
    // Busy connects are retried every 10 ms until the deadline; any other failure is NoWindow, so
    // the caller can move on to the next path.
    for (;;) {
        const TConnectResult connected = SocketConnect(fd.get(), path);
        if (connected == TConnectResult::Connected)
            break;
        if (connected != TConnectResult::Busy)
            return TSendResult::NoWindow;
        if (deadline.hasExpired())
            return TSendResult::TimedOut;
        QThread::msleep(10);
    }
    ucred credentials{};
    // A socket whose listener runs as another user gets no message.
    if (!PeerCredentialsGet(fd.get(), credentials) || credentials.uid != ::geteuid()) {
        qWarning().noquote() << QStringLiteral("Window %1 belongs to another user: message not sent").arg(path);
        return TSendResult::NoWindow;
    }
    processId = credentials.pid;

    // Example: message 5 goes out as bytes 05 00 00 00. EAGAIN, EINTR and partial sends keep the
    // loop going until all four bytes are out or the deadline passes.
    char data[MessageSize];
    qToLittleEndian<qint32>(message, data);
    qsizetype written = 0;
    while (written < MessageSize) {
        if (!DescriptorWait(fd.get(), POLLOUT, deadline))
            return TSendResult::TimedOut;
        const ssize_t count = ::send(fd.get(), data + written, MessageSize - written, MSG_NOSIGNAL);
        if (count < 0 && errno != EAGAIN && errno != EINTR)
            return TSendResult::NotHandled;
        if (count > 0)
            written += count;
    }

    char answer[MessageSize];
    qsizetype read = 0;
    // An early close, a hard error, or a reply that differs from the message gives NotHandled.
    while (read < MessageSize) {
        if (!DescriptorWait(fd.get(), POLLIN, deadline))
            return TSendResult::TimedOut;
        const ssize_t count = ::recv(fd.get(), answer + read, MessageSize - read, 0);
        if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR))
            return TSendResult::NotHandled;
        if (count > 0)
            read += count;
    }
    return qFromLittleEndian<qint32>(answer) == message ? TSendResult::Handled : TSendResult::NotHandled;
}

// Maps each class name this process has locked to the descriptor holding its flock. Nothing here
// closes them, so every lock lasts until the process ends.
std::mutex g_locksMutex;
QHash<QString, int> g_classLocks;

QString LockPathGet(const QString &className)
{
    return WindowMessages::FolderGet() + QLatin1Char('/') + className + QStringLiteral(".lock");
}

// What the holder of a lock file tells there: "closing <pid>" while it closes, nothing else.
const QByteArray ClosingWord = QByteArrayLiteral("closing");

// The lock file's own state goes back to none: a process that takes the lock is not closing.
void LockStateClear(int fd)
{
    // Truncating removes any "closing <pid>" left by an earlier holder or by this one, so the
    // current holder does not read as closing.
    if (::ftruncate(fd, 0) != 0)
        qWarning().noquote() << QStringLiteral("WindowMessages: the lock file's state could not be cleared. %1")
                                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

// The process that holds the flock lock of the file, from the kernel's lock table; 0 when none.
qint64 LockProcessFind(const QString &path)
{
    // The lock table names files by device and inode, so both are read from the path; a missing
    // file means no holder.
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    // The key copies the table's form, major and minor in hex padded to two digits and the inode
    // in decimal, e.g. device 0:26 and inode 5678 give "00:1a:5678".
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 00:1a:5678 0 EOF"; waiters are marked "->".
    const QByteArray file = QByteArray::number(major(status.st_dev), 16).rightJustified(2, '0') + ':'
                            + QByteArray::number(minor(status.st_dev), 16).rightJustified(2, '0') + ':'
                            + QByteArray::number(quint64(status.st_ino));
    // The table is small; a bound keeps a strange one from holding the start. Its size reads as 0:
    // the end is the first empty read.
    for (int lines = 0; lines < 100000; ++lines) {
        const QByteArray line = locks.readLine(512);
        if (line.isEmpty())
            break;
        const QList<QByteArray> fields = line.simplified().split(' ');
        // After simplified, field 1 is the lock type, 4 the pid and 5 the file key; a waiter line
        // carries "->" as field 1, so it never matches.
        if (fields.size() < 6 || fields.at(1) != "FLOCK" || fields.at(5) != file)
            continue;
        // A pid field that is not a number reads as 0, the same as no holder.
        return fields.at(4).toLongLong();
    }
    return 0;
}

QString ProcessNameGet(qint64 processId)
{
    // An unreadable comm file, e.g. of a process that has ended, gives an empty name.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(processId));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    // Any process may name itself: what it chose is told without control characters.
    QString name = QString::fromLocal8Bit(comm.read(64)).trimmed();
    for (QChar &c : name) {
        if (c.category() == QChar::Other_Control)
            c = u'?';
    }
    return name;
}

// The process id that the lock file names as closing; 0 when it names none.
qint64 LockClosingProcessRead(const QString &path)
{
    // O_NOFOLLOW refuses a symbolic link put in the lock file's place; one read of 64 bytes is
    // enough for "closing <pid>".
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return 0;
    char data[64];
    const ssize_t count = ::read(fd, data, sizeof data);
    ::close(fd);
    if (count <= 0)
        return 0;
    // Example: "closing 4321\n" gives 4321; any other first word or word count gives 0.
    const QList<QByteArray> words = QByteArray(data, count).simplified().split(' ');
    if (words.size() != 2 || words.at(0) != ClosingWord)
        return 0;
    return words.at(1).toLongLong();
}

// Where the message folder is made. A shared folder (the temp folder) would let any user take the
// name first and so keep this user's programs from starting.
QString FolderParentGet()
{
    // XDG_RUNTIME_DIR counts only when set and existing; otherwise XDG_CACHE_HOME if absolute,
    // else ~/.cache, created with mode 0700 when absent.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    if (::mkdir(QFile::encodeName(cache).constData(), 0700) != 0 && errno != EEXIST)
        SystemErrorRaise(QStringLiteral("FolderGet"), QStringLiteral("mkdir '%1'").arg(cache));
    return cache;
}

} // namespace

namespace WindowMessages {

bool ClassNameValid(const QString &className)
{
    // The name goes into file names and into a regular expression, so only letters, digits and
    // underscore pass, 1 to 64 of them.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    return valid.match(className).hasMatch();
}

QString FolderGet()
{
    const QString folder = FolderParentGet() + QStringLiteral("/kivo");
    const QByteArray name = QFile::encodeName(folder);
    // mkdir accepts an existing entry, so lstat, which does not follow links, then checks it is a
    // real folder owned by this user; other permissions are set to 0700.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        SystemErrorRaise(QStringLiteral("FolderGet"), QStringLiteral("mkdir '%1'").arg(folder));
    struct stat status;
    if (::lstat(name.constData(), &status) != 0)
        SystemErrorRaise(QStringLiteral("FolderGet"), QStringLiteral("lstat '%1'").arg(folder));
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        throw Exception(QStringLiteral("The message folder '%1' is not a folder of this user").arg(folder));
    if ((status.st_mode & 0777) != 0700 && ::chmod(name.constData(), 0700) != 0)
        SystemErrorRaise(QStringLiteral("FolderGet"), QStringLiteral("chmod '%1'").arg(folder));
    return folder;
}

bool ClassLock(const QString &className)
{
    ClassNameCheck(className);
    std::lock_guard guard(g_locksMutex);
    // A class this process already holds returns true again and clears any closing mark written by
    // ClassClosingAnnounce.
    if (const auto held = g_classLocks.constFind(className); held != g_classLocks.cend()) {
        LockStateClear(held.value());
        return true;
    }
    const QString path = LockPathGet(className);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        SystemErrorRaise(QStringLiteral("ClassLock"), QStringLiteral("open '%1'").arg(path));
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK, which gives false; other
    // errors throw, and the descriptor is closed on both paths.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK)
            return false;
        SystemErrorRaise(QStringLiteral("ClassLock"), QStringLiteral("flock '%1'").arg(path), code);
    }
    LockStateClear(fd);
    g_classLocks.insert(className, fd);
    return true;
}

void ClassClosingAnnounce(const QString &className)
{
    ClassNameCheck(className);
    std::lock_guard guard(g_locksMutex);
    const auto held = g_classLocks.constFind(className);
    // Only a class locked by this process gets a closing mark.
    if (held == g_classLocks.cend())
        return;
    // Example: pid 4321 writes "closing 4321\n" at offset 0 after the truncate, so no longer,
    // older text remains behind it.
    const QByteArray state = ClosingWord + ' ' + QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    if (::ftruncate(held.value(), 0) != 0 || ::pwrite(held.value(), state.constData(), state.size(), 0) != state.size())
        qWarning().noquote() << QStringLiteral("WindowMessages: the close could not be told in the lock file. %1")
                                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

TLockHolder ClassLockHolder(const QString &className)
{
    ClassNameCheck(className);
    const QString path = LockPathGet(className);
    TLockHolder holder;
    holder.processId = LockProcessFind(path);
    if (holder.processId == 0)
        return holder;
    holder.name = ProcessNameGet(holder.processId);
    // The mark counts only when it names the pid the lock table shows, so a mark left by an
    // earlier holder is ignored.
    holder.closing = LockClosingProcessRead(path) == holder.processId;
    return holder;
}

QStringList WindowsFind(const QString &className)
{
    ClassNameCheck(className);
    const QDir folder(FolderGet());
    // Example: for class App, "App-12" matches while "App-x" and "App2" do not.
    const QRegularExpression instance(QStringLiteral("^%1-[0-9]+$").arg(className));
    QStringList single;
    QStringList instances;
    // QDir::System lists socket files; the bare class socket is put ahead of every per-process
    // one, so it is tried first.
    for (const QString &name : folder.entryList(QDir::System | QDir::Hidden, QDir::Name)) {
        if (name == className)
            single << folder.filePath(name);
        else if (instance.match(name).hasMatch())
            instances << folder.filePath(name);
    }
    return single + instances;
}

TSendResult MessageSend(const QString &className, int message, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // One deadline covers all sockets, and the first socket with a window behind it decides the
    // result, whatever that is.
    for (const QString &path : WindowsFind(className)) {
        qint64 processId = 0;
        const TSendResult result = SocketMessageSend(path, message, deadline, processId);
        if (result != TSendResult::NoWindow)
            return result;
    }
    return TSendResult::NoWindow;
}

TOtherInstanceResult OtherInstanceShow(const QString &className, const std::function<void()> &holderRead)
{
    const QDeadlineTimer deadline(MessageSendTimeout);
    bool unanswered = false;
    // Each round first tries the class lock; taking it means no other instance exists, which gives
    // an empty result.
    for (;;) {
        if (ClassLock(className))
            return {};
        const TLockHolder holder = ClassLockHolder(className);
        // holderRead runs before the handle is taken, and a closing holder is reported together
        // with a handle to its process.
        if (holder.closing) {
            if (holderRead)
                holderRead();
            TProcessHandle process(holder.processId);
            // The holder may have ended since it was read, and its id gone to another process: the
            // handle counts once the lock, asked again, names the same process.
            const TLockHolder now = ClassLockHolder(className);
            if (now.processId == holder.processId && now.closing)
                return {TOtherInstance::Closing, holder, std::move(process)};
            continue;
        }
        if (unanswered)
            return {TOtherInstance::NotAnswering, holder, {}};
        // NoWindow with time left means the holder's socket is not there yet or is already gone,
        // so the round repeats after 50 ms. Any other result, or an expired deadline, leads to one
        // last look at the lock before NotAnswering.
        const TSendResult result = MessageSend(className, WM_SHOWINSTANCE, int(deadline.remainingTime()));
        if (result == TSendResult::Handled)
            return {TOtherInstance::Shown, holder, {}};
        // One more look: the holder may have begun its close, or ended, while the message waited.
        if (result != TSendResult::NoWindow || deadline.hasExpired())
            unanswered = true;
        else
            QThread::msleep(50);
    }
}

QList<TWindowReply> MessageSendEach(const QString &className, int message, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QList<TWindowReply> replies;
    // Every socket is tried under the shared deadline, so later windows get only the time left;
    // paths with no window are left out.
    for (const QString &path : WindowsFind(className)) {
        TWindowReply reply{path, TSendResult::NoWindow, 0};
        reply.result = SocketMessageSend(path, message, deadline, reply.processId);
        if (reply.result != TSendResult::NoWindow)
            replies.append(reply);
    }
    return replies;
}

QList<qint64> WindowProcessesFind(const QString &className)
{
    QList<qint64> processes;
    for (const QString &path : WindowsFind(className)) {
        TDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (fd.get() < 0)
            SystemErrorRaise(QStringLiteral("WindowProcessesFind"), QStringLiteral("socket"));
        // A connected peer of another user is skipped, a busy socket is listed as pid 0 because
        // its peer cannot be asked, refused and missing files are skipped, and other connect
        // errors throw.
        switch (SocketConnect(fd.get(), path)) {
        case TConnectResult::Connected: {
            ucred credentials{};
            if (PeerCredentialsGet(fd.get(), credentials) && credentials.uid == ::geteuid())
                processes.append(credentials.pid);
            break;
        }
        case TConnectResult::Busy:
            processes.append(0);
            break;
        case TConnectResult::Refused:
        case TConnectResult::Missing:
            break;
        case TConnectResult::Failed:
            SystemErrorRaise(QStringLiteral("WindowProcessesFind"), QStringLiteral("connect to '%1'").arg(path));
        }
    }
    return processes;
}

bool PeerIsSameUser(int descriptor)
{
    ucred credentials{};
    return PeerCredentialsGet(descriptor, credentials) && credentials.uid == ::geteuid();
}

} // namespace WindowMessages

MessageWindow::MessageWindow(QObject *parent) : QObject(parent) {}

// The server removes its socket file when it closes.
MessageWindow::~MessageWindow() = default;

bool MessageWindow::listen(const QString &className, TInstancing instancing)
{
    ClassNameCheck(className);
    if (m_server)
        throw Exception(QStringLiteral("MessageWindow.listen: already listening on '%1'").arg(socketPath()));
    // With SingleInstance, losing the class lock returns false before any socket is touched;
    // otherwise the socket name carries the process id.
    if (instancing == SingleInstance && !WindowMessages::ClassLock(className))
        return false;
    const QString name = instancing == SingleInstance
                             ? className
                             : className + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid());
    const QString folder = WindowMessages::FolderGet();
    const QString path = folder + QLatin1Char('/') + name;
    // Example: SocketPathMax 106 less ServerBindRoom 9 allows a folder path of up to 97 bytes,
    // checked on the folder because Qt binds below it first.
    if (QFile::encodeName(folder).size() + ServerBindRoom > SocketPathMax)
        SocketPathTooLongRaise(path);
    // A live socket means another window holds the name, so the result is false; a stale file is
    // removed so the server can bind.
    switch (SocketProbe(path)) {
    case TProbeResult::Live:
        return false;
    case TProbeResult::Stale:
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            SystemErrorRaise(QStringLiteral("MessageWindow.listen"), QStringLiteral("unlink '%1'").arg(path));
        break;
    case TProbeResult::Missing:
        break;
    }
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        const QString error = server->errorString();
        delete server;
        throw Exception(QStringLiteral("MessageWindow.listen: listen on '%1' failed. %2").arg(path, error));
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &MessageWindow::connectionsAccept);
    return true;
}

// Empty while not listening.
QString MessageWindow::socketPath() const
{
    return m_server ? m_server->fullServerName() : QString();
}

void MessageWindow::connectionsAccept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // deleteLater on disconnect frees every accepted socket, whichever side ends the
        // connection.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer of another user is aborted before anything is read from it.
        if (!WindowMessages::PeerIsSameUser(int(socket->socketDescriptor()))) {
            qWarning().noquote() << QStringLiteral("%1: refused a message from another user").arg(socketPath());
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { messageRead(socket); });
        // A peer that never sends its message is dropped.
        auto *drop = new QTimer(socket);
        // The timer is the socket's child, so it dies with the socket and messageRead can find it
        // by type.
        drop->setSingleShot(true);
        connect(drop, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        drop->start(MessageSendTimeout);
    }
}

void MessageWindow::messageRead(QLocalSocket *socket)
{
    // readyRead may bring fewer than four bytes; later calls wait until four are buffered.
    if (socket->bytesAvailable() < MessageSize)
        return;
    if (auto *drop = socket->findChild<QTimer *>())
        drop->stop();
    const QByteArray data = socket->read(MessageSize);
    const int message = qFromLittleEndian<qint32>(data.constData());
    // OnMessage may destroy the socket, so the QPointer is checked before the echo is written.
    QPointer<QLocalSocket> alive(socket);
    if (OnMessage) {
        try {
            OnMessage(message);
        } catch (const std::exception &e) {
            qWarning().noquote() << QStringLiteral("Message %1: %2").arg(message).arg(QString::fromUtf8(e.what()));
        }
    }
    if (!alive)
        return;
    // The echoed bytes are what the sender counts as Handled; after a std::exception from
    // OnMessage is logged, the echo still goes out.
    socket->write(data);
    socket->flush();
    socket->disconnectFromServer();
}
