/*
 * Converts key names to and from the %XX form used in section lines, and checks text for lone
 * surrogate halves before it is stored.
 */
#include "Platform/Registry/RegistryName.h"

#include "Platform/Registry/Registry.h"

QString RegistryNameEncode(const QString &name)
{
    QString result;
    result.reserve(name.size());
    for (const QChar c : name) {
        // Each escaped character is below 0x80, so two uppercase hex digits of its UTF-16 unit
        // suffice: "a/b" becomes "a%2Fb".
        if (c == u'%' || c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            result += QString::asprintf("%%%02X", c.unicode());
        else
            result += c;
    }
    return result;
}

namespace {

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

QString RegistryNameDecode(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Needs two characters after the "%": "%4" at the end or "%zz" stays literal, while in
        // "a%2Fb" high is 2 and low is 15, giving 0x2F "/".
        const int high = text.at(i) == u'%' && i + 2 < text.size() ? HexDigit(text.at(i + 1)) : -1;
        const int low = high < 0 ? -1 : HexDigit(text.at(i + 2));
        if (low >= 0) {
            result += QChar(char16_t(high * 16 + low));
            i += 2;
        } else {
            result += text.at(i);
        }
    }
    return result;
}

void RegistryTextCheck(const QString &text, const QString &what)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A high half followed by a low half is one valid character and both are skipped; any
        // other surrogate is a lone half.
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair)
            ++i;
        else if (c.isSurrogate())
            throw ERegistryException(QStringLiteral("Can't store %1: it is not valid Unicode text").arg(what));
    }
}
