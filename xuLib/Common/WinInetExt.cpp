/*
 * Implements the HTTP client over HttpRequest, along with the URL helpers it uses:
 * canonicalization, splitting a URL into parts and joining parts back into a URL. Handles form a
 * chain from session to connection to request. Each object builds its handle lazily in HandleGet,
 * and a setter drops the handle when its value changes, so the next request picks up fresh
 * settings. TWIHttpConnection opens a request by splitting the URL and configuring an HttpRequest
 * from the session and connection settings, then sends it and reads the status and body. It caches
 * those reads in FCacheBits until the next send or close. Every EWIError copies the thread-local
 * last response line at construction.
 */
#include "xuLib/Common/WinInetExt.h"

#include "Platform/Http/HttpRequest.h"
#include "Platform/Http/HttpUrl.h"

#include <QFile>
#include <QUrl>

namespace {

// Bytes asked for per read in ResponseRead. A whole-body read shrinks the last piece so that it
// stops one byte past bodySizeMax.
constexpr qint64 ReadBlockSize = 4096;
// Starting capacity for WICanonicalizeURL. A longer result makes DoWICanonicalizeURL report the
// needed length, and the loop retries once.
constexpr qint64 CanonicalizeBufferLength = 2055;
// Bits of FCacheBits: status code cached, status text cached, and the body already consumed by a
// whole read.
constexpr quint8 CacheStatusCode = 1;
constexpr quint8 CacheStatusText = 2;
constexpr quint8 CacheBodyConsumed = 8;

// The last response line received on this thread, attached to every EWIError.
thread_local QString lastResponseInfo;

// Snapshot of the session settings taken at HandleCreate. Setters close the handle rather than
// edit it, so a snapshot never changes.
class TWIInternetHandle : public TWIHandleObject
{
public:
    quint8 accessType = WI_OPEN_TYPE_PRECONFIG;
    QByteArray proxy;
    QByteArray proxyBypass;
    QByteArray agent;
};

// Holds the session handle, which keeps the session alive, and a copy of FURL taken when the
// handle is built. RequestOpen falls back to this copy's credentials.
class TWIConnectionHandle : public TWIHandleObject
{
public:
    TWIHandle internet;
    TWIURLComponents url;
};

class TWIRequestHandle : public TWIHandleObject
{
public:
    // Aborting is how WIHandleClose, called from another thread or from a progress handler, stops
    // a send or read that is in progress.
    void Close() override { request.abort(); }
    HttpRequest request;
};

// Assumes the handle is a TWIRequestHandle; the callers pass only FRequest or copies of it.
HttpRequest &requestOf(const TWIHandle &handle)
{
    return static_cast<TWIRequestHandle &>(*handle).request;
}

// Any value outside the enum falls back to GET.
const char *verbOf(TWIMethod method)
{
    switch (method) {
    case wimGet: return "GET";
    case wimPost: return "POST";
    case wimPut: return "PUT";
    }
    return "GET";
}

// Idle and any event not listed become wipStateChange.
TWIProgressKind kindOf(HttpRequest::Event event)
{
    switch (event) {
    case HttpRequest::Event::Connecting: return wipConnectingToServer;
    case HttpRequest::Event::Connected: return wipConnectedToServer;
    case HttpRequest::Event::Sending: return wipSendingRequest;
    case HttpRequest::Event::Sent: return wipRequestSent;
    case HttpRequest::Event::Intermediate: return wipIntermediateResponse;
    case HttpRequest::Event::Redirect: return wipRedirect;
    case HttpRequest::Event::Receiving: return wipReceivingResponse;
    case HttpRequest::Event::Received: return wipResponseReceived;
    case HttpRequest::Event::Closing: return wipClosingConnection;
    case HttpRequest::Event::Idle: break;
    }
    return wipStateChange;
}

// Splits on LF only. Trimming removes the CR of each CR LF pair and the surrounding blanks, and
// blank lines are dropped. Example: "A: 1\r\nB: 2\r\n" gives "A: 1" and "B: 2".
QList<QByteArray> headerLines(const QString &headers)
{
    QList<QByteArray> lines;
    for (const QString &line : headers.split(QLatin1Char('\n'))) {
        const QByteArray trimmed = line.trimmed().toUtf8();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

bool isUnsafe(uchar c)
{
    // Catches control bytes, space, DEL and every byte of a multibyte UTF-8 character, since those
    // bytes are all 0x80 or above. '%' is not unsafe, so existing escapes survive.
    return c <= 0x20 || c >= 0x7F || QByteArrayView("\"<>\\^`{|}").contains(char(c));
}

// RFC 3986 dot-segment removal.
QString withoutDotSegments(const QString &path)
{
    // Example: "/a/b/../c/./" splits into "", a, b, .., c, ., "". The ".." drops b, the "." adds
    // nothing, and the result is "/a/c/".
    const QStringList segments = path.split(QLatin1Char('/'));
    QStringList kept;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &segment = segments.at(i);
        const bool last = i == segments.size() - 1;
        if (segment == QLatin1String(".") || segment == QLatin1String("..")) {
            // Keeping the first segment (the empty one before a leading slash) stops ".." from
            // climbing above the root: "/.." gives "/".
            if (segment == QLatin1String("..") && kept.size() > 1)
                kept.removeLast();
            // A trailing "." or ".." leaves the path ending in "/": "/a/.." gives "/".
            if (last)
                kept.append(QString());
        } else {
            kept.append(segment);
        }
    }
    return kept.join(QLatin1Char('/'));
}

QString canonicalized(const QString &url, quint32 flags)
{
    QString text = url;
    if (!(flags & ICU_NO_META)) {
        const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
        // Without "://", the path starts at 0, so a relative string such as "/x/../y?q" is cleaned
        // up to its '?'. With a scheme but no slash after the host, the result is -1 and nothing
        // is removed.
        const qsizetype pathStart = schemeEnd < 0 ? 0 : text.indexOf(QLatin1Char('/'), schemeEnd + 3);
        if (pathStart >= 0) {
            qsizetype pathEnd = text.size();
            // The query and fragment are exempt from dot-segment removal.
            for (const QChar end : {QLatin1Char('?'), QLatin1Char('#')}) {
                const qsizetype at = text.indexOf(end, pathStart);
                if (at >= 0)
                    pathEnd = qMin(pathEnd, at);
            }
            text = text.left(pathStart) + withoutDotSegments(text.mid(pathStart, pathEnd - pathStart))
                + text.mid(pathEnd);
        }
    }
    if (flags & ICU_NO_ENCODE)
        return text;
    QByteArray encoded;
    // Escapes per UTF-8 byte, with two uppercase hex digits: "é" becomes "%C3%A9" and LF becomes
    // "%0A". Every byte kept is printable ASCII, which makes the Latin-1 conversion exact.
    for (const char c : text.toUtf8()) {
        if (isUnsafe(uchar(c)))
            encoded += '%' + QByteArray::number(uchar(c), 16).toUpper().rightJustified(2, '0');
        else
            encoded += c;
    }
    return QString::fromLatin1(encoded);
}

int schemeNumber(const QString &scheme)
{
    // Matches case-insensitively; any other scheme gives WI_SCHEME_UNKNOWN.
    const QString lower = scheme.toLower();
    if (lower == QLatin1String("http"))
        return WI_SCHEME_HTTP;
    if (lower == QLatin1String("https"))
        return WI_SCHEME_HTTPS;
    if (lower == QLatin1String("ftp"))
        return WI_SCHEME_FTP;
    if (lower == QLatin1String("file"))
        return WI_SCHEME_FILE;
    return WI_SCHEME_UNKNOWN;
}

bool crack(const QString &url, quint32 flags, TWIURLComponents &components, QString &error)
{
    HttpUrlParts parts;
    // Only the ICU_DECODE and ICU_ESCAPE bits reach httpUrlSplit, which fills error when it fails.
    if (!httpUrlSplit(url, flags & (ICU_DECODE | ICU_ESCAPE), parts, error))
        return false;
    components.Scheme = parts.scheme;
    components.nScheme = schemeNumber(parts.scheme);
    components.HostName = parts.host;
    components.Port = parts.port;
    components.UserName = parts.user;
    components.Password = parts.password;
    components.UrlPath = parts.path;
    // Adds the '?' only to a non-empty query, which matches WICreateURL stripping it.
    components.ExtraInfo = parts.query.isEmpty() ? QString() : QLatin1Char('?') + parts.query;
    return true;
}

} // namespace

// Copies the thread's last response line now, so the error carries what the raising thread last
// received.
EWIError::EWIError(const QString &message) : Exception(message), m_lastResponseInfo(lastResponseInfo) {}

void WIHandleClose(TWIHandle &handle)
{
    if (!handle)
        return;
    handle->Close();
    handle.reset();
}

// The codes are curl error codes.
QString WinInetErrorText(int errorCode)
{
    return HttpRequest::curlErrorText(errorCode);
}

void EWIErrorRaise(const QString &message)
{
    throw EWIError(message);
}

// Placeholders past the end of the list become empty, and surplus arguments are ignored. Example:
// "Error %s. %s" with {"u"} gives "Error u. ".
void EWIErrorRaise(const QString &format, const QStringList &arguments)
{
    QString message;
    qsizetype next = 0;
    qsizetype from = 0;
    qsizetype at;
    while ((at = format.indexOf(QLatin1String("%s"), from)) >= 0) {
        message += format.mid(from, at - from) + (next < arguments.size() ? arguments.at(next++) : QString());
        from = at + 2;
    }
    EWIErrorRaise(message + format.mid(from));
}

bool DoWICanonicalizeURL(const QString &url, quint32 flags, QString &result, qint64 &bufferLength)
{
    if (bufferLength > 2147483646)
        throw Exception(QStringLiteral("DoWICanonicalizeURL: invalid input parameters"));
    const QString canonical = canonicalized(url, flags);
    // The needed length counts a terminator. Example: a 10-character result with bufferLength 10
    // returns false and sets bufferLength to 11; the retry succeeds and sets it to 10.
    if (canonical.size() + 1 > bufferLength) {
        bufferLength = canonical.size() + 1;
        return false;
    }
    result = canonical;
    bufferLength = canonical.size();
    return true;
}

QString WICanonicalizeURL(const QString &url, quint32 flags)
{
    qint64 length = CanonicalizeBufferLength;
    QString result;
    // The second pass always fits, because the first set length to the exact need for the same
    // input.
    while (!DoWICanonicalizeURL(url, flags, result, length)) {
    }
    return result;
}

bool WICrackURL(const QString &url, quint32 flags, TWIURLComponents &components)
{
    QString error;
    return crack(url, flags, components, error);
}

TWIURLComponents WICrackURL(const QString &url, quint32 flags)
{
    TWIURLComponents components;
    QString error;
    // The error text comes from httpUrlSplit.
    if (!crack(url, flags, components, error))
        EWIErrorRaise(error);
    return components;
}

QString WICreateURL(const TWIURLComponents &components)
{
    HttpUrlParts parts;
    parts.scheme = components.Scheme;
    parts.host = components.HostName;
    parts.port = components.Port;
    parts.user = components.UserName;
    parts.password = components.Password;
    parts.path = components.UrlPath;
    // Strips one leading '?' so the joined URL does not get two.
    parts.query = components.ExtraInfo.startsWith(QLatin1Char('?')) ? components.ExtraInfo.mid(1) : components.ExtraInfo;
    QString url;
    QString error;
    if (!httpUrlJoin(parts, url, error))
        EWIErrorRaise(error);
    return url;
}

// TWIBaseObject

TWIBaseObject::~TWIBaseObject()
{
    WIHandleClose(FHandle);
}

TWIHandle TWIBaseObject::HandleGet()
{
    // Returns a shared copy, so a caller's handle outlives a later HandleClose on this object.
    if (!FHandle)
        FHandle = HandleCreate();
    return FHandle;
}

void TWIBaseObject::HandleClose()
{
    WIHandleClose(FHandle);
}

// TWIInternet

TWIInternet::~TWIInternet()
{
    // A virtual call in the base destructor reaches only the base HandleClose, so each class
    // closes its handle itself.
    HandleClose();
}

TWIHandle TWIInternet::HandleCreate()
{
    auto handle = std::make_shared<TWIInternetHandle>();
    handle->accessType = FAccessType;
    handle->agent = FAgent.toUtf8();
    // The proxy strings are copied only for the named proxy; otherwise setProxy receives empty
    // strings.
    if (FAccessType == WI_OPEN_TYPE_PROXY) {
        handle->proxy = FProxy.toUtf8();
        handle->proxyBypass = FProxyBypass.toUtf8();
    }
    return handle;
}

void TWIInternet::AccessTypeSet(quint8 accessType)
{
    if (accessType == FAccessType)
        return;
    // A TWIHttpConnection picks up the new session on its next RequestOpen, which rebuilds its
    // connection handle.
    HandleClose();
    FAccessType = accessType;
}

void TWIInternet::ProxySet(const QString &proxy, const QString &proxyBypass)
{
    // A proxy that differs only in letter case counts as unchanged, and the old text stays.
    if (proxy.compare(FProxy, Qt::CaseInsensitive) == 0 && proxyBypass.compare(FProxyBypass, Qt::CaseInsensitive) == 0)
        return;
    HandleClose();
    FProxy = proxy;
    FProxyBypass = proxyBypass;
}

void TWIInternet::AgentSet(const QString &agent)
{
    if (agent.compare(FAgent, Qt::CaseInsensitive) == 0)
        return;
    HandleClose();
    FAgent = agent;
}

// TWIConnection

TWIConnection::TWIConnection(TWIInternet *internet)
    : FInternet(internet ? internet : new TWIInternet), FOwnsInternet(internet == nullptr)
{
}

TWIConnection::~TWIConnection()
{
    HandleClose();
    // Deletes only a session this connection created itself.
    if (FOwnsInternet)
        delete FInternet;
}

TWIHandle TWIConnection::HandleCreate()
{
    auto handle = std::make_shared<TWIConnectionHandle>();
    // Builds the session handle if needed. FURL is copied as it stands at this moment.
    handle->internet = FInternet->HandleGet();
    handle->url = FURL;
    return handle;
}

QString TWIConnection::URLGet() const
{
    return httpUrlLogText(WICreateURL(FURL));
}

// TWIHttpConnection

TWIHttpConnection::TWIHttpConnection(TWIInternet *internet) : TWIConnection(internet) {}

TWIHttpConnection::~TWIHttpConnection()
{
    HandleClose();
}

int TWIHttpConnection::ServiceGet() const
{
    return 3;
}

void TWIHttpConnection::HandleClose()
{
    // The progress handler captures this, so it is removed before the request can outlive the
    // object. It is installed only when OnProgress was set.
    if (FRequest && OnProgress)
        requestOf(FRequest).setProgressHandler(nullptr);
    RequestClose();
    TWIConnection::HandleClose();
}

void TWIHttpConnection::RequestClose()
{
    WIHandleClose(FRequest);
    // Dropping the cache bits keeps an old request's status and body state from answering for the
    // next one.
    FCacheBits = 0;
}

TWIHandle TWIHttpConnection::RequestHandleGet() const
{
    if (!FRequest)
        EWIErrorRaise(QStringLiteral("The Handle is invalid."));
    return FRequest;
}

void TWIHttpConnection::report(TWIProgressKind kind, qint64 value, const TWIHandle &handle)
{
    if (!OnProgress)
        return;
    TWIProgressInfo info;
    // Clamps to qint32: a value of 5000000000 is reported as 2147483647.
    info.Value = qint32(qBound<qint64>(qint64(INT32_MIN), value, qint64(INT32_MAX)));
    info.Kind = kind;
    info.Handle = handle;
    OnProgress(info);
}

void TWIHttpConnection::Get(const QString &url, const QString &headers, quint32 flags)
{
    RequestOpen(wimGet, url, flags);
    RequestSend(QByteArray(), headers);
}

void TWIHttpConnection::Post(const QByteArray &body, const QString &url, const QString &headers, quint32 flags)
{
    RequestOpen(wimPost, url, flags);
    RequestSend(body, headers);
}

void TWIHttpConnection::Put(const QByteArray &body, const QString &url, const QString &headers)
{
    RequestOpen(wimPut, url, 0);
    RequestSend(body, headers);
}

void TWIHttpConnection::RequestOpen(TWIMethod method, const QString &url, quint32 /*flags*/)
{
    // Closes the old request and connection handle, so that HandleGet below builds a connection
    // handle from the new FURL and the current session settings.
    HandleClose();
    if (!url.isEmpty())
        FURL = WICrackURL(url, 0);
    // An empty path becomes "/". The path and query are canonicalized with flags 0, which resolves
    // dot segments and escapes unsafe bytes.
    const QString path = FURL.UrlPath.isEmpty() ? QStringLiteral("/") : FURL.UrlPath;
    const QString objectName = WICanonicalizeURL(path + FURL.ExtraInfo, 0);
    // Runs before FRequest is set, so a refused scheme leaves no request open.
    if (FURL.nScheme != WI_SCHEME_HTTP && FURL.nScheme != WI_SCHEME_HTTPS)
        EWIErrorRaise(QStringLiteral("Error opening HTTP request to %s. %s"),
                      {URLGet(), WinInetErrorText(HttpRequest::UnsupportedProtocol)});

    const TWIHandle connectionHandle = HandleGet();
    const auto &connection = static_cast<const TWIConnectionHandle &>(*connectionHandle);
    const auto &internet = static_cast<const TWIInternetHandle &>(*connection.internet);
    auto handle = std::make_shared<TWIRequestHandle>();
    HttpRequest &request = handle->request;
    FMethod = method;
    request.setMethod(verbOf(method));
    request.setUrl((FURL.Scheme.toLower() + QLatin1String("://") + httpUrlHost(FURL.HostName) + QLatin1Char(':')
                    + QString::number(FURL.Port) + objectName)
                       .toUtf8());
    request.setUserAgent(internet.agent);
    request.setProxy(internet.proxy, internet.proxyBypass);
    request.setReferrer(Referrer.toUtf8());
    // The connection's own UserName wins. Otherwise the URL's percent-encoded credentials are
    // decoded and used.
    if (!UserName.isEmpty())
        request.setCredentials(UserName, Password);
    else if (!connection.url.UserName.isEmpty())
        request.setCredentials(QUrl::fromPercentEncoding(connection.url.UserName.toUtf8()),
                               QUrl::fromPercentEncoding(connection.url.Password.toUtf8()));
    if (TimeOut > 0)
        request.setTimeOut(TimeOut);
    switch (Redirects) {
    case wirNone: request.setRedirects(HttpRequest::Redirects::None); break;
    case wirSameHost: request.setRedirects(HttpRequest::Redirects::SameHost); break;
    case wirChecked:
        request.setRedirects(HttpRequest::Redirects::Checked,
                             [check = RedirectCheck](const QByteArray &url) { return check && check(QString::fromUtf8(url)); });
        break;
    }
    request.setCertificateAuthorities(QFile::encodeName(CertificateAuthorities));
    if (OnProgress) {
        request.setProgressHandler([this](HttpRequest::Event event, qint64 value) {
            if (event == HttpRequest::Event::Idle)
                return;
            // Attached forwards every event, ChunkWrites forwards only Sent, and Detached forwards
            // none. FBytesSent counts in every mode, for the failure message.
            const bool forward = FProgressMode == ProgressAttached
                || (FProgressMode == ProgressChunkWrites && event == HttpRequest::Event::Sent);
            if (event == HttpRequest::Event::Sent)
                FBytesSent += value;
            if (forward)
                report(kindOf(event), (event == HttpRequest::Event::Sent || event == HttpRequest::Event::Received) ? value : 0,
                       FRequest);
        });
    }
    // Set only after the request is fully configured, so a throw above leaves RequestHandleGet
    // raising "The Handle is invalid."
    FRequest = handle;
    // The request's handle, before anything goes out: a canceller on another thread can reach it
    // while the connection is still being made.
    report(wipHandleCreated, 0, FRequest);
}

void TWIHttpConnection::RequestSend(const QByteArray &body, const QString &headers)
{
    const TWIHandle handle = RequestHandleGet();
    HttpRequest &request = requestOf(handle);
    request.setHeaders(headerLines(headers));
    // A GET never carries a body, even when one is passed.
    if (FMethod != wimGet)
        request.setBody(body, Chunked);
    report(wipSendBegin, body.size());
    // During the send the transfer's own events are hidden, except the block writes of a non-empty
    // chunked body.
    FProgressMode = Chunked && !body.isEmpty() ? ProgressChunkWrites : ProgressDetached;
    FBytesSent = 0;
    const bool sent = request.send();
    // Restored so that the events of the following reads are forwarded.
    FProgressMode = ProgressAttached;
    lastResponseInfo = QString::fromLatin1(request.lastStatusLine());
    report(wipSendEnd, body.size());
    if (!sent) {
        QString format = QStringLiteral("Error sending HTTP request to %s. %s");
        // Example: a 10000-byte chunked body that fails after 8192 bytes gives the "chunk"
        // message. A failure after all 10000 bytes gives the "end" message.
        if (Chunked && FBytesSent > 0)
            format = FBytesSent < body.size() ? QStringLiteral("Error sending chunk HTTP request to %s. %s")
                                              : QStringLiteral("Error sending HTTP end request to %s. %s");
        EWIErrorRaise(format, {URLGet(), request.errorText()});
    }
    // Status and text are read fresh for this response.
    FCacheBits = 0;
    // Reading the status here also caches it for the caller.
    if (MaxStatusCode > 0 && StatusCodeGet() > MaxStatusCode)
        throw ECustomException(StatusTextGet(), 2);
}

int TWIHttpConnection::StatusCodeGet()
{
    if (FCacheBits & CacheStatusCode)
        return FStatusCode;
    const HttpRequest &request = requestOf(RequestHandleGet());
    // A status of 0 or less means no response line arrived. The curl "got nothing" text stands in
    // when the request has no error text.
    if (request.statusCode() <= 0) {
        const QString reason = request.errorText().isEmpty() ? WinInetErrorText(HttpRequest::GotNothing) : request.errorText();
        EWIErrorRaise(QStringLiteral("Error reading server status code.") + reason);
    }
    FStatusCode = request.statusCode();
    FCacheBits |= CacheStatusCode;
    return FStatusCode;
}

QString TWIHttpConnection::StatusTextGet()
{
    if (FCacheBits & CacheStatusText)
        return FStatusText;
    const HttpRequest &request = requestOf(RequestHandleGet());
    if (request.statusCode() <= 0) {
        const QString reason = request.errorText().isEmpty() ? WinInetErrorText(HttpRequest::GotNothing) : request.errorText();
        EWIErrorRaise(QStringLiteral("Error reading server status response. ") + reason);
    }
    FStatusText = QString::fromLatin1(request.statusText());
    FCacheBits |= CacheStatusText;
    return FStatusText;
}

QByteArray TWIHttpConnection::ResponseRead(qint64 limit, qint64 bodySizeMax)
{
    // After a whole read, further reads return empty until the next send.
    if (FCacheBits & CacheBodyConsumed)
        return {};
    const TWIHandle handle = RequestHandleGet();
    HttpRequest &request = requestOf(handle);
    report(wipReceiveBegin, qMax<qint64>(0, request.contentLength()));
    QByteArray body;
    bool closed = false;
    const auto tooLargeCheck = [&] {
        // Applies to whole reads only. It checks both the received size and the announced
        // Content-Length, so an oversized announcement raises before any read.
        if (limit <= 0 && (body.size() > bodySizeMax || request.contentLength() > bodySizeMax))
            EWIErrorRaise(QStringLiteral("Error retrieving HTTP response. The response body is larger than %1 bytes.")
                              .arg(bodySizeMax));
    };
    try {
        tooLargeCheck();
        while (limit <= 0 || body.size() < limit) {
            // A whole body is read one byte beyond the cap at most, enough to tell that it does not fit.
            qint64 piece = ReadBlockSize;
            // Example: with bodySizeMax 10000 and 8192 bytes read, the piece is 1809. A body that
            // reaches 10001 bytes raises, while one of exactly 10000 stops when its 1-byte read
            // adds nothing. With limit 6000 and 4096 bytes read, the piece is 1904.
            if (limit > 0)
                piece = qMin(piece, limit - body.size());
            else if (bodySizeMax - body.size() < ReadBlockSize)
                piece = bodySizeMax - body.size() + 1;
            const qsizetype before = body.size();
            if (!request.read(body, piece)) {
                lastResponseInfo = QString::fromLatin1(request.lastStatusLine());
                // Closed through this connection (RequestClose): an empty result, no error.
                closed = !FRequest;
                if (!closed)
                    EWIErrorRaise(QStringLiteral("Error retrieving HTTP response. ") + request.errorText());
                body.clear();
                break;
            }
            // A read that adds no bytes marks the end of the body.
            if (body.size() == before)
                break;
            tooLargeCheck();
        }
    } catch (...) {
        // wipReceiveEnd follows wipReceiveBegin even when the read raises.
        report(wipReceiveEnd, body.size());
        throw;
    }
    report(wipReceiveEnd, body.size());
    // RequestClose has already cleared the cache bits.
    if (closed)
        return body;
    // A limited read clears the cached status and text as well; a whole read only marks the body
    // consumed.
    if (limit > 0)
        FCacheBits = 0;
    else
        FCacheBits |= CacheBodyConsumed;
    return body;
}

// One-call requests

int WIHttpRequest(TWIMethod method, const QString &url, const QByteArray &body, const QString &agent,
                  const QString &proxy, const QString &headers, QByteArray &response, QString &statusText,
                  qint64 bodySizeMax)
{
    TWIInternet internet;
    internet.AgentSet(agent);
    // A non-empty proxy switches the session to the named proxy; otherwise the environment's
    // settings apply.
    if (!proxy.isEmpty()) {
        internet.AccessTypeSet(WI_OPEN_TYPE_PROXY);
        internet.ProxySet(proxy);
    }
    TWIHttpConnection connection(&internet);
    switch (method) {
    case wimGet: connection.Get(url, headers, 0); break;
    case wimPost: connection.Post(body, url, headers, 0); break;
    case wimPut: connection.Put(body, url, headers); break;
    }
    const int status = connection.StatusCodeGet();
    // A whole-body read under the cap. It only adds the consumed bit, so the status cached above
    // still answers.
    response = connection.ResponseRead(0, bodySizeMax);
    statusText = connection.StatusTextGet();
    return status;
}

bool WIHttpRequestChecked(TWIMethod method, const QString &url, const QString &headers, const QString &proxy,
                          const QString &agent, const QByteArray &body, bool raiseOnError, QByteArray &response,
                          const QList<int> &acceptedCodes, qint64 bodySizeMax)
{
    QString statusText;
    const int status = WIHttpRequest(method, url, body, agent, proxy, headers, response, statusText, bodySizeMax);
    if (acceptedCodes.contains(status))
        return true;
    if (raiseOnError) {
        // Quotes at most WIErrorBodyExcerpt bytes, decoded as UTF-8, and adds "..." when the body
        // is longer. A 3000-byte body gives 1024 bytes plus "...".
        QString excerpt = QString::fromUtf8(response.left(WIErrorBodyExcerpt));
        if (response.size() > WIErrorBodyExcerpt)
            excerpt += QLatin1String("...");
        throw Exception(QStringLiteral("HTTP/1.1 ") + QString::number(status) + QLatin1Char(' ') + statusText
                        + QLatin1String("\r\nErrorDescription: ") + excerpt);
    }
    response.clear();
    return false;
}

bool WIHttpGet(const QString &url, QByteArray &response, qint64 bodySizeMax)
{
    // No headers, proxy or agent, and no raise on status. A status other than 200 returns false
    // with an empty response.
    return WIHttpRequestChecked(wimGet, url, QString(), QString(), QString(), QByteArray(), false, response, {200},
                                bodySizeMax);
}
