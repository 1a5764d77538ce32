#pragma once

// Window messages between the programs. A window of class C is a local socket in a per-user folder
// of mode 0700 ($XDG_RUNTIME_DIR/kivo, else kivo in the user's cache folder, which no other user can
// make first): single-instance windows listen on C (guarded by the lock file C.lock), windows of
// programs that run several times on C-<pid>. A message is its number; the receiver handles it,
// then acknowledges it by sending the number back, while the sender waits with a time-out. Peers
// of another user are refused. A single-instance program that is closing, and so answers no
// message any more, says so in its lock file ("closing <pid>") until it ends; a start then waits
// for that process instead of asking it.

#include "Platform/Runtime/Exception.h"
#include "Platform/Threads/ProcessHandle.h"

#include <QObject>
#include <QString>
#include <QList>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;

constexpr int WM_USER = 1024;
constexpr int WM_CLOSEREQUEST = WM_USER + 999;
constexpr int WM_SHOWINSTANCE = WM_USER + 1000;
constexpr int WM_NOUPDATESFOUND = WM_USER + 1001;

// How long a sender waits for a window to handle its message, in milliseconds.
constexpr int MessageSendTimeout = 5000;

namespace WindowMessages {

enum class TSendResult {
    Handled,    // the window handled the message and acknowledged it
    NoWindow,   // no live window of the class
    TimedOut,   // a window took the message but did not acknowledge it in time
    NotHandled, // the window closed the connection without acknowledging
};

// The per-user folder of the sockets, created with mode 0700 when missing: kivo in $XDG_RUNTIME_DIR,
// or, where that is unset or missing, in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache).
// Raises Exception when it cannot be made private to this user.
QString FolderGet();

// Whether the name can be a window class: 1 to 64 letters, digits and underscores (class names
// become file names).
bool ClassNameValid(const QString &className);

// Takes the start-up lock of a single-instance class for the rest of the process's life. False when
// another process holds it; true again when this process already does.
bool ClassLock(const QString &className);

// The process that holds a single-instance class's start-up lock.
struct TLockHolder
{
    qint64 processId = 0;   // 0 when none holds the lock, or the system cannot tell which one
    QString name;           // the process's command name; empty when unknown
    bool closing = false;   // it told that it is closing (ClassClosingAnnounce)
};

// Who holds the class's start-up lock; processId 0 when nobody does.
TLockHolder ClassLockHolder(const QString &className);

// Tells later starts that this process, which holds the class's start-up lock, is closing: it
// answers no message any more and ends on its own, which frees the lock. Holds until the process
// ends or takes the lock again; does nothing when this process does not hold the lock.
void ClassClosingAnnounce(const QString &className);

enum class TOtherInstance {
    None,         // no other instance: this process took the start-up lock
    Shown,        // the running instance was told to show itself
    Closing,      // the holder of the lock is closing; the lock is free once it has ended
    NotAnswering, // the holder of the lock neither answers nor closes
};

struct TOtherInstanceResult
{
    TOtherInstance state = TOtherInstance::None;
    TLockHolder holder;     // the holder of the lock (all but None)
    TProcessHandle process; // Closing: the holder's process, opened while it held the lock
};

// The start-up rule of a single-instance program: takes the class's start-up lock, or, when another
// process holds it, sends WM_SHOWINSTANCE to that instance's window (waiting up to
// MessageSendTimeout while it is still coming up), unless that process is closing. A closing
// holder's process is opened, and counts once the lock still names it as closing; else the lock is
// looked at again. holderRead runs between reading the holder and opening its process (tests change
// the holder there); by default nothing runs.
TOtherInstanceResult OtherInstanceShow(const QString &className, const std::function<void()> &holderRead = {});

// Socket paths of the windows of the class: the single-instance one first, then C-<pid> ones.
// Stale sockets are listed as well; senders skip them.
QStringList WindowsFind(const QString &className);

// Sends the message to the first live window of the class and waits for its acknowledgement.
TSendResult MessageSend(const QString &className, int message, int timeoutMs = MessageSendTimeout);

// One live window's answer to a message sent to every window of a class.
struct TWindowReply
{
    QString path;           // the window's socket
    TSendResult result;     // Handled, TimedOut or NotHandled
    qint64 processId = 0;   // the window's process; 0 when unknown
};

// Sends the message to every live window of the class in turn, all within the one time-out, and
// reports each window's answer. Windows reached after the time-out still get the message but are
// not waited for (TimedOut).
QList<TWindowReply> MessageSendEach(const QString &className, int message, int timeoutMs = MessageSendTimeout);

// The process ids of the live windows of the class, without sending anything; 0 for a window that
// is too busy to take a connection.
QList<qint64> WindowProcessesFind(const QString &className);

// Whether the peer of a connected local socket runs as this process's user.
bool PeerIsSameUser(int descriptor);

} // namespace WindowMessages

// A window of a class that other programs can send messages to.
class MessageWindow : public QObject
{
    Q_OBJECT

public:
    enum TInstancing { SingleInstance, MultiInstance };

    explicit MessageWindow(QObject *parent = nullptr);
    ~MessageWindow() override;

    // Starts listening as a window of the class. False when a live window of the class already
    // exists (a single-instance class's lock is held elsewhere, or its socket answers); a stale socket
    // is removed first. Raises Exception on system errors.
    bool listen(const QString &className, TInstancing instancing = SingleInstance);
    QString socketPath() const;

    // Handles one message; the sender gets its acknowledgement when this returns.
    std::function<void(int message)> OnMessage;

private:
    void connectionsAccept();
    void messageRead(QLocalSocket *socket);

    QLocalServer *m_server = nullptr;
};
