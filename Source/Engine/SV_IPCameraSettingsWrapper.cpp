/*
 * Keeps a network camera's address, port, login name and password in fields beside the settings
 * store. Load fills them from the stored values after the common ones, and each setter compares
 * with its field, checks the value, then updates the field and writes the store so both hold the
 * same value.
 */
#include "Source/Engine/SV_IPCameraSettingsWrapper.h"

#include "Source/Engine/SV_IPCameraAddress.h"
#include "xuLib/Common/CryptExt.h"

TSV_IPCameraSettingsWrapper::TSV_IPCameraSettingsWrapper(const QString &defaultName, TSV_CameraSettings *cameraSettings)
    : TSV_CameraSettingsWrapper(defaultName, cameraSettings)
{
}

TSV_IPCameraSettingsWrapper::~TSV_IPCameraSettingsWrapper() = default;

void TSV_IPCameraSettingsWrapper::Load()
{
    TSV_CameraSettingsWrapper::Load();
    const TSV_CameraValueList &values = CameraSettings()->ValuesGet();
    m_url = values.Value(SV_Camera::URL);
    bool ok = false;
    const int port = values.Value(SV_Camera::Port).toInt(&ok);
    // toInt fails on an empty or non-numeric "Port", so a missing port reads as the default.
    m_port = ok ? port : SV_Camera::PortDefault;
    try {
        m_password = Decrypt_Fmt2FromHex(values.Value(SV_Camera::Password));
    } catch (const std::exception &) {
        m_password.clear();
    }
    m_userName = values.Value(SV_Camera::UserName);
}

void TSV_IPCameraSettingsWrapper::URLSet(const QString &value)
{
    if (value == m_url)
        return;
    // Checked before the field changes, so a raised ESV_IPCameraAddress leaves both the field and
    // the store as they were.
    IPCameraHostCheck(value);
    m_url = value;
    CameraSettings()->StringWrite(SV_Camera::URL, value);
}

void TSV_IPCameraSettingsWrapper::PortSet(int value)
{
    if (value == m_port)
        return;
    IPCameraPortCheck(value);
    m_port = value;
    CameraSettings()->IntegerWrite(SV_Camera::Port, value);
}

void TSV_IPCameraSettingsWrapper::UserNameSet(const QString &value)
{
    if (value == m_userName)
        return;
    m_userName = value;
    CameraSettings()->StringWrite(SV_Camera::UserName, value);
}

void TSV_IPCameraSettingsWrapper::PasswordSet(const QString &value)
{
    if (value == m_password)
        return;
    // The store is written first: if scrambling or the write raises, m_password still matches what
    // is stored.
    CameraSettings()->StringWrite(SV_Camera::Password, Encrypt_Fmt2ToHex(value, PasswordBufferLength));
    m_password = value;
}

void TSV_IPCameraSettingsWrapper::CredentialsClear()
{
    m_userName.clear();
    m_password.clear();
    // Both are written even when already empty, unlike the setters, which skip unchanged values.
    CameraSettings()->StringWrite(SV_Camera::UserName, QString());
    CameraSettings()->StringWrite(SV_Camera::Password, QString());
}
