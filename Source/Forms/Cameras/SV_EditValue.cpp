/*
 * Checks an edit's text against a value kind before a dialog uses it. EditValueAccepted decides
 * and EditValueRefusalText words the rule. EditValueValidate ties them to EditValueRefuse, which
 * warns, focuses the edit and throws EAbort, so a refused value never reaches the caller's next
 * step.
 */
#include "Source/Forms/Cameras/SV_EditValue.h"

#include "Platform/Runtime/Exception.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/Common/DateTimeExt.h"
#include "xuLib/Common/StringExt.h"

#include <QLineEdit>
#include <QLocale>
#include <QTime>

namespace {

QString KindRuleText(TEditValueKind kind)
{
    switch (kind) {
    case evkNotEmpty: return QStringLiteral("Value must be not empty");
    case evkInteger: return QStringLiteral("Value must be Integer");
    case evkCurrency: return QStringLiteral("Value must be Currency");
    case evkFloat: return QStringLiteral("Value must be Float");
    case evkDate: return QStringLiteral("Value must be Date");
    case evkTime: return QStringLiteral("Value must be Time");
    case evkEMail: return QStringLiteral("Value must be EMail");
    case evkNoDigits: return QStringLiteral("Value must be string with no numerical characters");
    }
    return {};
}

bool NumberAccepted(const QString &text)
{
    bool ok = false;
    // The system locale is tried first, then the C locale. So "1.5" is accepted even where the
    // system writes decimals with a comma.
    QLocale::system().toDouble(text.trimmed(), &ok);
    if (!ok)
        QLocale::c().toDouble(text.trimmed(), &ok);
    return ok;
}

bool TimeAccepted(const QString &text)
{
    const QLocale locale = QLocale::system();
    // The short format is tried, then the long one, then ISO 8601 (for example "14:30:00") as the
    // last fallback.
    for (const QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat})
        if (locale.toTime(text.trimmed(), format).isValid())
            return true;
    return QTime::fromString(text.trimmed(), Qt::ISODate).isValid();
}

} // namespace

bool EditValueAccepted(const QString &text, TEditValueKind kind)
{
    switch (kind) {
    // The text is not trimmed here, so a text of only spaces counts as not empty.
    case evkNotEmpty: return !text.isEmpty();
    case evkInteger: {
        bool ok = false;
        text.trimmed().toInt(&ok);
        return ok;
    }
    case evkCurrency:
    case evkFloat: return NumberAccepted(text);
    // Only the format from ShortDateFormatGet is accepted; no other date format is tried.
    case evkDate: return QLocale::system().toDate(text.trimmed(), ShortDateFormatGet()).isValid();
    case evkTime: return TimeAccepted(text);
    case evkEMail: {
        // Only the yes/no answer is used; the check's error text is thrown away.
        QString errorText;
        return EmailAddressCheck(text, errorText);
    }
    case evkNoDigits:
        // Only the ASCII digits 0 to 9 refuse the text; other numerals pass.
        for (const QChar c : text)
            if (c >= u'0' && c <= u'9')
                return false;
        return true;
    }
    return false;
}

QString EditValueRefusalText(const QString &text, TEditValueKind kind, const QString &fieldName)
{
    return QStringLiteral("'%1' is not a valid value for %2 field. ").arg(text, fieldName) + KindRuleText(kind);
}

bool EditValueValidate(QLineEdit *edit, TEditValueKind kind, const QString &fieldName)
{
    if (EditValueAccepted(edit->text(), kind))
        return true;
    // EditValueRefuse never returns, so this function either returns true or throws.
    EditValueRefuse(edit, EditValueRefusalText(edit->text(), kind, fieldName));
}

void EditValueRefuse(QLineEdit *edit, const QString &message)
{
    PrompterGet().Prompt({message, mtWarning, {mbOK}, 0, bpRequestOrder, edit->window(), {}});
    // The focus moves only into an edit that can take it, so a disabled or unfocusable edit is
    // left as it is.
    if (edit->isEnabled() && edit->focusPolicy() != Qt::NoFocus) {
        edit->show();
        edit->setFocus(Qt::OtherFocusReason);
    }
    // The warning has already been shown, so the caller's action ends through the exception
    // without a second message.
    throw EAbort(message);
}
