/*
 * Splits and builds URLs through libcurl's URL API, and masks URLs for logs by scanning the text
 * itself. httpUrlSplit parses into HttpUrlParts and strips IPv6 brackets from the host;
 * httpUrlJoin sets the parts again, re-adding the brackets through httpUrlHost, so a split host
 * can be joined back. Each call makes its own libcurl URL handle, which UrlHandle frees on every
 * return.
 */
#include "Platform/Http/HttpUrl.h"

#include <QStringList>

#include <curl/curl.h>

#include <memory>

namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// A part libcurl lacks or cannot give reads as an empty string, so a URL without user or query
// yields empty fields.
QString part(CURLU *url, CURLUPart which, unsigned int flags)
{
    char *value = nullptr;
    if (curl_url_get(url, which, &value, flags) != CURLUE_OK)
        return {};
    const QString text = QString::fromUtf8(value);
    curl_free(value);
    return text;
}

} // namespace

bool httpUrlSplit(const QString &url, bool decode, HttpUrlParts &parts, QString &error)
{
    UrlHandle handle(curl_url(), curl_url_cleanup);
    // Any scheme is accepted, "." and ".." path segments are kept as written, and spaces do not
    // fail the parse.
    const CURLUcode result = curl_url_set(handle.get(), CURLUPART_URL, url.toUtf8().constData(),
                                          CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE);
    if (result != CURLUE_OK) {
        error = QString::fromUtf8(curl_url_strerror(result));
        return false;
    }
    const unsigned int decoding = decode ? CURLU_URLDECODE : 0;
    HttpUrlParts split;
    split.scheme = part(handle.get(), CURLUPART_SCHEME, 0);
    split.host = part(handle.get(), CURLUPART_HOST, 0);
    // "[::1]" becomes "::1".
    if (split.host.startsWith(QLatin1Char('[')) && split.host.endsWith(QLatin1Char(']')))
        split.host = split.host.mid(1, split.host.size() - 2);
    // With no port in the URL libcurl gives the scheme's default, e.g. 443 for https; for a scheme
    // it has no default for, the empty text converts to 0.
    split.port = quint16(part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).toUInt());
    split.user = part(handle.get(), CURLUPART_USER, decoding);
    split.password = part(handle.get(), CURLUPART_PASSWORD, decoding);
    split.path = part(handle.get(), CURLUPART_PATH, decoding);
    split.query = part(handle.get(), CURLUPART_QUERY, decoding);
    // Assigned only on success, so a failed split leaves the caller's parts unchanged.
    parts = split;
    return true;
}

bool httpUrlJoin(const HttpUrlParts &parts, QString &url, QString &error)
{
    UrlHandle handle(curl_url(), curl_url_cleanup);
    CURLUcode result = CURLUE_OK;
    // After the first failure later parts are skipped, and empty values are never set, so a port
    // of 0 is left out of the URL.
    const auto set = [&](CURLUPart which, const QString &value, unsigned int flags) {
        if (result == CURLUE_OK && !value.isEmpty())
            result = curl_url_set(handle.get(), which, value.toUtf8().constData(), flags);
    };
    set(CURLUPART_SCHEME, parts.scheme, CURLU_NON_SUPPORT_SCHEME);
    set(CURLUPART_HOST, httpUrlHost(parts.host), 0);
    set(CURLUPART_PORT, parts.port ? QString::number(parts.port) : QString(), 0);
    set(CURLUPART_USER, parts.user, CURLU_URLENCODE);
    set(CURLUPART_PASSWORD, parts.password, CURLU_URLENCODE);
    set(CURLUPART_PATH, parts.path, 0);
    set(CURLUPART_QUERY, parts.query, 0);
    char *text = nullptr;
    if (result == CURLUE_OK)
        result = curl_url_get(handle.get(), CURLUPART_URL, &text, CURLU_NO_DEFAULT_PORT | CURLU_NON_SUPPORT_SCHEME);
    if (result != CURLUE_OK) {
        error = QString::fromUtf8(curl_url_strerror(result));
        return false;
    }
    url = QString::fromUtf8(text);
    curl_free(text);
    return true;
}

QString httpUrlHost(const QString &host)
{
    // Any colon counts as IPv6: "fe80::1" becomes "[fe80::1]".
    return host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
}

QString httpUrlLogText(const QString &url)
{
    const QString masked = QStringLiteral("***");
    // The fragment is cut first so that a '?' inside it is not taken as the query start.
    const qsizetype fragmentStart = url.indexOf(u'#');
    const QString head = fragmentStart < 0 ? url : url.left(fragmentStart);
    const qsizetype queryStart = head.indexOf(u'?');
    QString result = queryStart < 0 ? head : head.left(queryStart);

    const qsizetype schemeEnd = result.indexOf(QLatin1String("://"));
    const qsizetype authorityStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    qsizetype authorityEnd = result.indexOf(u'/', authorityStart);
    if (authorityEnd < 0)
        authorityEnd = result.size();
    // The credentials end at the authority's last "@".
    const qsizetype at = authorityEnd > authorityStart ? result.lastIndexOf(u'@', authorityEnd - 1) : -1;
    if (at >= authorityStart)
        result.remove(authorityStart, at + 1 - authorityStart);

    if (queryStart >= 0) {
        // "a=1&b&&c=" becomes "a=***&***&&c=***"; empty items stay empty.
        QStringList items = head.mid(queryStart + 1).split(u'&');
        for (QString &item : items) {
            const qsizetype equals = item.indexOf(u'=');
            if (equals >= 0)
                item = item.left(equals + 1) + masked;
            else if (!item.isEmpty())
                item = masked;
        }
        result += u'?' + items.join(u'&');
    }
    // Even an empty fragment is shown as "#***".
    if (fragmentStart >= 0)
        result += u'#' + masked;
    return result;
}
