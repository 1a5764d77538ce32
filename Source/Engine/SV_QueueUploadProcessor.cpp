/*
 * Runs the footage upload worker. Each ItemProcess pops one image, builds its snapshot file name,
 * posts the JPEG to the service URL and writes the success or failure log. The URL builder and the
 * handle of the request in flight share m_lock, so Abort on another thread can close the handle
 * while FootageUpload is blocked in the send. The destructor aborts before it stops, so a hanging
 * upload cannot hold up the destruction.
 */
#include "Source/Engine/SV_QueueUploadProcessor.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Footage/SV_CatalogueCommon.h"
#include "Source/PictoLink/PL_CommandListener.h"

TSV_QueueUploadProcessor::TSV_QueueUploadProcessor(TSV_SnapshotImageQueue &queue,
                                                   TSV_RemoteAccessSettings &remoteAccessSettings)
    : TSV_ControllerThread(queue), m_queue(queue), m_remoteAccessSettings(remoteAccessSettings),
      m_urlBuilder([](const TAOS &pairs) { return ServiceURLBuild(pairs, QString(), true); })
{
}

TSV_QueueUploadProcessor::~TSV_QueueUploadProcessor()
{
    // Abort closes the running request first, so Stop does not wait on a stalled send.
    Abort();
    Stop();
}

void TSV_QueueUploadProcessor::URLBuilderSet(TURLBuilder builder)
{
    std::lock_guard guard(m_lock);
    m_urlBuilder = std::move(builder);
}

void TSV_QueueUploadProcessor::Abort()
{
    // Terminate comes before the close, so a request opened after this point sees Terminated in
    // FootageUpload and is closed there.
    Terminate();
    std::lock_guard guard(m_lock);
    WIHandleClose(m_request);
}

void TSV_QueueUploadProcessor::ItemProcess()
{
    // The image is popped before the upload, so it leaves the queue whatever the outcome; on an
    // exception it is freed when the pointer goes out of scope.
    const std::unique_ptr<TSV_SnapshotImage> image = m_queue.Pop();
    QString fileName;
    TSV_CatalogueBase::ImagePathBuild(image->CameraNumber(), true, fileName, false, QString(), image->CaptureTime());
    const int status = FootageUpload(fileName, image->Bytes());
    if (status == 200)
        NamedLogWrite(QString(), LogName, false);
    else
        FailureLog(QString::number(status));
}

void TSV_QueueUploadProcessor::ExceptionHandle(const Exception &error)
{
    FailureLog(error.message());
    TSV_ControllerThread::ExceptionHandle(error);
}

void TSV_QueueUploadProcessor::FailureLog(const QString &text)
{
    // The count is read when the log line is written, so it excludes the image just popped.
    NamedLogWrite(QStringLiteral("Qued: %1\r\n").arg(m_queue.Count()) + text, FailureLogName, false);
}

int TSV_QueueUploadProcessor::FootageUpload(const QString &fileName, const QByteArray &jpeg)
{
    const TAOS pairs{QStringLiteral("QSO"), QStringLiteral("1"), QStringLiteral("S"), QStringLiteral("c9"),
                     QStringLiteral("imnm"), fileName, SV_ServiceTokenKey, m_remoteAccessSettings.TokenGet()};
    QString url;
    {
        std::lock_guard guard(m_lock);
        url = m_urlBuilder(pairs);
    }
    TWIHttpConnection connection;
    // Redirects are checked one by one against the service's addresses, so the token never follows
    // a redirect elsewhere.
    connection.Redirects = wirChecked;
    connection.RedirectCheck = ServiceAddressAcceptable;
    connection.RequestOpen(wimPost, url);
    {
        std::lock_guard guard(m_lock);
        m_request = connection.RequestHandleGet();
        // Abort may have come before the request existed.
        if (Terminated())
            WIHandleClose(m_request);
    }
    int status = 0;
    try {
        connection.RequestSend(jpeg, QString());
        status = connection.StatusCodeGet();
    } catch (...) {
        std::lock_guard guard(m_lock);
        m_request.reset();
        throw;
    }
    std::lock_guard guard(m_lock);
    m_request.reset();
    return status;
}
