#include "Source/PictoLink/PL_Defs.h"

#include "xuLib/Common/SysUtilsExt.h"

#include <gtest/gtest.h>

TEST(PL_Defs, CommandNames)
{
    const struct
    {
        TPL_Command command;
        int value;
        const char *name;
    } cases[] = {
        {plcNone, 0, "plcNone"},
        {plcConnectionClose, 1, "plcConnectionClose"},
        {plcCamerasInfo, 2, "plcCamerasInfo"},
        {plcCameraImage, 3, "plcCameraImage"},
        {plcEmailAlertImage, 4, "plcEmailAlertImage"},
        {plcEmailAlertSettingsLoad, 5, "plcEmailAlertSettingsLoad"},
        {plcEmailAlertSettingsSave, 6, "plcEmailAlertSettingsSave"},
        {plcInvalidUN, 7, "plcInvalidUN"},
        {plcSIDSAuthFailed, 8, "plcSIDSAuthFailed"},
        {plcAccountNotActive, 9, "plcAccountNotActive"},
        {plcAccountInfo, 10, "plcAccountInfo"},
        {plcConnectionSuspend, 11, "plcConnectionSuspend"},
        {plcClientNotCompatible, 12, "plcClientNotCompatible"},
        {plcClientAlreadyConnected, 13, "plcClientAlreadyConnected"},
        {plcSessionInfo, 14, "plcSessionInfo"},
        {plcHTTPServerHost, 15, "plcHTTPServerHost"},
        {plcClientMustReconnect, 16, "plcClientMustReconnect"},
        {plcBannerRefresh, 17, "plcBannerRefresh"},
        {plcAccountNotFound, 18, "plcAccountNotFound"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(int(c.command), c.value) << c.name;
        EXPECT_EQ(CommandNameGet(c.command), c.name);
    }
    EXPECT_EQ(CommandNameGet(TPL_Command(19)), "19");
    EXPECT_EQ(CommandNameGet(TPL_Command(-1)), "-1");
}

TEST(PL_Defs, AccountStatusCodesAndTexts)
{
    const struct
    {
        TPL_AccountStatus status;
        int code;
        const char *text;
    } cases[] = {
        {plasUnknown, 0, "Your account is not active"},
        {plasActive, 1, "Your account is active"},
        {plasCanceled, 4, "Your account is canceled"},
        {plasDeleted, 5, "Your account is deleted"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AccountStatusToCode(c.status), c.code);
        EXPECT_EQ(AccountStatusFromCode(c.code), c.status);
        EXPECT_EQ(AccountStatusText(c.status), c.text);
    }
    for (int code : {-1, 2, 3, 6, 9, 255})
        EXPECT_EQ(AccountStatusFromCode(code), plasUnknown) << code;
    try {
        AccountStatusText(TPL_AccountStatus(2));
        FAIL() << "no text for a value outside the statuses";
    } catch (const ENotHandledCaseExpression &e) {
        EXPECT_EQ(e.message(), "Case expression 2 is not handled");
    }
}
