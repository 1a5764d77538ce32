#pragma once

#include "Source/Base/SV_Settings.h"
#include "Source/PictoLink/PL_Defs.h"

#include <QMutex>
#include <QString>

#include <functional>

// Clears the command channel's session id; installed by the command-channel unit.
using TSessionIDClearHandler = std::function<void()>;
void SessionIDClearHandlerSet(const TSessionIDClearHandler &handler);

// The remote-access account of the section Server. The client token is stored scrambled under
// "ct" and is never shown; TokenGet gives the form the service takes. Main thread, except TokenGet,
// which the footage upload thread calls too: the token is guarded by a lock of its own.
class TSV_RemoteAccessSettings : public TSV_ConfigurableObject
{
public:
    explicit TSV_RemoteAccessSettings(TSV_Settings *settings);

    void DefaultsLoad() override;
    void Load() override;

    TPL_AccountStatus AccountStatus() const { return m_accountStatus; }
    // With plasDeleted the token and user name are cleared first.
    void AccountStatusSet(TPL_AccountStatus value);
    bool AccountJustSetUp() const { return m_accountJustSetUp; }
    void AccountJustSetUpSet(bool value) { m_accountJustSetUp = value; }
    bool AutoConnect() const { return m_autoConnect; }
    void AutoConnectSet(bool value);
    quint32 NonConnectAlertValue() const { return m_nonConnectAlertValue; }
    // 0 hour, 1 day, 2 week.
    quint8 NonConnectAlertUnit() const { return m_nonConnectAlertUnit; }
    int ServerPort() const { return m_serverPort; }
    const QString &UserName() const { return m_userName; }
    // Also clears the command channel's session id.
    void UserNameSet(const QString &value);
    void TokenSet(const QString &value);
    // Empty when no token is stored, else the token scrambled into 64 hexadecimal characters.
    QString TokenGet() const;

    bool AccountSpecified() const;
    bool AccountActive() const { return m_accountStatus == plasActive; }
    bool AccountUsable() const { return m_accountStatus == plasUnknown || m_accountStatus == plasActive; }
    bool AccountDeleted() const { return m_accountStatus == plasDeleted; }

    // The command-channel host slots.
    void ServerHostSet(const QString &host);
    void ServerHostNext();
    QString ServerHostGet() const;

private:
    TPL_AccountStatus m_accountStatus = plasUnknown;
    bool m_accountJustSetUp = false;
    bool m_autoConnect = true;
    quint32 m_nonConnectAlertValue = 0;
    quint8 m_nonConnectAlertUnit = 0;
    int m_serverPort = SV_Server::ServerPortDefault;
    QString m_userName;
    mutable QMutex m_tokenLock;
    QString m_token; // guarded by m_tokenLock
};
