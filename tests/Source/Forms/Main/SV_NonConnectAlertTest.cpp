/*
 * Tests the non-connect alert against local mail servers. TAlertSetup writes the alert settings
 * into a store, builds the sender and remote-access settings over it, and sets the last command
 * three days back. It hands the alert a clock that reads setup.now, so tests move time by hand.
 * The tests cover the body text, a single mail per silence, no mail while heard, off or at
 * interval 0, and retry pauses that double up to an hour. They also check that Check never blocks
 * on the server and that freeing the alert waits for a send under way.
 */
#include "Source/Forms/Main/SV_NonConnectAlert.h"

#include "Source/Alerts/SV_Email.h"
#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Base/SV_Settings.h"
#include "Source/PictoLink/PL_CommandListener.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/EventWait.h"
#include "tests/support/SmtpSink.h"
#include "xuLib/Common/DateTimeExt.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A mail server that takes connections and never says a word: a client waits for its greeting
// until the server goes, which resets the waiting connections.
class SilentServer
{
public:
    // The zeroed address asks for port 0 on loopback, so the system picks a free port, which
    // getsockname reads back. The socket listens but never accepts, so a client connects and then
    // waits for a greeting that never comes.
    SilentServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        EXPECT_EQ(::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length), 0);
        EXPECT_EQ(::listen(m_socket, 4), 0);
        EXPECT_EQ(::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length), 0);
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { Stop(); }

    int Port() const { return m_port; }
    void Stop()
    {
        // The exchange lets only the first caller get the descriptor, so Stop can run from another
        // thread and again in the destructor without closing twice.
        const int socket = m_socket.exchange(-1);
        if (socket >= 0)
            ::close(socket);
    }
    bool Stopped() const { return m_socket.load() < 0; }

private:
    std::atomic<int> m_socket{-1};
    int m_port = 0;
};

// A store with e-mail alerts on and a non-connect interval, the sender and the remote-access
// settings over it, the service last heard from three days ago, and a clock the test moves.
struct TAlertSetup
{
    TSV_Settings store;
    std::unique_ptr<TSV_EmailSender> sender;
    std::unique_ptr<TSV_RemoteAccessSettings> remote;
    // This is the alert's clock in milliseconds (the retry test counts a minute as 60000), and
    // only the test moves it.
    qint64 now = 1000000;

    // The defaults, value 2 and unit 1, make an interval of two days. The last command, three days
    // back, is past it, so the first Check sends.
    explicit TAlertSetup(int port, quint32 value = 2, quint8 unit = 1, bool enabled = true)
    {
        SV_EmailRegister();
        store.WriteString(SV_EmailAlerts::Section, SV_EmailAlerts::MsgRcptAddress, QStringLiteral("owner@home.test"));
        store.WriteString(SV_EmailAlerts::Section, SV_EmailAlerts::MsgFrom, QStringLiteral("kivo@home.test"));
        store.WriteBool(SV_EmailAlerts::Section, SV_EmailAlerts::Enabled, enabled);
        store.WriteInteger(SV_Server::Section, SV_Server::NonConnectAlertInterval_Value, int(value));
        store.WriteInteger(SV_Server::Section, SV_Server::NonConnectAlertInterval_Unit, unit);
        sender = std::make_unique<TSV_EmailSender>(&store);
        sender->SMTP().HostSet(SmtpSink::host());
        sender->SMTP().PortSet(port);
        remote = std::make_unique<TSV_RemoteAccessSettings>(&store);
        remote->Load();
        // TDateTime counts in days, so subtracting 3 puts the last command three days ago.
        TPL_CommandListener::LastCommandTimeSet(DateTimeNow() - 3);
    }

    std::unique_ptr<TSV_NonConnectAlert> Alert()
    {
        // The clock captures this, so the setup must outlive the alert it makes.
        return std::make_unique<TSV_NonConnectAlert>(*sender, *remote, [this] { return now; });
    }
};

bool SendEnded(const TSV_NonConnectAlert &alert)
{
    // Returns false if the send is still running when the wait gives up.
    return EventWait::Until([&] { return !alert.Sending(); }, 90000);
}

TEST(TSV_NonConnectAlert, BodyNamesTheIntervalAndTheProduct)
{
    const QString head = QStringLiteral("Your Kivo Camera has not been \"Connected\" for more than ");
    const QString tail =
        QStringLiteral(" time period, It may NOT be functioning. Please Check your computer that is recording your camera.");
    struct TCase
    {
        quint32 value;
        quint8 unit;
        QString interval;
    } cases[] = {
        {1, 0, "1 hour"}, {2, 0, "2 hours"}, {1, 1, "1 day"}, {3, 1, "3 days"}, {1, 2, "1 week"}, {12, 2, "12 weeks"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TSV_NonConnectAlert::BodyBuild(c.value, c.unit), head + c.interval + tail) << c.value << c.unit;
    EXPECT_THROW(TSV_NonConnectAlert::BodyBuild(1, 3), Exception);
    EXPECT_EQ(TSV_NonConnectAlert::SubjectBuild(), "Kivo NON-Connect Alert");
}

TEST(TSV_NonConnectAlert, MailsTheOwnerOnceWhenTheServiceIsSilentTooLong)
{
    DeadlockGuard guard(120, "non-connect alert");
    SmtpSink sink;
    TAlertSetup setup(sink.port());
    auto alert = setup.Alert();
    alert->Check();
    EXPECT_TRUE(alert->Sending());
    ASSERT_TRUE(SendEnded(*alert));
    EXPECT_TRUE(alert->Done());
    // Once Done, further checks start no new send, so the sink still holds exactly one mail.
    for (int i = 0; i < 3; ++i)
        alert->Check();
    EXPECT_FALSE(alert->Sending());

    const QList<SmtpSink::Mail> mails = sink.mails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails.at(0).header("Subject"), "Kivo NON-Connect Alert");
    EXPECT_EQ(mails.at(0).envelopeRecipients, QStringList{"owner@home.test"});
    EXPECT_EQ(mails.at(0).body.trimmed(),
              "Your Kivo Camera has not been \"Connected\" for more than 2 days time period, It may NOT be "
              "functioning. Please Check your computer that is recording your camera.");
}

TEST(TSV_NonConnectAlert, NoMailWhileTheServiceWasHeardOrAlertsAreOff)
{
    SmtpSink sink;
    struct TCase
    {
        const char *name;
        quint32 value;
        bool enabled;
        TDateTime lastCommandAgo;
    } cases[] = {
        {"heard within the interval", 2, true, 1.5},
        {"interval 0", 0, true, 30},
        {"alerts off", 2, false, 3},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TAlertSetup setup(sink.port(), c.value, 1, c.enabled);
        TPL_CommandListener::LastCommandTimeSet(DateTimeNow() - c.lastCommandAgo);
        auto alert = setup.Alert();
        alert->Check();
        EXPECT_FALSE(alert->Sending());
        EXPECT_FALSE(alert->Done());
    }
    // Alerts switched on later: the next check sends.
    TAlertSetup setup(sink.port(), 2, 1, false);
    auto alert = setup.Alert();
    alert->Check();
    EXPECT_FALSE(alert->Sending());
    // The alert reads the enabled flag from the sender on each check, so turning it on makes the
    // next Check send.
    setup.sender->EnabledSet(true);
    alert->Check();
    EXPECT_TRUE(alert->Sending());
    ASSERT_TRUE(SendEnded(*alert));
    EXPECT_EQ(sink.mails().size(), 1);
}

TEST(TSV_NonConnectAlert, AFailedMailIsTriedAgainAfterAPauseThatDoublesUpToAnHour)
{
    DeadlockGuard guard(240, "non-connect alert retries");
    // Every send to the closed port fails, so the alert never reaches Done.
    TAlertSetup setup(SmtpSink::closedPort());
    auto alert = setup.Alert();
    alert->Check();
    ASSERT_TRUE(alert->Sending());
    ASSERT_TRUE(SendEnded(*alert));
    EXPECT_FALSE(alert->Done());

    const qint64 minute = 60000;
    // The pause doubles from one minute to 32, then stays capped at 60 minutes; the second 60
    // proves the cap holds.
    for (const qint64 pause : {1 * minute, 2 * minute, 4 * minute, 8 * minute, 16 * minute, 32 * minute, 60 * minute,
                               60 * minute}) {
        SCOPED_TRACE(pause);
        const qint64 failed = setup.now;
        // Each pause is measured from the clock at the failed try. For example, with failed at
        // 1000000 and a pause of 60000, a check at 1059999 stays idle and one at 1060000 sends.
        setup.now = failed + pause - 1;
        alert->Check();
        EXPECT_FALSE(alert->Sending());
        setup.now = failed + pause;
        alert->Check();
        ASSERT_TRUE(alert->Sending());
        ASSERT_TRUE(SendEnded(*alert));
        EXPECT_FALSE(alert->Done());
    }

    // Once the server is back, the next try gets through and ends the checks.
    SmtpSink sink;
    setup.sender->SMTP().PortSet(sink.port());
    // Sixty minutes covers the capped pause, so this check tries again.
    setup.now += 60 * minute;
    alert->Check();
    ASSERT_TRUE(SendEnded(*alert));
    EXPECT_TRUE(alert->Done());
    EXPECT_EQ(sink.mails().size(), 1);
}

TEST(TSV_NonConnectAlert, ACheckNeverWaitsForTheMailServer)
{
    DeadlockGuard guard(120, "silent mail server");
    SilentServer server;
    TAlertSetup setup(server.Port());
    auto alert = setup.Alert();
    alert->Check();
    // Back from the check while the server has not even greeted.
    EXPECT_TRUE(alert->Sending());
    alert->Check();
    EXPECT_TRUE(alert->Sending());
    // Closing the listener resets the waiting connection, so the send ends as a failure and Done
    // stays false.
    server.Stop();
    ASSERT_TRUE(SendEnded(*alert));
    EXPECT_FALSE(alert->Done());
}

TEST(TSV_NonConnectAlert, FreeingWaitsForTheMailUnderWay)
{
    DeadlockGuard guard(120, "freeing the alert");
    SilentServer server;
    TAlertSetup setup(server.Port());
    auto alert = setup.Alert();
    alert->Check();
    ASSERT_TRUE(alert->Sending());
    std::thread stopper([&] {
        // The delay keeps the server silent while the alert is being freed, so the destructor has
        // a send to wait for.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        server.Stop();
    });
    alert.reset();
    // The mail ended (the server went) before the alert was gone; the sender may go now.
    EXPECT_TRUE(server.Stopped());
    // The sender is freed only after the alert, which holds a reference to it.
    setup.sender.reset();
    stopper.join();
}

} // namespace
