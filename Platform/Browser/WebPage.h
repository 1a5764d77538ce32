#pragma once

// The page a window shows from the web: load a URL, set HTML with a base URL, and run scripts in
// the page's own (main) world, each answered later with a result or an error. The document calls
// (text, element by id, value by id or name, a page function) are scripts run through ScriptRun; a
// fake page may answer them from its own model instead. Main thread only.
//
// Contract of every implementation:
// - Answers and "load finished" come later from the event loop, never inside the call that asked.
// - A script that throws, calls a missing function or does not run at all (the page navigated
//   away meanwhile) answers with an error result, never with a value.
// - Nothing is called back once the page is destroyed, so an owner may free its page (and itself)
//   while answers are pending.
// The page trusts nothing it shows: answers are bounded in length (ValueLengthMax, TextLengthMax)
// and callers check what they take from them.
//
// The programs install the factory (WebEngine/WebEnginePage.h); tests install a fake.

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QWidget;

// The answer to one script run.
struct TWebScriptResult
{
    bool ok = false;
    // The script's value when ok: a bool, number or string; invalid for null and undefined.
    QVariant value;
    // What went wrong when not ok.
    QString error;
};

class TWebPage
{
public:
    using TScriptCallback = std::function<void(const TWebScriptResult &result)>;
    using TLoadFinishedEvent = std::function<void(bool ok)>;

    // Longest string an element value or a page function's result answers with; longer ones are
    // cut to ValueLengthMax + 1 characters, so a caller can tell them apart.
    static constexpr int ValueLengthMax = 4096;
    // Longest document text answered; longer texts are cut.
    static constexpr int TextLengthMax = 1 << 20;

    TWebPage() = default;
    virtual ~TWebPage() = default;
    TWebPage(const TWebPage &) = delete;
    TWebPage &operator=(const TWebPage &) = delete;

    // The view to place in a window; owned by the page, which frees it (a layout may hold it).
    virtual QWidget *ViewGet() const = 0;
    virtual void Load(const QUrl &url) = 0;
    // Replaces the document; relative links resolve against the base URL.
    virtual void HtmlSet(const QString &html, const QUrl &baseUrl) = 0;
    // Runs a JavaScript expression in the page's main world and answers with its value.
    virtual void ScriptRun(const QString &expression, TScriptCallback callback) = 0;

    // The document's visible text ("" for none).
    virtual void DocumentTextGet(TScriptCallback callback);
    // True when the document has an element with that id.
    virtual void ElementByIdExists(const QString &id, TScriptCallback callback);
    // The value of the element with that id (an input's value, else its text); invalid when none.
    virtual void ElementValueById(const QString &id, TScriptCallback callback);
    // The value of the first element of that name; invalid when none.
    virtual void ElementValueByName(const QString &name, TScriptCallback callback);
    // Calls the page's global function without arguments and answers with what it returns.
    virtual void FunctionCall(const QString &name, TScriptCallback callback);

    // Called with true when a load (or HtmlSet) ends with the document shown, false when it failed
    // or was given up.
    void OnLoadFinishedSet(TLoadFinishedEvent handler) { m_onLoadFinished = std::move(handler); }

protected:
    void LoadFinishedNotify(bool ok);

private:
    TLoadFinishedEvent m_onLoadFinished;
};

// Makes a page for a window.
using TWebPageFactory = std::function<std::unique_ptr<TWebPage>()>;
// Installs the factory (none: pages can no longer be made); returns the one it replaces.
TWebPageFactory WebPageFactorySet(TWebPageFactory factory);
// A page from the installed factory; raises an exception when none is installed.
std::unique_ptr<TWebPage> WebPageCreate();

// The expression wrapped so that it always answers with an object {ok, value} or {ok: false, error}:
// a thrown error becomes its text, a value other than a bool, number or string becomes its text,
// and texts are cut to TextLengthMax. Implementations run this in place of the bare expression.
QString WebPageScriptWrap(const QString &expression);
// The result of a wrapped expression's answer; anything but such an object is an error.
TWebScriptResult WebPageScriptResult(const QVariant &answer);
