/*
 * Fakes a web page by answering every page call from an in-memory document instead of a browser.
 * Load asks the server callback for a document and HtmlSet builds one from markup; each call
 * appends a line to m_calls and queues its answer on the event loop through Post, so callbacks and
 * load notifications arrive later and never inside the call. Post can hold answers back until
 * Release queues them in their original order. The factory installs itself as the page factory,
 * keeps a weak handle to the last page it made, and restores the previous factory when destroyed.
 */
#include "tests/support/FakeWebPage.h"

#include <QObject>
#include <QRegularExpression>
#include <QWidget>

// Returns the document so that Element and Function calls can be chained.
TFakeWebDocument &TFakeWebDocument::Element(const QString &id, const QString &name, const QString &value)
{
    elements.append({id, name, value});
    return *this;
}

TFakeWebDocument &TFakeWebDocument::Function(const QString &name, TFunction function)
{
    functions.insert(name, std::move(function));
    return *this;
}

TWebScriptResult FakeWebValue(const QVariant &value)
{
    return {true, value, QString()};
}

TWebScriptResult FakeWebError(const QString &error)
{
    return {false, QVariant(), error};
}

// m_context receives every queued delivery; m_self holds this page's address and is handed to the
// factory to be watched weakly.
TFakeWebPage::TFakeWebPage(TServer server)
    : m_server(std::move(server)), m_context(std::make_unique<QObject>()), m_view(new QWidget),
      m_self(std::make_shared<TFakeWebPage *>(this))
{
}

TFakeWebPage::~TFakeWebPage()
{
    // Reset first so the factory's Page() reads null; deleting m_context then discards queued
    // deliveries, which capture this, before they can run.
    m_self.reset();
    delete m_view.data();
}

QWidget *TFakeWebPage::ViewGet() const
{
    return m_view;
}

void TFakeWebPage::Load(const QUrl &url)
{
    m_calls.append(QStringLiteral("Load ") + url.toString());
    m_url = url;
    Post(true, [this, url] {
        // With no server, or a server that returns nothing, the previous document stays and the
        // load is reported as failed.
        std::optional<TFakeWebDocument> document = m_server ? m_server(url) : std::nullopt;
        if (document)
            m_document = std::move(*document);
        LoadFinishedNotify(document.has_value());
    });
}

void TFakeWebPage::HtmlSet(const QString &html, const QUrl &)
{
    m_calls.append(QStringLiteral("HtmlSet"));
    TFakeWebDocument document;
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    // Only &nbsp; is decoded; other entities stay as written. For example, '<p
    // id="x">Hi&nbsp;there</p>' gives the text "Hi there" and one element "x".
    document.text = QString(html).remove(tag).replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    static const QRegularExpression id(QStringLiteral("\\bid\\s*=\\s*\"([^\"]*)\""));
    for (auto match = id.globalMatch(html); match.hasNext();)
        document.Element(match.next().captured(1), QString(), QString());
    Post(true, [this, document] {
        m_document = document;
        LoadFinishedNotify(true);
    });
}

void TFakeWebPage::ScriptRun(const QString &, TScriptCallback callback)
{
    m_calls.append(QStringLiteral("ScriptRun"));
    // Always answers with an error, since no script is run.
    Answer(std::move(callback), [] { return FakeWebError(QStringLiteral("the fake page runs no scripts")); });
}

void TFakeWebPage::DocumentTextGet(TScriptCallback callback)
{
    m_calls.append(QStringLiteral("DocumentTextGet"));
    Answer(std::move(callback), [this] { return FakeWebValue(m_document.text); });
}

void TFakeWebPage::ElementByIdExists(const QString &id, TScriptCallback callback)
{
    m_calls.append(QStringLiteral("ElementByIdExists ") + id);
    Answer(std::move(callback), [this, id] {
        for (const TFakeWebElement &element : m_document.elements)
            if (element.id == id)
                return FakeWebValue(true);
        return FakeWebValue(false);
    });
}

void TFakeWebPage::ElementValueById(const QString &id, TScriptCallback callback)
{
    m_calls.append(QStringLiteral("ElementValueById ") + id);
    ElementValueAnswer([id](const TFakeWebElement &element) { return element.id == id; }, std::move(callback));
}

void TFakeWebPage::ElementValueByName(const QString &name, TScriptCallback callback)
{
    m_calls.append(QStringLiteral("ElementValueByName ") + name);
    ElementValueAnswer([name](const TFakeWebElement &element) { return element.name == name; }, std::move(callback));
}

void TFakeWebPage::ElementValueAnswer(std::function<bool(const TFakeWebElement &element)> match,
                                      TScriptCallback callback)
{
    Answer(std::move(callback), [this, match = std::move(match)] {
        for (const TFakeWebElement &element : m_document.elements)
            if (match(element))
                return FakeWebValue(element.value.left(ValueLengthMax + 1));
        return FakeWebValue(QVariant());
    });
}

void TFakeWebPage::FunctionCall(const QString &name, TScriptCallback callback)
{
    m_calls.append(QStringLiteral("FunctionCall ") + name);
    // Run when answered, so that a load the function starts comes after its answer.
    Answer(std::move(callback), [this, name] {
        // Looked up at delivery, so the function comes from the document current then, not at the
        // time of the call.
        const TFakeWebDocument::TFunction function = m_document.functions.value(name);
        if (!function)
            return FakeWebError(QStringLiteral("ReferenceError: %1 is not defined").arg(name));
        return function(*this);
    });
}

void TFakeWebPage::Release()
{
    // Hold settings are cleared before requeuing, so the released deliveries are not held again.
    m_holdLoads = false;
    m_holdFrom.clear();
    m_holding = false;
    for (std::function<void()> &delivery : std::exchange(m_pending, {}))
        QMetaObject::invokeMethod(m_context.get(), std::move(delivery), Qt::QueuedConnection);
}

void TFakeWebPage::Post(bool load, std::function<void()> delivery)
{
    // m_holdFrom is a prefix of the latest call line, which is the line of the call now posting.
    // Once matched, holding stays on until Release, so every later delivery waits as well.
    if (!m_holdFrom.isEmpty() && !m_calls.isEmpty() && m_calls.last().startsWith(m_holdFrom))
        m_holding = true;
    if (m_holding || (load && m_holdLoads)) {
        m_pending.append(std::move(delivery));
        return;
    }
    QMetaObject::invokeMethod(m_context.get(), std::move(delivery), Qt::QueuedConnection);
}

void TFakeWebPage::Answer(TScriptCallback callback, std::function<TWebScriptResult()> result)
{
    // The result is computed only at delivery, so it reflects the document at that moment.
    Post(false, [callback = std::move(callback), result = std::move(result)] { callback(result()); });
}

TFakeWebPageFactory::TFakeWebPageFactory(TFakeWebPage::TServer server)
{
    // Records each new page's m_self so Page() can tell when that page is gone, and counts the
    // pages made.
    m_previous = WebPageFactorySet([this, server = std::move(server)]() -> std::unique_ptr<TWebPage> {
        auto page = std::make_unique<TFakeWebPage>(server);
        *m_last = page->m_self;
        ++m_made;
        return page;
    });
}

TFakeWebPageFactory::~TFakeWebPageFactory()
{
    // Puts back the factory that was installed before this one.
    WebPageFactorySet(std::move(m_previous));
}

TFakeWebPage *TFakeWebPageFactory::Page() const
{
    // Null when no page was made or the last one has been destroyed.
    const std::shared_ptr<TFakeWebPage *> page = m_last->lock();
    return page ? *page : nullptr;
}
