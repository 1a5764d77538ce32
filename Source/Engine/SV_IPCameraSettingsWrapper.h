#pragma once

#include "Source/Base/SV_Settings.h"

#include <QString>

// A network camera's settings: the common ones and its address ("URL", the host), "Port" (80 when
// missing or no number), "UserName" and "Password" (stored scrambled; a value that does not
// unscramble reads empty). Each setter writes its value only when it changed; the address setters
// refuse an address that makes no URL. Owned by its camera; used on the main thread.
class TSV_IPCameraSettingsWrapper : public TSV_CameraSettingsWrapper
{
public:
    // The password's scrambled buffer, filled with random bytes.
    static constexpr int PasswordBufferLength = 32;

    TSV_IPCameraSettingsWrapper(const QString &defaultName, TSV_CameraSettings *cameraSettings);
    ~TSV_IPCameraSettingsWrapper() override;

    // The common values, then "URL", "Port", "Password" and "UserName".
    void Load() override;

    const QString &URL() const { return m_url; }
    // Raises ESV_IPCameraAddress for a value that is not a host name or an IP address literal.
    void URLSet(const QString &value);
    int Port() const { return m_port; }
    // Raises ESV_IPCameraAddress for a port outside 1 to 65535.
    void PortSet(int value);
    const QString &UserName() const { return m_userName; }
    void UserNameSet(const QString &value);
    const QString &Password() const { return m_password; }
    void PasswordSet(const QString &value);
    // Writes an empty "UserName" and "Password" whatever they held.
    void CredentialsClear();

private:
    QString m_url;
    int m_port = 80;
    QString m_userName;
    QString m_password;
};
