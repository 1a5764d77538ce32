#pragma once

// Helpers of the windows that show web pages: writing a document and the "Please wait..."
// placeholder shown until a page arrives. Main thread only; they work on any TWebPage.
//
// A page always has a document, so no call waits for one to appear.

#include <QString>
#include <QUrl>

#include <functional>

class TWebPage;

// The id of the placeholder's one element.
inline const QString WebBrowser_PleaseWaitId = QStringLiteral("idPleaseWait");

// Replaces the document with the HTML; relative links resolve against the base URL. An empty
// text becomes "&nbsp;".
void WebBrowser_DocumentWrite(TWebPage &page, const QString &html, const QUrl &baseUrl = QUrl());
// Shows the placeholder page.
void WebBrowser_PleaseWaitShow(TWebPage &page);
// Answers true when the document is the placeholder, false when not or on any error.
void WebBrowser_PleaseWaitShown(TWebPage &page, std::function<void(bool shown)> answer);
