// Screenshots of the updater's window and boxes for a developer to look at (not a test). Run under
// xvfb-run with the output folder as argument: the update window on the fake service's page, the
// download failure box, the connect failure box and the main program's "No updates found" box.
#include "Platform/Browser/WebEngine/WebEnginePage.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "Source/Forms/SV_Resources.h"
#include "Tools/PictoLinkUpdate/ApplicationUpdateForm.h"
#include "Tools/PictoLinkUpdate/CRC64.h"
#include "Tools/PictoLinkUpdate/UpdaterStart.h"
#include "tests/support/EventWait.h"
#include "tests/support/FakeUpdateService.h"
#include "tests/support/TestEnvironment.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/DialogsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

QString g_folder;

void Save(QWidget *widget, const QString &name)
{
    widget->grab().save(g_folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    QGuiApplication::primaryScreen()->grabWindow(0).save(g_folder + QLatin1Char('/') + name
                                                         + QStringLiteral("-screen.png"));
}

// Shows the box and saves it while it is open.
void BoxShot(const QString &name, const std::function<void()> &show)
{
    QTimer::singleShot(500, [name] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        Save(box, name);
        box->close();
    });
    show();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: xvfb-run -a update_shots <output folder>\n");
        return 2;
    }
    TestEnvironment::setUp();
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    WebEngineApplicationPrepare();
    TApplicationExt application(argc, argv);
    g_folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_folder);
    MessageDialogPrompterInstall();
    WebEnginePageFactoryInstall();
    QApplication::setApplicationDisplayName(UpdaterApplicationTitle);
    ResourcesGet()->SkinApply();

    FakeUpdateService service;
    ServiceHostSet(service.host());
    const QByteArray setup = "#!/bin/sh\nexit 0\n";
    service.setupSet({200, setup});
    service.pageSet(FakeUpdateService::page(service.setupURL(), QStringLiteral("TfrmSV_Main=Kivo Rizi"),
                                            StrCRC64Hex(setup)));
    {
        TfrmApplicationUpdate form(service.checkURL() + QStringLiteral("&clinc=0"));
        form.show();
        EventWait::Until([&] { return form.btnUpgrade->isVisible(); }, 90000);
        EventWait::For(1500);
        Save(&form, QStringLiteral("update-window"));
        // Plain http is refused unless allowed: the download failure box over the window.
        BoxShot(QStringLiteral("download-failed"), [&] { form.btnUpgrade->click(); });
    }
    BoxShot(QStringLiteral("cannot-connect"), [] {
        MessageBoxShow(QStringLiteral("Cannot connect to server"), UpdaterApplicationTitle, mtError, {mbOK});
    });
    QApplication::setApplicationDisplayName(QStringLiteral("Kivo Rizi"));
    BoxShot(QStringLiteral("no-updates"),
            [] { MessageDlgEx(QStringLiteral("No updates found"), mtInformation, {mbOK}, 0); });
    ResourcesFree();
    TestEnvironment::tearDown();
    return 0;
}
