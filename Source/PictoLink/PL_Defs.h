#pragma once

#include "Platform/Runtime/Exception.h"
#include "Source/Base/SV_Global.h"
#include "Source/Footage/SV_CatalogueCommon.h"
#include "xuLib/Common/DateTimeExt.h"
#include "xuLib/Common/StreamerBase.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// Command codes of the remote-access command channel.
enum TPL_Command {
    plcNone = 0,
    plcConnectionClose = 1,
    plcCamerasInfo = 2,
    plcCameraImage = 3,
    plcEmailAlertImage = 4,
    plcEmailAlertSettingsLoad = 5,
    plcEmailAlertSettingsSave = 6,
    plcInvalidUN = 7,
    plcSIDSAuthFailed = 8,
    plcAccountNotActive = 9,
    plcAccountInfo = 10,
    plcConnectionSuspend = 11,
    plcClientNotCompatible = 12,
    plcClientAlreadyConnected = 13,
    plcSessionInfo = 14,
    plcHTTPServerHost = 15,
    plcClientMustReconnect = 16,
    plcBannerRefresh = 17,
    plcAccountNotFound = 18,
};

// Account states as the service numbers them.
enum TPL_AccountStatus {
    plasUnknown = 0,
    plasActive = 1,
    plasCanceled = 4,
    plasDeleted = 5,
};

// The value's name ("plcCameraImage"); a value outside the enumeration gives its number.
QString CommandNameGet(TPL_Command command);

// "Your account is ..."; raises ENotHandledCaseExpression for a value that is not a status.
QString AccountStatusText(TPL_AccountStatus status);
// The stored code of a status and back; an unknown code reads as plasUnknown.
int AccountStatusToCode(TPL_AccountStatus status);
TPL_AccountStatus AccountStatusFromCode(int code);

// The foundation library's tri-state filter.
enum AFT { aftAny = 0, aftFalse = 1, aftTrue = 2 };

// A message that does not load from its streamed form.
KIVO_DECLARE_EXCEPTION(EPL_StreamMismatch, Exception);

// Base of the remote-access messages: the client version and the streaming format (0, binary).
class TPL_DataRequestResponseCommon : public TStreamableObject
{
    Q_GADGET
    KIVO_STREAMABLE

public:
    explicit TPL_DataRequestResponseCommon(const QString &clientVersion = QString());

    // The streamed form.
    QByteArray SaveTo();
    // Raises EPL_StreamMismatch with the loading error's text.
    void LoadFrom(const QByteArray &text);
    void LoadFromBinary(const QByteArray &text);
    // The whole file, empty when it does not exist.
    static QByteArray FileContentGet(const QString &fileName);

    QString ClientVersion;
    quint8 StreamingFormat = 0;
};

class TPL_DataRequest : public TPL_DataRequestResponseCommon
{
    Q_GADGET
    KIVO_STREAMABLE

public:
    using TPL_DataRequestResponseCommon::TPL_DataRequestResponseCommon;
};

class TPL_DataResponse : public TPL_DataRequestResponseCommon
{
    Q_GADGET
    KIVO_STREAMABLE

public:
    using TPL_DataRequestResponseCommon::TPL_DataRequestResponseCommon;
};

class TPL_StatusResponse : public TPL_DataResponse
{
    Q_GADGET
    KIVO_STREAMABLE
    Q_PROPERTY(bool Executed MEMBER Executed)

public:
    using TPL_DataResponse::TPL_DataResponse;

    bool Executed = false;
};

class TPL_ApplicationInit_Request : public TPL_DataRequest
{
    Q_GADGET
    KIVO_STREAMABLE
    Q_PROPERTY(TDateTime ClientDateTimeBias MEMBER ClientDateTimeBias)
    Q_PROPERTY(QString ClientVersion MEMBER ClientVersion)
    Q_PROPERTY(QString Token MEMBER Token)

public:
    using TPL_DataRequest::TPL_DataRequest;

    // A token of 64 characters, or the service token of the setting Server\ServiceToken when one is set.
    bool TokenValid() const;

    TDateTime ClientDateTimeBias = 0;
    QString Token;
};

class TPL_CameraInfo : public TPL_DataResponse
{
    Q_GADGET
    KIVO_STREAMABLE
    Q_PROPERTY(bool CameraCapturing MEMBER CameraCapturing)
    Q_PROPERTY(QString CameraIndex MEMBER CameraIndex)
    Q_PROPERTY(QString CameraName MEMBER CameraName)
    Q_PROPERTY(bool IsServerCamera MEMBER IsServerCamera)
    Q_PROPERTY(QString SnapshotPath MEMBER SnapshotPath)

public:
    using TPL_DataResponse::TPL_DataResponse;

    // The fewest bytes one camera info takes in its streamed form.
    static constexpr qint64 StreamedSizeMinimum = 1 + 4 + 4 + 1 + 4 + 4;

    bool CameraCapturing = false;
    QString CameraIndex;
    QString CameraName;
    bool IsServerCamera = false;
    QString SnapshotPath;
    // The bytes of the file SnapshotPath, read when saving unless SnapshotContentRead is set.
    QByteArray SnapshotContent;
    // Set when SnapshotContent already holds those bytes.
    bool SnapshotContentRead = false;

protected:
    void StreamProcessCustomInternal(TStreamerBase &streamer) override;
};

class TPL_CameraImageRequest : public TPL_DataRequest
{
    Q_GADGET
    KIVO_STREAMABLE
    Q_PROPERTY(QString CameraIndex MEMBER CameraIndex)
    Q_PROPERTY(TDateTime DateTimeRequested MEMBER DateTimeRequested)
    Q_PROPERTY(bool MoveForward MEMBER MoveForward)
    Q_PROPERTY(int NextSnapshotUnit READ NextSnapshotUnitOrdinal WRITE NextSnapshotUnitOrdinalSet)
    Q_PROPERTY(int NextSnapshotValue MEMBER NextSnapshotValue)
    Q_PROPERTY(int RecStart READ RecStartOrdinal WRITE RecStartOrdinalSet)
    Q_PROPERTY(int SnapshotSearchInitiator READ SnapshotSearchInitiatorOrdinal WRITE SnapshotSearchInitiatorOrdinalSet)

public:
    using TPL_DataRequest::TPL_DataRequest;

    // No requested time.
    static constexpr TDateTime DateTimeRequestedDefault = 0.0;

    QString CameraIndex;
    TDateTime DateTimeRequested = DateTimeRequestedDefault;
    bool MoveForward = false;
    TSV_NextImageIntervalUnit NextSnapshotUnit = niiuFrame;
    qint32 NextSnapshotValue = 0;
    AFT RecStart = aftAny;
    TSV_SnapshotSearchInitiator SnapshotSearchInitiator = ssiDateTimeValue;

private:
    // Enumerations travel as their ordinals; an ordinal outside the enumeration does not load.
    int NextSnapshotUnitOrdinal() const { return NextSnapshotUnit; }
    void NextSnapshotUnitOrdinalSet(int value);
    int RecStartOrdinal() const { return RecStart; }
    void RecStartOrdinalSet(int value);
    int SnapshotSearchInitiatorOrdinal() const { return SnapshotSearchInitiator; }
    void SnapshotSearchInitiatorOrdinalSet(int value);
};

class TPL_CameraImageResponse : public TPL_DataResponse
{
    Q_GADGET
    KIVO_STREAMABLE
    Q_PROPERTY(QString CameraName MEMBER CameraName)
    Q_PROPERTY(bool Capturing MEMBER Capturing)
    Q_PROPERTY(TDateTime DateTimeFoundOrRequested MEMBER DateTimeFoundOrRequested)
    Q_PROPERTY(bool EmailAlerts MEMBER EmailAlerts)
    Q_PROPERTY(bool Enabled MEMBER Enabled)
    Q_PROPERTY(int FindFileResult READ FindFileResultOrdinal WRITE FindFileResultOrdinalSet)
    Q_PROPERTY(QString FLP MEMBER FLP)
    Q_PROPERTY(QByteArray FLP_Content MEMBER FLP_Content)
    Q_PROPERTY(bool IsServerCamera MEMBER IsServerCamera)
    Q_PROPERTY(bool RecordOnMotion MEMBER RecordOnMotion)
    Q_PROPERTY(bool TimeTableIsOff MEMBER TimeTableIsOff)

public:
    using TPL_DataResponse::TPL_DataResponse;

    QString CameraName;
    bool Capturing = false;
    TDateTime DateTimeFoundOrRequested = 0;
    bool EmailAlerts = false;
    bool Enabled = false;
    TSV_FindFileResult FindFileResult = ffrFound;
    QString FLP;
    QByteArray FLP_Content;
    bool IsServerCamera = false;
    bool RecordOnMotion = false;
    bool TimeTableIsOff = false;
    // Set when FLP_Content already holds the picture; otherwise saving reads the file FLP, unless
    // FileContentRead is set.
    bool ContentGiven = false;
    // The bytes of the file FLP, read ahead: when FileContentRead is set, saving streams them where
    // it would read the file (FLP_Content's published value stays as it is).
    QByteArray FileContent;
    bool FileContentRead = false;

protected:
    void StreamProcessCustomInternal(TStreamerBase &streamer) override;

private:
    int FindFileResultOrdinal() const { return FindFileResult; }
    void FindFileResultOrdinalSet(int value);
};

class TPL_CamerasInfoResponse : public TPL_DataResponse
{
    Q_GADGET
    KIVO_STREAMABLE

public:
    using TPL_DataResponse::TPL_DataResponse;

    // Takes ownership.
    void CameraInfoAdd(TPL_CameraInfo *info);
    int CameraCount() const { return int(m_cameras.size()); }
    TPL_CameraInfo *CameraInfo(int index) const { return m_cameras.at(index).get(); }
    // Created on first use.
    TPL_CameraImageResponse *CameraImageResponseGet();

protected:
    void StreamProcessCustomInternal(TStreamerBase &streamer) override;

private:
    std::vector<std::unique_ptr<TPL_CameraInfo>> m_cameras;
    std::unique_ptr<TPL_CameraImageResponse> m_cameraImageResponse;
};

class TPL_EmailAlertImageRequest : public TPL_DataRequest
{
    Q_GADGET
    KIVO_STREAMABLE
    Q_PROPERTY(QString FLP MEMBER FLP)

public:
    using TPL_DataRequest::TPL_DataRequest;

    QString FLP;
};

class TPL_EmailAlertSettingsSaveRequest : public TPL_DataRequest
{
    Q_GADGET
    KIVO_STREAMABLE
    Q_PROPERTY(QString EmailAddress MEMBER EmailAddress)
    Q_PROPERTY(bool Enabled MEMBER Enabled)

public:
    using TPL_DataRequest::TPL_DataRequest;

    QString EmailAddress;
    bool Enabled = false;
};

class TPL_EmailAlertSettingsResponse : public TPL_DataResponse
{
    Q_GADGET
    KIVO_STREAMABLE
    Q_PROPERTY(bool Adjusted MEMBER Adjusted)
    Q_PROPERTY(QString EmailAddress MEMBER EmailAddress)
    Q_PROPERTY(bool Enabled MEMBER Enabled)

public:
    using TPL_DataResponse::TPL_DataResponse;

    bool Adjusted = false;
    QString EmailAddress;
    bool Enabled = false;
};

class TPL_AccountInfoResponse : public TPL_DataResponse
{
    Q_GADGET
    KIVO_STREAMABLE
    Q_PROPERTY(int Status READ StatusCode WRITE StatusCodeSet)

public:
    using TPL_DataResponse::TPL_DataResponse;

    TPL_AccountStatus Status = plasUnknown;

private:
    int StatusCode() const { return AccountStatusToCode(Status); }
    // Any other code reads as plasUnknown.
    void StatusCodeSet(int value) { Status = AccountStatusFromCode(value); }
};

class TPL_BannerRefreshResponse : public TPL_DataResponse
{
    Q_GADGET
    KIVO_STREAMABLE
    Q_PROPERTY(QString BannerID MEMBER BannerID)
    Q_PROPERTY(QString Content MEMBER Content)

public:
    using TPL_DataResponse::TPL_DataResponse;

    QString BannerID;
    QString Content;
};

class TPL_ConnectionSuspendRequest : public TPL_DataRequest
{
    Q_GADGET
    KIVO_STREAMABLE
    Q_PROPERTY(quint32 ConnectionRetryInterval MEMBER ConnectionRetryInterval)
    Q_PROPERTY(QString Reason MEMBER Reason)

public:
    using TPL_DataRequest::TPL_DataRequest;

    // Milliseconds.
    quint32 ConnectionRetryInterval = 0;
    QString Reason;
};
