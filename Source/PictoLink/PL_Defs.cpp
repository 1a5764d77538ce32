/*
 * Holds the tables and helpers behind the channel's commands and data objects: command names and
 * account status codes, range-checked enum setters for values that come off the wire, the save and
 * load dispatch on StreamingFormat, and the custom streaming that adds picture file contents and
 * camera lists. Saving reads named files from disk when their content was not supplied already;
 * loading checks the camera count before making objects.
 */
#include "Source/PictoLink/PL_Defs.h"

#include "Source/Base/SV_Settings.h"
#include "xuLib/Common/FileSystemExt.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <QFileInfo>

#include <iterator>

namespace {

// Indexed by the command's numeric value, so the order must follow TPL_Command; a value outside
// the table is named by its number.
const char *const commandNames[] = {
    "plcNone",
    "plcConnectionClose",
    "plcCamerasInfo",
    "plcCameraImage",
    "plcEmailAlertImage",
    "plcEmailAlertSettingsLoad",
    "plcEmailAlertSettingsSave",
    "plcInvalidUN",
    "plcSIDSAuthFailed",
    "plcAccountNotActive",
    "plcAccountInfo",
    "plcConnectionSuspend",
    "plcClientNotCompatible",
    "plcClientAlreadyConnected",
    "plcSessionInfo",
    "plcHTTPServerHost",
    "plcClientMustReconnect",
    "plcBannerRefresh",
    "plcAccountNotFound",
};

struct TAccountStatusCode
{
    TPL_AccountStatus status;
    int code;
};

// Both lookups scan this table; a code not listed reads as plasUnknown, e.g. code 2 gives
// plasUnknown.
const TAccountStatusCode accountStatusCodes[] = {
    {plasUnknown, 0},
    {plasActive, 1},
    {plasCanceled, 4},
    {plasDeleted, 5},
};

} // namespace

QString CommandNameGet(TPL_Command command)
{
    const int value = int(command);
    if (value < 0 || value >= int(std::size(commandNames)))
        return QString::number(value);
    return QString::fromLatin1(commandNames[value]);
}

QString AccountStatusText(TPL_AccountStatus status)
{
    switch (status) {
    case plasUnknown: return QStringLiteral("Your account is not active");
    case plasActive: return QStringLiteral("Your account is active");
    case plasCanceled: return QStringLiteral("Your account is canceled");
    case plasDeleted: return QStringLiteral("Your account is deleted");
    }
    // Reached only for a value outside the listed cases, e.g. one cast from an integer.
    throw ENotHandledCaseExpression(int(status));
}

int AccountStatusToCode(TPL_AccountStatus status)
{
    for (const TAccountStatusCode &item : accountStatusCodes)
        if (item.status == status)
            return item.code;
    // A status missing from the table gets plasUnknown's code, 0; the table lists plasUnknown, so
    // the recursion ends after one step.
    return AccountStatusToCode(plasUnknown);
}

TPL_AccountStatus AccountStatusFromCode(int code)
{
    for (const TAccountStatusCode &item : accountStatusCodes)
        if (item.code == code)
            return item.status;
    return plasUnknown;
}

namespace {

// Used for enum values read from the stream: a value below 0 or above highest raises an Exception
// naming the field instead of casting an out-of-range ordinal.
template <class E>
E OrdinalChecked(int value, int highest, const char *name)
{
    if (value < 0 || value > highest)
        throw Exception(QStringLiteral("%1 value %2 is out of range").arg(QLatin1String(name)).arg(value));
    return E(value);
}

} // namespace

TPL_DataRequestResponseCommon::TPL_DataRequestResponseCommon(const QString &clientVersion)
    : ClientVersion(clientVersion)
{
}

QByteArray TPL_DataRequestResponseCommon::SaveTo()
{
    switch (StreamingFormat) {
    // Only format 0 exists; any other raises ENotHandledCaseExpression.
    case 0: return SaveToString();
    default: throw ENotHandledCaseExpression(StreamingFormat);
    }
}

void TPL_DataRequestResponseCommon::LoadFrom(const QByteArray &text)
{
    try {
        switch (StreamingFormat) {
        case 0: LoadFromBinary(text); break;
        default: throw ENotHandledCaseExpression(StreamingFormat);
        }
    } catch (const Exception &e) {
        // Any load error becomes EPL_StreamMismatch, so callers see one type for malformed data.
        throw EPL_StreamMismatch(e.message());
    }
}

void TPL_DataRequestResponseCommon::LoadFromBinary(const QByteArray &text)
{
    LoadFromString(text);
}

QByteArray TPL_DataRequestResponseCommon::FileContentGet(const QString &fileName)
{
    // A missing path, or one naming a directory, streams as empty content rather than failing.
    if (!QFileInfo(fileName).isFile())
        return QByteArray();
    return FileToString(fileName);
}

bool TPL_ApplicationInit_Request::TokenValid() const
{
    // A 64-character token is accepted without reading settings; any other must equal the
    // configured service token, and an empty configured token never matches.
    if (Token.size() == 64)
        return true;
    TSV_Settings settings;
    const QString serviceToken = settings.ReadString(SV_Server::Section, SV_Server::ServiceToken, QString());
    return !serviceToken.isEmpty() && Token == serviceToken;
}

void TPL_CameraInfo::StreamProcessCustomInternal(TStreamerBase &streamer)
{
    TPL_DataResponse::StreamProcessCustomInternal(streamer);
    // Saving reads the snapshot file only when SnapshotContentRead is not set; loading keeps what
    // the stream holds.
    if (streamer.IsSaving() && !SnapshotContentRead)
        SnapshotContent = FileContentGet(SnapshotPath);
    streamer.StringStream(QStringLiteral("SnapshotContent"), SnapshotContent);
}

void TPL_CameraImageRequest::NextSnapshotUnitOrdinalSet(int value)
{
    NextSnapshotUnit = OrdinalChecked<TSV_NextImageIntervalUnit>(value, niiuDay, "NextSnapshotUnit");
}

void TPL_CameraImageRequest::RecStartOrdinalSet(int value)
{
    RecStart = OrdinalChecked<AFT>(value, aftTrue, "RecStart");
}

void TPL_CameraImageRequest::SnapshotSearchInitiatorOrdinalSet(int value)
{
    SnapshotSearchInitiator =
        OrdinalChecked<TSV_SnapshotSearchInitiator>(value, ssiLinkSampleSnapshot, "SnapshotSearchInitiator");
}

void TPL_CameraImageResponse::StreamProcessCustomInternal(TStreamerBase &streamer)
{
    TPL_DataResponse::StreamProcessCustomInternal(streamer);
    // ContentGiven skips reading altogether; otherwise FileContent is used when already read, else
    // the file at FLP is read now.
    if (streamer.IsSaving() && !ContentGiven)
        FLP_Content = FileContentRead ? FileContent : FileContentGet(FLP);
    streamer.StringStream(QStringLiteral("FLP_Content"), FLP_Content);
}

void TPL_CameraImageResponse::FindFileResultOrdinalSet(int value)
{
    FindFileResult = OrdinalChecked<TSV_FindFileResult>(value, ffrEndOfFootage, "FindFileResult");
}

void TPL_CamerasInfoResponse::CameraInfoAdd(TPL_CameraInfo *info)
{
    // The list takes ownership of info.
    m_cameras.emplace_back(info);
}

TPL_CameraImageResponse *TPL_CamerasInfoResponse::CameraImageResponseGet()
{
    // Made on first use, with this response's client version.
    if (!m_cameraImageResponse)
        m_cameraImageResponse = std::make_unique<TPL_CameraImageResponse>(ClientVersion);
    return m_cameraImageResponse.get();
}

void TPL_CamerasInfoResponse::StreamProcessCustomInternal(TStreamerBase &streamer)
{
    TPL_DataResponse::StreamProcessCustomInternal(streamer);
    // On saving this is the list size; on loading it is replaced by the streamed value.
    qint32 count = CameraCount();
    streamer.IntegerStream(QStringLiteral("CameraCount"), count);
    if (streamer.IsLoading()) {
        // The count comes from outside: it must fit in what is left to read.
        streamer.ItemCountCheck(count, TPL_CameraInfo::StreamedSizeMinimum);
        // Loading replaces any cameras already held.
        m_cameras.clear();
        for (qint32 i = 0; i < count; ++i)
            m_cameras.push_back(std::make_unique<TPL_CameraInfo>(ClientVersion));
    }
    for (qint32 i = 0; i < count; ++i)
        streamer.ObjectStream(QStringLiteral("CamerasArray") + QString::number(i), m_cameras.at(i).get());
    // The extra image response is streamed only for exactly one camera; saving and loading both
    // decide by count, so the streams line up.
    if (count == 1)
        streamer.ObjectStream(QStringLiteral("CameraImageResponse"), CameraImageResponseGet());
}
