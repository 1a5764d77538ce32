/*
 * Tests the update window against a fake web-page factory that serves one document at a fixed URL,
 * and against a fake update service for the setup download. Each test builds a TUpdateWindow and
 * waits in Read until the form has asked the page for apphash or has closed. It then checks the
 * values the form took from the page, its visibility and the message boxes recorded by a scripted
 * prompter. Download cases point the service host at the fake service and write AllowHttpDownload
 * to settings before the upgrade button is clicked.
 */
#include "Tools/PictoLinkUpdate/ApplicationUpdateForm.h"

#include "Source/Base/SV_ServiceURLs.h"
#include "Source/Base/SV_Settings.h"
#include "Tools/PictoLinkUpdate/CRC64.h"
#include "tests/support/EventWait.h"
#include "tests/support/FakeRemoteAccessService.h"
#include "tests/support/FakeUpdateService.h"
#include "tests/support/FakeWebPage.h"
#include "tests/support/ScriptedPrompter.h"
#include "xuLib/GUI/Common/HTTPProgressForm.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The fake factory matches this exact string, so any other URL the form loads gets no document.
const QString pageURL = QStringLiteral("http://127.0.0.1:1/default.asp?S=cu&clinc=0");
// A small script whose CRC64 hex is the expected hash in the download cases.
const QByteArray setupBody = "#!/bin/sh\nexit 0\n";

// The update page as the fake page shows it: the document's text and the three values.
TFakeWebDocument Page(const std::optional<QString> &setupURL, const std::optional<QString> &appList,
                      const std::optional<QString> &appHash, const QString &text = QStringLiteral("Update Info"))
{
    TFakeWebDocument document;
    document.text = text;
    // An element is added only when a value is given, so nullopt tests a missing element and ""
    // tests an empty one.
    if (setupURL)
        document.Element(QStringLiteral("setupurl"), QStringLiteral("setupurl"), *setupURL);
    if (appList)
        document.Element(QStringLiteral("applist"), QStringLiteral("applist"), *appList);
    if (appHash)
        document.Element(QStringLiteral("apphash"), QStringLiteral("apphash"), *appHash);
    return document;
}

// The update window on a fake page that serves one document at the page URL (none: the load fails).
struct TUpdateWindow
{
    explicit TUpdateWindow(std::optional<TFakeWebDocument> document)
        : pages([document](const QUrl &url) -> std::optional<TFakeWebDocument> {
              if (url.toString() != pageURL)
                  return std::nullopt;
              return document;
          }),
          form(pageURL, [] { return TDateTime(46001); })
    {
        form.show();
    }

    // Waits until the page has been read (or the window has closed).
    bool Read()
    {
        const bool asked = EventWait::Until([&] {
            // Failure paths hide the form, so waiting ends there too; otherwise it ends once the
            // page has been asked for apphash.
            return !form.isVisible()
                   || (pages.Page() && pages.Page()->Calls().contains(QStringLiteral("ElementValueById apphash")));
        });
        // A further 50 ms lets the events after that read be handled before the checks; the result
        // is still whether the wait succeeded.
        EventWait::For(50);
        return asked;
    }

    TFakeWebPageFactory pages;
    TfrmApplicationUpdate form;
};

} // namespace

TEST(TfrmApplicationUpdate, FormShowsItsControlsAndLoadsThePageAfterThePlaceholder)
{
    TUpdateWindow window(Page(std::nullopt, std::nullopt, std::nullopt));
    ASSERT_TRUE(window.Read());
    EXPECT_EQ(window.form.windowTitle(), "Kivo Rizi Upgrade");
    EXPECT_EQ(window.form.minimumSize(), QSize(400, 350));
    EXPECT_EQ(window.form.btnUpgrade->text(), "&Upgrade");
    EXPECT_EQ(window.form.btnClose->text(), "&Close");
    // The placeholder HTML is set first, and only then is the page URL loaded.
    EXPECT_EQ(window.pages.Page()->Calls().mid(0, 2), QStringList({"HtmlSet", "Load " + pageURL}));
    window.form.btnCloseClick();
    EXPECT_FALSE(window.form.isVisible());
}

TEST(TfrmApplicationUpdate, PageValuesSetAddressProgramsAndHash)
{
    const QString address = QStringLiteral("https://download.kivorizi.example/KivoSetup.exe");
    const struct
    {
        const char *name;
        TFakeWebDocument page;
        bool upgradeShown;
        QString setupURL;
        TAOS programs;
        QString hash;
    } cases[] = {
        {"all three", Page(address, "TfrmSV_Main=Kivo Rizi|TfrmSVP_Main=Kivo Rizi Player", "995DC9BBDF1939FA"), true,
         address, {"TfrmSV_Main", "Kivo Rizi", "TfrmSVP_Main", "Kivo Rizi Player"}, "995DC9BBDF1939FA"},
        {"no setupurl", Page(std::nullopt, "A=b", "H"), false, "", {"A", "b"}, "H"},
        {"empty setupurl", Page("", "A=b", "H"), false, "", {"A", "b"}, "H"},
        {"applist A=b=c", Page(address, "A=b=c", "H"), true, address, {"A", "b=c"}, "H"},
        {"no applist, no apphash", Page(address, std::nullopt, std::nullopt), true, address,
         {"TfrmSV_Main", "Kivo Rizi"}, ""},
        {"an over-long address counts as empty", Page(QString(TWebPage::ValueLengthMax + 1, u'x'), "A=b", "H"), false,
         "", {"A", "b"}, "H"},
    };
    // The cases show the button is shown only with a non-empty setup URL, pairs in applist split
    // at the first "=", a missing applist falls back to the main program alone, and a value longer
    // than ValueLengthMax counts as empty.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TUpdateWindow window(c.page);
        ASSERT_TRUE(window.Read());
        EXPECT_TRUE(window.form.isVisible());
        // isVisibleTo checks the button's own visibility within the form.
        EXPECT_EQ(window.form.btnUpgrade->isVisibleTo(&window.form), c.upgradeShown);
        EXPECT_EQ(window.form.SetupURL(), c.setupURL);
        EXPECT_EQ(window.form.Programs(), c.programs);
        EXPECT_EQ(window.form.ExpectedHash(), c.hash);
    }
}

TEST(TfrmApplicationUpdate, FailedLoadOrTheActionCanceledPageEndsTheUpdater)
{
    const struct
    {
        const char *name;
        std::optional<TFakeWebDocument> page;
        bool unavailable;
    } cases[] = {
        {"load failure", std::nullopt, true},
        {"action canceled page", Page(std::nullopt, std::nullopt, std::nullopt, "Navigation\nAction canceled\n"), true},
        {"the words inside another word", Page(std::nullopt, std::nullopt, std::nullopt, "Action canceledX"), false},
    };
    // The third case shows the phrase only counts on its own, not as part of a longer word.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedPrompter prompter(c.unavailable ? QList<int>{mrOk} : QList<int>{});
        TUpdateWindow window(c.page);
        ASSERT_TRUE(window.Read());
        ASSERT_EQ(prompter.Prompts().size(), c.unavailable ? 1 : 0);
        // The unavailable box also closes the window.
        EXPECT_EQ(window.form.isVisible(), !c.unavailable);
        if (c.unavailable) {
            EXPECT_EQ(prompter.Last().message, "Service is temporary unavailable. Please try again later");
            EXPECT_EQ(prompter.Last().type, mtError);
            EXPECT_EQ(prompter.Last().buttons, TMsgDlgButtons({mbOK}));
        }
    }
}

TEST(TfrmApplicationUpdate, EveryDownloadRefusalShowsOneBoxAndKeepsThePage)
{
    FakeUpdateService service;
    ServiceHostSet(service.host());
    const QString hash = StrCRC64Hex(setupBody);
    const QString closed =
        QStringLiteral("http://127.0.0.1:%1/KivoSetup").arg(FakeRemoteAccessService::closedPort());
    const struct
    {
        const char *name;
        LoopbackHttpServer::Reply reply;
        QString url;
        std::optional<QString> hash;
        // With allowHttp 0, the fake service's plain-http setup URL is refused.
        int allowHttp;
    } cases[] = {
        {"lower-case hash", {200, setupBody}, service.setupURL(), hash.toLower(), 1},
        {"Err: body", {200, "Err:" + setupBody}, service.setupURL(), StrCRC64Hex("Err:" + setupBody), 1},
        {"status 500", {500, setupBody}, service.setupURL(), hash, 1},
        {"no apphash", {200, setupBody}, service.setupURL(), std::nullopt, 1},
        {"closed port", {200, setupBody}, closed, hash, 1},
        {"plain http", {200, setupBody}, service.setupURL(), hash, 0},
    };
    // Every case must be refused: a lower-case hash, an "Err:" body even with its own matching
    // hash, status 500, no hash, a refused connection and plain http when disallowed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TSV_Settings().WriteInteger(SV_Upgrade::Section, SV_Upgrade::AllowHttpDownload, c.allowHttp);
        service.setupSet(c.reply);
        TUpdateWindow window(Page(c.url, std::nullopt, c.hash));
        ASSERT_TRUE(window.Read());
        // The prompter is made after Read, so it records only the download's box.
        TScriptedPrompter prompter({mrOk});
        window.form.btnUpgrade->click();
        ASSERT_EQ(prompter.Prompts().size(), 1);
        EXPECT_EQ(prompter.Last().message, "Can't download setup file");
        EXPECT_EQ(prompter.Last().type, mtError);
        EXPECT_TRUE(window.form.isVisible());
        EXPECT_TRUE(window.form.SetupFile().path.isEmpty());
    }
    // No KivoSetup-* folder stays in the temporary folder after any refused case.
    EXPECT_EQ(QDir(QDir::tempPath()).entryList({QStringLiteral("KivoSetup-*")}, QDir::Dirs), QStringList());
}

TEST(TfrmApplicationUpdate, FailedReadShowsTheBoxButACancelWhileReadingShowsNothing)
{
    FakeUpdateService service;
    ServiceHostSet(service.host());
    TSV_Settings().WriteInteger(SV_Upgrade::Section, SV_Upgrade::AllowHttpDownload, 1);
    TUpdateWindow window(Page(service.setupURL(), std::nullopt, StrCRC64Hex(setupBody)));
    ASSERT_TRUE(window.Read());

    LoopbackHttpServer::Reply cut(200, setupBody);
    // closeAfter cuts the reply short, so the read fails after it has started.
    cut.closeAfter = 4;
    service.setupSet(cut);
    {
        TScriptedPrompter prompter({mrOk});
        window.form.btnUpgrade->click();
        ASSERT_EQ(prompter.Prompts().size(), 1);
        EXPECT_EQ(prompter.Last().message, "Can't download setup file");
    }

    LoopbackHttpServer::Reply stalled(200, setupBody);
    // The headers arrive but the body never does, so the progress dialog stays in its receiving
    // phase until canceled.
    stalled.stallAfterHead = true;
    service.setupSet(stalled);
    // The user cancels once the dialog shows the body being received.
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        auto *progress = qobject_cast<TfrmHTTPProgress *>(QApplication::activeModalWidget());
        // Clicking only once the title starts with "Receiving" makes the cancel land during the
        // body read rather than before it.
        if (progress && progress->windowTitle().startsWith(QStringLiteral("Receiving")))
            progress->btnCancel->click();
    });
    cancel.start(50);
    // A prompter with no answers, so any box would show up in Prompts.
    TScriptedPrompter prompter;
    window.form.btnUpgrade->click();
    EXPECT_TRUE(prompter.Prompts().isEmpty());
    EXPECT_TRUE(window.form.isVisible());
    EXPECT_TRUE(window.form.SetupFile().path.isEmpty());
}

TEST(TfrmApplicationUpdate, SecondUpdaterBringsTheWindowBack)
{
    TUpdateWindow window(Page(std::nullopt, std::nullopt, std::nullopt));
    ASSERT_TRUE(window.Read());
    window.form.showMinimized();
    // Calling the handler directly stands in for the message a second updater sends; it must
    // restore the minimized window.
    window.form.WMShowInstance();
    EXPECT_TRUE(window.form.isVisible());
    EXPECT_FALSE(window.form.windowState() & Qt::WindowMinimized);
}
