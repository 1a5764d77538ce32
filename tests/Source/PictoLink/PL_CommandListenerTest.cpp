/*
 * Tests the command listener from its framing up. TPL_ChannelReader is fed from memory, and the
 * host, address, contact and retry rules are called directly. The other tests start a
 * TPL_CommandListener against FakeRemoteAccessService, whose scripts play the server's side of
 * successive connections. They then watch the owner's events, the fake's init lines and HTTP
 * requests, and the log files. The fixture gives each test its own log folder, points the service
 * host at the fake and records every OnError report. On tear-down it frees the listener and fails
 * if the token reached a log.
 */
#include "Source/PictoLink/PL_CommandListener.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/EventWait.h"
#include "tests/support/FakeRemoteAccessService.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

using Channel = FakeRemoteAccessService::Channel;

// The token the listener sends in its init line; TearDown fails the test if any listener log
// contains it.
const QString token = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// A memory byte source for the framing.
class TMemorySource : public TByteSource
{
public:
    explicit TMemorySource(const QByteArray &bytes) : m_bytes(bytes) {}
    // Hands out the bytes in order, at most size at a time. Once they are spent it throws the
    // graceful-close exception, which the reader meets as the end of the channel.
    qint64 Receive(char *buffer, qint64 size) override
    {
        if (m_position >= m_bytes.size())
            throw EConnClosedGracefully(QStringLiteral("Connection Closed Gracefully."));
        const qint64 count = qMin(size, m_bytes.size() - m_position);
        memcpy(buffer, m_bytes.constData() + m_position, size_t(count));
        m_position += count;
        return count;
    }

private:
    QByteArray m_bytes;
    qint64 m_position = 0;
};

// The payload that follows a suspend command: the retry interval the service asks for and a reason
// that is shown to the owner.
QByteArray Suspension(quint32 retryInterval, const QString &reason)
{
    TPL_ConnectionSuspendRequest request;
    request.ConnectionRetryInterval = retryInterval;
    request.Reason = reason;
    return request.SaveTo();
}

// A clock whose waits pass at once: each moves the time on by its length and is recorded.
class TInstantClock : public IPL_ListenerClock
{
public:
    qint64 NowMs() override { return m_now; }
    // The second argument is ignored: a wait never ends early, it only advances the time and is
    // recorded. Retry backoff therefore runs at once, and tests read the lengths from Waits.
    void Wait(qint64 ms, const std::function<bool()> &) override
    {
        std::lock_guard guard(m_lock);
        m_waits.append(ms);
        m_now += ms;
    }
    void Advance(qint64 ms) { m_now += ms; }
    QList<qint64> Waits() const
    {
        std::lock_guard guard(m_lock);
        return m_waits;
    }

private:
    // m_now is atomic because the worker advances it while the test and the scripts read it; the
    // list of waits needs the lock.
    std::atomic<qint64> m_now{0};
    mutable std::mutex m_lock;
    QList<qint64> m_waits;
};

// What OnError saw, taken on the main thread.
struct TErrorReport
{
    // State, text and retry interval as the listener reported them at the moment of the event.
    quint8 state;
    QString text;
    quint32 retryInterval;
};

class PL_CommandListenerTest : public ::testing::Test
{
protected:
    // Each test logs into a folder of its own, which LogText reads back, and points the service
    // host at the fake so that HTTP requests reach it.
    void SetUp() override
    {
        m_folder = TestEnvironment::newFolder(QStringLiteral("listener"));
        LogProgramFileSet(m_folder + QStringLiteral("/Kivo"));
        ServiceHostSet(m_service.httpHost());
    }
    void TearDown() override
    {
        // The listener goes first, so that its worker has stopped writing before the logs are
        // searched for the token.
        ListenerFree();
        EXPECT_FALSE(LogText(QStringLiteral("CommandListener")).contains(token)) << "the token reached a log";
        LogProgramFileSet(QString());
    }

    TPL_CommandListener &Start(int port = 0, int readTimeOut = TPL_CommandListener::ReadTimeOutDefault,
                               IPL_ListenerClock &clock = PL_ListenerSystemClock())
    {
        // A new listener replaces any earlier one, and freeing that one ends its worker. Port 0
        // means the fake's channel port, and the address is the loopback one.
        m_listener = std::make_unique<TPL_CommandListener>(token, port ? port : m_service.channelPort(),
                                                            QStringLiteral("127.0.0.1"), clock);
        m_listener->ReadTimeOutSet(readTimeOut);
        // Errors are collected in order, and tests wait for a count of them.
        m_listener->OnError = [this](TPL_CommandListener *sender) {
            m_errors.append({sender->State(), sender->ErrorText(), sender->RetryInterval()});
        };
        return *m_listener;
    }

    // Freeing the listener serves the calls its worker waits on, so a test whose handlers use its
    // own locals frees it before they go (QScopeGuard declared after them).
    void ListenerFree()
    {
        if (m_listener) {
            // Freeing the listener ends its worker, so the reset is watched by a guard.
            DeadlockGuard guard(10, "listener shut-down");
            m_listener.reset();
        }
    }

    bool WaitForErrors(int count) { return EventWait::Until([&] { return m_errors.size() >= count; }); }

    // Every named log whose name starts with the prefix, joined.
    QString LogText(const QString &prefix) const
    {
        // Pending log writes are waited for before the files are read; otherwise the last lines
        // could be missing.
        LogWritesWait(60000);
        return LogFilesText(m_folder + QStringLiteral("/Logs"), prefix);
    }

    QString m_folder;
    FakeRemoteAccessService m_service;
    TInstantClock m_clock;
    std::unique_ptr<TPL_CommandListener> m_listener;
    QList<TErrorReport> m_errors;
};

} // namespace

TEST(TPL_ChannelReader, FramingOverAByteSource)
{
    // Four bytes of command come first, then lines ending in CR LF or a bare LF, with each block's
    // length on the line before it.
    TMemorySource source(QByteArray("\x00\x00\x01\x02", 4) + "42\r\n5\r\nhello\r\n0\r\n" + "3\nabc tail\n");
    TPL_ChannelReader reader(source);
    // Only the low byte of the four-byte command is compared.
    EXPECT_EQ(reader.CommandRead() & 0xFF, quint32(plcCamerasInfo));
    EXPECT_EQ(TPL_ChannelReader::IntegerParse(reader.LineRead()), 42);
    EXPECT_EQ(reader.DataBlockRead(TPL_ChannelReader::IntegerParse(reader.LineRead())), "hello");
    EXPECT_EQ(reader.DataBlockRead(TPL_ChannelReader::IntegerParse(reader.LineRead())), "");
    // A bare LF ends a line as well. After the three-byte block the rest of its line, " tail", is
    // passed over, so the next read meets the end of the source.
    EXPECT_EQ(reader.DataBlockRead(TPL_ChannelReader::IntegerParse(reader.LineRead())), "abc");
    EXPECT_THROW(reader.LineRead(), EConnClosedGracefully);
}

TEST(TPL_ChannelReader, HostileInputIsRefused)
{
    TMemorySource oversized(QByteArray(10, 'x'));
    // A cap of 4 bytes: 5 is over it, -1 is refused as well, and 0 gives empty bytes.
    TPL_ChannelReader small(oversized, 4);
    EXPECT_THROW(small.DataBlockRead(5), EPL_DataBlockSize);
    EXPECT_THROW(small.DataBlockRead(-1), EPL_DataBlockSize);
    EXPECT_EQ(small.DataBlockRead(0), "");

    // Empty text, trailing characters and a value too large are refused, just as a plain word is.
    for (const char *text : {"abc", "", "12x", "99999999999"})
        EXPECT_THROW(TPL_ChannelReader::IntegerParse(text), EConvertError) << text;
    try {
        TPL_ChannelReader::IntegerParse("abc");
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("'abc' is not a valid integer value"));
    }

    // A line ten bytes over PL_ChannelLineLengthMax is refused instead of returned.
    TMemorySource longLine(QByteArray(PL_ChannelLineLengthMax + 10, '1') + "\n");
    TPL_ChannelReader reader(longLine);
    EXPECT_THROW(reader.LineRead(), ELineTooLong);
}

TEST(TPL_CommandListener, ServiceHostAcceptedOnlyInsideTheServiceDomain)
{
    // With the host set to a loopback address, that exact host is accepted, as are the service
    // domain and its subdomains in any case and with an optional port. Look-alike suffixes, user
    // parts, paths and empty text are refused.
    ServiceHostSet(QStringLiteral("127.0.0.1:8080"));
    const struct
    {
        const char *host;
        bool accepted;
    } cases[] = {
        {"www2.kivorizi.example", true},  {"kivorizi.example", true},     {"A.KIVORIZI.EXAMPLE:81", true},
        {"127.0.0.1:8080", true},         {"evil.example", false},        {"kivorizi.example.evil.example", false},
        {"evilkivorizi.example", false},  {"x.kivorizi.example/path", false}, {"", false},
        {"user@kivorizi.example", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ServiceHostAcceptable(QString::fromLatin1(c.host)), c.accepted) << c.host;

    // Full addresses must be http or https on an accepted host. On the loopback address another
    // port (9) passes, while localhost, ftp and a domain placed before an @ do not.
    const struct
    {
        const char *url;
        bool accepted;
    } addresses[] = {
        {"https://www2.kivorizi.example/default.asp?S=c2", true}, {"http://127.0.0.1:8080/default.asp", true},
        {"http://127.0.0.1:9/default.asp", true},                 {"https://evil.example/default.asp", false},
        {"ftp://kivorizi.example/x", false},                       {"http://localhost:8080/", false},
        {"https://kivorizi.example@evil.example/", false},        {"not a url", false},
    };
    for (const auto &c : addresses)
        EXPECT_EQ(ServiceAddressAcceptable(QString::fromLatin1(c.url)), c.accepted) << c.url;
}

TEST(TPL_CommandListener, ServerContactRecent)
{
    // The last command is set 2.0 before DateTimeNow. Both limits at zero count as recent, and
    // with the second at zero the first turns it recent between 47 and 49.
    TPL_CommandListener::LastCommandTimeSet(DateTimeNow() - 2.0);
    EXPECT_TRUE(TPL_CommandListener::ServerContactRecent(0, 0));
    EXPECT_FALSE(TPL_CommandListener::ServerContactRecent(47, 0));
    EXPECT_TRUE(TPL_CommandListener::ServerContactRecent(49, 0));
    EXPECT_FALSE(TPL_CommandListener::ServerContactRecent(1, 1));
    EXPECT_TRUE(TPL_CommandListener::ServerContactRecent(3, 1));
    EXPECT_TRUE(TPL_CommandListener::ServerContactRecent(1, 2));
}

TEST_F(PL_CommandListenerTest, HandshakeSendsTheInitRequestLine)
{
    // Each script serves one connection; hold keeps the channel open without sending more.
    m_service.script([](Channel &channel) { channel.hold(); });
    bool connected = false;
    // Declared after connected, the guard frees the listener before connected goes out of scope,
    // so OnConnected never touches a dead local.
    const auto freed = qScopeGuard([this] { ListenerFree(); });
    TPL_CommandListener &listener = Start();
    listener.OnConnected = [&](TPL_CommandListener *) { connected = true; };
    listener.Start();
    ASSERT_TRUE(m_service.waitForConnections(1));
    EXPECT_TRUE(EventWait::Until([&] { return connected; }));
    EXPECT_TRUE(listener.IsConnected());

    // The first init line must equal this request as serialised: client version, time zone bias
    // and the token.
    TPL_ApplicationInit_Request expected(ClientVersionGet());
    expected.ClientDateTimeBias = TimeZoneBiasGet();
    expected.ClientVersion = ClientVersionGet();
    expected.Token = token;
    EXPECT_EQ(m_service.initLines().value(0), expected.SaveTo());
}

TEST_F(PL_CommandListenerTest, SessionIdReplacesTheTokenUntilCleared)
{
    // Scripts are used in order, one per connection. The first grants session id S-123 and
    // suspends; the second answers the id with "-" and an authentication failure; the third only
    // holds.
    m_service.script([](Channel &channel) {
        channel.command(plcSessionInfo);
        channel.block("S-123");
        channel.command(plcConnectionSuspend);
        channel.block(Suspension(50, QString()));
        channel.hold();
    });
    m_service.script([](Channel &channel) {
        channel.command(plcSessionInfo);
        channel.block("-");
        channel.command(plcSIDSAuthFailed);
        channel.hold();
    });
    m_service.script([](Channel &channel) { channel.hold(); });
    // The instant clock lets the suspension's wait pass at once.
    Start(0, TPL_CommandListener::ReadTimeOutDefault, m_clock).Start();
    ASSERT_TRUE(m_service.waitForConnections(3));
    QStringList tokens;
    for (const QByteArray &line : m_service.initLines()) {
        TPL_ApplicationInit_Request request;
        request.LoadFrom(line);
        tokens << request.Token;
    }
    // The session id replaces the token in the next init line, and after the refusal the token is
    // sent again.
    EXPECT_EQ(tokens, QStringList({token, QStringLiteral("S-123"), token}));
    ASSERT_TRUE(WaitForErrors(1));
    EXPECT_EQ(m_errors.at(0).text, QStringLiteral("Unknown reason"));
    EXPECT_EQ(m_errors.at(0).state, TPL_CommandListener::StateNetworkProblem);
    // A requested 50 ms is raised to SuspendRetryMin, and an empty reason is shown as "Unknown
    // reason".
    EXPECT_EQ(m_errors.at(0).retryInterval, TPL_CommandListener::SuspendRetryMin) << "the service asked for 50 ms";
    EXPECT_EQ(m_errors.size(), 1) << "an id refusal is no error";
    EXPECT_TRUE(LogText(QStringLiteral("CommandListenerInfo")).contains(QStringLiteral("!! SID clear force")));
    // No listener log holds the session id either.
    EXPECT_FALSE(LogText(QStringLiteral("CommandListener")).contains(QStringLiteral("S-123")));
}

TEST_F(PL_CommandListenerTest, ErrorTable)
{
    // A port on which nothing listens, for the refused connection.
    const int closedPort = FakeRemoteAccessService::closedPort();
    // Each row gives the state, the owner's text and the retry interval for one way a session
    // ends; %1 in a text stands for the port.
    const struct
    {
        const char *name;
        int port;
        std::function<void(Channel &)> script;
        quint8 state;
        QString text;
        quint32 retryInterval;
    } cases[] = {
        {"refused", closedPort, nullptr, TPL_CommandListener::StateOtherError,
         QStringLiteral("Server cannot accept connection at the moment.\r\nConnection refused"), 20000},
        {"time-out", 0, [](Channel &channel) { channel.hold(); }, TPL_CommandListener::StateOtherError,
         QStringLiteral("Please make sure port %1 is open for outgoing connections.\r\nRead timed out"), 20000},
        {"invalid user", 0, [](Channel &channel) { channel.command(plcInvalidUN); channel.hold(); },
         TPL_CommandListener::StateInvalidUser, QStringLiteral("Invalid UserName or password"), 1000000},
        {"account not found", 0, [](Channel &channel) { channel.command(plcAccountNotFound); channel.hold(); },
         TPL_CommandListener::StateInvalidUser, QStringLiteral("Invalid UserName or password"), 1000000},
        {"suspended", 0,
         [](Channel &channel) {
             channel.command(plcConnectionSuspend);
             channel.block(Suspension(60000, QStringLiteral("Maintenance")));
             channel.hold();
         },
         TPL_CommandListener::StateNetworkProblem, QStringLiteral("Maintenance"), 60000},
        {"already connected", 0, [](Channel &channel) { channel.command(plcClientAlreadyConnected); channel.hold(); },
         TPL_CommandListener::StateAlreadyConnected,
         QStringLiteral("Sorry, you already connected from another computer"), 100000},
        {"incompatible client", 0, [](Channel &channel) { channel.command(plcClientNotCompatible); channel.hold(); },
         TPL_CommandListener::StateIncompatibleClient,
         QStringLiteral("Incompatible client application. Please download new version"), 10000},
        {"must reconnect", 0, [](Channel &channel) { channel.command(plcClientMustReconnect); channel.hold(); },
         TPL_CommandListener::StateNetworkProblem, QStringLiteral("Network problem"), 1000},
    };
    for (const auto &c : cases) {
        // A fresh fake for each case keeps scripts from carrying over. A read time-out of 300
        // makes the held channel end in a read time-out.
        FakeRemoteAccessService service;
        if (c.script)
            service.script(c.script);
        const int port = c.port ? c.port : service.channelPort();
        m_errors.clear();
        Start(port, 300).Start();
        ASSERT_TRUE(WaitForErrors(1)) << c.name;
        EXPECT_EQ(m_errors.at(0).state, c.state) << c.name;
        EXPECT_EQ(m_errors.at(0).text, c.text.contains(QLatin1String("%1")) ? c.text.arg(port) : c.text) << c.name;
        EXPECT_EQ(m_errors.at(0).retryInterval, c.retryInterval) << c.name;
        // The listener now waits out the retry interval; ending it must not wait for it.
        DeadlockGuard guard(3, "terminate during a retry wait");
        m_listener.reset();
    }
}

TEST_F(PL_CommandListenerTest, LaterNetworkErrorReportsItsOwnState)
{
    // The first session ends with must-reconnect and the second in a read time-out. The second
    // report must carry its own state and text, not the first one's.
    m_service.script([](Channel &channel) { channel.command(plcClientMustReconnect); channel.hold(); });
    m_service.script([](Channel &channel) { channel.hold(); });
    Start(0, 300).Start();
    ASSERT_TRUE(WaitForErrors(2));
    EXPECT_EQ(m_errors.at(0).state, TPL_CommandListener::StateNetworkProblem);
    EXPECT_EQ(m_errors.at(1).state, TPL_CommandListener::StateOtherError);
    EXPECT_TRUE(m_errors.at(1).text.startsWith(QStringLiteral("Please make sure port %1 ").arg(m_service.channelPort())));
}

TEST_F(PL_CommandListenerTest, HostileInputEndsTheSessionWithItsText)
{
    // Each malformed input ends the session: a block length over PL_DataBlockSizeMax, a word where
    // a number belongs, a command code the listener has no case for, and a line past the cap. Only
    // the number case becomes a network problem, and only its error log line is checked.
    const struct
    {
        const char *name;
        std::function<void(Channel &)> script;
        quint8 state;
        QString text;
        QString logLine;
    } cases[] = {
        {"oversized block",
         [](Channel &channel) {
             channel.command(plcSessionInfo);
             channel.line("999999999");
             channel.hold();
         },
         TPL_CommandListener::StateOtherError,
         QStringLiteral("Data block of 999999999 bytes exceeds the limit of %1 bytes").arg(PL_DataBlockSizeMax),
         QString()},
        {"non-integer line",
         [](Channel &channel) {
             channel.command(plcCamerasInfo);
             channel.line("abc");
             channel.hold();
         },
         TPL_CommandListener::StateNetworkProblem, QStringLiteral("'abc' is not a valid integer value"),
         QStringLiteral("Data unrecognized, integer expected: abc Error:'abc' is not a valid integer value")},
        {"unknown command",
         [](Channel &channel) {
             channel.command(19);
             channel.hold();
         },
         TPL_CommandListener::StateOtherError, QStringLiteral("Case expression 19 is not handled"), QString()},
        {"endless line",
         [](Channel &channel) {
             channel.command(plcCamerasInfo);
             channel.raw(QByteArray(PL_ChannelLineLengthMax + 100, '7'));
             channel.hold();
         },
         TPL_CommandListener::StateOtherError, QStringLiteral("Maximum line length exceeded."), QString()},
    };
    for (const auto &c : cases) {
        FakeRemoteAccessService service;
        service.script(c.script);
        m_errors.clear();
        Start(service.channelPort()).Start();
        ASSERT_TRUE(WaitForErrors(1)) << c.name;
        EXPECT_EQ(m_errors.at(0).state, c.state) << c.name;
        EXPECT_EQ(m_errors.at(0).text, c.text) << c.name;
        if (!c.logLine.isEmpty()) {
            EXPECT_TRUE(LogText(QStringLiteral("CommandListenerError")).contains(c.logLine)) << c.name;
        }
        // The listener is freed while this case's fake still exists.
        m_listener.reset();
    }
}

TEST_F(PL_CommandListenerTest, DataBlockOverOneMebibyteIsRefusedAndTheChannelClosed)
{
    // The cap is exactly one mebibyte: a block of 1,048,576 bytes is taken and answered, and one
    // of 1,048,577 ends the session.
    constexpr int mebibyte = 1024 * 1024;
    // Shared with the channel's thread, which may end only when the fixture frees the listener.
    const auto channelClosed = std::make_shared<std::atomic<bool>>(false);
    // The script's thread sets the flag once hold returns, which it does when the listener closes
    // the channel.
    m_service.script([channelClosed](Channel &channel) {
        channel.command(plcCamerasInfo);
        channel.line("21");
        channel.block(QByteArray(mebibyte, 'a'));
        channel.command(plcCamerasInfo);
        channel.line("22");
        channel.block(QByteArray(mebibyte + 1, 'b'));
        channel.hold();
        *channelClosed = true;
    });
    m_service.script([](Channel &channel) { channel.hold(); });
    Start().Start();
    ASSERT_TRUE(WaitForErrors(1));
    const QString refusal = QStringLiteral("Data block of %1 bytes exceeds the limit of %2 bytes").arg(mebibyte + 1).arg(mebibyte);
    EXPECT_EQ(m_errors.at(0).text, refusal);
    EXPECT_TRUE(LogText(QStringLiteral("CommandListenerError")).contains(refusal));
    EXPECT_TRUE(EventWait::Until([&] { return channelClosed->load(); })) << "the refused session's channel stays open";
    // The accepted block is answered by a c2 post to the fake's HTTP side; the test waits for it
    // before freeing the listener.
    ASSERT_TRUE(EventWait::Until([&] { return !m_service.requests("c2").isEmpty(); }));
    m_listener.reset();
    const auto posts = m_service.requests("c2");
    ASSERT_EQ(posts.size(), 1) << "only the block within the cap is answered";
    // The post names the block by the number sent on the line before it, 21.
    EXPECT_TRUE(posts.at(0).query.endsWith("&eid=21"));
}

TEST_F(PL_CommandListenerTest, PushedInformationReachesTheMainThread)
{
    // In order: active account information, a banner, a server host outside the service domain, a
    // command of none, and account-not-active with status 4, which stops the listener.
    m_service.script([](Channel &channel) {
        TPL_AccountInfoResponse active;
        active.Status = plasActive;
        channel.command(plcAccountInfo);
        channel.block(active.SaveTo());
        TPL_BannerRefreshResponse banner;
        banner.Content = QStringLiteral("<b>News</b>");
        channel.command(plcBannerRefresh);
        channel.block(banner.SaveTo());
        channel.command(plcHTTPServerHost);
        channel.block("evil.example");
        channel.command(plcNone);
        channel.command(plcAccountNotActive);
        channel.line("4");
        channel.hold();
    });
    QStringList events;
    const auto freed = qScopeGuard([this] { ListenerFree(); });
    TPL_CommandListener &listener = Start();
    listener.OnAccountInfo = [&](TPL_CommandListener *sender) {
        // The channel is read on the worker, yet the event runs on the main thread.
        EXPECT_TRUE(TThread::IsMainThread());
        events << QStringLiteral("account %1").arg(sender->AccountStatus());
    };
    listener.OnBannerRefresh = [&](TPL_CommandListener *sender) { events << sender->BannerGet(); };
    listener.OnStopped = [&](TPL_CommandListener *sender) {
        events << QStringLiteral("stopped %1 state %2").arg(sender->AccountStatus()).arg(sender->State());
    };
    const QString host = ServiceHostGet();
    listener.Start();
    ASSERT_TRUE(EventWait::Until([&] { return listener.Finished(); }));
    // The active status prints as 1, and the stop reports status 4 and state 3; the foreign host
    // and the none command add no event.
    EXPECT_EQ(events, QStringList({QStringLiteral("account 1"), QStringLiteral("<b>News</b>"),
                                   QStringLiteral("stopped 4 state 3")}));
    EXPECT_EQ(listener.BannerGet(), QString());
    // The host outside the domain is refused: the service host stays as it was, the name goes to
    // the error log, and OnError is not called.
    EXPECT_EQ(ServiceHostGet(), host);
    EXPECT_TRUE(LogText(QStringLiteral("CommandListenerError")).contains(QStringLiteral("evil.example")));
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(PL_CommandListenerTest, ServerHostInsideTheDomainIsTakenAndCloseEndsTheThread)
{
    m_service.script([](Channel &channel) {
        channel.command(plcHTTPServerHost);
        channel.block("www2.kivorizi.example");
        channel.command(plcConnectionClose);
        channel.hold();
    });
    TPL_CommandListener &listener = Start();
    listener.Start();
    ASSERT_TRUE(EventWait::Until([&] { return listener.Finished(); }));
    // A host inside the domain replaces the service host, and the close command ends the worker
    // without an error.
    EXPECT_EQ(ServiceHostGet(), QStringLiteral("www2.kivorizi.example"));
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(PL_CommandListenerTest, GracefulCloseStartsTheUpdaterOnlyOnceAnHour)
{
    // First a short suspension, then two sessions that the fake closes at once, then one that
    // holds.
    m_service.script([](Channel &channel) {
        channel.command(plcConnectionSuspend);
        channel.block(Suspension(50, QStringLiteral("short")));
        channel.hold();
    });
    m_service.script([](Channel &) {});
    m_service.script([](Channel &) {});
    m_service.script([](Channel &channel) { channel.hold(); });
    std::mutex lock;
    int updaterFailures = 0;
    // The updater's failure display is replaced by a counter. The old one is put back after the
    // listener is freed, and the scope guard does the same if the test ends early.
    const TUpdaterRunFailureShow previous = UpdaterRunFailureShowSet([&](const QString &, const QString &) {
        std::lock_guard guard(lock);
        ++updaterFailures;
    });
    const auto restored = qScopeGuard([this, previous] {
        ListenerFree();
        UpdaterRunFailureShowSet(previous);
    });
    // With the instant clock only the short retry waits pass, far less than an hour, and the
    // counter must show one updater run for the two graceful closes.
    Start(0, TPL_CommandListener::ReadTimeOutDefault, m_clock).Start();
    ASSERT_TRUE(m_service.waitForConnections(4));
    // The suspension and the two closes each reach OnError.
    ASSERT_TRUE(WaitForErrors(3));
    m_listener.reset();
    UpdaterRunFailureShowSet(previous);
    EXPECT_EQ(updaterFailures, 1);
    // The second graceful close repeats the first: its lines are counted, not written.
    EXPECT_EQ(LogText(QStringLiteral("CommandListenerInfo")).count(QStringLiteral("SSL error or IIS Restart")), 1);
    EXPECT_EQ(LogText(QStringLiteral("CommandListenerError")).count(QStringLiteral("The same error again 1 times")), 1);
}

TEST(TPL_CommandListener, SuspendRetryIntervalHasAFloorAndGrowsWithEachSuspensionInARow)
{
    // The cases fit this rule: take the request, or 5000 if smaller, double it for each suspension
    // after the first, cap it at 600000, but never go below the request itself. So 60000 twice
    // gives 120000, five times gives 960000 capped to 600000, while 3600000 and 0xFFFFFFFF come
    // back unchanged.
    const struct
    {
        quint32 requested;
        int suspensions;
        quint32 interval;
    } cases[] = {
        {0, 1, 5000},         {0, 2, 10000},        {0, 3, 20000},           {0, 8, 600000},
        {0, 40, 600000},      {4999, 1, 5000},      {60000, 1, 60000},       {60000, 2, 120000},
        {60000, 5, 600000},   {3600000, 1, 3600000}, {3600000, 3, 3600000}, {0xFFFFFFFF, 2, 0xFFFFFFFF},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TPL_CommandListener::SuspendRetryIntervalGet(c.requested, c.suspensions), c.interval)
            << c.requested << " " << c.suspensions;
}

// A service that suspends every connection at once and asks for no wait at all.
TEST_F(PL_CommandListenerTest, SuspendingServiceIsAskedLessAndLessOftenAndTheLogStaysSmall)
{
    // Shared with the fake's script thread; it counts connections made before the clock reaches
    // 3000.
    const auto early = std::make_shared<std::atomic<int>>(0);
    m_service.script([this, early](Channel &channel) {
        if (m_clock.NowMs() < 3000)
            ++*early;
        channel.command(plcConnectionSuspend);
        channel.block(Suspension(0, QStringLiteral("Busy")));
        channel.hold();
    });
    Start(0, TPL_CommandListener::ReadTimeOutDefault, m_clock).Start();
    // Twelve connections mean at least eleven retry waits between them.
    ASSERT_TRUE(m_service.waitForConnections(12));
    ListenerFree();
    const QList<qint64> waits = m_clock.Waits();
    ASSERT_GE(waits.size(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(waits.at(i), qMin<qint64>(qint64(5000) << i, 600000)) << i;
    // Only the first connection comes at time 0; the next one follows a wait of 5000.
    EXPECT_EQ(early->load(), 1) << "connections in the first three seconds";
    // The first session's lines, and a count at most every ten minutes of the clock.
    const QString log = LogText(QStringLiteral("CommandListener"));
    // Twelve suspensions still leave the log under 3000 characters, with the exception line
    // written once.
    EXPECT_LT(log.size(), 3000) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Exception in Execute loop: Busy")), 1) << log.toStdString();
}

// The same failure again and again is counted, not logged each time; the count comes every ten
// minutes of the clock and when the failure changes, and every session still reaches the owner.
TEST_F(PL_CommandListenerTest, RepeatedFailureIsCountedNotLogged)
{
    // One script serves every connection here, and each session ends with must-reconnect.
    m_service.script([](Channel &channel) {
        channel.command(plcClientMustReconnect);
        channel.hold();
    });
    Start(0, TPL_CommandListener::ReadTimeOutDefault, m_clock).Start();
    const auto logged = [this](const QString &text) { return LogText(QStringLiteral("CommandListener")).count(text); };
    const QString again = QStringLiteral("The same error again ");
    ASSERT_TRUE(m_service.waitForConnections(20));
    // Of twenty sessions only the first is written out: two lines naming the problem and one init
    // line, with no count yet.
    EXPECT_EQ(logged(QStringLiteral("Network problem")), 2) << "one session's two lines";
    EXPECT_EQ(logged(QStringLiteral("Init request sent")), 1);
    EXPECT_EQ(logged(again), 0);

    // Moving the clock on by RepeatCountInterval makes the next session write the count of repeats
    // once, with the retry interval and the text.
    m_clock.Advance(TPL_CommandListener::RepeatCountInterval);
    const int counted = m_service.initLines().size();
    ASSERT_TRUE(m_service.waitForConnections(counted + 2));
    EXPECT_EQ(logged(again), 1);
    EXPECT_EQ(logged(QStringLiteral("retrying every 1 seconds: Network problem")), 1);
    ASSERT_TRUE(m_service.waitForConnections(counted + 4));

    // Added after the first, this script serves the connections from here on and changes the
    // failure.
    m_service.script([](Channel &channel) {
        channel.command(plcClientAlreadyConnected);
        channel.hold();
    });
    ASSERT_TRUE(EventWait::Until([&] { return !m_errors.isEmpty() && m_errors.last().state == TPL_CommandListener::StateAlreadyConnected; }));
    ListenerFree();
    const QString log = LogText(QStringLiteral("CommandListenerError"));
    const qsizetype finalCount = log.lastIndexOf(QStringLiteral("retrying every 1 seconds: Network problem"));
    const qsizetype changed = log.indexOf(QStringLiteral("Exception in Execute loop: Sorry, you already connected"));
    ASSERT_GE(changed, 0) << log.toStdString();
    EXPECT_LT(finalCount, changed) << "the count of the old failure comes before the new one";
    // Two count lines in all: the one after the clock moved and the one forced by the change.
    EXPECT_EQ(logged(QStringLiteral("retrying every 1 seconds: Network problem")), 2);
    // Logging less drops no reports: each session still calls OnError.
    EXPECT_GE(m_errors.size(), 22) << "each session still reaches the owner";
    EXPECT_LT(LogText(QStringLiteral("CommandListener")).size(), 4000);
}

TEST_F(PL_CommandListenerTest, DisconnectPostsTheCloseRequest)
{
    m_service.script([](Channel &channel) { channel.hold(); });
    TPL_CommandListener &listener = Start();
    listener.Start();
    ASSERT_TRUE(m_service.waitForConnections(1));
    // Disconnect posts the close request with the token as its name and an empty body, and it
    // raises no error.
    listener.Disconnect();
    {
        DeadlockGuard guard(10, "listener shut-down after disconnect");
        m_listener.reset();
    }
    const auto requests = m_service.requests("c3");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).method, "POST");
    EXPECT_EQ(requests.at(0).query, "S=c3&name=" + token.toLatin1());
    EXPECT_TRUE(requests.at(0).body.isEmpty());
    EXPECT_TRUE(m_errors.isEmpty());
    const QString info = LogText(QStringLiteral("CommandListenerInfo"));
    EXPECT_TRUE(info.contains(QStringLiteral("TPL_ClientConnectionCloseRequestThread: Response Received")));
}

// The owner may free the listener from inside one of its events, whether pushed information in a
// session or the error that ended one: nothing hangs, and the worker touches nothing of it
// afterwards (AddressSanitizer).
TEST_F(PL_CommandListenerTest, FreedByItsOwnEvent)
{
    // The test runs once with the listener freed from OnAccountInfo and once from OnError.
    for (const bool onError : {false, true}) {
        SCOPED_TRACE(onError ? "error" : "account information");
        m_service.script([onError](Channel &channel) {
            if (onError) {
                channel.command(plcClientAlreadyConnected);
            } else {
                TPL_AccountInfoResponse active;
                active.Status = plasActive;
                channel.command(plcAccountInfo);
                channel.block(active.SaveTo());
            }
            channel.hold();
        });
        int events = 0;
        // Declared after events, the guard frees the listener first if an assertion ends the round
        // early.
        const auto freed = qScopeGuard([this] { ListenerFree(); });
        TPL_CommandListener &listener = Start();
        // The handler frees the listener that called it, from within that call.
        const auto release = [this, &events](TPL_CommandListener *) {
            ++events;
            m_listener.reset();
        };
        (onError ? listener.OnError : listener.OnAccountInfo) = release;
        DeadlockGuard guard(30, "listener freed by its own event");
        listener.Start();
        // A null pointer shows that the handler ran; the extra wait gives any late access by the
        // worker time to happen.
        ASSERT_TRUE(EventWait::Until([&] { return m_listener == nullptr; }));
        EventWait::For(100);
        // The event fired once, and no second one followed the freeing.
        EXPECT_EQ(events, 1);
    }
}
