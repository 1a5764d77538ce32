#pragma once

#include <QString>

// A URL's parts as libcurl's URL parser splits them.
struct HttpUrlParts
{
    QString scheme;
    QString host;     // without the brackets of an IPv6 address
    quint16 port = 0; // the scheme's default port when the URL names none
    QString user;
    QString password;
    QString path;     // "/" at least
    QString query;    // without the '?'; empty when none
};

// Splits a URL of any scheme; decode: %-escapes of user, password, path and query are decoded.
// False with libcurl's message in error when the URL is malformed.
bool httpUrlSplit(const QString &url, bool decode, HttpUrlParts &parts, QString &error);
// Builds a URL from its parts; empty parts and the scheme's default port are left out, user and
// password are %-escaped. False with libcurl's message in error when the parts do not make a URL.
bool httpUrlJoin(const HttpUrlParts &parts, QString &url, QString &error);
// The host as it stands in a URL: IPv6 addresses in brackets.
QString httpUrlHost(const QString &host);
// The URL as error texts and logs may show it: user name and password left out, every query value
// and the fragment replaced by "***", query names kept. Works on any text, a malformed URL too.
QString httpUrlLogText(const QString &url);
