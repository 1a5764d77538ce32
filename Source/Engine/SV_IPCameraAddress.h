#pragma once

#include "Platform/Runtime/Exception.h"

#include <QString>

// A network camera's address and the URLs made from it: http, the camera's host and port (always
// written, in decimal) and a fixed path, from a template with the tags IPAddress and Port. The host
// and port come from the user or the settings store: each URL is made only from a host that is a
// host name or an IP address literal (an IPv6 address in brackets) and a port from 1 to 65535, so
// that no stored value can add credentials, another port or a path to a URL. Plain functions, any
// thread.

// An address that makes no URL. Its text never quotes the address.
KIVO_DECLARE_EXCEPTION(ESV_IPCameraAddress, Exception);

namespace SV_IPCameraPath {
inline const QString Video = QStringLiteral("/mjpg/video.mjpg");
inline const QString PTZ = QStringLiteral("/axis-cgi/com/ptz.cgi");
inline const QString SettingsPage = QStringLiteral("/operator/basic.shtml");
inline const QString MotionData = QStringLiteral("/axis-cgi/motion/motiondata.cgi");
} // namespace SV_IPCameraPath

// No blank, control character or any of "/?@#:[]\%" outside the brackets of an IPv6 address.
bool IPCameraHostValid(const QString &host);
bool IPCameraPortValid(qint64 port);
// Each raises ESV_IPCameraAddress for a value that is not valid.
void IPCameraHostCheck(const QString &host);
void IPCameraPortCheck(qint64 port);
// "http://<host>:<port><path>"; raises ESV_IPCameraAddress for an address that is not valid.
QString IPCameraURLMake(const QString &host, int port, const QString &path);
