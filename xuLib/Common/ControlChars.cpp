/*
 * Finds and strips C0 control characters and DEL, testing each UTF-16 code unit.
 */
#include "xuLib/Common/ControlChars.h"

#include <algorithm>

namespace {

bool IsControlChar(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

} // namespace

bool ControlCharsContain(const QString &text)
{
    return std::any_of(text.begin(), text.end(), IsControlChar);
}

QString ControlCharsRemove(const QString &text)
{
    // Text without control characters is returned as is, without building a copy.
    if (!ControlCharsContain(text))
        return text;
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        if (!IsControlChar(c))
            clean.append(c);
    }
    return clean;
}
