#pragma once

#include "tests/support/LoopbackHttpServer.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The update service for tests, on 127.0.0.1: "/default.asp" answers the update check (S=cu with
// uc=1) with the check reply ("Msg:OK" at first) and the update page (S=cu without uc) with the
// page; "/KivoSetup" answers with the setup reply. Every request is recorded on http().
//
//     FakeUpdateService service;
//     service.setupSet(LoopbackHttpServer::Reply(200, setupBody));
//     service.pageSet(FakeUpdateService::page(service.setupURL(), "TfrmSV_Main=Kivo Rizi", StrCRC64Hex(setupBody)));
//     ServiceHostSet(service.host());     // the setup address must lie inside the service's domain
//     ... KivoUpdate <service.checkURL()> force ...
class FakeUpdateService
{
public:
    FakeUpdateService();
    ~FakeUpdateService();
    FakeUpdateService(const FakeUpdateService &) = delete;
    FakeUpdateService &operator=(const FakeUpdateService &) = delete;

    LoopbackHttpServer &http();
    // "127.0.0.1", the service's host.
    QString host() const;
    // The URL the main program passes to the updater: "/default.asp?S=cu&v=...&pv=...&uv=...".
    QString checkURL() const;
    // The setup program's address on this service.
    QString setupURL() const;

    void checkReplySet(const LoopbackHttpServer::Reply &reply);
    void pageSet(const QByteArray &html);
    void setupSet(const LoopbackHttpServer::Reply &reply);

    // An update page with the three values as form fields; a value left out leaves its element out.
    static QByteArray page(const std::optional<QString> &setupURL, const std::optional<QString> &appList,
                           const std::optional<QString> &appHash);

    // Requests of each kind received so far.
    int checks() const;
    int pages() const;
    QList<LoopbackHttpServer::Request> setups() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
