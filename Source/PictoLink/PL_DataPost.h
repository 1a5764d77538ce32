#pragma once

#include "Source/PictoLink/PL_Client.h"
#include "Source/PictoLink/PL_DataFillLater.h"
#include "Source/PictoLink/PL_Defs.h"
#include "xuLib/Common/StringExt.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

// The data handlers that fill a response on the main thread (the controller's data provider).
// Those that search the footage may leave that part to a worker: they return what the post
// thread then waits for within its bound (none: the response is complete).
using TPL_CamerasInfoEvent = std::function<TPL_DataFillLaterPtr(TPL_CamerasInfoResponse &response)>;
using TPL_CameraImageInfoEvent =
    std::function<TPL_DataFillLaterPtr(TPL_CameraImageRequest &request, TPL_CameraImageResponse &response)>;
using TPL_EmailAlertImageEvent =
    std::function<TPL_DataFillLaterPtr(TPL_EmailAlertImageRequest &request, TPL_CameraImageResponse &response)>;
using TPL_EmailAlertSettingsLoadEvent = std::function<void(TPL_EmailAlertSettingsResponse &response)>;
using TPL_EmailAlertSettingsSaveEvent =
    std::function<void(TPL_EmailAlertSettingsSaveRequest &request, TPL_StatusResponse &response)>;

// Answers one data command: loads the request that came with it, has the main thread fill the
// response, waits for the part the handler left to a worker (within that part's bound; without its
// answer the response gets the part's fallback, and the log says why: the bound passed, the footage
// was not asked, or the thread was terminated), streams the response and posts it to the service.
// Terminating the thread ends that wait at once. Created suspended. Streaming reads the picture
// files the response names, unless the handler or its worker has read them already (see
// TPL_CameraInfo and TPL_CameraImageResponse): a handler whose files lie on a disk that may stop
// reads them where its bound holds.
class TPL_DataPostThread : public TPL_ClientHttpThread
{
public:
    TPL_DataPostThread(const QString &token, int eventId, TPL_Command command, const QByteArray &requestData);
    ~TPL_DataPostThread() override;

    // Raises an internal error for a kind without a request.
    TPL_DataRequest *RequestGet() const;
    TPL_DataResponse *ResponseGet() const;
    TPL_Command Command() const { return m_command; }
    int EventId() const { return m_eventId; }

protected:
    void Execute() override;
    void TerminatedSet() override;
    // Runs the handler on the main thread when one is set.
    virtual void ResponseFill() = 0;
    // Runs the handler on the main thread, then waits for the part it left to a worker.
    void ResponseFillLater(const std::function<TPL_DataFillLaterPtr()> &handler);

    std::unique_ptr<TPL_DataRequest> m_request;
    std::unique_ptr<TPL_DataResponse> m_response;

private:
    std::mutex m_laterLock;
    TPL_DataFillLaterPtr m_later;

    QString m_token;
    TPL_Command m_command;
    int m_eventId;
    QByteArray m_requestData;
};

class TPL_DataPostThread_CamerasInfo : public TPL_DataPostThread
{
public:
    TPL_DataPostThread_CamerasInfo(const QString &token, int eventId, const QByteArray &requestData);
    QString ClassName() const override { return QStringLiteral("TPL_DataPostThread_CamerasInfo"); }
    TPL_CamerasInfoEvent Handler;

protected:
    void ResponseFill() override;
};

class TPL_DataPostThread_CameraImageInfo : public TPL_DataPostThread
{
public:
    TPL_DataPostThread_CameraImageInfo(const QString &token, int eventId, const QByteArray &requestData);
    QString ClassName() const override { return QStringLiteral("TPL_DataPostThread_CameraImageInfo"); }
    TPL_CameraImageInfoEvent Handler;

protected:
    void ResponseFill() override;
};

class TPL_DataPostThread_EmailAlertImage : public TPL_DataPostThread
{
public:
    TPL_DataPostThread_EmailAlertImage(const QString &token, int eventId, const QByteArray &requestData);
    QString ClassName() const override { return QStringLiteral("TPL_DataPostThread_EmailAlertImage"); }
    TPL_EmailAlertImageEvent Handler;

protected:
    void ResponseFill() override;
};

class TPL_DataPostThread_EmailAlertSettingsLoad : public TPL_DataPostThread
{
public:
    TPL_DataPostThread_EmailAlertSettingsLoad(const QString &token, int eventId, const QByteArray &requestData);
    QString ClassName() const override { return QStringLiteral("TPL_DataPostThread_EmailAlertSettingsLoad"); }
    TPL_EmailAlertSettingsLoadEvent Handler;

protected:
    void ResponseFill() override;
};

class TPL_DataPostThread_EmailAlertSettingsSave : public TPL_DataPostThread
{
public:
    TPL_DataPostThread_EmailAlertSettingsSave(const QString &token, int eventId, const QByteArray &requestData);
    QString ClassName() const override { return QStringLiteral("TPL_DataPostThread_EmailAlertSettingsSave"); }
    TPL_EmailAlertSettingsSaveEvent Handler;

protected:
    void ResponseFill() override;
};

// Tells the service that the client disconnects: posts an empty body to S=c3 with the token and
// the extra pairs (name, value, ...), under the command channel's connect lock.
class TPL_ClientConnectionCloseRequestThread : public TPL_ClientHttpThread
{
public:
    TPL_ClientConnectionCloseRequestThread(const QString &token, const TAOS &extraPairs = {});
    ~TPL_ClientConnectionCloseRequestThread() override;
    QString ClassName() const override { return QStringLiteral("TPL_ClientConnectionCloseRequestThread"); }

protected:
    void Execute() override;

private:
    QString m_token;
    TAOS m_extraPairs;
};
