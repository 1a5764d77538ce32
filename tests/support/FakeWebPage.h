#pragma once

// A web page for tests: plays pages described in code instead of running a browser. A test serves
// documents by URL; each document holds its text, its elements (id, name, value) and its script
// functions written in C++. The document calls of TWebPage are answered from the document shown;
// ScriptRun runs nothing and answers with an error. HtmlSet shows a document made from the HTML
// (its text without tags, an element for every id="..." attribute).
//
// As the real page does, the fake answers and finishes loads later, from the event loop, in the
// order they were asked for, and calls nothing back once it is freed. A test may hold answers back
// to act while they are pending. Main thread only.
//
//     TFakeWebPageFactory pages([](const QUrl &url) -> std::optional<TFakeWebDocument> { ... });
//     ... a window calls WebPageCreate() and gets a TFakeWebPage ...
//     EventWait::Until([&] { return pages.Page() && pages.Page()->Document().text == "Ready"; });

#include "Platform/Browser/WebPage.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QObject;

struct TFakeWebElement
{
    QString id;
    QString name;
    QString value;
};

class TFakeWebPage;

struct TFakeWebDocument
{
    // A page function: what it returns, or an error result as if it threw.
    using TFunction = std::function<TWebScriptResult(TFakeWebPage &page)>;

    QString text;
    QList<TFakeWebElement> elements;
    QMap<QString, TFunction> functions;

    TFakeWebDocument &Element(const QString &id, const QString &name, const QString &value);
    TFakeWebDocument &Function(const QString &name, TFunction function);
};

// What a page function returns, and what a thrown error gives.
TWebScriptResult FakeWebValue(const QVariant &value);
TWebScriptResult FakeWebError(const QString &error);

class TFakeWebPage : public TWebPage
{
public:
    // The document at a URL; none makes the load fail.
    using TServer = std::function<std::optional<TFakeWebDocument>(const QUrl &url)>;

    explicit TFakeWebPage(TServer server);
    ~TFakeWebPage() override;

    QWidget *ViewGet() const override;
    void Load(const QUrl &url) override;
    void HtmlSet(const QString &html, const QUrl &baseUrl) override;
    void ScriptRun(const QString &expression, TScriptCallback callback) override;
    void DocumentTextGet(TScriptCallback callback) override;
    void ElementByIdExists(const QString &id, TScriptCallback callback) override;
    void ElementValueById(const QString &id, TScriptCallback callback) override;
    void ElementValueByName(const QString &name, TScriptCallback callback) override;
    void FunctionCall(const QString &name, TScriptCallback callback) override;

    const TFakeWebDocument &Document() const { return m_document; }
    // The URL of the last load asked for.
    const QUrl &Url() const { return m_url; }
    // Every load and call in order: "Load <url>", "HtmlSet", "ScriptRun", "DocumentTextGet",
    // "ElementByIdExists <id>", "ElementValueById <id>", "ElementValueByName <name>",
    // "FunctionCall <name>".
    const QStringList &Calls() const { return m_calls; }

    // Loads (and HtmlSet) wait until Release; answers go on.
    void LoadsHold() { m_holdLoads = true; }
    // From the first call whose text starts with this on, loads and answers wait until Release.
    void HoldFrom(const QString &call) { m_holdFrom = call; }
    // Delivers what waits, in order (later, from the event loop), and holds nothing more.
    void Release();
    int Pending() const { return int(m_pending.size()); }

private:
    friend class TFakeWebPageFactory;

    // Delivers later, or keeps the delivery while held.
    void Post(bool load, std::function<void()> delivery);
    void Answer(TScriptCallback callback, std::function<TWebScriptResult()> result);
    // The value of the first element that matches, cut as the real page cuts it.
    void ElementValueAnswer(std::function<bool(const TFakeWebElement &element)> match, TScriptCallback callback);

    TServer m_server;
    TFakeWebDocument m_document;
    QUrl m_url;
    QStringList m_calls;
    bool m_holdLoads = false;
    QString m_holdFrom;
    bool m_holding = false;
    QList<std::function<void()>> m_pending;
    // Deliveries are posted to it; freeing it drops those not yet delivered.
    std::unique_ptr<QObject> m_context;
    // Freed with the page, or earlier with the window it was placed in.
    QPointer<QWidget> m_view;
    // Expires when the page is freed.
    std::shared_ptr<TFakeWebPage *> m_self;
};

// Makes every page a TFakeWebPage on the server while it lives, and keeps the last one made.
class TFakeWebPageFactory
{
public:
    explicit TFakeWebPageFactory(TFakeWebPage::TServer server);
    ~TFakeWebPageFactory();
    TFakeWebPageFactory(const TFakeWebPageFactory &) = delete;
    TFakeWebPageFactory &operator=(const TFakeWebPageFactory &) = delete;

    // The page made last, null before the first and once it is freed.
    TFakeWebPage *Page() const;
    int PagesMade() const { return m_made; }

private:
    TWebPageFactory m_previous;
    std::shared_ptr<std::weak_ptr<TFakeWebPage *>> m_last = std::make_shared<std::weak_ptr<TFakeWebPage *>>();
    int m_made = 0;
};
