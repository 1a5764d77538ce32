/*
 * Tests the remote-access settings object, which reads and writes a Server section through a
 * TSV_Settings store. It covers defaults, loading stored values, tolerance for odd stored codes,
 * scrambled token storage, change-only writes, the effects of a deleted account status, status
 * predicates and server host handling. A recording store subclass logs every string and integer
 * write as section\name=value, so tests can assert the exact writes and their order.
 * ServerValueWrite writes through its own store instance, and later instances read those values
 * back, so each test can seed values before loading.
 */
#include "Source/Base/SV_RemoteAccessSettings.h"

#include "Source/Base/SV_ServiceURLs.h"
#include "xuLib/Common/CryptExt.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A store that records every write as "name=value".
class TRecordingSettings : public TSV_Settings
{
public:
    void WriteString(const QString &section, const QString &name, const QString &value) override
    {
        // The write is recorded before being passed on, so it still reaches the real store.
        writes << section + QLatin1Char('\\') + name + QLatin1Char('=') + value;
        TSV_Settings::WriteString(section, name, value);
    }
    void WriteInteger(const QString &section, const QString &name, int value) override
    {
        writes << section + QLatin1Char('\\') + name + QLatin1Char('=') + QString::number(value);
        TSV_Settings::WriteInteger(section, name, value);
    }

    QStringList writes;
};

void ServerValueWrite(const QString &name, const QString &value)
{
    TSV_Settings store;
    store.WriteString(SV_Server::Section, name, value);
}

} // namespace

// After DefaultsLoad and Load on an empty store: status unknown, auto-connect on, port 21332 and
// no user or token. Neither call writes anything back, so the section stays empty.
TEST(TSV_RemoteAccessSettings, DefaultsAndEmptyStore)
{
    TRecordingSettings store;
    TSV_RemoteAccessSettings settings(&store);
    settings.DefaultsLoad();
    settings.Load();
    EXPECT_EQ(settings.AccountStatus(), plasUnknown);
    EXPECT_TRUE(settings.AutoConnect());
    EXPECT_EQ(settings.ServerPort(), 21332);
    EXPECT_EQ(settings.NonConnectAlertValue(), 0u);
    EXPECT_EQ(settings.NonConnectAlertUnit(), 0);
    EXPECT_EQ(settings.UserName(), QString());
    EXPECT_EQ(settings.TokenGet(), QString());
    EXPECT_FALSE(settings.AccountSpecified());
    EXPECT_TRUE(store.writes.isEmpty()) << "loading stores no default";
    QStringList names;
    store.ReadSection(SV_Server::Section, names);
    EXPECT_TRUE(names.isEmpty());
}

TEST(TSV_RemoteAccessSettings, StoredValuesLoad)
{
    const struct
    {
        const char *name;
        const char *value;
    } values[] = {
        {"AccountStatus", "4"},   {"AutoConnect", "0"}, {"UserName", "ann"}, {"ServerPort", "4000"},
        {"NonConnectAlertInterval_Value", "3"}, {"NonConnectAlertInterval_Unit", "2"},
    };
    for (const auto &v : values)
        ServerValueWrite(v.name, v.value);
    TSV_Settings store;
    TSV_RemoteAccessSettings settings(&store);
    // Set before Load to show that loading clears the just-set-up flag.
    settings.AccountJustSetUpSet(true);
    settings.Load();
    // The stored status 4 is read as canceled and the alert interval as value 3, unit 2.
    EXPECT_EQ(settings.AccountStatus(), plasCanceled);
    EXPECT_FALSE(settings.AutoConnect());
    EXPECT_EQ(settings.UserName(), "ann");
    EXPECT_FALSE(settings.AccountJustSetUp());
    EXPECT_EQ(settings.ServerPort(), 4000);
    EXPECT_EQ(settings.NonConnectAlertValue(), 3u);
    EXPECT_EQ(settings.NonConnectAlertUnit(), 2);
}

TEST(TSV_RemoteAccessSettings, OddStoredCodesReadAsDefaults)
{
    const struct
    {
        const char *status;
        const char *autoConnect;
        TPL_AccountStatus expectedStatus;
        bool expectedAutoConnect;
    } cases[] = {
        {"9", "2", plasUnknown, false},
        {"text", "1", plasUnknown, true},
        {"5", "-1", plasDeleted, false},
        {"1", "", plasActive, true},
    };
    for (const auto &c : cases) {
        // Each case overwrites both values in the shared store, then loads them into a fresh
        // object.
        ServerValueWrite("AccountStatus", c.status);
        ServerValueWrite("AutoConnect", c.autoConnect);
        TSV_Settings store;
        TSV_RemoteAccessSettings settings(&store);
        settings.Load();
        EXPECT_EQ(settings.AccountStatus(), c.expectedStatus) << c.status;
        EXPECT_EQ(settings.AutoConnect(), c.expectedAutoConnect) << c.autoConnect;
    }
}

// TokenGet returns 64 upper-case hex characters that decrypt back to the token. The stored value
// is not the clear token. A new object loading the same store recovers the same token.
TEST(TSV_RemoteAccessSettings, TokenIsStoredScrambledAndSentAsHex)
{
    TSV_Settings store;
    {
        TSV_RemoteAccessSettings settings(&store);
        settings.Load();
        settings.TokenSet("tok-123");
        const QString sent = settings.TokenGet();
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{64}$").match(sent).hasMatch()) << sent.toStdString();
        EXPECT_EQ(Decrypt_Fmt2FromHex(sent), "tok-123");
    }
    // Reads the stored token entry straight from the store, bypassing the settings object.
    const QString stored = store.ReadString(SV_Server::Section, SV_Server::ClientToken, QString());
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains("tok")) << "the token is never stored in clear";
    TSV_RemoteAccessSettings reloaded(&store);
    reloaded.Load();
    EXPECT_EQ(Decrypt_Fmt2FromHex(reloaded.TokenGet()), "tok-123");
}

TEST(TSV_RemoteAccessSettings, SettersWriteOnlyChanges)
{
    TRecordingSettings store;
    TSV_RemoteAccessSettings settings(&store);
    settings.Load();
    int sessionClears = 0;
    SessionIDClearHandlerSet([&] { ++sessionClears; });
    // True matches the loaded default and writes nothing; only the change to false writes "0".
    settings.AutoConnectSet(true);
    settings.AutoConnectSet(false);
    settings.UserNameSet("bob");
    settings.UserNameSet("bob");
    settings.AccountStatusSet(plasActive);
    settings.AccountStatusSet(plasActive);
    // Repeating the same user name or status writes nothing more, so there are three writes. The
    // status is written as the integer 1.
    EXPECT_EQ(store.writes, QStringList({"Server\\AutoConnect=0", "Server\\UserName=bob", "Server\\AccountStatus=1"}));
    EXPECT_EQ(sessionClears, 1) << "the same user name again keeps the session id";
    // The handler captures a local counter, so it is cleared before that counter goes out of
    // scope.
    SessionIDClearHandlerSet({});
}

TEST(TSV_RemoteAccessSettings, DeletedAccountLosesTokenAndUserName)
{
    TRecordingSettings store;
    TSV_RemoteAccessSettings settings(&store);
    settings.Load();
    settings.UserNameSet("bob");
    settings.TokenSet("tok");
    settings.AccountStatusSet(plasActive);
    settings.AccountJustSetUpSet(true);
    EXPECT_TRUE(settings.AccountSpecified());
    EXPECT_TRUE(settings.AccountActive());
    // Cleared so only the writes caused by the deleted status are checked.
    store.writes.clear();
    settings.AccountStatusSet(plasDeleted);
    // Deletion blanks the token ("ct") and the user name, in that order, before writing status 5.
    // It also clears the just-set-up flag and makes the account unusable.
    EXPECT_EQ(store.writes, QStringList({"Server\\ct=", "Server\\UserName=", "Server\\AccountStatus=5"}));
    EXPECT_FALSE(settings.AccountSpecified());
    EXPECT_FALSE(settings.AccountJustSetUp());
    EXPECT_TRUE(settings.AccountDeleted());
    EXPECT_FALSE(settings.AccountUsable());
    EXPECT_EQ(settings.TokenGet(), QString());
}

TEST(TSV_RemoteAccessSettings, Predicates)
{
    const struct
    {
        TPL_AccountStatus status;
        bool active, usable, deleted;
    } cases[] = {
        {plasUnknown, false, true, false},
        {plasActive, true, true, false},
        {plasCanceled, false, false, false},
        {plasDeleted, false, false, true},
    };
    // Active holds only for plasActive, deleted only for plasDeleted, and usable for unknown and
    // active.
    for (const auto &c : cases) {
        TSV_Settings store;
        TSV_RemoteAccessSettings settings(&store);
        settings.AccountStatusSet(c.status);
        EXPECT_EQ(settings.AccountActive(), c.active) << c.status;
        EXPECT_EQ(settings.AccountUsable(), c.usable) << c.status;
        EXPECT_EQ(settings.AccountDeleted(), c.deleted) << c.status;
    }
    TSV_Settings store;
    TSV_RemoteAccessSettings settings(&store);
    // AccountSpecified needs both a status other than unknown and a non-empty user name: the same
    // name and token give false under the unknown status and true once it is canceled.
    settings.UserNameSet("u");
    settings.TokenSet("t");
    EXPECT_FALSE(settings.AccountSpecified()) << "an unknown status is no account";
    settings.AccountStatusSet(plasCanceled);
    EXPECT_TRUE(settings.AccountSpecified());
    settings.UserNameSet(QString());
    EXPECT_FALSE(settings.AccountSpecified());
}

TEST(TSV_RemoteAccessSettings, ServerHostFillsTheChannelSlots)
{
    ServerValueWrite("ServerHost", "channel.test");
    TSV_Settings store;
    TSV_RemoteAccessSettings settings(&store);
    // The stored ServerHost is taken in at Load. ServerHostNext is called before each
    // ServerHostGet.
    settings.Load();
    settings.ServerHostNext();
    EXPECT_EQ(settings.ServerHostGet(), "channel.test");
    // Changing the host changes what ServerHostGet returns but leaves the process service host at
    // its default.
    settings.ServerHostSet("other.test");
    settings.ServerHostNext();
    EXPECT_EQ(settings.ServerHostGet(), "other.test");
    EXPECT_EQ(ServiceHostGet(), SV_ServiceHostDefault);
    QStringList names;
    // Only the name seeded by ServerValueWrite is present, so ServerHostSet wrote nothing to the
    // store.
    store.ReadSection(SV_Server::Section, names);
    EXPECT_EQ(names, QStringList({"ServerHost"})) << "the host is never written";
}
