#pragma once

// The web page on Qt WebEngine: a QWebEngineView on its own off-the-record profile, so that nothing
// a page leaves (cache, cookies, history, storage) reaches the disk; page URLs may carry a client
// token. The view keeps WebEngine's refusals: downloads are not accepted, new windows are not
// opened, remote pages do not reach local files. Scripts run in the page's main world through
// WebPageScriptWrap. Page script errors reach Qt's log with the page URL masked (httpUrlLogText). Main thread only; owned by the window that shows it.
//
// Only the programs, the setup library and their integration test link this unit (its own CMake
// target, platform_webengine): everything else sees TWebPage.

#include "Platform/Browser/WebPage.h"
// WebEngineApplicationPrepare, which a host of this page calls.
#include "Platform/Browser/WebPageModule.h"

#include <QPointer>

#include <memory>

class QWebEngineProfile;
class QWebEngineView;

class TWebEnginePage : public TWebPage
{
public:
    TWebEnginePage();
    ~TWebEnginePage() override;

    QWidget *ViewGet() const override;
    void Load(const QUrl &url) override;
    void HtmlSet(const QString &html, const QUrl &baseUrl) override;
    void ScriptRun(const QString &expression, TScriptCallback callback) override;

private:
    // Expires first when the page goes, so that answers WebEngine still delivers are dropped.
    std::shared_ptr<TWebEnginePage *> m_self;
    // Outlives the view and its page.
    std::unique_ptr<QWebEngineProfile> m_profile;
    // Freed with the page, or earlier with the window it was placed in.
    QPointer<QWebEngineView> m_view;
};

// Installs TWebEnginePage as the factory of WebPageCreate.
void WebEnginePageFactoryInstall();
