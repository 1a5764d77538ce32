/*
 * Converts a TRegistryTree to the store file's line-based text and back. RegistryTextMake writes a
 * bracketed header for each section that has a path, then one quoted-name=value line per value.
 * RegistryTextParse trims each decoded line and tracks the current path from the header lines. It
 * passes every name and value to the tree's Set, using Unquote and ValueParse to undo QuoteAppend
 * and ValueAppend. A bad line only marks the result damaged; the lines after it still load.
 */
#include "Platform/Registry/RegistryText.h"

#include "Platform/Registry/RegistryName.h"

#include <QLocale>
#include <QStringDecoder>

namespace {

const QString DwordPrefix = QStringLiteral("dword:");
const QString HexPrefix = QStringLiteral("hex:");
const QString DoublePrefix = QStringLiteral("double:");

// Appends the text quoted; the characters that need no escape go in as runs.
void QuoteAppend(QString &out, QStringView text)
{
    out += u'"';
    // run marks the start of the stretch not yet copied. Each escaped character first copies
    // text[run, i) and then moves run past itself. Control characters other than CR, LF and tab,
    // and also 0x7f, become \xHH, so 0x01 gives \x01. Code units from 0x80 up are copied as they
    // are.
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c != 0x7f && c != u'\\' && c != u'"')
            continue;
        out += text.mid(run, i - run);
        run = i + 1;
        switch (c) {
        case u'\\': out += u"\\\\"; break;
        case u'"': out += u"\\\""; break;
        case u'\r': out += u"\\r"; break;
        case u'\n': out += u"\\n"; break;
        case u'\t': out += u"\\t"; break;
        default: out += QString::asprintf("\\x%02X", unsigned(c));
        }
    }
    out += text.mid(run);
    out += u'"';
}

bool IsHex(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7f || !isxdigit(c.unicode()))
            return false;
    }
    return true;
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the closing quote. False when
// there is none or an escape is incomplete.
bool Unquote(QStringView line, qsizetype &pos, QString &result)
{
    result.clear();
    for (++pos; pos < line.size(); ++pos) {
        QChar c = line.at(pos);
        if (c == u'"') {
            ++pos;
            return true;
        }
        if (c == u'\\') {
            if (++pos >= line.size())
                return false;
            c = line.at(pos);
            switch (c.unicode()) {
            case 'r': c = u'\r'; break;
            case 'n': c = u'\n'; break;
            case 't': c = u'\t'; break;
            case 'x':
                // Both hex digits must be on the line: a trailing "\x4" fails, while "\x41" gives
                // 'A'.
                if (!IsHex(line.mid(pos + 1, 2)) || pos + 2 >= line.size())
                    return false;
                c = QChar(line.mid(pos + 1, 2).toUShort(nullptr, 16));
                pos += 2;
                break;
            default: break;
            }
        }
        result += c;
    }
    return false;
}

// Appends the value's text.
void ValueAppend(QString &out, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
        // The int's 32-bit pattern is written as eight lowercase hex digits, so -1 becomes
        // ffffffff.
        out += DwordPrefix + QString::asprintf("%08x", static_cast<quint32>(value.toInt()));
        break;
    case QMetaType::QByteArray:
        out += HexPrefix + QString::fromLatin1(value.toByteArray().toHex(','));
        break;
    case QMetaType::Double:
        // Seventeen significant digits in the C format let a double parse back to the same value.
        out += DoublePrefix + QString::number(value.toDouble(), 'g', 17);
        break;
    default:
        QuoteAppend(out, value.toString());
    }
}

// A value's text as ValueAppend writes it; ok is cleared when the text has a kind's prefix or quote
// but does not parse as that kind.
QVariant ValueParse(QStringView text, bool &ok)
{
    ok = true;
    if (text.startsWith(u'"')) {
        qsizetype pos = 0;
        QString value;
        ok = Unquote(text, pos, value) && pos == text.size();
        return value;
    }
    if (text.startsWith(DwordPrefix)) {
        const QStringView digits = text.mid(DwordPrefix.size());
        // At most eight hex digits; the int gets back the 32-bit pattern that ValueAppend wrote.
        ok = !digits.isEmpty() && digits.size() <= 8 && IsHex(digits);
        return static_cast<int>(digits.toUInt(nullptr, 16));
    }
    if (text.startsWith(HexPrefix)) {
        const QStringView bytes = text.mid(HexPrefix.size());
        // Each comma-separated part must be exactly two hex digits. Empty parts are skipped, so
        // "hex:" alone gives an empty array.
        for (const QStringView pair : bytes.split(u',', Qt::SkipEmptyParts))
            ok = ok && pair.size() == 2 && IsHex(pair);
        return QByteArray::fromHex(bytes.toLatin1());
    }
    // The C locale reads a dot as the decimal point whatever the user's locale is.
    if (text.startsWith(DoublePrefix))
        return QLocale::c().toDouble(text.mid(DoublePrefix.size()), &ok);
    // Text written by hand without quotes stays a string.
    return text.toString();
}

// The key names of a section line's text.
QStringList SectionPath(QStringView text)
{
    // Empty parts are dropped, so a doubled or trailing backslash adds no level. Each part is
    // decoded back to its key name.
    QStringList path;
    for (const QStringView part : text.split(u'\\', Qt::SkipEmptyParts))
        path += RegistryNameDecode(part.toString());
    return path;
}

} // namespace

bool RegistryTextParse(const QByteArray &bytes, TRegistryTree &tree)
{
    tree = TRegistryTree();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    bool damaged = decoder.hasError() || bytes.contains('\0');
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    QStringList path;
    for (const QStringView whole : QStringView(text).split(u'\n')) {
        const QStringView line = whole.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // A header without its closing bracket marks the text damaged. The path still changes,
            // to whatever lies between the header's first and last characters.
            damaged = damaged || !line.endsWith(u']');
            path = SectionPath(line.mid(1, line.size() - 2));
            continue;
        }
        qsizetype pos = 0;
        QString name;
        if (!line.startsWith(u'"') || !Unquote(line, pos, name)) {
            damaged = true;
            continue;
        }
        const QStringView rest = line.mid(pos).trimmed();
        if (!rest.startsWith(u'=')) {
            damaged = true;
            continue;
        }
        bool ok = false;
        const QVariant value = ValueParse(rest.mid(1).trimmed(), ok);
        if (!ok) {
            damaged = true;
            continue;
        }
        // Lines before any header have an empty path and go to the root key. A name that appears
        // again overwrites the earlier value.
        tree.Set(path, name, value);
    }
    return !damaged;
}

QByteArray RegistryTextMake(const TRegistryTree &tree)
{
    QString text;
    for (const TRegistrySection &section : tree.Sections()) {
        // The root section has an empty path and gets no header. Its folded key is empty, so it
        // comes first in the map and its lines head the text.
        if (!section.path.isEmpty()) {
            QStringList encoded;
            for (const QString &name : section.path)
                encoded += RegistryNameEncode(name);
            text += u'[' + encoded.join(u'\\') + QStringLiteral("]\n");
        }
        for (const TRegistryValue &value : section.values) {
            QuoteAppend(text, value.name);
            text += u'=';
            ValueAppend(text, value.value);
            text += u'\n';
        }
        text += u'\n';
    }
    return text.toUtf8();
}
