/*
 * Builds the JavaScript behind TWebPage's document calls and sends each through the
 * implementation's ScriptRun. It also holds the one installed page factory and wraps and unwraps
 * script answers. Text that reaches a script is always turned into a literal by ScriptString, so
 * an id or name never becomes code. WebPageScriptWrap turns an expression into an {ok, value} or
 * {ok: false, error} object, and WebPageScriptResult reads that object back into a
 * TWebScriptResult. An implementation runs the first and passes the engine's answer to the second.
 */
#include "Platform/Browser/WebPage.h"

#include "Platform/Runtime/Exception.h"

#include <QVariantMap>

#include <utility>

namespace {

// A function-local static exists from its first use by WebPageFactorySet or WebPageCreate,
// whatever the order of static initialisation.
TWebPageFactory &Factory()
{
    static TWebPageFactory factory;
    return factory;
}

// A JavaScript string literal holding the text, safe to place anywhere in an expression.
QString ScriptString(const QString &text)
{
    QString literal = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c.isLetterOrNumber() && c.unicode() < 0x80)
            literal += c;
        else
            literal += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return literal + QLatin1Char('"');
}

// The value of an element of the document, or null: an input's value, else its text, cut so that
// an over-long value still shows as over-long.
QString ElementValueExpression(const QString &elementExpression)
{
    // The element expression is the argument of the inner function, so it is evaluated once.
    // Slicing to ValueLengthMax + 1 lets a caller that sees more than ValueLengthMax characters
    // know the value was cut.
    return QStringLiteral("(function(e){if(!e)return null;"
                          "var v=('value' in e&&typeof e.value==='string')?e.value:e.textContent;"
                          "return String(v).slice(0,%2);})(%1)")
        .arg(elementExpression, QString::number(TWebPage::ValueLengthMax + 1));
}

} // namespace

void TWebPage::DocumentTextGet(TScriptCallback callback)
{
    // innerText gives only rendered text. A document without a root element answers the empty
    // string rather than null.
    ScriptRun(QStringLiteral("document.documentElement?String(document.documentElement.innerText).slice(0,%1):\"\"")
                  .arg(TextLengthMax),
              std::move(callback));
}

void TWebPage::ElementByIdExists(const QString &id, TScriptCallback callback)
{
    // The comparison with !== null makes the answer a bool, never the element itself.
    ScriptRun(QStringLiteral("document.getElementById(%1)!==null").arg(ScriptString(id)), std::move(callback));
}

void TWebPage::ElementValueById(const QString &id, TScriptCallback callback)
{
    ScriptRun(ElementValueExpression(QStringLiteral("document.getElementById(%1)").arg(ScriptString(id))),
              std::move(callback));
}

void TWebPage::ElementValueByName(const QString &name, TScriptCallback callback)
{
    // Only the first element of that name is read. On an empty list [0] gives undefined, which the
    // helper turns into null.
    ScriptRun(ElementValueExpression(QStringLiteral("document.getElementsByName(%1)[0]").arg(ScriptString(name))),
              std::move(callback));
}

void TWebPage::FunctionCall(const QString &name, TScriptCallback callback)
{
    // Looked up on the window, so that a missing function is an error like any other.
    ScriptRun(QStringLiteral("(function(n){var f=window[n];"
                             "if(typeof f!=='function')throw new TypeError(n+' is not a function');"
                             "var v=f();return typeof v==='string'?v.slice(0,%2):v;})(%1)")
                  .arg(ScriptString(name), QString::number(ValueLengthMax + 1)),
              std::move(callback));
}

void TWebPage::LoadFinishedNotify(bool ok)
{
    // A copy: the handler may free the page.
    if (const TLoadFinishedEvent handler = m_onLoadFinished)
        handler(ok);
}

TWebPageFactory WebPageFactorySet(TWebPageFactory factory)
{
    // std::exchange hands back the factory it replaces, so a test can install a fake and later
    // restore the previous factory.
    return std::exchange(Factory(), std::move(factory));
}

std::unique_ptr<TWebPage> WebPageCreate()
{
    // An empty std::function means no factory is installed, including after WebPageFactorySet was
    // given an empty one.
    if (!Factory())
        throw Exception(QStringLiteral("No web page factory is installed"));
    return Factory()();
}

QString WebPageScriptWrap(const QString &expression)
{
    // Objects, arrays and other non-primitive values become String(v); for example [1,2] answers
    // "1,2". Error texts are cut to ValueLengthMax, and values are cut to TextLengthMax.
    return QStringLiteral("(function(){try{var v=(%1);"
                          "if(v!==null&&v!==undefined&&typeof v!=='boolean'&&typeof v!=='number')"
                          "v=String(v).slice(0,%2);"
                          "return{ok:true,value:v};}"
                          "catch(e){return{ok:false,error:String(e).slice(0,%3)};}})()")
        // One pass, so that a "%" in the expression stays as it is.
        .arg(expression, QString::number(TWebPage::TextLengthMax), QString::number(TWebPage::ValueLengthMax));
}

TWebScriptResult WebPageScriptResult(const QVariant &answer)
{
    TWebScriptResult result;
    const QVariantMap map = answer.toMap();
    // The type id is checked as well, because toMap of a non-map variant gives an empty map. An
    // answer without an ok key, such as one from a script that never ran, becomes an error.
    if (answer.typeId() != QMetaType::QVariantMap || !map.contains(QStringLiteral("ok"))) {
        result.error = QStringLiteral("The script did not run");
        return result;
    }
    result.ok = map.value(QStringLiteral("ok")).toBool();
    if (!result.ok) {
        result.error = map.value(QStringLiteral("error")).toString();
        return result;
    }
    const QVariant value = map.value(QStringLiteral("value"));
    // An invalid or Nullptr-typed value leaves result.value invalid, so null and undefined answer
    // alike.
    if (value.isValid() && value.typeId() != QMetaType::Nullptr)
        result.value = value;
    return result;
}
