/*
 * Runs each data command on its own post thread. Execute loads the request bytes, stops early at
 * shut-down, and has the subclass fill the response on the main thread through Synchronize, then
 * waits for any part left to a worker. It then stamps the client version, serialises the response
 * and posts it, logging failures rather than raising them. The five subclasses differ in the
 * request and response types they create and the handler they call, and the settings ones have no
 * later part. The close-request thread posts an empty body under the shared listener lock, so it
 * cannot overlap a connect.
 */
#include "Source/PictoLink/PL_DataPost.h"

#include "Platform/Http/HttpUrl.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "Source/PictoLink/PL_CommandListener.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <mutex>

namespace {

constexpr int httpStatusOK = 200;

} // namespace

TPL_DataPostThread::TPL_DataPostThread(const QString &token, int eventId, TPL_Command command,
                                       const QByteArray &requestData)
    : m_token(token), m_command(command), m_eventId(eventId), m_requestData(requestData)
{
}

TPL_DataPostThread::~TPL_DataPostThread()
{
    // Terminate comes before WaitFor: TerminatedSet cancels a pending Fill, so destruction is not
    // held for the whole bound.
    Terminate();
    WaitFor();
}

void TPL_DataPostThread::TerminatedSet()
{
    // Cancels the wait of a Fill already under way; ResponseFillLater checks Terminated under the
    // same lock for a later stored after this.
    const std::lock_guard hold(m_laterLock);
    if (m_later)
        m_later->Cancel();
}

void TPL_DataPostThread::ResponseFillLater(const std::function<TPL_DataFillLaterPtr()> &handler)
{
    TPL_DataFillLaterPtr later;
    // The handler runs on the main thread and may fill the response at once; a null result means
    // nothing was left to a worker.
    Synchronize([&] { later = handler(); });
    if (!later)
        return;
    {
        const std::lock_guard hold(m_laterLock);
        m_later = later;
        // Covers a terminate that came before m_later was stored, when TerminatedSet found nothing
        // to cancel.
        if (Terminated())
            later->Cancel();
    }
    // Blocks this thread for at most the later's bound, or less on Cancel; each outcome but Filled
    // is logged with the event id.
    switch (later->Fill(*m_response)) {
    case TPL_DataFillLater::TOutcome::Filled:
        break;
    case TPL_DataFillLater::TOutcome::BoundPassed:
        LogError(QStringLiteral("The footage did not answer event %1 within %2 ms: answered without it")
                     .arg(m_eventId)
                     .arg(later->BoundMs()));
        break;
    case TPL_DataFillLater::TOutcome::NoFill:
        LogError(QStringLiteral("The footage is not answering: event %1 answered without it").arg(m_eventId));
        break;
    case TPL_DataFillLater::TOutcome::Cancelled:
        LogError(QStringLiteral("Event %1 answered without the footage: remote access is stopping").arg(m_eventId));
        break;
    }
}

TPL_DataRequest *TPL_DataPostThread::RequestGet() const
{
    // Kinds whose constructor made no request (cameras info, settings load) raise here instead of
    // returning null.
    if (!m_request)
        InternalErrorRaise(QStringLiteral("%1 has no request").arg(ClassName()));
    return m_request.get();
}

TPL_DataResponse *TPL_DataPostThread::ResponseGet() const
{
    if (!m_response)
        InternalErrorRaise(QStringLiteral("%1 has no response").arg(ClassName()));
    return m_response.get();
}

void TPL_DataPostThread::Execute()
{
    try {
        TWIHttpConnection &http = HttpConnectionCreate();
        // Request bytes are loaded only for kinds that have a request object; data sent to a kind
        // without one is ignored.
        if (!m_requestData.isEmpty() && m_request) {
            LogInfo(QStringLiteral("Loading request for ") + ClassName());
            m_request->ClientVersion = ClientVersionGet();
            try {
                m_request->LoadFrom(m_requestData);
            } catch (const Exception &e) {
                // Rewrapped so the log line says the failure came from loading; the outer catch
                // logs it and nothing is posted.
                throw Exception(QStringLiteral("Failed to load request: ") + e.message());
            }
        }
        const QString url = DataPostURLBuild(m_token, m_eventId);
        // At shut-down the main thread no longer fills answers.
        if (Terminated())
            return HttpConnectionFree();
        // May block up to a later's bound; when the subclass has no handler set, the response is
        // posted as constructed.
        ResponseFill();
        m_response->ClientVersion = ClientVersionGet();
        const QByteArray body = m_response->SaveTo();
        LogInfo(QStringLiteral("Posting data for event %1 and command %2 to URL %3")
                    .arg(m_eventId)
                    .arg(int(m_command))
                    .arg(httpUrlLogText(url)));
        http.Post(body, url);
        const int status = http.StatusCodeGet();
        // A non-200 status is only logged; the command is not retried here.
        if (status != httpStatusOK)
            LogError(QStringLiteral("Posting data for event %1 failed: HTTP status %2").arg(m_eventId).arg(status));
    } catch (const std::exception &) {
        // A failure from loading, filling, streaming or posting ends up here as one log line.
        LogError(ExceptionMessage(std::current_exception()));
    }
    // Reached on success and failure alike; the terminated path frees through its own return.
    HttpConnectionFree();
}

TPL_DataPostThread_CamerasInfo::TPL_DataPostThread_CamerasInfo(const QString &token, int eventId,
                                                               const QByteArray &requestData)
    : TPL_DataPostThread(token, eventId, plcCamerasInfo, requestData)
{
    // No request object: cameras info takes no request data.
    m_response = std::make_unique<TPL_CamerasInfoResponse>();
}

void TPL_DataPostThread_CamerasInfo::ResponseFill()
{
    if (Handler)
        ResponseFillLater([this] { return Handler(static_cast<TPL_CamerasInfoResponse &>(*m_response)); });
}

TPL_DataPostThread_CameraImageInfo::TPL_DataPostThread_CameraImageInfo(const QString &token, int eventId,
                                                                       const QByteArray &requestData)
    : TPL_DataPostThread(token, eventId, plcCameraImage, requestData)
{
    m_request = std::make_unique<TPL_CameraImageRequest>();
    m_response = std::make_unique<TPL_CameraImageResponse>();
}

void TPL_DataPostThread_CameraImageInfo::ResponseFill()
{
    if (Handler)
        ResponseFillLater([this] {
            return Handler(static_cast<TPL_CameraImageRequest &>(*m_request),
                           static_cast<TPL_CameraImageResponse &>(*m_response));
        });
}

TPL_DataPostThread_EmailAlertImage::TPL_DataPostThread_EmailAlertImage(const QString &token, int eventId,
                                                                       const QByteArray &requestData)
    : TPL_DataPostThread(token, eventId, plcEmailAlertImage, requestData)
{
    m_request = std::make_unique<TPL_EmailAlertImageRequest>();
    // Answered with the same response type as a camera image.
    m_response = std::make_unique<TPL_CameraImageResponse>();
}

void TPL_DataPostThread_EmailAlertImage::ResponseFill()
{
    if (Handler)
        ResponseFillLater([this] {
            return Handler(static_cast<TPL_EmailAlertImageRequest &>(*m_request),
                           static_cast<TPL_CameraImageResponse &>(*m_response));
        });
}

TPL_DataPostThread_EmailAlertSettingsLoad::TPL_DataPostThread_EmailAlertSettingsLoad(const QString &token, int eventId,
                                                                                     const QByteArray &requestData)
    : TPL_DataPostThread(token, eventId, plcEmailAlertSettingsLoad, requestData)
{
    m_response = std::make_unique<TPL_EmailAlertSettingsResponse>();
}

void TPL_DataPostThread_EmailAlertSettingsLoad::ResponseFill()
{
    if (Handler)
        Synchronize([this] { Handler(static_cast<TPL_EmailAlertSettingsResponse &>(*m_response)); });
}

TPL_DataPostThread_EmailAlertSettingsSave::TPL_DataPostThread_EmailAlertSettingsSave(const QString &token, int eventId,
                                                                                     const QByteArray &requestData)
    : TPL_DataPostThread(token, eventId, plcEmailAlertSettingsSave, requestData)
{
    m_request = std::make_unique<TPL_EmailAlertSettingsSaveRequest>();
    m_response = std::make_unique<TPL_StatusResponse>();
}

void TPL_DataPostThread_EmailAlertSettingsSave::ResponseFill()
{
    if (Handler)
        Synchronize([this] {
            Handler(static_cast<TPL_EmailAlertSettingsSaveRequest &>(*m_request),
                    static_cast<TPL_StatusResponse &>(*m_response));
        });
}

TPL_ClientConnectionCloseRequestThread::TPL_ClientConnectionCloseRequestThread(const QString &token,
                                                                               const TAOS &extraPairs)
    : m_token(token), m_extraPairs(extraPairs)
{
}

TPL_ClientConnectionCloseRequestThread::~TPL_ClientConnectionCloseRequestThread()
{
    Terminate();
    WaitFor();
}

void TPL_ClientConnectionCloseRequestThread::Execute()
{
    try {
        TWIHttpConnection &http = HttpConnectionCreate();
        const QString url = CloseRequestURLBuild(m_token, m_extraPairs);
        // Held from before the post until the response is read, so a connect, which takes the same
        // lock, waits until the service has answered the close.
        std::lock_guard guard(CommandListenerLockGet());
        LogInfo(QStringLiteral("Posting to: ") + httpUrlLogText(url));
        http.Post(QByteArray(), url);
        LogInfo(QStringLiteral("Posted"));
        const int status = http.StatusCodeGet();
        // The body is read but unused; only the status decides the log line.
        http.ResponseRead();
        LogInfo(QStringLiteral("Response Received"));
        if (status != httpStatusOK)
            LogError(QStringLiteral("Close request failed: HTTP status %1").arg(status));
    } catch (const std::exception &) {
        // The service learns of the disconnect anyway when the channel closes.
    }
    HttpConnectionFree();
}
