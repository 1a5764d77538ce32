// The update window end to end: the real WebEngine page on the fake update service, the programs to
// close as helper processes, and the setup program a shell script.
#include "Tools/PictoLinkUpdate/ApplicationUpdateForm.h"

#include "Platform/Browser/WebEngine/WebEnginePage.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "Source/Base/SV_Settings.h"
#include "Tools/PictoLinkUpdate/ApplicationCloseForm.h"
#include "Tools/PictoLinkUpdate/CRC64.h"
#include "tests/Tools/PictoLinkUpdate/AppsCloseProgram.h"
#include "tests/support/EventWait.h"
#include "tests/support/FakeUpdateService.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// WebEngine starts a renderer process per page: waits are generous for a loaded CI machine.
constexpr int pageTimeout = 90000;
constexpr TDateTime now = 46001.25;

QByteArray FileRead(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fake service with a page naming its setup program, and the update window on it.
class UpdateWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WebEnginePageFactoryInstall();
        ServiceHostSet(service.host());
        TSV_Settings().WriteInteger(SV_Upgrade::Section, SV_Upgrade::AllowHttpDownload, 1);
        marker = TestEnvironment::newFolder(QStringLiteral("marker")) + QStringLiteral("/installed");
    }

    // Serves the setup program and a page that lists the programs (none: the default list).
    void Serve(const QByteArray &setup, const std::optional<QString> &appList = std::nullopt)
    {
        service.setupSet({200, setup});
        service.pageSet(FakeUpdateService::page(service.setupURL(), appList, StrCRC64Hex(setup)));
    }

    // Shows the window and waits until it has read the page.
    void Show()
    {
        form = std::make_unique<TfrmApplicationUpdate>(service.checkURL() + QStringLiteral("&clinc=0"),
                                                       [] { return now; });
        form->show();
        ASSERT_TRUE(EventWait::Until([&] { return !form->ExpectedHash().isEmpty(); }, pageTimeout));
        ASSERT_TRUE(form->btnUpgrade->isVisible());
    }

    bool Installed() { return EventWait::Until([&] { return !FileRead(marker).isEmpty(); }, 30000); }

    QByteArray Script() const { return "#!/bin/sh\necho \"$PWD\" > '" + QFile::encodeName(marker) + "'\n"; }

    FakeUpdateService service;
    QString marker;
    std::unique_ptr<TfrmApplicationUpdate> form;
};

using TfrmApplicationUpdateWebEngine = UpdateWindowTest;

} // namespace

TEST_F(TfrmApplicationUpdateWebEngine, UpgradeClosesTheListedProgramsAndStartsTheCheckedSetup)
{
    TProgram main(QStringLiteral("TfrmSV_Main"), QStringLiteral("single"), QStringLiteral("exit"));
    TProgram player(QStringLiteral("TfrmSVP_Main"), QStringLiteral("multi"), QStringLiteral("exit"));
    Serve(Script(), QStringLiteral("TfrmSV_Main=Kivo Rizi|TfrmSVP_Main=Kivo Rizi Player"));
    LastUpgradeCheckSet(0);
    TScriptedPrompter prompter;
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(form->Programs(), TAOS({"TfrmSV_Main", "Kivo Rizi", "TfrmSVP_Main", "Kivo Rizi Player"}));

    form->btnUpgrade->click();
    ASSERT_TRUE(Installed());
    EXPECT_EQ(QString::fromLocal8Bit(FileRead(marker)).trimmed(), form->SetupFile().Folder());
    const auto posts = service.setups();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.first().method, "POST");
    EXPECT_EQ(posts.first().body, "A");
    EXPECT_EQ(main.process.Finish(), 0);
    EXPECT_EQ(player.process.Finish(), 0);
    EXPECT_FALSE(form->isVisible()) << "the updater ends once the setup runs";
    EXPECT_EQ(LastUpgradeCheckGet(), now);
}

TEST_F(TfrmApplicationUpdateWebEngine, AfterGivingUpUpgradeStartsTheSavedSetupWithoutANewDownload)
{
    TProgram stubborn(QStringLiteral("TfrmSV_Main"), QStringLiteral("single"), QStringLiteral("ignore"));
    Serve(Script());
    TScriptedPrompter prompter;
    ASSERT_NO_FATAL_FAILURE(Show());

    // The user gives up waiting as soon as the closing dialog shows.
    QTimer giveUp;
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        if (auto *dialog = qobject_cast<TfrmApplicationClose *>(QApplication::activeModalWidget()))
            dialog->btCloseClick();
    });
    giveUp.start(20);
    form->btnUpgrade->click();
    EXPECT_TRUE(form->isVisible()) << "the page stays";
    EXPECT_TRUE(form->SetupFile().Saved());
    EXPECT_TRUE(FileRead(marker).isEmpty());
    EXPECT_EQ(LastUpgradeCheckGet(), now);

    EXPECT_EQ(stubborn.process.Finish(), 0);
    form->btnUpgrade->click();
    ASSERT_TRUE(Installed());
    EXPECT_EQ(service.setups().size(), 1) << "no second download";
    EXPECT_FALSE(form->isVisible());
}

TEST_F(TfrmApplicationUpdateWebEngine, FailedStartAsksAndYesOpensTheDownloadFolder)
{
    // A desktop opener that notes what it was asked to open.
    const QString bin = TestEnvironment::newFolder(QStringLiteral("bin"));
    const QString opened = bin + QStringLiteral("/opened");
    QFile opener(bin + QStringLiteral("/xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\necho \"$@\" > '" + QFile::encodeName(opened) + "'\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));

    Serve("this is no program\n");
    TScriptedPrompter prompter({mrYes});
    ASSERT_NO_FATAL_FAILURE(Show());
    form->btnUpgrade->click();
    ASSERT_EQ(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Last().message, "An error occured. Do you want to open folder with downloaded updates?");
    EXPECT_EQ(prompter.Last().type, mtConfirmation);
    EXPECT_EQ(prompter.Last().buttons, TMsgDlgButtons({mbYes, mbNo}));
    ASSERT_TRUE(EventWait::Until([&] { return !FileRead(opened).isEmpty(); }, 30000));
    EXPECT_EQ(QString::fromLocal8Bit(FileRead(opened)).trimmed(), form->SetupFile().Folder());
    EXPECT_TRUE(form->isVisible());
}
