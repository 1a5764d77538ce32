/*
 * Performs a single HTTP or HTTPS request with libcurl, driven through a multi handle on the
 * calling thread so that the body can be read piece by piece. send runs the transfer until the
 * final response's headers are in; read and readSome run it again until enough body bytes are
 * buffered, and the write callback pauses the transfer once the buffer holds the amount asked for.
 * libcurl's own redirect following is off: the header callback recognises a redirect, its body is
 * dropped, and redirectFollow checks the target against the policy and reconfigures the same easy
 * handle. Exceptions thrown by the progress handler are caught inside callbacks; they abort the
 * transfer and are raised again when the blocking call returns.
 */
#include "Platform/Http/HttpRequest.h"

#include "Platform/Http/HttpUrl.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>

#include <sys/socket.h>

// errorCode hands out libcurl codes unchanged, so the public constants must equal them.
static_assert(int(HttpRequest::UnsupportedProtocol) == int(CURLE_UNSUPPORTED_PROTOCOL)
              && int(HttpRequest::TimedOut) == int(CURLE_OPERATION_TIMEDOUT)
              && int(HttpRequest::Aborted) == int(CURLE_ABORTED_BY_CALLBACK)
              && int(HttpRequest::TooManyRedirects) == int(CURLE_TOO_MANY_REDIRECTS)
              && int(HttpRequest::GotNothing) == int(CURLE_GOT_NOTHING));

namespace {

// Caps each read callback's share of a chunked body.
constexpr qint64 ChunkBlockSize = 4096;
// The body of a redirect is read and dropped; a longer one fails the request.
constexpr qint64 RedirectBodyMax = 1 << 20;
// Idle events come at most every 500 ms without traffic.
constexpr std::chrono::milliseconds IdleNoticeInterval(500);

void globalInit()
{
    static std::once_flag once;
    // curl_global_init runs once per process, before the first handle is made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QByteArray stripLineEnd(const char *data, size_t size)
{
    while (size > 0 && (data[size - 1] == '\n' || data[size - 1] == '\r'))
        --size;
    return QByteArray(data, qsizetype(size));
}

// Scheme, host and port of a URL, in lower case; empty when it does not parse.
struct Origin
{
    QString scheme;
    QString host;
    quint16 port = 0;

    // A URL that does not parse leaves the scheme and host empty and the port at 0.
    explicit Origin(const QByteArray &url)
    {
        HttpUrlParts parts;
        QString error;
        if (!httpUrlSplit(QString::fromUtf8(url), false, parts, error))
            return;
        scheme = parts.scheme.toLower();
        host = parts.host.toLower();
        port = parts.port;
    }
    bool operator==(const Origin &other) const = default;
};

// Matched without regard to case; these lines are dropped from requests sent to an origin other
// than the first.
bool isCredentialHeader(const QByteArray &line)
{
    const QByteArray lower = line.toLower();
    return lower.startsWith("authorization:") || lower.startsWith("cookie:");
}

} // namespace

struct HttpRequest::Private
{
    using Clock = std::chrono::steady_clock;

    // Set-up.
    QByteArray method = "GET";
    QByteArray url;
    QList<QByteArray> headerLines;
    QByteArray referrer;
    QByteArray agent;
    QByteArray proxy;
    QByteArray noProxy;
    QByteArray userName;
    QByteArray password;
    QByteArray body;
    bool chunked = false;
    // Seconds; 0 uses DefaultTimeOutSeconds. It serves both as the connect timeout and as the
    // limit on time without traffic.
    int timeOut = 0;
    ProgressHandler progress;
    Redirects redirectPolicy = Redirects::SameHost;
    RedirectCheck redirectCheck;
    QByteArray certificateAuthorities;

    // Transfer.
    CURL *easy = nullptr;
    CURLM *multi = nullptr;
    curl_slist *curlHeaders = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Atomic because abort may set it while drive is running.
    std::atomic<bool> abortFlag{false};
    // Only the first handler exception is kept.
    std::exception_ptr pendingException;
    bool started = false;
    // True while the easy handle is in the multi handle; detach acts only then.
    bool attached = false;
    bool done = false;
    bool failed = false;
    // Set when the final response's header block ends, when body data arrives, or when the
    // transfer completes.
    bool headersDone = false;
    bool receiving = false;
    // Set when the write callback paused the transfer; drive resumes it before performing again.
    bool paused = false;
    qint64 wanted = 0;          // body bytes the running call waits for
    qint64 held = 0;            // body bytes buffered before the transfer pauses
    qint64 bodyOffset = 0;      // request body bytes handed to libcurl
    QByteArray buffer;          // response body bytes not yet read
    qint64 bytesReceived = 0;
    Clock::time_point lastTraffic;
    Clock::time_point lastIdleNotice;
    int error = CURLE_OK;
    QString errorMessage;

    // Response.
    QByteArray statusLine;
    int code = 0;
    QByteArray reason;
    QList<QByteArray> responseHeaders;
    // Whether the current header block has a Location line; only then is a 3xx response treated as
    // a redirect.
    bool blockHasLocation = false;

    // Redirects followed by hand.
    QByteArray firstUrl;        // the URL set up, whose origin alone gets the login
    int redirects = 0;          // hops followed
    bool redirecting = false;   // the response is a redirect to follow once it is complete
    qint64 redirectBody = 0;    // its body bytes, dropped

    ~Private()
    {
        // The handler is cleared first, so the Closing notice from detach does not reach the
        // caller during destruction.
        progress = nullptr;
        teardown();
    }

    // A handler may replace itself, and may throw: the exception must not cross libcurl, so it
    // aborts the transfer and is raised again when the blocking call returns.
    void notify(Event event, qint64 value = 0)
    {
        // The handler is called through a copy, which stays alive even if the handler replaces
        // itself. A throw sets abortFlag, which stops the transfer at the next check.
        if (!progress)
            return;
        const ProgressHandler handler = progress;
        try {
            handler(event, value);
        } catch (...) {
            if (!pendingException)
                pendingException = std::current_exception();
            abortFlag = true;
        }
    }

    void rethrowPending()
    {
        if (pendingException)
            std::rethrow_exception(std::exchange(pendingException, nullptr));
    }

    // For example, a timeOut of 0 gives DefaultTimeOutSeconds.
    int timeOutSeconds() const { return timeOut > 0 ? timeOut : DefaultTimeOutSeconds; }

    // Marks the request done, so drive's loop stops, and removes the handle from the multi handle.
    void fail(int curlCode, const QString &message)
    {
        failed = true;
        done = true;
        error = curlCode;
        errorMessage = message;
        detach();
    }

    void detach()
    {
        if (attached) {
            // Closing is notified once per attach, before the handle leaves the multi handle.
            notify(Event::Closing);
            curl_multi_remove_handle(multi, easy);
            attached = false;
        }
    }

    void teardown()
    {
        // The handle is removed from the multi handle before the easy handle is cleaned up.
        detach();
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
        if (curlHeaders)
            curl_slist_free_all(curlHeaders);
        easy = nullptr;
        multi = nullptr;
        curlHeaders = nullptr;
    }

    // Header lines of each response block; decides when the final response's headers are complete.
    size_t onHeader(const char *data, size_t size)
    {
        lastTraffic = Clock::now();
        const QByteArray line = stripLineEnd(data, size);
        if (line.startsWith("HTTP/")) {
            statusLine = line;
            const QList<QByteArray> parts = line.split(' ');
            code = parts.size() > 1 ? parts.at(1).toInt() : 0;
            const qsizetype reasonAt = line.indexOf(' ', line.indexOf(' ') + 1);
            reason = reasonAt < 0 ? QByteArray() : line.mid(reasonAt + 1);
            responseHeaders.clear();
            blockHasLocation = false;
        } else if (line.isEmpty()) {
            // An interim response such as 100 Continue is reported, and the headers are not yet
            // done.
            if (code < 200) {
                notify(Event::Intermediate);
            } else if (code >= 300 && code < 400 && code != 304 && blockHasLocation
                       && redirectPolicy != Redirects::None) {
                redirecting = true;
            } else if (!((code == 401 && !userName.isEmpty()) || code == 407)) {
                // A 401 with credentials or a 407 may be answered by another round; its body
                // (or the end of the transfer) settles it.
                headersDone = true;
            }
        } else {
            if (line.toLower().startsWith("location:"))
                blockHasLocation = true;
            responseHeaders.append(line);
        }
        return size;
    }

    // A redirect's body is counted and dropped; returning 0 once it passes 1 MiB makes libcurl end
    // with a write error, which drive reports. Otherwise data is buffered until the buffer holds
    // `held` bytes, and then the transfer pauses. send uses a hold of 0, so the first body data
    // pauses at once with nothing buffered, but headersDone is set and send returns.
    size_t onWrite(const char *data, size_t size)
    {
        if (redirecting) {
            lastTraffic = Clock::now();
            redirectBody += qint64(size);
            return redirectBody > RedirectBodyMax ? 0 : size;
        }
        headersDone = true;
        // The check comes before appending, so the buffer can go past `held` by up to one
        // callback's data. A paused call takes nothing, and libcurl delivers the same data again
        // after resuming.
        if (qint64(buffer.size()) >= held) {
            paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        lastTraffic = Clock::now();
        if (!receiving) {
            receiving = true;
            notify(Event::Receiving);
        }
        buffer.append(data, qsizetype(size));
        bytesReceived += qint64(size);
        notify(Event::Received, qint64(size));
        return size;
    }

    // Sending is reported once, at offset 0. A chunked body of 10,000 bytes is handed out as 4096,
    // 4096 and 1808 bytes, then 0, which ends the body.
    size_t onRead(char *data, size_t size)
    {
        lastTraffic = Clock::now();
        if (bodyOffset == 0 && !body.isEmpty())
            notify(Event::Sending);
        qint64 count = qMin(qint64(size), qint64(body.size()) - bodyOffset);
        if (chunked)
            count = qMin(count, ChunkBlockSize);
        if (count <= 0)
            return 0;
        std::memcpy(data, body.constData() + bodyOffset, size_t(count));
        bodyOffset += count;
        notify(Event::Sent, count);
        return size_t(count);
    }

    // Only absolute seeks within the body are allowed; they let libcurl rewind the body when it
    // has to send it again.
    int onSeek(curl_off_t offset, int origin)
    {
        if (origin != SEEK_SET || offset < 0 || offset > curl_off_t(body.size()))
            return CURL_SEEKFUNC_FAIL;
        bodyOffset = qint64(offset);
        return CURL_SEEKFUNC_OK;
    }

    bool setUp();
    bool configure();
    bool redirectFollow();
    bool drive(qint64 want, qint64 hold);
    bool readInto(QByteArray &out, qint64 wait, qint64 limit);

    static size_t headerCallback(char *data, size_t size, size_t count, void *self)
    {
        return static_cast<Private *>(self)->onHeader(data, size * count);
    }

    static size_t writeCallback(char *data, size_t size, size_t count, void *self)
    {
        return static_cast<Private *>(self)->onWrite(data, size * count);
    }

    static size_t readCallback(char *data, size_t size, size_t count, void *self)
    {
        return static_cast<Private *>(self)->onRead(data, size * count);
    }

    static int seekCallback(void *self, curl_off_t offset, int origin)
    {
        return static_cast<Private *>(self)->onSeek(offset, origin);
    }

    // Called once the connection is ready, before the request is sent; an abort set by then stops
    // the request there.
    static int prereqCallback(void *self, char *, char *, int, int)
    {
        auto *d = static_cast<Private *>(self);
        d->notify(Event::Connected);
        return d->abortFlag ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
    }

    static curl_socket_t openSocketCallback(void *self, curlsocktype, curl_sockaddr *address)
    {
        auto *d = static_cast<Private *>(self);
        d->notify(Event::Connecting);
        // SOCK_CLOEXEC keeps the socket from passing to child processes across exec.
        return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }
};

bool HttpRequest::Private::setUp()
{
    // The multi handle comes from the constructor; if either handle is missing, the request fails
    // with CURLE_FAILED_INIT.
    easy = curl_easy_init();
    if (!easy || !multi) {
        fail(CURLE_FAILED_INIT, curlErrorText(CURLE_FAILED_INIT));
        return false;
    }
    // The first URL's origin decides where the login and credential headers may be sent.
    firstUrl = url;
    return configure();
}

// Sets every option for the current URL and method and starts the transfer.
bool HttpRequest::Private::configure()
{
    // Records only the first failing option, but every option is still tried; the function then
    // returns false before the handle is added. It runs again after each redirect on a reset
    // handle, so every option is set anew.
    const auto set = [this](CURLoption option, auto value) {
        const CURLcode result = curl_easy_setopt(easy, option, value);
        if (result != CURLE_OK && !failed)
            fail(result, curlErrorText(result));
    };
    set(CURLOPT_ERRORBUFFER, errorBuffer);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_URL, url.constData());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // A given certificate file replaces the default certificate directory.
    if (!certificateAuthorities.isEmpty()) {
        set(CURLOPT_CAINFO, certificateAuthorities.constData());
        set(CURLOPT_CAPATH, static_cast<const char *>(nullptr));
    }
    set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_CONNECTTIMEOUT, long(timeOutSeconds()));
    set(CURLOPT_HEADERFUNCTION, headerCallback);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, writeCallback);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_PREREQFUNCTION, prereqCallback);
    set(CURLOPT_PREREQDATA, this);
    set(CURLOPT_OPENSOCKETFUNCTION, openSocketCallback);
    set(CURLOPT_OPENSOCKETDATA, this);
    if (!referrer.isEmpty())
        set(CURLOPT_REFERER, referrer.constData());
    if (!agent.isEmpty())
        set(CURLOPT_USERAGENT, agent.constData());
    if (!proxy.isEmpty()) {
        set(CURLOPT_PROXY, proxy.constData());
        if (!noProxy.isEmpty())
            set(CURLOPT_NOPROXY, noProxy.constData());
    }
    // True before any redirect, and afterwards only when scheme, host and port match the first
    // URL's.
    const bool firstOrigin = redirects == 0 || Origin(url) == Origin(firstUrl);
    if (!userName.isEmpty() && firstOrigin) {
        set(CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        set(CURLOPT_USERNAME, userName.constData());
        set(CURLOPT_PASSWORD, password.constData());
    }

    if (curlHeaders)
        curl_slist_free_all(curlHeaders);
    curlHeaders = nullptr;
    bool hasExpect = false;
    for (const QByteArray &line : std::as_const(headerLines)) {
        if (!firstOrigin && isCredentialHeader(line))
            continue;
        hasExpect = hasExpect || line.toLower().startsWith("expect:");
        curlHeaders = curl_slist_append(curlHeaders, line.constData());
    }
    const bool withBody = method != "GET" && method != "HEAD";
    if (withBody) {
        // An empty "Expect:" line stops libcurl from adding Expect: 100-continue, unless the
        // caller set one.
        if (!hasExpect)
            curlHeaders = curl_slist_append(curlHeaders, "Expect:");
        if (chunked)
            curlHeaders = curl_slist_append(curlHeaders, "Transfer-Encoding: chunked");
        set(CURLOPT_POST, 1L);
        set(CURLOPT_READFUNCTION, readCallback);
        set(CURLOPT_READDATA, this);
        set(CURLOPT_SEEKFUNCTION, seekCallback);
        set(CURLOPT_SEEKDATA, this);
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(chunked ? -1 : body.size()));
    }
    // Every method except GET and POST is sent as a custom verb, so PUT, for example, uses the
    // POST setup with its body under the verb PUT.
    if (method != "GET" && method != "POST")
        set(CURLOPT_CUSTOMREQUEST, method.constData());
    if (method == "HEAD")
        set(CURLOPT_NOBODY, 1L);
    if (curlHeaders)
        set(CURLOPT_HTTPHEADER, curlHeaders);
    if (failed)
        return false;

    const CURLMcode added = curl_multi_add_handle(multi, easy);
    if (added != CURLM_OK) {
        fail(CURLE_FAILED_INIT, QString::fromUtf8(curl_multi_strerror(added)));
        return false;
    }
    attached = true;
    return true;
}

// The finished response was a redirect: checks its location and sends the request there.
bool HttpRequest::Private::redirectFollow()
{
    char *location = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    const QByteArray next = location ? QByteArray(location) : QByteArray();
    const Origin from(url);
    const Origin to(next);
    const QString refused = QStringLiteral("Redirect to %1 refused").arg(httpUrlLogText(QString::fromUtf8(next)));
    if (redirects >= MaxRedirects) {
        fail(CURLE_TOO_MANY_REDIRECTS, QStringLiteral("Maximum (%1) redirects followed").arg(MaxRedirects));
        return false;
    }
    if (to.scheme != QLatin1String("http") && to.scheme != QLatin1String("https")) {
        fail(CURLE_UNSUPPORTED_PROTOCOL, refused);
        return false;
    }
    bool allowed = !(from.scheme == QLatin1String("https") && to.scheme == QLatin1String("http"));
    if (allowed && redirectPolicy == Redirects::SameHost)
        allowed = !to.host.isEmpty() && to.host == Origin(firstUrl).host;
    else if (allowed && redirectPolicy == Redirects::Checked)
        allowed = redirectCheck && redirectCheck(next);
    if (!allowed) {
        fail(RedirectRefused, refused);
        return false;
    }
    notify(Event::Redirect);
    // The Redirect handler may have aborted; in that case the redirect is not followed.
    if (abortFlag)
        return false;

    curl_multi_remove_handle(multi, easy);
    attached = false;
    // curl_easy_reset clears every option, so configure sets all of them again, including the
    // login decision for the new origin.
    curl_easy_reset(easy);
    ++redirects;
    url = next;
    // 303 turns any method except HEAD into GET; 301 and 302 do so only for POST. Other redirects
    // keep the method and body, which is resent from offset 0.
    if ((code == 303 && method != "HEAD") || ((code == 301 || code == 302) && method == "POST")) {
        method = "GET";
        body.clear();
        chunked = false;
    }
    bodyOffset = 0;
    code = 0;
    reason.clear();
    responseHeaders.clear();
    blockHasLocation = false;
    redirecting = false;
    redirectBody = 0;
    // The error buffer is cleared so that an old message does not describe a later failure.
    errorBuffer[0] = '\0';
    return configure();
}

// Runs the transfer until the headers are in and `want` body bytes are buffered, or it ends; what
// arrives meanwhile is buffered up to `hold` bytes before the transfer pauses.
bool HttpRequest::Private::drive(qint64 want, qint64 hold)
{
    // Each pass resumes a paused transfer first, then performs and handles finished transfers. It
    // fails once the time without traffic reaches the limit, then polls for at most a second and
    // sends Idle notices.
    wanted = want;
    held = hold;
    lastTraffic = Clock::now();
    const auto satisfied = [this] { return headersDone && qint64(buffer.size()) >= wanted; };
    while (!done && !satisfied() && !abortFlag) {
        if (paused) {
            paused = false;
            // libcurl may deliver held data during this call, re-entering onWrite, which may pause
            // the transfer again.
            curl_easy_pause(easy, CURLPAUSE_CONT);
            continue;
        }
        int running = 0;
        const CURLMcode performed = curl_multi_perform(multi, &running);
        if (performed != CURLM_OK) {
            fail(CURLE_FAILED_INIT, QString::fromUtf8(curl_multi_strerror(performed)));
            break;
        }
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            const CURLcode result = message->data.result;
            // An abort is reported after the loop.
            if (abortFlag) {
                break;
            } else if (result == CURLE_OK && redirecting) {
                if (!redirectFollow())
                    break;
            } else if (result == CURLE_WRITE_ERROR && redirecting) {
                fail(result, QStringLiteral("The redirect's body is larger than %1 bytes").arg(RedirectBodyMax));
            } else if (result != CURLE_OK) {
                const QString detail = QString::fromUtf8(errorBuffer);
                fail(result, detail.isEmpty() ? curlErrorText(result) : detail);
            } else {
                done = true;
                headersDone = true;
                detach();
            }
        }
        if (done || satisfied() || paused)
            continue;
        // The limit counts from the last traffic, not from the start, so a slow but steady
        // transfer does not time out. For example, a timeOut of 30 gives a limit of 30,000 ms.
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastTraffic);
        const auto limit = std::chrono::milliseconds(qint64(timeOutSeconds()) * 1000);
        if (waited >= limit) {
            fail(CURLE_OPERATION_TIMEDOUT,
                 QStringLiteral("Operation timed out after %1 milliseconds with %2 bytes received")
                     .arg(waited.count())
                     .arg(bytesReceived));
            break;
        }
        long curlWait = 0;
        curl_multi_timeout(multi, &curlWait);
        // The wait is capped by the time left and by libcurl's own timeout, and kept between 0 and
        // 1000 ms; abort's wakeup ends it early.
        qint64 wait = (limit - waited).count();
        if (curlWait >= 0)
            wait = qMin<qint64>(wait, curlWait);
        curl_multi_poll(multi, nullptr, 0, int(qBound<qint64>(qint64(0), wait, qint64(1000))), nullptr);
        const Clock::time_point now = Clock::now();
        // Idle fires once 500 ms have passed since both the last traffic and the last notice, with
        // the milliseconds since the last traffic.
        if (now - std::max(lastTraffic, lastIdleNotice) >= IdleNoticeInterval) {
            lastIdleNotice = now;
            notify(Event::Idle, std::chrono::duration_cast<std::chrono::milliseconds>(now - lastTraffic).count());
        }
    }
    // An abort is reported as ABORTED_BY_CALLBACK unless another failure was recorded first.
    if (abortFlag && !failed)
        fail(CURLE_ABORTED_BY_CALLBACK, curlErrorText(CURLE_ABORTED_BY_CALLBACK));
    return !failed;
}

HttpRequest::HttpRequest() : d(std::make_unique<Private>())
{
    globalInit();
    // If curl_multi_init fails here, setUp reports it when send runs.
    d->multi = curl_multi_init();
}

HttpRequest::~HttpRequest() = default;

void HttpRequest::setMethod(const QByteArray &verb) { d->method = verb; }
void HttpRequest::setUrl(const QByteArray &url) { d->url = url; }
void HttpRequest::setHeaders(const QList<QByteArray> &lines) { d->headerLines = lines; }
void HttpRequest::setReferrer(const QByteArray &referrer) { d->referrer = referrer; }
void HttpRequest::setUserAgent(const QByteArray &agent) { d->agent = agent; }

void HttpRequest::setProxy(const QByteArray &proxy, const QByteArray &noProxy)
{
    d->proxy = proxy;
    d->noProxy = noProxy;
}

void HttpRequest::setCredentials(const QString &userName, const QString &password)
{
    d->userName = userName.toUtf8();
    d->password = password.toUtf8();
}

void HttpRequest::setBody(const QByteArray &body, bool chunked)
{
    d->body = body;
    d->chunked = chunked;
}

void HttpRequest::setRedirects(Redirects policy, RedirectCheck check)
{
    d->redirectPolicy = policy;
    d->redirectCheck = std::move(check);
}

void HttpRequest::setCertificateAuthorities(const QByteArray &pemFile) { d->certificateAuthorities = pemFile; }

// A negative value becomes 0, which means the default.
void HttpRequest::setTimeOut(int seconds) { d->timeOut = qMax(0, seconds); }
void HttpRequest::setProgressHandler(ProgressHandler handler) { d->progress = std::move(handler); }

bool HttpRequest::send()
{
    // A request is sent once; a second send records CURLE_BAD_FUNCTION_ARGUMENT and fails.
    if (d->started) {
        d->fail(CURLE_BAD_FUNCTION_ARGUMENT, curlErrorText(CURLE_BAD_FUNCTION_ARGUMENT));
        return false;
    }
    d->started = true;
    if (!d->setUp())
        return false;
    // drive(0, 0) returns as soon as the final headers are in; a pending handler exception is
    // thrown after that.
    const bool sent = d->drive(0, 0);
    d->rethrowPending();
    return sent;
}

// Waits until `wait` body bytes are buffered (or the body ended), then hands out up to `limit`.
bool HttpRequest::Private::readInto(QByteArray &out, qint64 wait, qint64 limit)
{
    // An earlier failure stays in place, and reading before send fails.
    if (failed)
        return false;
    if (!started) {
        fail(CURLE_BAD_FUNCTION_ARGUMENT, curlErrorText(CURLE_BAD_FUNCTION_ARGUMENT));
        return false;
    }
    const bool ok = drive(wait, limit);
    rethrowPending();
    if (!ok)
        return false;
    // Hands out whichever is smaller, limit or the bytes buffered, and keeps the rest. For
    // example, read(out, 100) with 150 bytes buffered appends 100 and keeps 50.
    const qsizetype count = qsizetype(qMin<qint64>(limit, buffer.size()));
    out.append(buffer.constData(), count);
    buffer.remove(0, count);
    return true;
}

bool HttpRequest::read(QByteArray &out, qint64 limit)
{
    // A limit of 0 or less waits for the whole body.
    const qint64 want = limit > 0 ? limit : std::numeric_limits<qint64>::max();
    return d->readInto(out, want, want);
}

bool HttpRequest::readSome(QByteArray &out, qint64 limit)
{
    // Waits for at least one byte, then returns what is buffered, up to the limit.
    return d->readInto(out, 1, limit > 0 ? limit : std::numeric_limits<qint64>::max());
}

// True only when the transfer completed without failure and every buffered byte has been read.
bool HttpRequest::atEnd() const { return d->done && !d->failed && d->buffer.isEmpty(); }

void HttpRequest::abort()
{
    d->abortFlag = true;
    // The wakeup interrupts curl_multi_poll, so drive sees the flag without waiting out the poll.
    curl_multi_wakeup(d->multi);
}

bool HttpRequest::aborted() const { return d->abortFlag; }
int HttpRequest::statusCode() const { return d->code; }
QByteArray HttpRequest::statusText() const { return d->reason; }
QByteArray HttpRequest::lastStatusLine() const { return d->statusLine; }

QByteArray HttpRequest::header(const QByteArray &name) const
{
    // Returns the first line of the last response block whose name matches without regard to case,
    // with its value trimmed.
    const QByteArray prefix = name.toLower() + ':';
    for (const QByteArray &line : std::as_const(d->responseHeaders)) {
        if (line.toLower().startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return {};
}

qint64 HttpRequest::contentLength() const
{
    bool ok = false;
    const qint64 length = header("Content-Length").toLongLong(&ok);
    // -1 when the header is missing or not a number.
    return ok ? length : -1;
}

int HttpRequest::errorCode() const { return d->error; }
QString HttpRequest::errorText() const { return d->errorMessage; }

QString HttpRequest::curlErrorText(int code)
{
    return QString::fromUtf8(curl_easy_strerror(CURLcode(code)));
}
