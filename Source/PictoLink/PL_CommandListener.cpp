/*
 * Runs a listener thread that keeps a TCP session with the service. Each session connects, sends
 * an init request carrying the session id or token, then reads commands and dispatches them. Some
 * commands start post threads with the data block that follows them. A failing session records a
 * state, error text and retry interval; Execute waits that long and starts the next session until
 * the thread is terminated. While one failure repeats, a new session's log lines are held back,
 * and if it fails the same way they are dropped and counted, with a summary at most every
 * RepeatCountInterval. The session id, the last command time, the shared connection lock and the
 * updater throttle are process-wide, behind mutexes or an atomic.
 */
#include "Source/PictoLink/PL_CommandListener.h"

#include "Platform/Http/HttpUrl.h"
#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/Common/ModulesExt.h"
#include "xuLib/Common/ControlChars.h"
#include "xuLib/Common/SysUtilsExt.h"
#include "xuLib/Common/VariantsExt.h"

#include <QRegularExpression>

#include <chrono>
#include <thread>

namespace {

// Guards g_sessionID for SessionIDGet, SessionIDSet and SessionIDClear.
std::mutex g_sessionLock;
// The id the service gave; while it is empty the listener's token stands in for it
// (TokenCurrentGet).
QString g_sessionID;
// Shared by all listeners and read by ServerContactRecent; the Final initialization item sets it
// to the start-up time.
std::atomic<TDateTime> g_lastCommandTime{0};

// The updater starts at most once in this time on graceful closes.
constexpr auto updaterStartIntervalMin = std::chrono::hours(1);
std::mutex g_updaterLock;
// Meaningful only once g_updaterEverStarted is true.
std::chrono::steady_clock::time_point g_updaterStarted;
bool g_updaterEverStarted = false;

// Returns true and records now when no start was allowed within the last hour. A refused call
// leaves the mark where it was: allowed at t, a call at t+40 min gets false and one at t+60 min
// gets true.
bool UpdaterStartAllowed()
{
    std::lock_guard guard(g_updaterLock);
    const auto now = std::chrono::steady_clock::now();
    if (g_updaterEverStarted && now - g_updaterStarted < updaterStartIntervalMin)
        return false;
    g_updaterEverStarted = true;
    g_updaterStarted = now;
    return true;
}

// Renders a flag as "T" or "F" for the log lines.
QString TF(bool value)
{
    return value ? QStringLiteral("T") : QStringLiteral("F");
}

// The host without a trailing ":port", in lower case.
QString HostName(const QString &host)
{
    // A colon and one to five digits at the end, so "Svc.Local:443" becomes "svc.local".
    static const QRegularExpression portSuffix(QStringLiteral(":[0-9]{1,5}$"));
    return QString(host).remove(portSuffix).toLower();
}

} // namespace

// Whitespace around the text is trimmed. Anything toInt rejects raises EConvertError quoting the
// text, including an empty line or a value beyond int.
int TPL_ChannelReader::IntegerParse(const QByteArray &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(AnsiToText(text)));
    return value;
}

QByteArray TPL_ChannelReader::DataBlockRead(int length)
{
    // The claimed length is checked before anything is read, so a length from the channel can't
    // make a block larger than m_blockSizeMax.
    if (length < 0 || length > m_blockSizeMax)
        throw EPL_DataBlockSize(
            QStringLiteral("Data block of %1 bytes exceeds the limit of %2 bytes").arg(length).arg(m_blockSizeMax));
    // A zero-length block returns at once; no line ending is read after it.
    if (length == 0)
        return QByteArray();
    QByteArray block = m_reader.ReadExact(length);
    // The line ending after the block is read and dropped, so the next read starts on a fresh
    // line. At most PL_ChannelLineLengthMax bytes are taken.
    m_reader.ReadLn(PL_ChannelLineLengthMax);
    return block;
}

QString SessionIDGet()
{
    std::lock_guard guard(g_sessionLock);
    return g_sessionID;
}

void SessionIDSet(const QString &value)
{
    std::lock_guard guard(g_sessionLock);
    g_sessionID = value;
}

// Also registered as the session-id clear handler at start-up.
void SessionIDClear()
{
    SessionIDSet(QString());
}

// Read from the running module's file on the first call, then reused.
QString ClientVersionGet()
{
    static const QString version = ExeVersionGet(ModuleFileNameGet());
    return version;
}

// One lock for all listeners: connecting and sending the init request happen under it, so two
// listeners never do this at once.
TCriticalSection &CommandListenerLockGet()
{
    static TCriticalSection lock;
    return lock;
}

// At the Final initialization step the last command time starts at now, so ServerContactRecent
// counts from start-up and not from zero. The shared lock is also made there, ahead of any use.
void PL_CommandListenerRegister()
{
    InitializeItemRegister(
        [] {
            TPL_CommandListener::LastCommandTimeSet(DateTimeNow());
            CommandListenerLockGet();
        },
        QStringLiteral("Final"));
    SessionIDClearHandlerSet(&SessionIDClear);
}

// Takes a host with or without a port, in any case.
bool ServiceHostAcceptable(const QString &host)
{
    // Lower-case letters, digits, dots and hyphens, beginning and ending with a letter or digit;
    // it is matched after HostName has dropped the port and case.
    static const QRegularExpression hostPattern(QStringLiteral("^[a-z0-9]([a-z0-9.-]*[a-z0-9])?$"));
    const QString name = HostName(host);
    if (!hostPattern.match(name).hasMatch())
        return false;
    const QString domain = SV_CompanyDomain.toLower();
    // Accepts the current service host, the company domain, or a subdomain of it. The leading dot
    // keeps a name that merely ends with the domain's letters, such as "xdomain" for "domain",
    // from passing.
    return name == HostName(ServiceHostGet()) || name == domain || name.endsWith(QLatin1Char('.') + domain);
}

bool ServiceAddressAcceptable(const QString &url)
{
    HttpUrlParts parts;
    QString error;
    if (!httpUrlSplit(url, false, parts, error))
        return false;
    const QString scheme = parts.scheme.toLower();
    // Any other scheme, an unparsable address or a host outside the service's domain is refused.
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && ServiceHostAcceptable(parts.host);
}

IPL_ListenerClock &PL_ListenerSystemClock()
{
    // Steady time, so changes to the wall clock don't move waits.
    class TSystemClock : public IPL_ListenerClock
    {
    public:
        qint64 NowMs() override
        {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        }
        // Sleeps in steps of at most 100 ms and checks stopped between them, so termination ends a
        // wait within about one step; a 250 ms wait sleeps 100, 100, then 50.
        void Wait(qint64 ms, const std::function<bool()> &stopped) override
        {
            constexpr qint64 step = 100;
            const qint64 end = NowMs() + ms;
            for (qint64 now = NowMs(); now < end && !stopped(); now = NowMs())
                std::this_thread::sleep_for(std::chrono::milliseconds(qMin(step, end - now)));
        }
    };
    // One clock for the process, shared by every caller.
    static TSystemClock clock;
    return clock;
}

TPL_CommandListener::TPL_CommandListener(const QString &token, int port, const QString &host,
                                         IPL_ListenerClock &clock)
    : m_clock(clock), m_token(token), m_client(std::make_unique<TTcpClient>(host, port))
{
    // Made after the client it reads from.
    m_reader = std::make_unique<TPL_ChannelReader>(*m_client);
    // The client asks this whether to give up; the answer follows the thread's termination.
    m_client->AbortCheck = [this] { return Terminated(); };
    m_client->OnConnected = [this] { Fire(OnConnected); };
    m_client->OnDisconnected = [this] { Fire(OnDisconnected); };
}

TPL_CommandListener::~TPL_CommandListener()
{
    // The worker ends first, then the post threads it started, then the close requests, so none
    // runs past the listener.
    Terminate();
    WaitFor();
    m_threads.WaitForAll();
    m_closeRequests.FinishAll();
}

void TPL_CommandListener::Disconnect()
{
    // A failure this causes in Execute is logged as asked for, and the next session starts at
    // once, without error handling or a wait. The close request runs on its own thread with the
    // current token.
    m_isDisconnectRequested = true;
    m_closeRequests.Start(std::make_unique<TPL_ClientConnectionCloseRequestThread>(TokenCurrentGet()));
}

bool TPL_CommandListener::IsConnected() const
{
    return m_client && m_client->Connected() && !Terminated();
}

QString TPL_CommandListener::BannerGet()
{
    std::lock_guard guard(m_lock);
    QString banner;
    // Hands the banner over once: after the swap it is empty until the next refresh.
    banner.swap(m_banner);
    return banner;
}

QString TPL_CommandListener::TokenCurrentGet() const
{
    const QString sessionID = SessionIDGet();
    // Once the service gave a session id, it is sent in place of the token.
    return sessionID.isEmpty() ? m_token : sessionID;
}

TDateTime TPL_CommandListener::LastCommandTimeGet()
{
    return g_lastCommandTime.load();
}

void TPL_CommandListener::LastCommandTimeSet(TDateTime value)
{
    g_lastCommandTime.store(value);
}

// Whether a command came within the given time. Unit 0 is hours, 1 days and 2 weeks, and a value
// of 0 means no limit. For example, 36 hours is 1.5 days, so the answer is true while the last
// command is under 1.5 days old. Any other unit raises ENotHandledCaseExpression.
bool TPL_CommandListener::ServerContactRecent(quint32 value, quint8 unit)
{
    if (value == 0)
        return true;
    double days = 0;
    switch (unit) {
    case 0: days = value / 24.0; break;
    case 1: days = value; break;
    case 2: days = value * 7.0; break;
    default: throw ENotHandledCaseExpression(unit);
    }
    return LastCommandTimeGet() + days > DateTimeNow();
}

// Starts from the requested interval, raised to SuspendRetryMin, and doubles it once per
// suspension after the first. The result is capped at SuspendRetryMax unless the start is already
// larger. With a start of 30000 and a cap of 60000, suspensions 1, 2 and 3 give 30000, 60000 and
// 60000; 0 or 1 give the start. The 64-bit values keep the doubling from overflowing.
quint32 TPL_CommandListener::SuspendRetryIntervalGet(quint32 requested, int suspensions)
{
    const quint64 first = qMax(requested, SuspendRetryMin);
    const quint64 longest = qMax<quint64>(first, SuspendRetryMax);
    quint64 interval = first;
    for (int i = 1; i < suspensions && interval < longest; ++i)
        interval *= 2;
    return quint32(qMin(interval, longest));
}

QString TPL_CommandListener::ErrorText() const
{
    std::lock_guard guard(m_lock);
    return m_errorText;
}

void TPL_CommandListener::ErrorTextSet(const QString &text)
{
    std::lock_guard guard(m_lock);
    m_errorText = text;
}

void TPL_CommandListener::Execute()
{
    while (!Terminated()) {
        std::exception_ptr error;
        try {
            Run();
            // Only an authentication refusal of the session id ends a session without an error;
            // the next one follows after its retry interval.
            m_suspensions = 0;
            // The session ended without failing: held lines and any repeat count are written out.
            Resume();
            if (!Terminated())
                Wait(m_retryInterval);
            continue;
        } catch (...) {
            // Freed by a handler: the worker ends without touching it.
            if (ObjectFreed())
                return;
            // Kept so ErrorHandle can rethrow it to tell the cause.
            error = std::current_exception();
        }
        // A suspension keeps its count so the next interval doubles; any other failure starts the
        // doubling afresh.
        if (!m_sessionSuspended)
            m_suspensions = 0;
        if (Terminated())
            break;
        const QString message = ExceptionMessage(error);
        // A failure caused by Disconnect is only logged; the loop reconnects without error text,
        // event or wait.
        if (m_isDisconnectRequested) {
            Resume();
            Note(QStringLiteral("User requested Disconnect"));
            continue;
        }
        try {
            ErrorHandle(message, error);
        } catch (...) {
            if (ObjectFreed())
                return;
            ErrorTextSet(QStringLiteral("Unhandled exception"));
            Fire(OnError);
            NoteError(QStringLiteral("Exception handling exception: ") + ExceptionMessage(std::current_exception()) +
                      QStringLiteral("\r\nOriginal message: ") + message);
            Wait(RetryIntervalDefault);
        }
    }
    // Held lines are written before the connection is closed.
    Resume();
    DisconnectSafe(false);
    Note(QStringLiteral("Exiting Execute"));
}

void TPL_CommandListener::ErrorHandle(const QString &message, const std::exception_ptr &error)
{
    // Comparison happens only while lines are held, that is, in the session after a failure. A
    // different message flushes them and becomes the failure to compare with.
    const bool repeated = m_holding && message == m_failure;
    if (!repeated) {
        Resume();
        m_failure = message;
        // The repeat-summary timer restarts with the new failure.
        m_repeatsLoggedAt = m_clock.NowMs();
    }
    // The message may quote the service: no control character of it reaches the log.
    NoteError(QStringLiteral("Exception in Execute loop: ") + ControlCharsRemove(message));
    DisconnectSafe(true);
    try {
        // Rethrown only to test its type. A graceful close by the peer may run the updater through
        // Synchronize, at most once an hour; every other type is ignored here.
        std::rethrow_exception(error);
    } catch (const EConnClosedGracefully &) {
        Note(QStringLiteral("SSL error or IIS Restart, checking automatic updates..."));
        if (UpdaterStartAllowed())
            Synchronize([] { UpdaterRun(true, true); });
    } catch (...) {
    }
    NoteError(QStringLiteral("Error sending request: ") + ControlCharsRemove(message));
    // Sets the error text and, for socket errors, the retry interval before OnError fires, so
    // handlers see them.
    RetryPrepare(error);
    Fire(OnError);
    Note(QStringLiteral("Will retry in %1 seconds").arg(m_retryInterval / 1000));
    m_failureRetryInterval = m_retryInterval;
    // A repeat drops this session's held lines, since the first failure already logged their like,
    // and counts it. Once RepeatCountInterval ms have passed since the last summary, the count
    // goes out as one line.
    if (repeated) {
        m_held.clear();
        ++m_repeats;
        if (m_clock.NowMs() - m_repeatsLoggedAt >= RepeatCountInterval)
            RepeatsLog();
    }
    Wait(m_retryInterval);
}

void TPL_CommandListener::Note(const QString &text)
{
    // While holding, lines wait in m_held. Going past HeldLinesMax ends the holding and writes
    // them all, so a long session is not kept back.
    if (m_holding)
        m_held.append({false, text});
    else
        LogInfo(text);
    if (m_held.size() > HeldLinesMax)
        Resume();
}

void TPL_CommandListener::NoteError(const QString &text)
{
    if (m_holding)
        m_held.append({true, text});
    else
        LogError(text);
    if (m_held.size() > HeldLinesMax)
        Resume();
}

void TPL_CommandListener::RepeatsLog()
{
    // A summary is written only when repeats were counted; the count and its timer restart either
    // way.
    if (m_repeats > 0)
        LogError(QStringLiteral("The same error again %1 times, retrying every %2 seconds: %3")
                     .arg(m_repeats)
                     .arg(m_failureRetryInterval / 1000)
                     .arg(m_failure));
    m_repeats = 0;
    m_repeatsLoggedAt = m_clock.NowMs();
}

void TPL_CommandListener::Resume()
{
    // Summarizes pending repeats and forgets the failure, so the next session does not hold. The
    // held lines are then written in order, each at its own level.
    RepeatsLog();
    m_failure.clear();
    m_holding = false;
    for (const auto &[error, text] : std::as_const(m_held)) {
        if (error)
            LogError(text);
        else
            LogInfo(text);
    }
    m_held.clear();
}

void TPL_CommandListener::RetryPrepare(const std::exception_ptr &error)
{
    // Each failed session reports its own cause; a session that named none is an other error.
    if (!m_sessionStateSet)
        m_state = StateOtherError;
    try {
        std::rethrow_exception(error);
    } catch (const ESocketError &e) {
        switch (e.Code()) {
        case ETIMEDOUT:
            ErrorTextSet(QStringLiteral("Please make sure port %1 is open for outgoing connections.\r\n")
                             .arg(m_client->Port()) + e.message());
            m_retryInterval = 20000;
            break;
        case ECONNREFUSED:
            ErrorTextSet(QStringLiteral("Server cannot accept connection at the moment.\r\n") + e.message());
            m_retryInterval = 20000;
            break;
        default:
            ErrorTextSet(e.message());
            m_retryInterval = RetryIntervalDefault;
        }
    } catch (...) {
        ErrorTextSet(ExceptionMessage(std::current_exception()));
    }
}

void TPL_CommandListener::Wait(quint32 ms)
{
    // Returns early once the thread is terminated.
    m_clock.Wait(ms, [this] { return Terminated(); });
}

void TPL_CommandListener::DisconnectSafe(bool fromErrorHandler)
{
    // Never throws, since a failing disconnect is only logged; this lets it run inside error
    // handling.
    Note(QStringLiteral("DisconnectSafe") + (fromErrorHandler ? QStringLiteral(" called from exc. handler") : QString()));
    try {
        if (m_client && m_client->Connected()) {
            Note(QStringLiteral("Calling Client.Disconnect"));
            m_client->Disconnect();
        }
    } catch (...) {
        NoteError(QStringLiteral("Exception in LClientDisconnectSafe: ") + ExceptionMessage(std::current_exception()));
    }
}

void TPL_CommandListener::Run()
{
    // Without a token there is nothing to authenticate with, so this raises instead of connecting.
    if (m_token.isEmpty())
        InternalErrorRaise(QStringLiteral("TPL_CommandListener.Run: no token"));
    // Per-session flags start clear; Dispatch, IntegerRead and SessionFailure set them during the
    // session.
    m_isDisconnectRequested = false;
    m_sessionStateSet = false;
    m_sessionSuspended = false;
    // After a failure, this session's lines wait until it shows whether it fails the same way.
    m_holding = !m_failure.isEmpty();
    TPL_ApplicationInit_Request request(ClientVersionGet());
    request.ClientDateTimeBias = TimeZoneBiasGet();
    request.ClientVersion = ClientVersionGet();
    request.Token = TokenCurrentGet();
    // Only whether the token is valid is logged, never the token.
    Note(QStringLiteral("AuthByToken = ") + TF(request.TokenValid()));
    // Built before the shared lock is taken, so only connecting and writing happen under it.
    const QByteArray line = request.SaveTo() + QByteArrayLiteral("\r\n");
    {
        std::lock_guard guard(CommandListenerLockGet());
        Note(QStringLiteral("Opening connection to server..."));
        m_client->ReadTimeOut = m_readTimeOut;
        // A connection still open is reused. The reader is cleared only before a new connection is
        // made.
        if (!m_client->Connected()) {
            m_reader->Clear();
            m_client->Connect();
        }
        Note(QStringLiteral("Connected"));
        m_client->Write(line);
        Note(QStringLiteral("Init request sent"));
    }
    TPL_Command command = plcNone;
    while (command != plcConnectionClose && !Terminated() && m_client->Connected()) {
        Note(QStringLiteral("Cmd is..."));
        if (Terminated())
            break;
        // Only the low byte names the command. Values above plcAccountNotFound, the highest
        // accepted, raise and fail the session.
        const int value = int(m_reader->CommandRead() & 0xFF);
        if (value > plcAccountNotFound)
            throw ENotHandledCaseExpression(value);
        command = TPL_Command(value);
        Note(QStringLiteral("...") + CommandNameGet(command));
        if (Terminated() || !m_client->Connected())
            break;
        // Refusals are not counted as contact, so ServerContactRecent sees only commands of a
        // working session.
        if (command != plcInvalidUN && command != plcClientNotCompatible && command != plcClientAlreadyConnected &&
            command != plcClientMustReconnect)
            LastCommandTimeSet(DateTimeNow());
        Dispatch(command);
    }
    Note(QStringLiteral("Exiting Run: FIsDisconnectRequested := ") + TF(m_isDisconnectRequested));
    // After termination the disconnect is left to Execute's DisconnectSafe.
    if (!Terminated())
        m_client->Disconnect();
    // A close command from the service ends the listener, not only the session.
    if (command == plcConnectionClose)
        Terminate();
}

void TPL_CommandListener::Dispatch(TPL_Command command)
{
    switch (command) {
    case plcNone:
    case plcConnectionClose:
        break;
    case plcCamerasInfo:
    case plcCameraImage:
    case plcEmailAlertImage:
    case plcEmailAlertSettingsLoad:
    case plcEmailAlertSettingsSave:
        // A command that needs an answer shows the session works, so held lines are written first.
        Resume();
        PostThreadStart(command);
        break;
    case plcInvalidUN:
    case plcAccountNotFound:
        // The retry waits 1000000 ms, about 17 minutes.
        throw SessionFailure(StateInvalidUser, 1000000, QStringLiteral("Invalid UserName or password"));
    case plcSIDSAuthFailed:
        // The session id was refused. Clearing it makes the next session use the token. Run then
        // ends without an exception, because the loop sees the disconnect, and Execute waits 1 s.
        SessionIDClear();
        m_isDisconnectRequested = true;
        m_retryInterval = 1000;
        m_client->Disconnect();
        break;
    // The status code follows on its own line, and an unreadable one leaves plasUnknown. Stop
    // fires OnStopped and ends the listener.
    case plcAccountNotActive: {
        m_state = StateAccountNotActive;
        m_sessionStateSet = true;
        TPL_AccountStatus status = plasUnknown;
        try {
            status = AccountStatusFromCode(TPL_ChannelReader::IntegerParse(m_reader->LineRead()));
        } catch (const Exception &) {
        }
        m_accountStatus = status;
        Stop();
        break;
    }
    case plcAccountInfo: {
        Resume();
        TPL_AccountInfoResponse info(ClientVersionGet());
        info.LoadFrom(DataBlockRead());
        m_accountStatus = info.Status;
        Fire(OnAccountInfo);
        // Any status other than active stops the listener after OnAccountInfo has fired.
        if (info.Status != plasActive) {
            Note(QStringLiteral("Account is not active"));
            m_state = StateAccountNotActive;
            m_sessionStateSet = true;
            Stop();
        }
        break;
    }
    case plcConnectionSuspend: {
        TPL_ConnectionSuspendRequest suspend(ClientVersionGet());
        suspend.LoadFrom(DataBlockRead());
        // This flag keeps Execute from resetting the suspension count, so repeated suspensions
        // double the interval. The log shows the requested interval, not the one used.
        m_sessionSuspended = true;
        m_retryInterval = SuspendRetryIntervalGet(suspend.ConnectionRetryInterval, ++m_suspensions);
        Note(QStringLiteral("RetryInterval is %1").arg(suspend.ConnectionRetryInterval));
        const QString reason = suspend.Reason.isEmpty() ? QStringLiteral("Unknown reason") : suspend.Reason;
        ErrorTextSet(reason);
        m_state = StateNetworkProblem;
        m_sessionStateSet = true;
        // Thrown so the session ends as a failure with the state and interval set above.
        throw Exception(reason);
    }
    case plcClientNotCompatible:
        // Keeps the current retry interval.
        throw SessionFailure(StateIncompatibleClient, m_retryInterval,
                             QStringLiteral("Incompatible client application. Please download new version"));
    case plcClientAlreadyConnected:
        // Waits 100000 ms, that is 100 seconds.
        throw SessionFailure(StateAlreadyConnected, 100000,
                             QStringLiteral("Sorry, you already connected from another computer"));
    case plcSessionInfo: {
        const QString sessionID = AnsiToText(DataBlockRead());
        // A "-" from the service clears the id.
        if (sessionID == QLatin1String("-")) {
            Note(QStringLiteral("!! SID clear force"));
            SessionIDClear();
        } else {
            SessionIDSet(sessionID);
        }
        // The session id stands for the token: it is never logged.
        Note(QStringLiteral("LSID = ") + (SessionIDGet().isEmpty() ? QStringLiteral("<empty>") : QStringLiteral("***")));
        break;
    }
    case plcHTTPServerHost: {
        const QString host = AnsiToText(DataBlockRead()).trimmed();
        // Only hosts in the service's domain are taken; a rejected name is logged with its control
        // characters removed.
        if (ServiceHostAcceptable(host)) {
            ServiceHostSet(host);
            Note(QStringLiteral("HTTP server host = ") + host);
        } else {
            NoteError(QStringLiteral("HTTP server host rejected, not in the service's domain: ") + ControlCharsRemove(host));
        }
        break;
    }
    case plcClientMustReconnect:
        // Drops the session id, so the retry 1 s later authenticates with the token.
        SessionIDClear();
        throw SessionFailure(StateNetworkProblem, 1000, QStringLiteral("Network problem"));
    case plcBannerRefresh: {
        Resume();
        TPL_BannerRefreshResponse banner(ClientVersionGet());
        banner.LoadFrom(DataBlockRead());
        {
            // Stored under m_lock for BannerGet before OnBannerRefresh fires.
            std::lock_guard guard(m_lock);
            m_banner = banner.Content;
        }
        Fire(OnBannerRefresh);
        break;
    }
    }
}

// Records the state and retry interval, then disconnects. The exception is returned for the caller
// to throw, so "throw SessionFailure(...)" is one step.
Exception TPL_CommandListener::SessionFailure(quint8 state, quint32 retryInterval, const QString &text)
{
    m_retryInterval = retryInterval;
    m_state = state;
    m_sessionStateSet = true;
    m_client->Disconnect();
    return Exception(text);
}

// Reads one line as an integer. Closed-connection errors are logged and rethrown. An unparsable
// line on a closed socket gives 0; on an open socket it marks a network problem and rethrows.
int TPL_CommandListener::IntegerRead()
{
    QByteArray text;
    try {
        text = m_reader->LineRead();
    } catch (const EConnClosedGracefully &e) {
        NoteError(QStringLiteral("Connection was closed during read operation: ") + e.message());
        throw;
    } catch (const ENotConnected &e) {
        NoteError(QStringLiteral("EIdClosedSocket: attempting to write to a closed socket: ") + e.message());
        throw;
    }
    try {
        return TPL_ChannelReader::IntegerParse(text);
    } catch (const EConvertError &e) {
        if (!m_client->Connected()) {
            NoteError(QStringLiteral("Cannot read data, socket is closed: ") + ControlCharsRemove(e.message()));
            return 0;
        }
        m_state = StateNetworkProblem;
        m_sessionStateSet = true;
        NoteError(QStringLiteral("Data unrecognized, integer expected: ") + ControlCharsRemove(AnsiToText(text)) +
                  QStringLiteral(" Error:") + ControlCharsRemove(e.message()));
        throw;
    }
}

QByteArray TPL_CommandListener::DataBlockRead()
{
    // The length comes on its own line first, then that many bytes.
    return m_reader->DataBlockRead(IntegerRead());
}

void TPL_CommandListener::PostThreadStart(TPL_Command command)
{
    // The command is followed by an event id line, a length line and the data block. The post
    // thread gets the data and the token current now.
    const int eventId = IntegerRead();
    Note(QStringLiteral("Event id = %1").arg(eventId));
    const int length = IntegerRead();
    Note(QStringLiteral("DataLength = %1").arg(length));
    const QByteArray data = m_reader->DataBlockRead(length);
    const QString token = TokenCurrentGet();
    std::unique_ptr<TPL_DataPostThread> thread;
    switch (command) {
    case plcCamerasInfo: {
        auto post = std::make_unique<TPL_DataPostThread_CamerasInfo>(token, eventId, data);
        post->Handler = OnCamerasInfo;
        thread = std::move(post);
        break;
    }
    case plcCameraImage: {
        auto post = std::make_unique<TPL_DataPostThread_CameraImageInfo>(token, eventId, data);
        post->Handler = OnCameraImageInfo;
        thread = std::move(post);
        break;
    }
    case plcEmailAlertImage: {
        auto post = std::make_unique<TPL_DataPostThread_EmailAlertImage>(token, eventId, data);
        post->Handler = OnEmailAlertImage;
        thread = std::move(post);
        break;
    }
    case plcEmailAlertSettingsLoad: {
        auto post = std::make_unique<TPL_DataPostThread_EmailAlertSettingsLoad>(token, eventId, data);
        post->Handler = OnEmailAlertSettingsLoad;
        thread = std::move(post);
        break;
    }
    case plcEmailAlertSettingsSave: {
        auto post = std::make_unique<TPL_DataPostThread_EmailAlertSettingsSave>(token, eventId, data);
        post->Handler = OnEmailAlertSettingsSave;
        thread = std::move(post);
        break;
    }
    default:
        throw ENotHandledCaseExpression(command);
    }
    // Waits in 20 ms steps while PostThreadsMax threads run. If the thread is terminated
    // meanwhile, the command is dropped unanswered.
    while (m_threads.Count() >= PostThreadsMax) {
        if (Terminated())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_threads.Start(std::move(thread));
}

void TPL_CommandListener::Stop()
{
    Fire(OnStopped);
    Terminate();
}

void TPL_CommandListener::Fire(const TListenerEvent &event)
{
    // Through a copy: the handler may free the listener.
    if (event)
        Synchronize([this, &event] {
            if (const TListenerEvent handler = event)
                handler(this);
        });
}
