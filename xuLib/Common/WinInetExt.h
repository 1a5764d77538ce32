#pragma once

#include "Platform/Runtime/Exception.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The HTTP client: one synchronous GET, POST or PUT at a time per connection object, over libcurl.
// Only http and https URLs are served; certificates are always checked. Every failure raises
// EWIError (or the exceptions named below); nothing returns an error code.

// Every failure of the HTTP client. Carries the last response line the calling thread received.
class EWIError : public Exception
{
public:
    explicit EWIError(const QString &message);
    QString className() const override { return QStringLiteral("EWIError"); }
    const QString &LastResponseInfo() const { return m_lastResponseInfo; }

private:
    QString m_lastResponseInfo;
};

// Access types of TWIInternet.
constexpr quint8 WI_OPEN_TYPE_PRECONFIG = 0; // the environment's proxy settings
constexpr quint8 WI_OPEN_TYPE_PROXY = 3;     // the named proxy
// The longest whole response body read unless the caller allows more (a setup download does).
constexpr qint64 WIBodySizeMaxDefault = 4 << 20;
// Scheme numbers of TWIURLComponents.
constexpr int WI_SCHEME_UNKNOWN = -1;
constexpr int WI_SCHEME_FTP = 1;
constexpr int WI_SCHEME_HTTP = 3;
constexpr int WI_SCHEME_HTTPS = 4;
constexpr int WI_SCHEME_FILE = 5;
// Flags of WICrackURL (decode %-escapes in the parts) and WICanonicalizeURL.
constexpr quint32 ICU_ESCAPE = 0x80000000;
constexpr quint32 ICU_DECODE = 0x10000000;
constexpr quint32 ICU_NO_ENCODE = 0x20000000; // leave unsafe characters as they are
constexpr quint32 ICU_NO_META = 0x08000000;   // keep "." and ".." path segments

// A session, server connection or request handle. Closing a request handle (WIHandleClose, from any
// thread or from OnProgress) aborts its transfer: the running or next send or read fails.
class TWIHandleObject
{
public:
    virtual ~TWIHandleObject() = default;
    virtual void Close() {}
};
using TWIHandle = std::shared_ptr<TWIHandleObject>;

// Closes the handle when set and clears the variable. Other copies keep the object alive.
void WIHandleClose(TWIHandle &handle);

struct TWIURLComponents
{
    QString Scheme;
    int nScheme = WI_SCHEME_UNKNOWN;
    QString HostName;
    quint16 Port = 0;
    QString UserName;
    QString Password;
    QString UrlPath;   // begins with "/" when present
    QString ExtraInfo; // the query with its leading "?"
};

QString WinInetErrorText(int errorCode);
[[noreturn]] void EWIErrorRaise(const QString &message);
// Each "%s" of the format takes the next argument.
[[noreturn]] void EWIErrorRaise(const QString &format, const QStringList &arguments);

// URL canonicalization: unsafe characters %-escaped, "." and ".." segments of the path resolved.
// DoWICanonicalizeURL fills result when it fits bufferLength characters (with a terminator), else
// returns false with the length needed in bufferLength.
bool DoWICanonicalizeURL(const QString &url, quint32 flags, QString &result, qint64 &bufferLength);
QString WICanonicalizeURL(const QString &url, quint32 flags);
TWIURLComponents WICrackURL(const QString &url, quint32 flags);
bool WICrackURL(const QString &url, quint32 flags, TWIURLComponents &components);
QString WICreateURL(const TWIURLComponents &components);

class TWIBaseObject
{
public:
    virtual ~TWIBaseObject();
    TWIHandle HandleGet();

protected:
    virtual TWIHandle HandleCreate() = 0;
    virtual void HandleClose();

    TWIHandle FHandle;
};

// Session settings shared by the connections made on it.
class TWIInternet : public TWIBaseObject
{
public:
    ~TWIInternet() override;
    // Each setter closes the session handle when the value changes (proxy and agent ignoring case).
    void AccessTypeSet(quint8 accessType);
    void ProxySet(const QString &proxy, const QString &proxyBypass = QString());
    void AgentSet(const QString &agent);
    quint8 AccessType() const { return FAccessType; }
    const QString &Proxy() const { return FProxy; }
    const QString &Agent() const { return FAgent; }

protected:
    TWIHandle HandleCreate() override;

private:
    quint8 FAccessType = WI_OPEN_TYPE_PRECONFIG;
    QString FProxyBypass;
    QString FProxy;
    QString FAgent;
};

class TWIConnection : public TWIBaseObject
{
public:
    // Without an Internet object the connection makes and frees its own.
    explicit TWIConnection(TWIInternet *internet = nullptr);
    ~TWIConnection() override;
    TWIConnection(const TWIConnection &) = delete;
    TWIConnection &operator=(const TWIConnection &) = delete;

    // The connection's URL for error texts: rebuilt from its parts and masked (httpUrlLogText), so
    // no credentials and no query values.
    QString URLGet() const;
    const TWIURLComponents &URL() const { return FURL; }
    TWIInternet *Internet() const { return FInternet; }

protected:
    TWIHandle HandleCreate() override;
    virtual int ServiceGet() const = 0;

    TWIInternet *FInternet;
    bool FOwnsInternet;
    TWIURLComponents FURL;
};

enum TWIMethod { wimGet, wimPost, wimPut };

// Which redirects a request follows: none, those to the request's own host, or those whose
// location (a full URL) the connection's RedirectCheck accepts. Never one from https to http, and
// at most 10 in a row; a refused redirect fails the request (EWIError).
enum TWIRedirects : quint8 { wirNone, wirSameHost, wirChecked };
using TWIRedirectCheck = std::function<bool(const QString &url)>;

enum TWIProgressKind : quint8 {
    wipClosingConnection,
    wipConnectionClosed,
    wipConnectedToServer,
    wipConnectingToServer,
    wipDetectingProxy,
    wipHandleClosing,
    wipHandleCreated,
    wipIntermediateResponse,
    wipResolvingName,
    wipNameResolved,
    wipRedirect,
    wipReceiveBegin,
    wipReceivingResponse,
    wipResponseReceived,
    wipReceiveEnd,
    wipSendBegin,
    wipSendingRequest,
    wipRequestSent,
    wipSendEnd,
    wipStateChange,
};

struct TWIProgressInfo
{
    qint32 Value = 0;
    TWIProgressKind Kind = wipStateChange;
    TWIHandle Handle; // the request, for the kinds reported from inside the transfer
};
using TWIProgressEvent = std::function<void(TWIProgressInfo &info)>;

// One HTTP request at a time: Get/Post/Put (or RequestOpen + RequestSend), then StatusCodeGet,
// ResponseRead and StatusTextGet in any order. The object may carry further requests.
//
// Progress: OnProgress gets wipHandleCreated with the new request's handle when it opens,
// wipSendBegin/wipSendEnd around a send (in between only the blocks of
// a chunked body, as wipRequestSent), and wipReceiveBegin, the transfer's own kinds
// (wipReceivingResponse, wipResponseReceived with the bytes of each network read, ...) and
// wipReceiveEnd around a read. A handler may abort with WIHandleClose(info.Handle) (the read then
// raises) or by RequestClose() (the read then returns empty).
class TWIHttpConnection : public TWIConnection
{
public:
    explicit TWIHttpConnection(TWIInternet *internet = nullptr);
    ~TWIHttpConnection() override;

    // Credentials for Basic or Digest; when UserName is empty those of the URL apply.
    QString Password;
    QString UserName;
    TWIProgressEvent OnProgress;
    QString Referrer;
    int MaxStatusCode = 0; // > 0: a higher status raises ECustomException(status text, 2)
    int TimeOut = 0;       // seconds for connecting and for each wait on the server; 0 = defaults
    bool Chunked = false;  // send request bodies chunked, in blocks of 4096 bytes
    TWIRedirects Redirects = wirSameHost;
    TWIRedirectCheck RedirectCheck; // asked with wirChecked; none refuses every redirect
    // A PEM file of the certificate authorities trusted instead of the system's; empty: the system's.
    QString CertificateAuthorities;

    // Headers: header lines separated by CR LF. Flags: extra request flags; there is no cache and
    // security follows the scheme, so no flag changes the request.
    void Get(const QString &url, const QString &headers = QString(), quint32 flags = 0);
    void Post(const QByteArray &body, const QString &url, const QString &headers = QString(), quint32 flags = 0);
    void Put(const QByteArray &body, const QString &url, const QString &headers = QString());
    // url empty: the previous URL again.
    void RequestOpen(TWIMethod method, const QString &url, quint32 flags = 0);
    void RequestSend(const QByteArray &body, const QString &headers);

    int StatusCodeGet();
    QString StatusTextGet();
    // The body, or the next limit bytes of it (fewer only at its end); empty once consumed. A whole
    // body (limit 0) longer than bodySizeMax raises EWIError; nothing beyond that is read.
    QByteArray ResponseRead(qint64 limit = 0, qint64 bodySizeMax = WIBodySizeMaxDefault);
    // Raises EWIError "The Handle is invalid." when no request is open.
    TWIHandle RequestHandleGet() const;
    virtual void RequestClose();

protected:
    void HandleClose() override;
    int ServiceGet() const override;

private:
    enum ProgressMode { ProgressAttached, ProgressDetached, ProgressChunkWrites };
    void report(TWIProgressKind kind, qint64 value, const TWIHandle &handle = TWIHandle());

    TWIHandle FRequest;
    int FStatusCode = 0;
    QString FStatusText;
    quint8 FCacheBits = 0;
    TWIMethod FMethod = wimGet;
    ProgressMode FProgressMode = ProgressAttached;
    qint64 FBytesSent = 0;
};

// One request on a fresh session and connection: returns the status code, fills the body and the
// status text. A proxy, when given, is used as the named proxy. A body longer than bodySizeMax
// raises EWIError, here and in the two below.
int WIHttpRequest(TWIMethod method, const QString &url, const QByteArray &body, const QString &agent,
                  const QString &proxy, const QString &headers, QByteArray &response, QString &statusText,
                  qint64 bodySizeMax = WIBodySizeMaxDefault);
// True when the status is one of acceptedCodes. Otherwise raises Exception("HTTP/1.1 <code> <text>\r\n
// ErrorDescription: <start of the body>") when asked to, else empties the response and returns false.
bool WIHttpRequestChecked(TWIMethod method, const QString &url, const QString &headers, const QString &proxy,
                          const QString &agent, const QByteArray &body, bool raiseOnError, QByteArray &response,
                          const QList<int> &acceptedCodes = {200}, qint64 bodySizeMax = WIBodySizeMaxDefault);
// GET; true with the body on status 200. Failures to connect still raise EWIError.
bool WIHttpGet(const QString &url, QByteArray &response, qint64 bodySizeMax = WIBodySizeMaxDefault);

// Longest part of a response body quoted in an error text.
constexpr int WIErrorBodyExcerpt = 1024;
