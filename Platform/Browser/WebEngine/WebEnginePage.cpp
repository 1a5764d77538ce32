#include "Platform/Browser/WebEngine/WebEnginePage.h"

#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

TWebEnginePage::TWebEnginePage()
    : m_self(std::make_shared<TWebEnginePage *>(this)),
      // No storage name: off the record.
      m_profile(std::make_unique<QWebEngineProfile>()),
      m_view(new QWebEngineView)
{
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    auto *page = new QWebEnginePage(m_profile.get(), m_view);
    m_view->setPage(page);
    const std::weak_ptr<TWebEnginePage *> self = m_self;
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [self](bool ok) {
        if (const auto alive = self.lock())
            (*alive)->LoadFinishedNotify(ok);
    });
}

TWebEnginePage::~TWebEnginePage()
{
    m_self.reset();
    delete m_view.data();
}

QWidget *TWebEnginePage::ViewGet() const
{
    return m_view;
}

void TWebEnginePage::Load(const QUrl &url)
{
    m_view->page()->load(url);
}

void TWebEnginePage::HtmlSet(const QString &html, const QUrl &baseUrl)
{
    m_view->page()->setHtml(html, baseUrl);
}

void TWebEnginePage::ScriptRun(const QString &expression, TScriptCallback callback)
{
    const std::weak_ptr<TWebEnginePage *> self = m_self;
    m_view->page()->runJavaScript(WebPageScriptWrap(expression), QWebEngineScript::MainWorld,
                                  [self, callback = std::move(callback)](const QVariant &answer) {
                                      if (self.expired())
                                          return;
                                      callback(WebPageScriptResult(answer));
                                  });
}

void WebEngineApplicationPrepare()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void WebEnginePageFactoryInstall()
{
    WebPageFactorySet([] { return std::make_unique<TWebEnginePage>(); });
}
