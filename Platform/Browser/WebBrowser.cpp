/*
 * Writes documents and the placeholder into a TWebPage, and asks the page by script whether the
 * placeholder is showing.
 */
#include "Platform/Browser/WebBrowser.h"

#include "Platform/Browser/WebPage.h"

void WebBrowser_DocumentWrite(TWebPage &page, const QString &html, const QUrl &baseUrl)
{
    page.HtmlSet(html.isEmpty() ? QStringLiteral("&nbsp;") : html, baseUrl);
}

void WebBrowser_PleaseWaitShow(TWebPage &page)
{
    WebBrowser_DocumentWrite(page, QStringLiteral("<html><body style=\"overflow:hidden; border:none\">"
                                                  "<div id=\"%1\">Please wait...</div></body></html>")
                                       .arg(WebBrowser_PleaseWaitId));
}

void WebBrowser_PleaseWaitShown(TWebPage &page, std::function<void(bool shown)> answer)
{
    page.ElementByIdExists(WebBrowser_PleaseWaitId, [answer = std::move(answer)](const TWebScriptResult &result) {
        // A failed script, or any value other than true, answers false.
        answer(result.ok && result.value.toBool());
    });
}
