/*
 * Implements TWebPage on a QWebEngineView whose page logs only script errors, with the URL masked.
 * Each page shares a pointer to itself with its callbacks. The destructor drops that pointer
 * first, so load and script answers that arrive later are ignored.
 */
#include "Platform/Browser/WebEngine/WebEnginePage.h"

#include "Platform/Http/HttpUrl.h"

#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace {

// WebEngine's own console log names the page's full URL, whose query may hold a client token:
// script errors are logged with the URL masked and without the page's text.
class TMaskedConsolePage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &, int lineNumber,
                                  const QString &sourceID) override
    {
        // Only errors are logged, and the message text itself is never printed.
        if (level == ErrorMessageLevel)
            qWarning().noquote() << QStringLiteral("Page script error in %1, line %2")
                                        .arg(httpUrlLogText(sourceID), QString::number(lineNumber));
    }
};

} // namespace

TWebEnginePage::TWebEnginePage()
    : m_self(std::make_shared<TWebEnginePage *>(this)),
      // No storage name: off the record.
      m_profile(std::make_unique<QWebEngineProfile>()),
      m_view(new QWebEngineView)
{
    // Parented to the view, so deleting the view deletes the page; the profile is passed in and
    // outlives both.
    auto *page = new TMaskedConsolePage(m_profile.get(), m_view);
    m_view->setPage(page);
    const std::weak_ptr<TWebEnginePage *> self = m_self;
    // The page is the connection's context, so the connection ends when the page is deleted.
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [self](bool ok) {
        if (const auto alive = self.lock())
            (*alive)->LoadFinishedNotify(ok);
    });
}

TWebEnginePage::~TWebEnginePage()
{
    // Reset before the view goes, so answers delivered during teardown find the pointer expired.
    // The profile, a member, is destroyed only after this body, which is after the view and the
    // page.
    m_self.reset();
    // If the hosting window has already deleted the view, the QPointer is null and the delete does
    // nothing.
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

void WebEnginePageFactoryInstall()
{
    WebPageFactorySet([] { return std::make_unique<TWebEnginePage>(); });
}
