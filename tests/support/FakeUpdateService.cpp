/*
 * Serves an update service over a LoopbackHttpServer for tests. Two routes answer with replies
 * that test setters may replace at any time: "/default.asp" returns the check reply when the query
 * has uc=1 and the page HTML otherwise, and "/KivoSetup" returns the setup reply. Each handler
 * copies its reply under the mutex and sends it after releasing the lock. The counting methods
 * filter the server's recorded requests by path and by the same uc test.
 */
#include "tests/support/FakeUpdateService.h"

#include <QUrlQuery>

#include <mutex>

namespace {

bool IsCheck(const LoopbackHttpServer::Request &request)
{
    // Only the exact value "1" counts; a missing uc, or uc=0, makes the request a page request.
    return QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("uc")) == QLatin1String("1");
}

QByteArray Input(const QString &id, const std::optional<QString> &value)
{
    if (!value)
        return {};
    // HTML-escaped so quotes and ampersands cannot break the attribute; for example, a&b is
    // written as a&amp;b.
    return QStringLiteral("<input type=\"hidden\" id=\"%1\" value=\"%2\">\n").arg(id, value->toHtmlEscaped()).toUtf8();
}

} // namespace

struct FakeUpdateService::Private
{
    LoopbackHttpServer http;
    mutable std::mutex lock;
    LoopbackHttpServer::Reply check{200, "Msg:OK"};          // guarded by lock
    // The default page carries none of the three hidden fields.
    QByteArray page = FakeUpdateService::page({}, {}, {});  // likewise
    // Requests for the setup program get 404 until setupSet is called.
    LoopbackHttpServer::Reply setup{404};                    // likewise
};

FakeUpdateService::FakeUpdateService() : d(std::make_unique<Private>())
{
    d->http.route("/default.asp", [this](LoopbackHttpServer::Exchange &exchange) {
        LoopbackHttpServer::Reply reply;
        {
            std::lock_guard guard(d->lock);
            // Copied under the lock and sent after it is released, so a slow client never blocks
            // the setters.
            reply = IsCheck(exchange.request())
                        ? d->check
                        : LoopbackHttpServer::Reply(200, d->page, {{"Content-Type", "text/html; charset=utf-8"}});
        }
        LoopbackHttpServer::reply(reply)(exchange);
    });
    d->http.route("/KivoSetup", [this](LoopbackHttpServer::Exchange &exchange) {
        LoopbackHttpServer::Reply reply;
        {
            std::lock_guard guard(d->lock);
            reply = d->setup;
        }
        LoopbackHttpServer::reply(reply)(exchange);
    });
}

FakeUpdateService::~FakeUpdateService() = default;

LoopbackHttpServer &FakeUpdateService::http()
{
    return d->http;
}

QString FakeUpdateService::host() const
{
    return QStringLiteral("127.0.0.1");
}

QString FakeUpdateService::checkURL() const
{
    // The URL has no uc item, so a request for it exactly as written is answered with the page.
    return QString::fromLatin1(d->http.url("/default.asp?S=cu&v=1.0.0.0&pv=1.0.0.0&uv=1.0.0.0"));
}

QString FakeUpdateService::setupURL() const
{
    return QString::fromLatin1(d->http.url("/KivoSetup"));
}

void FakeUpdateService::checkReplySet(const LoopbackHttpServer::Reply &reply)
{
    std::lock_guard guard(d->lock);
    d->check = reply;
}

void FakeUpdateService::pageSet(const QByteArray &html)
{
    std::lock_guard guard(d->lock);
    d->page = html;
}

void FakeUpdateService::setupSet(const LoopbackHttpServer::Reply &reply)
{
    std::lock_guard guard(d->lock);
    d->setup = reply;
}

QByteArray FakeUpdateService::page(const std::optional<QString> &setupURL, const std::optional<QString> &appList,
                                   const std::optional<QString> &appHash)
{
    return "<html><head><title>Kivo Rizi update</title></head>\n"
           "<body style=\"font-family: sans-serif\"><h3>A new version of Kivo Rizi is available</h3>\n"
           "<p>Version 1.1 brings faster snapshots and a new footage browser.</p>\n"
           "<p>Press Upgrade to download and install it.</p>\n<form>\n"
           + Input(QStringLiteral("setupurl"), setupURL) + Input(QStringLiteral("applist"), appList)
           + Input(QStringLiteral("apphash"), appHash) + "</form></body></html>\n";
}

int FakeUpdateService::checks() const
{
    int count = 0;
    for (const LoopbackHttpServer::Request &request : d->http.requests())
        count += request.path == "/default.asp" && IsCheck(request);
    return count;
}

int FakeUpdateService::pages() const
{
    int count = 0;
    for (const LoopbackHttpServer::Request &request : d->http.requests())
        count += request.path == "/default.asp" && !IsCheck(request);
    return count;
}

QList<LoopbackHttpServer::Request> FakeUpdateService::setups() const
{
    // Returns whole requests, in recorded order, so a test can inspect each download's method and
    // query.
    QList<LoopbackHttpServer::Request> result;
    for (const LoopbackHttpServer::Request &request : d->http.requests())
        if (request.path == "/KivoSetup")
            result.append(request);
    return result;
}
