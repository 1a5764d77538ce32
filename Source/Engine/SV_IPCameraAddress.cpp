/*
 * Checks a network camera's host and port and builds its http URL from them. A host is either a
 * bracketed IPv6 literal, which QHostAddress must parse, or a string of at most 253 characters
 * that is scanned one character at a time. IPCameraURLMake runs both checks first, so an invalid
 * value raises before any text is joined.
 */
#include "Source/Engine/SV_IPCameraAddress.h"

#include "xuLib/Common/StringExt.h"

#include <QHostAddress>

#include <algorithm>

namespace {

const QString URLTemplate = QStringLiteral("http://<~IPAddress~>:<~Port~>");
// The longest host name DNS allows.
constexpr qsizetype HostLengthMax = 253;

// Rejects space and control characters, DEL, other whitespace, and each character that would end
// or split the host part of a URL.
bool HostCharValid(QChar c)
{
    return c.unicode() > 0x20 && c.unicode() != 0x7F && !c.isSpace() && !QStringView(u"/?@#:[]\\%").contains(c);
}

} // namespace

bool IPCameraHostValid(const QString &host)
{
    if (host.startsWith(u'[')) {
        // "[]" alone has size 2, so size below 3 rejects an empty pair; "[::1]" gives the inner
        // text "::1".
        if (!host.endsWith(u']') || host.size() < 3)
            return false;
        const QString inner = host.mid(1, host.size() - 2);
        // No zone index: it would need a "%" in the URL.
        return !inner.contains(u'%') && QHostAddress(inner).protocol() == QAbstractSocket::IPv6Protocol;
    }
    // "cam-1.local" passes; "user@cam", "cam:81" and an empty host fail.
    return !host.isEmpty() && host.size() <= HostLengthMax && std::all_of(host.cbegin(), host.cend(), HostCharValid);
}

bool IPCameraPortValid(qint64 port)
{
    return port >= 1 && port <= 65535;
}

void IPCameraHostCheck(const QString &host)
{
    if (!IPCameraHostValid(host))
        throw ESV_IPCameraAddress(QStringLiteral("The network camera's address is not a host name or an IP address"));
}

void IPCameraPortCheck(qint64 port)
{
    if (!IPCameraPortValid(port))
        throw ESV_IPCameraAddress(QStringLiteral("The network camera's port must be a number from 1 to 65535"));
}

QString IPCameraURLMake(const QString &host, int port, const QString &path)
{
    IPCameraHostCheck(host);
    IPCameraPortCheck(port);
    return TagsReplace(URLTemplate, {QStringLiteral("IPAddress"), host, QStringLiteral("Port"), QString::number(port)})
        + path;
}
