/*
 * Holds the remote-access account settings in memory and writes each change back to the settings
 * store under the section Server. Each setter returns early when the value is unchanged, so
 * nothing is written. Load reads every value with a default, and decrypts the stored token.
 * TokenSet encrypts the token again when it writes it, and only the token is guarded by its own
 * lock. A change of user name calls the session-clear handler installed through
 * SessionIDClearHandlerSet. The host calls pass straight to the shared service host slots.
 */
#include "Source/Base/SV_RemoteAccessSettings.h"

#include "Source/Base/SV_ServiceURLs.h"
#include "xuLib/Common/CryptExt.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex sessionIDClearLock;
TSessionIDClearHandler sessionIDClearHandler;

// The handler is copied under the lock and called after the lock is released. A handler may
// therefore call SessionIDClearHandlerSet without blocking on this non-recursive mutex. An empty
// handler does nothing.
void SessionIDClear()
{
    TSessionIDClearHandler handler;
    {
        QMutexLocker locker(&sessionIDClearLock);
        handler = sessionIDClearHandler;
    }
    if (handler)
        handler();
}

} // namespace

void SessionIDClearHandlerSet(const TSessionIDClearHandler &handler)
{
    QMutexLocker locker(&sessionIDClearLock);
    sessionIDClearHandler = handler;
}

TSV_RemoteAccessSettings::TSV_RemoteAccessSettings(TSV_Settings *settings) : TSV_ConfigurableObject(settings)
{
}

// The user name and the token are left as they are.
void TSV_RemoteAccessSettings::DefaultsLoad()
{
    m_accountStatus = plasUnknown;
    m_autoConnect = true;
    m_serverPort = SV_Server::ServerPortDefault;
    m_nonConnectAlertValue = quint32(SV_Server::NonConnectAlertInterval_ValueDefault);
    m_nonConnectAlertUnit = quint8(SV_Server::NonConnectAlertInterval_UnitDefault);
}

void TSV_RemoteAccessSettings::Load()
{
    namespace S = SV_Server;
    TSV_Settings &store = *Settings();
    try {
        // If the stored code cannot be converted, the exception is caught and the status falls
        // back to unknown.
        m_accountStatus =
            AccountStatusFromCode(store.ReadInteger(S::Section, S::AccountStatus, AccountStatusToCode(plasUnknown)));
    } catch (const std::exception &) {
        m_accountStatus = plasUnknown;
    }
    // Only a stored 1 counts as true; any other number turns auto-connect off.
    m_autoConnect = store.ReadInteger(S::Section, S::AutoConnect, S::AutoConnectDefault) == 1;
    m_userName = store.ReadString(S::Section, S::UserName, QString());
    // This flag is never read from the store, so each load resets it.
    m_accountJustSetUp = false;
    const QString host = store.ReadString(S::Section, S::ServerHost, QString());
    // An empty stored host leaves the current host slots as they are.
    if (!host.isEmpty())
        ServiceHostsSet(host);
    m_serverPort = store.ReadInteger(S::Section, S::ServerPort, S::ServerPortDefault);
    m_nonConnectAlertValue = quint32(
        store.ReadInteger(S::Section, S::NonConnectAlertInterval_Value, S::NonConnectAlertInterval_ValueDefault));
    m_nonConnectAlertUnit = quint8(
        store.ReadInteger(S::Section, S::NonConnectAlertInterval_Unit, S::NonConnectAlertInterval_UnitDefault));
    // The token is decrypted before the lock is taken, so the lock is held only for the
    // assignment.
    const QString token = Decrypt_Fmt2FromCode32(store.ReadString(S::Section, S::ClientToken, QString()));
    QMutexLocker locker(&m_tokenLock);
    m_token = token;
}

void TSV_RemoteAccessSettings::AccountStatusSet(TPL_AccountStatus value)
{
    if (value == m_accountStatus)
        return;
    // Deleting the account clears the token and the user name before the status is written.
    // Clearing the user name also clears the session id.
    if (value == plasDeleted) {
        TokenSet(QString());
        UserNameSet(QString());
        m_accountJustSetUp = false;
    }
    m_accountStatus = value;
    Settings()->WriteInteger(SV_Server::Section, SV_Server::AccountStatus, AccountStatusToCode(value));
}

void TSV_RemoteAccessSettings::AutoConnectSet(bool value)
{
    if (value == m_autoConnect)
        return;
    m_autoConnect = value;
    Settings()->WriteInteger(SV_Server::Section, SV_Server::AutoConnect, value ? 1 : 0);
}

void TSV_RemoteAccessSettings::UserNameSet(const QString &value)
{
    if (value == m_userName)
        return;
    m_userName = value;
    Settings()->WriteString(SV_Server::Section, SV_Server::UserName, value);
    SessionIDClear();
}

void TSV_RemoteAccessSettings::TokenSet(const QString &value)
{
    {
        // The comparison and the assignment happen under the lock; the slow settings write happens
        // after it is released. An empty token is stored as an empty string rather than encrypted.
        QMutexLocker locker(&m_tokenLock);
        if (value == m_token)
            return;
        m_token = value;
    }
    Settings()->WriteString(SV_Server::Section, SV_Server::ClientToken,
                            value.isEmpty() ? QString() : Encrypt_Fmt2ToCode32(value));
}

QString TSV_RemoteAccessSettings::TokenGet() const
{
    QMutexLocker locker(&m_tokenLock);
    return m_token.isEmpty() ? QString() : TokenScramble(m_token);
}

bool TSV_RemoteAccessSettings::AccountSpecified() const
{
    // The lock covers the token; the status and user name are only changed on the main thread.
    QMutexLocker locker(&m_tokenLock);
    return m_accountStatus != plasUnknown && !m_userName.isEmpty() && !m_token.isEmpty();
}

void TSV_RemoteAccessSettings::ServerHostSet(const QString &host)
{
    ServiceHostsSet(host);
}

void TSV_RemoteAccessSettings::ServerHostNext()
{
    // The first select picks a random slot, so advancing moves on from that slot.
    ServiceHostSelect(true);
}

QString TSV_RemoteAccessSettings::ServerHostGet() const
{
    return ServiceHostSelect(false);
}
