#pragma once

// The footage upload worker: drains the upload queue, posting each image's JPEG bytes to the
// remote-access service under its snapshot file name (HTTPS, certificates checked). A status of
// 200 appends a line with no text to the undated named log "FootageUpload"; any other status, and
// any failure, appends "Qued: <images still waiting>" CR LF and the status or the error's text to
// "FootageUploadFailed". The image is dropped either way: there is no retry.
//
// Owned by the controller. `Stop` (any thread) terminates the worker and aborts the upload in
// flight, so a stalled service never holds up the controller's destruction. The URL carries the
// client token: error texts and logs show URLs masked, and redirects are followed only to the
// service's addresses (ServiceAddressAcceptable). Outside input: the service's status only.

#include "Source/Engine/SV_ControllerThread.h"
#include "xuLib/Common/StringExt.h"
#include "xuLib/Common/WinInetExt.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>

class TSV_RemoteAccessSettings;
class TSV_SnapshotImageQueue;

class TSV_QueueUploadProcessor final : public TSV_ControllerThread
{
public:
    // The service URL of the query pairs; by default `ServiceURLBuild` over HTTPS with no subdomain.
    using TURLBuilder = std::function<QString(const TAOS &pairs)>;

    static inline const QString LogName = QStringLiteral("FootageUpload");
    static inline const QString FailureLogName = QStringLiteral("FootageUploadFailed");

    // The queue and the settings (the client token) outlive the worker.
    TSV_QueueUploadProcessor(TSV_SnapshotImageQueue &queue, TSV_RemoteAccessSettings &remoteAccessSettings);
    ~TSV_QueueUploadProcessor() override;

    // Replaces the URL maker (tests post over plain http to a loopback server).
    void URLBuilderSet(TURLBuilder builder);
    // Terminates the worker and aborts the running upload; returns at once.
    void Abort();

protected:
    void ItemProcess() override;
    // Logs the failure with the queue's count.
    void ExceptionHandle(const Exception &error) override;

private:
    // Posts the bytes under the file name; the service's status code.
    int FootageUpload(const QString &fileName, const QByteArray &jpeg);
    void FailureLog(const QString &text);

    TSV_SnapshotImageQueue &m_queue;
    TSV_RemoteAccessSettings &m_remoteAccessSettings;
    std::mutex m_lock;
    TURLBuilder m_urlBuilder; // guarded by m_lock
    TWIHandle m_request;      // likewise: the running request, for Abort to close
};
