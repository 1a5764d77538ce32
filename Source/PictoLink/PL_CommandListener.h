#pragma once

#include "Platform/Net/TcpClient.h"
#include "Source/PictoLink/PL_DataPost.h"
#include "xuLib/Common/DateTimeExt.h"
#include "xuLib/Common/KernelObjects.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// Longest line of the command channel.
constexpr qsizetype PL_ChannelLineLengthMax = 16384;
// Largest data block the channel accepts: the service's requests are a few strings and numbers,
// and each post thread keeps its own copy. A larger block ends the session with a logged error.
constexpr qint64 PL_DataBlockSizeMax = 1024 * 1024;

// The command channel's framing over a byte source: 4-byte command codes in network byte order,
// integer lines and data blocks (a length line, that many bytes, the rest of the line).
class TPL_ChannelReader
{
public:
    explicit TPL_ChannelReader(TByteSource &source, qint64 blockSizeMax = PL_DataBlockSizeMax)
        : m_reader(source), m_blockSizeMax(blockSizeMax)
    {
    }

    // The whole 32-bit code; its low byte is the command.
    quint32 CommandRead() { return m_reader.ReadUInt32(); }
    QByteArray LineRead() { return m_reader.ReadLn(PL_ChannelLineLengthMax); }
    // Raises EConvertError ("'<text>' is not a valid integer value").
    static int IntegerParse(const QByteArray &text);
    // A length of 0 reads nothing more. A negative length or one above the cap raises EPL_DataBlockSize.
    QByteArray DataBlockRead(int length);
    void Clear() { m_reader.Clear(); }

private:
    TByteReader m_reader;
    qint64 m_blockSizeMax;
};

KIVO_DECLARE_EXCEPTION(EPL_DataBlockSize, Exception);

// The channel's unit-wide state, shared by every listener and post thread.
QString SessionIDGet();
void SessionIDSet(const QString &value);
// Empties the session id (also when the user name changes).
void SessionIDClear();
// The main program's version text, read once.
QString ClientVersionGet();
// Serialises connecting (with the init request) and the close request.
TCriticalSection &CommandListenerLockGet();
// Registers the "Final" start-up item (last-command time := now, the lock) and the session-id
// clearing of the remote-access settings.
void PL_CommandListenerRegister();

// Whether the service's host for later requests may be taken: the configured service host or a
// host inside the service's domain. A port after the host is allowed.
bool ServiceHostAcceptable(const QString &host);
// Whether a request that carries the account's token may go to the address (also where a redirect
// leads): http or https on a host that ServiceHostAcceptable takes.
bool ServiceAddressAcceptable(const QString &url);

// The monotonic time the listener's retry waits and log counts run on. The real one is shared by
// every listener and lives for the process; tests give one that moves only when they say.
class IPL_ListenerClock
{
public:
    virtual ~IPL_ListenerClock() = default;
    // Milliseconds; any thread.
    virtual qint64 NowMs() = 0;
    // Waits ms, or returns sooner once stopped() holds (asked at least every 100 ms).
    virtual void Wait(qint64 ms, const std::function<bool()> &stopped) = 0;
};
IPL_ListenerClock &PL_ListenerSystemClock();

// Keeps the command channel to the remote-access service open, one session after another, until
// terminated. Created suspended; the owner sets the event slots and starts it. Event slots run on
// the main thread; one may free the listener, which ends its worker without touching it.
//
// The service is outside input: a suspension's retry interval is taken as at least SuspendRetryMin,
// and doubles with each suspension in a row up to SuspendRetryMax (or the service's own interval,
// when longer). A session that fails as the one before it writes nothing to the logs: its lines are
// held back and dropped, and the repeats are counted, in a line every RepeatCountInterval and once
// more when the failure changes or a session works again (then the held lines are written).
class TPL_CommandListener : public TPL_ClientThread
{
public:
    using TListenerEvent = std::function<void(TPL_CommandListener *sender)>;

    // Why the last session ended.
    enum : quint8 {
        StateNone = 0,
        StateInvalidUser = 1,
        StateAccountNotActive = 3,
        StateOtherError = 5,
        StateNetworkProblem = 6,
        StateIncompatibleClient = 7,
        StateAlreadyConnected = 9,
    };
    // Data commands being answered at once; a further one waits for a free place.
    static constexpr int PostThreadsMax = 8;
    static constexpr quint32 RetryIntervalDefault = 10000;
    static constexpr int ReadTimeOutDefault = 120000;
    static constexpr quint32 SuspendRetryMin = 5000;
    static constexpr quint32 SuspendRetryMax = 600000;
    static constexpr qint64 RepeatCountInterval = 600000;
    // Lines of a session held back while it may still fail as the last one; beyond, they are written.
    static constexpr qsizetype HeldLinesMax = 64;

    TPL_CommandListener(const QString &token, int port, const QString &host,
                        IPL_ListenerClock &clock = PL_ListenerSystemClock());
    ~TPL_CommandListener() override;

    QString ClassName() const override { return QStringLiteral("TPL_CommandListener"); }

    // Asks the service to close the session (close-request thread); the owner then terminates
    // and waits. The request goes out even when the listener is freed at once: freeing it waits
    // for the request.
    void Disconnect();
    bool IsConnected() const;
    QString BannerGet();
    QString TokenCurrentGet() const;
    static TDateTime LastCommandTimeGet();
    static void LastCommandTimeSet(TDateTime value);
    // True when value is 0 or the last command came less than value units (0 hour, 1 day, 2 week) ago.
    static bool ServerContactRecent(quint32 value, quint8 unit);
    // The wait after the given number of suspensions in a row (1 for the first) when the service
    // asked for `requested` ms.
    static quint32 SuspendRetryIntervalGet(quint32 requested, int suspensions);

    quint8 State() const { return m_state.load(); }
    QString ErrorText() const;
    quint32 RetryInterval() const { return m_retryInterval.load(); }
    TPL_AccountStatus AccountStatus() const { return m_accountStatus.load(); }
    const QString &Token() const { return m_token; }
    // For a quicker keep-alive; set before Start.
    void ReadTimeOutSet(int ms) { m_readTimeOut = ms; }

    TListenerEvent OnAccountInfo;
    TListenerEvent OnBannerRefresh;
    TListenerEvent OnConnected;
    TListenerEvent OnError;
    TListenerEvent OnDisconnected;
    TListenerEvent OnStopped;
    TPL_CameraImageInfoEvent OnCameraImageInfo;
    TPL_CamerasInfoEvent OnCamerasInfo;
    TPL_EmailAlertImageEvent OnEmailAlertImage;
    TPL_EmailAlertSettingsLoadEvent OnEmailAlertSettingsLoad;
    TPL_EmailAlertSettingsSaveEvent OnEmailAlertSettingsSave;

protected:
    void Execute() override;

private:
    void Run();
    void ErrorHandle(const QString &message, const std::exception_ptr &error);
    void RetryPrepare(const std::exception_ptr &error);
    void Wait(quint32 ms);
    void DisconnectSafe(bool fromErrorHandler);
    void Dispatch(TPL_Command command);
    int IntegerRead();
    QByteArray DataBlockRead();
    void PostThreadStart(TPL_Command command);
    void Stop();
    void Fire(const TListenerEvent &event);
    void ErrorTextSet(const QString &text);
    // Sets why the session ends, disconnects, and returns the error that ends it, for the caller
    // to throw.
    Exception SessionFailure(quint8 state, quint32 retryInterval, const QString &text);
    // Log lines of this thread: written, or held back while the session may repeat the last failure.
    void Note(const QString &text);
    void NoteError(const QString &text);
    // Logs the repeats counted so far and the held lines, and logs as usual from now on.
    void Resume();
    void RepeatsLog();

    IPL_ListenerClock &m_clock;
    int m_suspensions = 0;         // sessions suspended in a row
    bool m_sessionSuspended = false;
    QString m_failure;             // why the last session failed; empty when it did not
    quint32 m_failureRetryInterval = 0; // the wait after it
    int m_repeats = 0;             // sessions since that failed the same way, not logged yet
    qint64 m_repeatsLoggedAt = 0;  // clock time of the failure's first line or last count
    bool m_holding = false;
    QList<QPair<bool, QString>> m_held; // (error, text)

    const QString m_token;
    QString m_banner;
    std::unique_ptr<TTcpClient> m_client;
    std::unique_ptr<TPL_ChannelReader> m_reader;
    std::atomic<quint32> m_retryInterval{RetryIntervalDefault};
    std::atomic<quint8> m_state{StateNone};
    QString m_errorText;
    std::atomic<bool> m_isDisconnectRequested{false};
    bool m_sessionStateSet = false; // the running session has set State
    std::atomic<TPL_AccountStatus> m_accountStatus{plasUnknown};
    int m_readTimeOut = ReadTimeOutDefault;
    mutable std::mutex m_lock; // banner and error text
    TOwnedThreads m_threads; // data posts, terminated at shut-down
    TOwnedThreads m_closeRequests; // never cut short: the service is told of every close
};
