#pragma once

// Checking the text of an edit against a kind of value before a dialog takes it: a refused text
// gives a warning naming the text and the field, puts the focus into the edit and ends the
// caller's action with the silent EAbort. Main thread only; the text is the user's, checked here
// and never interpreted further.

#include <QString>

class QLineEdit;

enum TEditValueKind {
    evkNotEmpty,
    evkInteger,
    evkCurrency,
    evkFloat,
    evkDate,
    evkTime,
    evkEMail,
    evkNoDigits,
};

// Whether the text is a value of the kind (dates, times and numbers in the system's format).
bool EditValueAccepted(const QString &text, TEditValueKind kind);
// "'<text>' is not a valid value for <field> field. " and the kind's rule.
QString EditValueRefusalText(const QString &text, TEditValueKind kind, const QString &fieldName);
// True when the edit's text is accepted; else the warning, the focus in the edit, then EAbort.
bool EditValueValidate(QLineEdit *edit, TEditValueKind kind, const QString &fieldName);
// The warning of a refused edit, the focus in the edit, then EAbort.
[[noreturn]] void EditValueRefuse(QLineEdit *edit, const QString &message);
