// KivoUpdate as the main program starts it: the program's own start-up with no seam replaced,
// offscreen, against the fake update service.
#include "Tools/PictoLinkUpdate/UpdaterProgram.h"

#include "Platform/Browser/WebEngine/WebEnginePage.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Base/SV_SettingsKeys.h"
#include "Tools/PictoLinkUpdate/ApplicationUpdateForm.h"
#include "Tools/PictoLinkUpdate/CRC64.h"
#include "tests/support/EventWait.h"
#include "tests/support/FakeUpdateService.h"
#include "xuLib/GUI/Common/DialogsExt.h"

#include <QPushButton>
#include <QScopeGuard>

#include <gtest/gtest.h>

TEST(UpdaterProgram, ShowsTheUpdatePageWithItsCommandsOnAndClosesOnClose)
{
    FakeUpdateService service;
    ServiceHostSet(service.host());
    TSV_Settings().WriteInteger(SV_Upgrade::Section, SV_Upgrade::AllowHttpDownload, 1);
    const QByteArray setup("#!/bin/sh\n");
    service.checkReplySet({200, "Msg:OK"});
    service.setupSet({200, setup});
    service.pageSet(FakeUpdateService::page(service.setupURL(), std::nullopt, StrCRC64Hex(setup)));

    std::unique_ptr<TfrmApplicationUpdate> form = UpdaterProgramStart({service.checkURL(), QStringLiteral("force")});
    const auto finish = qScopeGuard([&] {
        form.reset();
        UpdaterProgramFinish();
    });
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_NE(dynamic_cast<TMessageDialogPrompter *>(&PrompterGet()), nullptr);
    EXPECT_NE(dynamic_cast<TWebEnginePage *>(form->wbMain.get()), nullptr);
    // WebEngine starts a renderer process for the page: a generous wait for a loaded machine.
    ASSERT_TRUE(EventWait::Until([&] { return !form->ExpectedHash().isEmpty(); }, 90000));
    EXPECT_EQ(form->SetupURL(), service.setupURL());
    // "Upgrade" would close the programs and start the setup program: it is only seen to be on.
    EXPECT_TRUE(form->btnUpgrade->isVisible() && form->btnUpgrade->isEnabled());
    ASSERT_TRUE(form->btnClose->isVisible() && form->btnClose->isEnabled());
    form->btnClose->click();
    EXPECT_TRUE(EventWait::Until([&] { return !form->isVisible(); }));
}
