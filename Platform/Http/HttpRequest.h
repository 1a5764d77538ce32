#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// One HTTP or HTTPS request over libcurl, driven by the calling thread.
//
// Set the request up, call send() (blocks until the final response's status line and headers are in,
// or the request failed), then read() the body in pieces. read() with a limit returns as soon as that
// many body bytes are buffered, so an endless stream (a camera's MJPEG or motion data) is read piece
// by piece; libcurl is paused while the buffer is full, so memory stays bounded by the limit plus one
// network block. readSome() hands out whatever has arrived, for parsers that must see each piece
// at once. Only http and https are accepted, for the request and for redirects; certificates
// and host names are always verified. Basic and Digest logins are answered when credentials are set.
//
// Redirects are followed here, one hop at a time, as the request's policy says: none (a redirect is
// the final response), same host (the default), or a check that sees each location before it is
// followed. A redirect from https to http, to another scheme, or beyond MaxRedirects hops fails the
// request, whatever the policy. The login and Authorization or Cookie header lines go only to the
// request's own scheme, host and port; 301 and 302 turn a POST into a GET, 303 anything but HEAD.
//
// Every blocking call fails (returns false, errorText() says why) when the time-out passes without
// traffic, or when abort() is called from any thread (or from the progress handler).
class HttpRequest
{
public:
    enum class Event {
        Connecting,   // opening the connection to the server
        Connected,    // connection (and TLS) established, request about to go out
        Sending,      // request body started
        Sent,         // value: body bytes handed over by this write
        Intermediate, // a 1xx response came in
        Redirect,     // a redirect response came in and is being followed
        Receiving,    // first body bytes arrived
        Received,     // value: body bytes received by this network read
        Closing,      // the transfer is being torn down
        Idle,         // value: ms without traffic; given about once a second while the server is silent
    };
    using ProgressHandler = std::function<void(Event event, qint64 value)>;

    enum class Redirects { None, SameHost, Checked };
    // Whether the location (a full URL) may be followed.
    using RedirectCheck = std::function<bool(const QByteArray &url)>;

    // Some of libcurl's error codes, and RedirectRefused (a location the policy refused; no
    // libcurl code).
    enum ErrorCode {
        UnsupportedProtocol = 1,
        TimedOut = 28,
        Aborted = 42,
        TooManyRedirects = 47,
        GotNothing = 52,
        RedirectRefused = 1000,
    };

    // Connect and stall time-out used when none is set.
    static constexpr int DefaultTimeOutSeconds = 60;
    static constexpr int MaxRedirects = 10;

    HttpRequest();
    ~HttpRequest();
    HttpRequest(const HttpRequest &) = delete;
    HttpRequest &operator=(const HttpRequest &) = delete;

    // Set-up, before send(). The URL must be a full http or https URL.
    void setMethod(const QByteArray &verb);
    void setUrl(const QByteArray &url);
    // Extra header lines ("Name: value"), sent as given.
    void setHeaders(const QList<QByteArray> &lines);
    void setReferrer(const QByteArray &referrer);
    // Empty: no User-Agent header.
    void setUserAgent(const QByteArray &agent);
    // Empty proxy: the environment's settings apply. noProxy: comma-separated hosts sent directly.
    void setProxy(const QByteArray &proxy, const QByteArray &noProxy);
    // Used for Basic or Digest, whichever the server asks for. Never part of any error text.
    void setCredentials(const QString &userName, const QString &password);
    // Request body. Chunked: sent with chunked transfer encoding in blocks of at most 4096 bytes.
    void setBody(const QByteArray &body, bool chunked);
    // Checked needs the check; without one every location is refused.
    void setRedirects(Redirects policy, RedirectCheck check = nullptr);
    // A PEM file of the certificate authorities trusted instead of the system's; empty: the system's.
    void setCertificateAuthorities(const QByteArray &pemFile);
    // Seconds for connecting and for each wait without traffic; 0 = DefaultTimeOutSeconds.
    void setTimeOut(int seconds);
    // Called on the requesting thread, inside send() and read(). An exception it throws aborts the
    // transfer and leaves that send() or read().
    void setProgressHandler(ProgressHandler handler);

    // Sends the request; true once the final response's headers are in (the status may be any code).
    bool send();
    // Appends up to limit body bytes (0 = the whole rest of the body) to out; returns with fewer only
    // at the body's end. False on failure (data read by this call is then dropped).
    bool read(QByteArray &out, qint64 limit);
    // Waits until at least one body byte is buffered (or the body ended), then appends what is
    // buffered, up to limit bytes (0 = no limit). False on failure.
    bool readSome(QByteArray &out, qint64 limit);
    // True once the whole body has been handed out by read().
    bool atEnd() const;

    // Makes the running or next blocking call fail. Thread-safe.
    void abort();
    bool aborted() const;

    // The final response, after a successful send().
    int statusCode() const;
    QByteArray statusText() const;
    // The last status line received ("HTTP/1.1 401 Unauthorized"), also of interim responses.
    QByteArray lastStatusLine() const;
    // A header of the final response (case-insensitive name; the first one when repeated).
    QByteArray header(const QByteArray &name) const;
    // Content-Length of the final response, -1 when absent.
    qint64 contentLength() const;

    // After a failure: libcurl's error code and message.
    int errorCode() const;
    QString errorText() const;

    // libcurl's message for an error code.
    static QString curlErrorText(int code);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
