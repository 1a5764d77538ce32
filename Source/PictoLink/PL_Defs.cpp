#include "Source/PictoLink/PL_Defs.h"

#include "xuLib/Common/SysUtilsExt.h"

#include <iterator>

namespace {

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
    throw ENotHandledCaseExpression(int(status));
}

int AccountStatusToCode(TPL_AccountStatus status)
{
    for (const TAccountStatusCode &item : accountStatusCodes)
        if (item.status == status)
            return item.code;
    return AccountStatusToCode(plasUnknown);
}

TPL_AccountStatus AccountStatusFromCode(int code)
{
    for (const TAccountStatusCode &item : accountStatusCodes)
        if (item.code == code)
            return item.status;
    return plasUnknown;
}
