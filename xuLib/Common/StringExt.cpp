/*
 * String and array utilities: a 256-bit character set, range checks shared by the array functions,
 * search and sort over string (TAOS) and integer (TAOI) arrays, splitting of delimited section
 * strings with optional quoted fields, flat name/value arrays, substring search with skip tables
 * and whole-word rules, multi-pattern replacement, "<~name~>" tag substitution, e-mail/domain
 * validation, URL encoding and small conversions. The array functions take a 0-based from and a
 * count where -1 means "to the end". The Pos-style functions take and return 1-based positions,
 * with 0 for "not found".
 */
#include "xuLib/Common/StringExt.h"

#include "xuLib/Common/SysUtilsExt.h"

#include "Platform/Runtime/Exception.h"

#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <vector>

// ---------------------------------------------------------------------------------------------
// TCharSet

TCharSet::TCharSet(const char *members)
{
    // A null pointer or empty string gives an empty set; bytes are read as unsigned, so high bytes
    // land at 128..255.
    for (const char *p = members; p && *p; ++p)
        m_bits.set(static_cast<unsigned char>(*p));
}

TCharSet::TCharSet(const QString &members)
{
    for (QChar c : members)
        include(c);
}

// The set covers codes 0..255 only; a character such as U+20AC is silently not added.
TCharSet &TCharSet::include(QChar c)
{
    if (c.unicode() < 256)
        m_bits.set(c.unicode());
    return *this;
}

// Stops at 255 and adds nothing when last is below first.
TCharSet &TCharSet::includeRange(QChar first, QChar last)
{
    for (uint c = first.unicode(); c <= last.unicode() && c < 256; ++c)
        m_bits.set(c);
    return *this;
}

namespace {

// The even-length rule of name/value arrays.
void EvenLengthCheck(qsizetype length, const QString &name)
{
    // Delegates to AliquantValueCheck with divisor 2 and EOddValue as its type argument.
    AliquantValueCheck<EOddValue>(length, 2, name);
}

ushort AsciiUpper(ushort c)
{
    // Only a-z are folded; every other code unit is returned unchanged.
    return (c >= 'a' && c <= 'z') ? ushort(c - ('a' - 'A')) : c;
}

// Substring search inside text[lo, hi) with an optional whole-word rule and ASCII case folding.
class TSubSearch
{
public:
    // Keeps references to text and sub, so both must outlive the search object.
    TSubSearch(const QString &text, const QString &sub, int lo, int hi, bool ignoreCase, bool wholeWord,
               const TCharSet &delimiters)
        : m_text(text), m_sub(sub), m_lo(lo), m_hi(hi), m_ignoreCase(ignoreCase), m_wholeWord(wholeWord),
          m_delimiters(delimiters)
    {
    }

    // First match starting at or after start; -1 when none.
    int forward(int start, bool skipTable) const
    {
        const int m = int(m_sub.size());
        if (m == 0)
            return -1;
        // Short patterns use a plain left-to-right scan.
        if (!skipTable) {
            for (int i = start; i + m <= m_hi; ++i)
                if (matchesAt(i))
                    return i;
            return -1;
        }
        // A Horspool shift table indexed by the low byte of the folded character. For "abc",
        // skip['b']=1, skip['a']=2 and everything else 3. Low-byte collisions can only make a
        // shift shorter, never skip a match.
        std::array<int, 256> skip;
        skip.fill(m);
        for (int i = 0; i < m - 1; ++i)
            skip[key(m_sub.at(i))] = m - 1 - i;
        // The window advances by the shift of the text character under the pattern's last
        // position.
        for (int i = start; i + m <= m_hi; i += skip[key(m_text.at(i + m - 1))])
            if (matchesAt(i))
                return i;
        return -1;
    }

    // Last match ending at or before end; -1 when none.
    int backward(int end, bool skipTable) const
    {
        const int m = int(m_sub.size());
        if (m == 0)
            return -1;
        if (!skipTable) {
            for (int i = end - m; i >= m_lo; --i)
                if (matchesAt(i))
                    return i;
            return -1;
        }
        // Mirror table for scanning leftwards: each pattern character except the first maps to its
        // smallest index. For "abc", skip['b']=1, skip['c']=2 and all others 3; the window moves
        // left by the shift of its first text character.
        std::array<int, 256> skip;
        skip.fill(m);
        for (int i = m - 1; i > 0; --i)
            skip[key(m_sub.at(i))] = i;
        for (int i = end - m; i >= m_lo; i -= skip[key(m_text.at(i))])
            if (matchesAt(i))
                return i;
        return -1;
    }

private:
    ushort fold(QChar c) const { return m_ignoreCase ? AsciiUpper(c.unicode()) : c.unicode(); }
    int key(QChar c) const { return fold(c) & 0xFF; }

    bool matchesAt(int i) const
    {
        const int m = int(m_sub.size());
        // The bounds test comes first, so windows a skip moves outside [lo, hi) simply fail.
        if (i < m_lo || i + m > m_hi)
            return false;
        for (int k = m - 1; k >= 0; --k)
            if (fold(m_text.at(i + k)) != fold(m_sub.at(k)))
                return false;
        if (!m_wholeWord)
            return true;
        // The edges of the searched range count as word boundaries even when the text continues
        // beyond them.
        const bool startOk = i == m_lo || m_delimiters.contains(m_text.at(i - 1));
        const bool endOk = i + m == m_hi || m_delimiters.contains(m_text.at(i + m));
        return startOk && endOk;
    }

    const QString &m_text;
    const QString &m_sub;
    int m_lo;
    int m_hi;
    bool m_ignoreCase;
    bool m_wholeWord;
    TCharSet m_delimiters;
};

// The bytes a text is sent as: Windows-1252 where the code page holds the character, else UTF-8.
QByteArray WireBytes(const QString &text)
{
    // The whole text is tried first. On any encoding error it is redone per character (a surrogate
    // pair as one), falling back to UTF-8 only for characters outside the code page; in "a€✓", 'a'
    // and '€' get one byte each and '✓' gets three.
    QStringEncoder whole("windows-1252");
    QByteArray bytes = whole(text);
    if (!whole.hasError())
        return bytes;
    bytes.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate at the very end is encoded on its own.
        const qsizetype width = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString character = text.mid(i, width);
        QStringEncoder single("windows-1252");
        const QByteArray encoded = single(character);
        bytes += single.hasError() ? character.toUtf8() : encoded;
        i += width - 1;
    }
    return bytes;
}

QString QuotedStr(const QString &text)
{
    QString inner = text;
    inner.replace(u'\'', QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

// A label is 1..maxLength ASCII letters, digits or hyphens, with no hyphen at either end.
bool LabelValid(const QString &label, int maxLength)
{
    if (label.isEmpty() || label.size() > maxLength || label.startsWith(u'-') || label.endsWith(u'-'))
        return false;
    for (QChar c : label) {
        const ushort u = c.unicode();
        const bool ok = u == '-' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (!ok)
            return false;
    }
    return true;
}

// Mailbox parts also allow '_' and '+' and have no length limit of their own.
bool MailBoxPartValid(const QString &part)
{
    if (part.isEmpty() || part.startsWith(u'-') || part.endsWith(u'-'))
        return false;
    for (QChar c : part) {
        const ushort u = c.unicode();
        const bool ok = u == '-' || u == '_' || u == '+' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') ||
                        (u >= 'a' && u <= 'z');
        if (!ok)
            return false;
    }
    return true;
}

QString Quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// Labels are checked right to left: the top level up to 65 characters, then at least two labels
// required, the second level up to 63, the rest up to 65. "mail.example.com" passes, while
// "a..com" fails on the empty second level and "example.com." on the empty top level.
bool DomainCheck(const QString &domain, QString &errorText)
{
    if (domain.isEmpty()) {
        errorText = QStringLiteral("No Domain specified");
        return false;
    }
    const QStringList labels = domain.split(u'.');
    const QString &topLevel = labels.last();
    if (!LabelValid(topLevel, 65)) {
        errorText = Quoted(topLevel) + QStringLiteral(" is not a valid top level domain");
        return false;
    }
    if (labels.size() == 1) {
        errorText = QStringLiteral("Top level domains are not allowed");
        return false;
    }
    const QString &secondLevel = labels.at(labels.size() - 2);
    if (!LabelValid(secondLevel, 63)) {
        errorText = Quoted(secondLevel) + QStringLiteral(" is not a valid second level domain");
        return false;
    }
    for (qsizetype i = labels.size() - 3; i >= 0; --i) {
        if (!LabelValid(labels.at(i), 65)) {
            errorText = Quoted(labels.at(i)) + QStringLiteral(" is not a valid domain name");
            return false;
        }
    }
    return true;
}


} // namespace

// ---------------------------------------------------------------------------------------------
// Ranges

bool IndexCheck(const QString &callerName, int length, int index, bool raise)
{
    // An index is valid in [0, length), and index 0 is also accepted on an empty array so callers
    // can pass from=0 unconditionally.
    const bool valid = (index >= 0 && index < length) || (index == 0 && length == 0);
    if (!valid && raise)
        throw Exception(callerName + QStringLiteral(": Invalid AIndex parameter ") +
                        QStringLiteral("(ALength: %1, AIndex: %2)").arg(length).arg(index));
    return valid;
}

// Normalises count, where -1 means "the rest": length 10, from 7, count -1 gives 3, while count 4
// raises. Returns false when there is nothing to process.
bool RangeFromCountCheck(const QString &callerName, int length, int from, int &count)
{
    if (count < -1)
        throw Exception(callerName + QStringLiteral(": ACount should be either -1 or >= 0"));
    IndexCheck(callerName, length, from, true);
    if (count == -1)
        count = length - from;
    if (from + count > length)
        throw Exception(callerName + QStringLiteral(": Result is not within passed range ") +
                        QStringLiteral("(ALength: %1, AFrom: %2, ACount: %3)").arg(length).arg(from).arg(count));
    return length != 0 && count != 0;
}

bool RangeIterate(const QString &callerName, int length, int from, bool backward, int &count, int &start,
                  int &step)
{
    const bool result = RangeFromCountCheck(callerName, length, from, count);
    // Backward iteration reads from as an offset from the end: length 5, from 1 gives start 3 and
    // step -1.
    start = backward ? length - from - 1 : from;
    step = backward ? -1 : 1;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Arrays

int AOS_Insert(TAOS &array, const QString &text, int index)
{
    // Index -1 appends; an index equal to size is also allowed and appends.
    if (index == -1)
        index = int(array.size());
    if (index < 0 || index > array.size())
        throw Exception(QStringLiteral("AOS_Insert(): array index out of bounds (%1)").arg(index));
    array.insert(index, text);
    return index;
}

int AOS_Add(TAOS &array, const QString &text)
{
    array.append(text);
    return int(array.size()) - 1;
}

void AOS_AddArray(TAOS &array, const TAOS &items)
{
    array += items;
}

TAOS ArrayToAOS(std::initializer_list<QString> items)
{
    return TAOS(items);
}

void AOS_ElementPrefixAdd(TAOS &array, const QString &prefix, int from, bool backward, int count)
{
    int start = 0;
    int step = 0;
    if (!RangeIterate(QStringLiteral("AOS_ElementPrefixAdd()"), int(array.size()), from, backward, count, start,
                      step))
        return;
    for (int i = 0, k = start; i < count; ++i, k += step)
        array[k].prepend(prefix);
}

void AOS_ElementsProcess(TAOS &array, const std::function<QString(const QString &)> &function, int from,
                         bool backward, int count)
{
    int start = 0;
    int step = 0;
    if (!RangeIterate(QStringLiteral("AOS_ElementsProcess()"), int(array.size()), from, backward, count, start,
                      step))
        return;
    for (int i = 0, k = start; i < count; ++i, k += step)
        array[k] = function(array.at(k));
}

void AOS_Trim(TAOS &array)
{
    AOS_ElementsProcess(array, [](const QString &s) { return s.trimmed(); });
}

// With sorted, a binary lower-bound search leaves index at the insertion point even on a miss. An
// empty range gives from. Unsorted misses give -1.
bool AOS_Find3(const TAOS &array, const QString &value, int from, int count, bool sorted, bool caseInsensitive,
               int &index)
{
    if (!RangeFromCountCheck(QStringLiteral("AOS_Find3()"), int(array.size()), from, count)) {
        index = sorted ? from : -1;
        return false;
    }
    if (sorted) {
        int lo = from;
        int hi = from + count;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            // The array must be ordered by StrCompare with the same caseInsensitive flag,
            // otherwise the lower bound is meaningless.
            if (StrCompare(array.at(mid), value, caseInsensitive) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        index = lo;
        return lo < from + count && StrCompare(array.at(lo), value, caseInsensitive) == 0;
    }
    for (int i = from; i < from + count; ++i) {
        if (StrCompare(array.at(i), value, caseInsensitive) == 0) {
            index = i;
            return true;
        }
    }
    index = -1;
    return false;
}

bool AOI_Find2(const TAOI &array, qint32 value, int from, int count, bool sorted, int &index)
{
    if (!RangeFromCountCheck(QStringLiteral("AOI_Find2()"), int(array.size()), from, count)) {
        index = sorted ? from : -1;
        return false;
    }
    if (sorted) {
        const auto begin = array.begin() + from;
        const auto it = std::lower_bound(begin, begin + count, value);
        index = int(it - array.begin());
        return it != begin + count && *it == value;
    }
    for (int i = from; i < from + count; ++i) {
        if (array.at(i) == value) {
            index = i;
            return true;
        }
    }
    index = -1;
    return false;
}

int AOS_IndexOf(const TAOS &array, const QString &value, int from, int count, bool sorted, bool caseInsensitive)
{
    int index = -1;
    return AOS_Find3(array, value, from, count, sorted, caseInsensitive, index) ? index : -1;
}

int AOI_IndexOf(const TAOI &array, qint32 value, int from, int count, bool sorted)
{
    int index = -1;
    return AOI_Find2(array, value, from, count, sorted, index) ? index : -1;
}

// Returns a sorted copy; only [from, from+count) is reordered and equal elements may change
// relative order.
TAOS AOS_Sort2(const TAOS &array, int from, int count, bool caseInsensitive)
{
    TAOS result = array;
    if (RangeFromCountCheck(QStringLiteral("AOS_Sort2()"), int(array.size()), from, count))
        std::sort(result.begin() + from, result.begin() + from + count,
                  [caseInsensitive](const QString &a, const QString &b) {
                      return StrCompare(a, b, caseInsensitive) < 0;
                  });
    return result;
}

namespace {

TAOS SubArrayGet(const QString &callerName, const TAOS &array, int from, bool trim, const QString &elementTemplate,
                 bool backward, int count)
{
    TAOS result;
    int start = 0;
    int step = 0;
    if (!RangeIterate(callerName, int(array.size()), from, backward, count, start, step))
        return result;
    result.reserve(count);
    for (int i = 0, k = start; i < count; ++i, k += step) {
        const QString element = trim ? array.at(k).trimmed() : array.at(k);
        // A non-empty template has its "<~S~>" tag replaced by each element, so "[<~S~>]" turns
        // "x" into "[x]".
        result.append(elementTemplate.isEmpty() ? element
                                                : TagReplace(elementTemplate, QStringLiteral("S"), element));
    }
    return result;
}

} // namespace

TAOS AOS_SubArrayGet2(const TAOS &array, int from, bool trim, const QString &elementTemplate, bool backward,
                      int count)
{
    return SubArrayGet(QStringLiteral("AOS_SubArrayGet2()"), array, from, trim, elementTemplate, backward, count);
}

QString AOSToSectionString(const TAOS &array, const QString &delimiter, int count, int from,
                           const QString &elementTemplate, bool backward, bool trim, bool trailingDelimiter)
{
    const TAOS parts =
        SubArrayGet(QStringLiteral("AOSToSectionString()"), array, from, trim, elementTemplate, backward, count);
    QString result = parts.join(delimiter);
    // The trailing delimiter is added only when at least one part was produced.
    if (trailingDelimiter && !parts.isEmpty())
        result += delimiter;
    return result;
}

// Sorts an index permutation with the compare callback, then moves items with itemPut by following
// cycles. Position j receives original item order[j]: for [c,a,b], order is [1,2,0]; c goes to the
// spare, a to 0, b to 1, and the spare c to 2.
void ItemsSortByCallbacks(int first, int last, const TItemGetCallback &itemGet, const TItemPutCallback &itemPut,
                          const TItemsCompareCallback &compare, std::size_t itemSize, bool cache)
{
    const int n = last - first + 1;
    if (n < 2)
        return;
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::vector<char> bufferA(itemSize);
    std::vector<char> bufferB(itemSize);
    std::vector<char> cached(cache ? std::size_t(n) * itemSize : 0);
    std::vector<bool> fetched(cache ? n : 0, false);
    // Two buffers are needed because compare holds both items at once. With cache, each item is
    // fetched once into its own slot, and the slots keep the original values during placement.
    auto fetch = [&](int i, std::vector<char> &buffer) -> const void * {
        if (!cache) {
            itemGet(first + i, buffer.data());
            return buffer.data();
        }
        char *slot = cached.data() + std::size_t(i) * itemSize;
        if (!fetched[i]) {
            itemGet(first + i, slot);
            fetched[i] = true;
        }
        return slot;
    };
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return compare(fetch(a, bufferA), fetch(b, bufferB)) < 0; });

    // Place the items by following each cycle of the permutation with one spare buffer.
    std::vector<char> spare(itemSize);
    std::vector<bool> placed(n, false);
    for (int k = 0; k < n; ++k) {
        if (placed[k])
            continue;
        placed[k] = true;
        if (order[k] == k)
            continue;
        // Without the cache this reads the live slot; within a cycle, each slot is read before it
        // is overwritten.
        const void *startItem = fetch(k, bufferA);
        std::memcpy(spare.data(), startItem, itemSize);
        int j = k;
        while (order[j] != k) {
            const int source = order[j];
            itemPut(first + j, fetch(source, bufferB));
            placed[source] = true;
            j = source;
        }
        itemPut(first + j, spare.data());
    }
}

// ---------------------------------------------------------------------------------------------
// Section strings and name/value arrays

int SectionString_Count(const QString &text, const QString &delimiter, bool trailing)
{
    if (delimiter.isEmpty())
        throw Exception(QStringLiteral("SectionString_Count(): Empty delimiter passed"));
    if (text.isEmpty())
        return 0;
    int occurrences = 0;
    // Occurrences are counted without overlap: "aaa" with "aa" has one occurrence, so two
    // sections.
    for (qsizetype i = text.indexOf(delimiter); i >= 0; i = text.indexOf(delimiter, i + delimiter.size()))
        ++occurrences;
    // A trailing delimiter can be treated as a terminator: "a,b,c," gives 3 with trailing and 4
    // without.
    return occurrences + 1 - ((trailing && text.endsWith(delimiter)) ? 1 : 0);
}

// Quoted fields may contain the delimiter and doubled quotes. `a,"b,""c""",d` yields a / b,"c" /
// d. A quote that does not open a field, or text between a closing quote and the next delimiter,
// raises.
TAOS SectionStringToAOS(const QString &text, const QString &delimiter, bool trailing, bool trim, bool quotedFields,
                        QChar quoteChar)
{
    if (delimiter.isEmpty())
        throw Exception(QStringLiteral("SectionStringToAOS(): Empty delimiter passed"));
    TAOS fields;
    if (text.isEmpty())
        return fields;
    const int n = int(text.size());
    const int dl = int(delimiter.size());
    int pos = 0;
    bool restFollows = true;
    if (quotedFields) {
        auto invalid = [&text]() {
            return Exception(QStringLiteral("SectionStringToAOS(): Invalid string: ") + QuotedStr(text));
        };
        for (int q = int(text.indexOf(quoteChar, pos)); q >= 0; q = int(text.indexOf(quoteChar, pos))) {
            // A quote is accepted only at the start of the text or right after a delimiter.
            if (q != 0 && !(q >= dl && QStringView(text).mid(q - dl, dl) == delimiter))
                throw invalid();
            if (q > pos)
                fields += text.mid(pos, std::max(0, q - dl - pos)).split(delimiter, Qt::KeepEmptyParts);
            QString field;
            int j = q + 1;
            bool closed = false;
            while (j < n) {
                if (text.at(j) == quoteChar) {
                    if (j + 1 < n && text.at(j + 1) == quoteChar) {
                        field += quoteChar;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                field += text.at(j++);
            }
            fields += field;
            // An unclosed quote takes the rest of the text as its field, and a closing quote as
            // the last character ends parsing; either way no unquoted remainder is processed.
            if (!closed || j == n - 1) {
                restFollows = false;
                break;
            }
            if (QStringView(text).mid(j + 1, dl) != delimiter)
                throw invalid();
            // Parsing resumes after the closing quote and its delimiter, so a quote directly
            // following is the next field.
            pos = j + 1 + dl;
        }
    }
    if (restFollows) {
        TAOS rest = text.mid(pos).split(delimiter, Qt::KeepEmptyParts);
        if (trailing && text.endsWith(delimiter))
            rest.removeLast();
        fields += rest;
    }
    if (trim)
        AOS_Trim(fields);
    return fields;
}

// Only CRLF counts as a line break, and a final break gets no prefix after it: "a\r\nb\r\n" with
// "> " gives "> a\r\n> b\r\n".
QString TextLinesPrefixAdd(const QString &text, const QString &prefix)
{
    if (text.isEmpty())
        return text;
    const QString lineBreak = QStringLiteral("\r\n");
    const bool finalBreak = text.endsWith(lineBreak);
    QString body = finalBreak ? text.left(text.size() - 2) : text;
    body.replace(lineBreak, lineBreak + prefix);
    return prefix + body + (finalBreak ? lineBreak : QString());
}

void ValuesAOS_Add(TAOS &array, const QString &name, const QString &value)
{
    // Name/value arrays are flat, name at even and value at odd indexes, so their length must stay
    // even.
    EvenLengthCheck(array.size(), QStringLiteral("Length of ValuesAOS"));
    array << name << value;
}

int ValuesAOS_Count(const TAOS &array)
{
    EvenLengthCheck(array.size(), QStringLiteral("Length of ValuesAOS"));
    return int(array.size() / 2);
}

QString ValuesAOSToSectionString(const TAOS &array, const QString &delimiter, const QString &separator)
{
    const int pairs = ValuesAOS_Count(array);
    QStringList items;
    items.reserve(pairs);
    for (int i = 0; i < pairs; ++i)
        items.append(array.at(2 * i) + separator + array.at(2 * i + 1));
    return items.join(delimiter);
}

// Names and values are URL-encoded and joined query-style: ["a b", "1", "x", "&"] gives
// "a+b=1&x=%26".
QString ValuesAOSToValuesString(const TAOS &array)
{
    const int pairs = ValuesAOS_Count(array);
    QStringList items;
    items.reserve(pairs);
    for (int i = 0; i < pairs; ++i)
        items.append(URLEncode(array.at(2 * i)) + u'=' + URLEncode(array.at(2 * i + 1)));
    return items.join(u'&');
}

QString ValuesStringValueGet(const QString &text, const QString &name, const QString &delimiter,
                             const QString &separator)
{
    if (delimiter.isEmpty())
        throw Exception(QStringLiteral("ValuesStringValueGet(): Empty delimiter passed"));
    // Prepending the delimiter lets the first pair match like the others: "x=1;y=2", name "y", ";"
    // and "=" gives key ";y=" and result "2". The first match wins, matching is case-sensitive,
    // and a missing name returns empty.
    const QString whole = delimiter + text;
    const QString key = delimiter + name + separator;
    const qsizetype at = whole.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype start = at + key.size();
    const qsizetype end = whole.indexOf(delimiter, start);
    return whole.mid(start, end < 0 ? -1 : end - start);
}

// ---------------------------------------------------------------------------------------------
// Search and comparison

int PosEx(const QString &sub, const QString &text, int from, const TCharSet &wordDelimiters, bool wholeWord,
          int count)
{
    // from is 1-based and the search stays within count characters from there. The skip table is
    // used for patterns over two characters or whole-word searches. A miss gives -1+1 = 0.
    if (!RangeFromCountCheck(QStringLiteral("PosEx"), int(text.size()), from - 1, count) || sub.isEmpty())
        return 0;
    const int lo = from - 1;
    const TSubSearch search(text, sub, lo, lo + count, false, wholeWord, wordDelimiters);
    return search.forward(lo, sub.size() > 2 || wholeWord) + 1;
}

int PosB(const QString &sub, const QString &text, int from, const TCharSet &wordDelimiters, bool wholeWord,
         int count)
{
    const int length = int(text.size());
    if (!RangeFromCountCheck(QStringLiteral("PosB"), length, from - 1, count) || sub.isEmpty())
        return 0;
    // from counts from the end, with 1 meaning the whole text; count then limits how far back the
    // search reaches. The result is the 1-based start of the last match.
    const int hi = length - (from - 1);
    const TSubSearch search(text, sub, hi - count, hi, false, wholeWord, wordDelimiters);
    return search.backward(hi, sub.size() > 3 || wholeWord) + 1;
}

int PosFrom(const QString &sub, const QString &text, int from, int count)
{
    // A start past the end returns 0 rather than raising in the range check.
    if (from > text.size())
        return 0;
    if (!RangeFromCountCheck(QStringLiteral("PosFrom"), int(text.size()), from - 1, count) || sub.isEmpty())
        return 0;
    const int lo = from - 1;
    const TSubSearch search(text, sub, lo, lo + count, false, false, {});
    return search.forward(lo, sub.size() > 2) + 1;
}

int StringSubStringCount(const QString &text, const QString &sub, bool wholeWord, bool caseInsensitive,
                         const TCharSet &wordDelimiters, int count, int from)
{
    if (!RangeFromCountCheck(QStringLiteral("StringSubStringCount"), int(text.size()), from - 1, count) ||
        sub.isEmpty())
        return 0;
    // Case is ignored by lowercasing copies of both strings, not by ASCII folding.
    const QString haystack = caseInsensitive ? text.toLower() : text;
    const QString needle = caseInsensitive ? sub.toLower() : sub;
    const int lo = from - 1;
    const TSubSearch search(haystack, needle, lo, lo + count, false, wholeWord, wordDelimiters);
    int found = 0;
    // The next search starts after the whole match, so matches do not overlap: "aaaa" contains
    // "aa" twice.
    for (int at = search.forward(lo, true); at >= 0; at = search.forward(at + int(needle.size()), true))
        ++found;
    return found;
}

// Scans left to right, replacing the earliest occurrence among all old strings; ties go to the
// lower pair. Scanning resumes after the replaced text, so inserted text is never rescanned. With
// pairs cat→C, dog→D, "cat dog cat" gives "C D C" with rfReplaceAll and "C D cat" without.
QString StringReplaceMultiple(const QString &text, const TAOS &oldNewPairs, TReplaceFlags options, int count,
                              int from)
{
    if (!RangeFromCountCheck(QStringLiteral("StringReplaceMultiple()"), int(text.size()), from - 1, count))
        return text;
    EvenLengthCheck(oldNewPairs.size(), QStringLiteral("Length of StringRepalceMultiple2.ValuesList"));
    const int pairs = int(oldNewPairs.size() / 2);
    if (pairs == 0)
        return text;
    const bool replaceAll = options.testFlag(rfReplaceAll);
    const bool ignoreCase = options.testFlag(rfIgnoreCase);
    const int lo = from - 1;
    const int hi = lo + count;

    std::vector<int> next(pairs, -2); // -2: not searched yet, -1: no further occurrence
    std::vector<bool> retired(pairs, false);
    QString result = text.left(lo);
    int pos = lo;
    for (;;) {
        int best = -1;
        int bestPair = -1;
        for (int k = 0; k < pairs; ++k) {
            const QString &oldText = oldNewPairs.at(2 * k);
            if (oldText.isEmpty() || retired[k])
                continue;
            // -2 is below any pos, so a pair is always searched on its first visit. A cached hit
            // behind pos is stale because an earlier replacement overlapped it.
            if (next[k] != -1 && next[k] < pos) {
                // Without rfReplaceAll, a pair whose found occurrence was swallowed by another
                // replacement is retired rather than searched again.
                if (!replaceAll && next[k] >= 0) {
                    retired[k] = true;
                    continue;
                }
                const TSubSearch search(text, oldText, pos, hi, ignoreCase, false, {});
                next[k] = search.forward(pos, true);
            }
            if (next[k] >= 0 && (best < 0 || next[k] < best)) {
                best = next[k];
                bestPair = k;
            }
        }
        if (bestPair < 0)
            break;
        result += QStringView(text).mid(pos, best - pos);
        result += oldNewPairs.at(2 * bestPair + 1);
        pos = best + int(oldNewPairs.at(2 * bestPair).size());
        if (!replaceAll)
            retired[bestPair] = true;
    }
    result += QStringView(text).mid(pos);
    return result;
}

// Ordinal comparison of UTF-16 code units with ASCII-only case folding, where a shorter prefix
// sorts first: "abc" vs "ABD" ignoring case gives -1.
int StrCompare(const QString &a, const QString &b, bool caseInsensitive)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        ushort x = a.at(i).unicode();
        ushort y = b.at(i).unicode();
        if (caseInsensitive) {
            x = AsciiUpper(x);
            y = AsciiUpper(y);
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

namespace {
// The prefix/suffix helpers below use Qt's case folding, which covers more than StrCompare's ASCII
// folding.
Qt::CaseSensitivity Sensitivity(bool caseInsensitive)
{
    return caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
}
} // namespace

bool StrBeginsWith(const QString &text, const QString &prefix, bool caseInsensitive)
{
    return text.startsWith(prefix, Sensitivity(caseInsensitive));
}

bool StrEndsWith(const QString &text, const QString &suffix, bool caseInsensitive)
{
    return text.endsWith(suffix, Sensitivity(caseInsensitive));
}

bool StrPrefixRemoved(const QString &text, const QString &prefix, bool caseInsensitive, QString &result)
{
    const bool removed = StrBeginsWith(text, prefix, caseInsensitive);
    result = removed ? text.mid(prefix.size()) : text;
    return removed;
}

bool StrSuffixRemoved(const QString &text, const QString &suffix, bool caseInsensitive, QString &result)
{
    const bool removed = StrEndsWith(text, suffix, caseInsensitive);
    result = removed ? text.left(text.size() - suffix.size()) : text;
    return removed;
}

QString StrPrefixEnsure(const QString &text, const QString &prefix, bool caseInsensitive)
{
    return StrBeginsWith(text, prefix, caseInsensitive) ? text : prefix + text;
}

QString StrSuffixEnsure(const QString &text, const QString &suffix, bool caseInsensitive)
{
    return StrEndsWith(text, suffix, caseInsensitive) ? text : text + suffix;
}

QString StrLastCharRemove(const QString &text, QChar character)
{
    // Removes at most one trailing occurrence.
    return (!text.isEmpty() && text.back() == character) ? text.chopped(1) : text;
}

QString StrReverse(const QString &text)
{
    QString result = text;
    std::reverse(result.begin(), result.end());
    return result;
}

bool StrSplitAt(const QString &text, const QString &delimiter, QString &left, bool absentGoesRight,
                QString &right)
{
    const QString whole = text; // text may alias left or right
    // An empty delimiter counts as absent. Only the first occurrence splits; when there is none,
    // the whole text goes to left or, with absentGoesRight, to right.
    const qsizetype at = delimiter.isEmpty() ? -1 : whole.indexOf(delimiter);
    if (at < 0) {
        left = absentGoesRight ? QString() : whole;
        right = absentGoesRight ? whole : QString();
        return false;
    }
    left = whole.left(at);
    right = whole.mid(at + delimiter.size());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Tags, validation and conversions

QString TagsReplace(const QString &text, const TAOS &values)
{
    EvenLengthCheck(values.size(), QStringLiteral("Length of TagsReplace.ValuesList"));
    // Text shorter than "<~a~>" cannot hold a tag with a non-empty name.
    if (text.size() < 5)
        return text;
    QHash<QString, int> index;
    for (int i = 0; i + 1 < values.size(); i += 2) {
        const QString &name = values.at(i);
        // Empty names are skipped; a duplicate name raises with all pairs listed.
        if (name.isEmpty())
            continue;
        if (index.contains(name)) {
            QStringList pairs;
            for (int k = 0; k + 1 < values.size(); k += 2)
                pairs.append(values.at(k) + u'=' + values.at(k + 1));
            throw Exception(QStringLiteral("TagsReplace(): Duplicate tag name ") + Quoted(name) +
                            QStringLiteral("\r\n") + pairs.join(u'\r'));
        }
        index.insert(name, i + 1);
    }

    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    qsizetype at = text.indexOf(QLatin1String("<~"));
    while (at >= 0) {
        const qsizetype nameStart = at + 2;
        const qsizetype tilde = text.indexOf(u'~', nameStart);
        if (tilde < 0)
            break;
        // "<~~>" and a "<~" whose next '~' is not followed by '>' are not tags; the scan resumes
        // one character later.
        const bool isTag = tilde > nameStart && tilde + 1 < text.size() && text.at(tilde + 1) == u'>';
        if (!isTag) {
            at = text.indexOf(QLatin1String("<~"), at + 1);
            continue;
        }
        const auto found = index.constFind(text.mid(nameStart, tilde - nameStart));
        // Unknown tags stay in the text as they are. Replacement values are not rescanned, so a
        // value containing a tag is inserted literally: "Hi <~N~>!" with N=Bob gives "Hi Bob!".
        if (found != index.constEnd()) {
            result += QStringView(text).mid(copied, at - copied);
            result += values.at(found.value());
            copied = tilde + 2;
        }
        at = text.indexOf(QLatin1String("<~"), tilde + 2);
    }
    result += QStringView(text).mid(copied);
    return result;
}

QString TagReplace(const QString &text, const QString &name, const QString &value)
{
    return TagsReplace(text, TAOS{name, value});
}

bool EmailAddressCheck(const QString &address, QString &errorText)
{
    // The text is split at the first '@'. Without one, the mailbox is empty and the mailbox error
    // is reported.
    const qsizetype at = address.indexOf(u'@');
    const QString mailBox = at < 0 ? QString() : address.left(at);
    const QString domain = at < 0 ? address : address.mid(at + 1);
    // A mailbox is at most 64 characters of dot-separated valid parts; since an empty part fails,
    // a leading, trailing or doubled dot is rejected.
    bool mailBoxValid = !mailBox.isEmpty() && mailBox.size() <= 64;
    if (mailBoxValid) {
        for (const QString &part : mailBox.split(u'.'))
            mailBoxValid = mailBoxValid && MailBoxPartValid(part);
    }
    if (!mailBoxValid) {
        errorText = Quoted(mailBox) + QStringLiteral(" is not a valid Mail Box name");
        return false;
    }
    if (!DomainCheck(domain, errorText))
        return false;
    // errorText is cleared only on success; on failure it holds the first problem found.
    errorText.clear();
    return true;
}

bool FileNameCharsCheck(const QString &text)
{
    // Rejects empty names and any backslash, slash, colon, asterisk, question mark, double quote,
    // angle bracket or bar; nothing else is checked.
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    if (text.isEmpty())
        return false;
    return std::none_of(text.begin(), text.end(), [](QChar c) { return forbidden.contains(c); });
}

bool StrToBoolean(const QString &text)
{
    static const QStringList trueTexts = {QStringLiteral("ON"), QStringLiteral("1"),   QStringLiteral("-1"),
                                          QStringLiteral("TRUE"), QStringLiteral("T"), QStringLiteral("YES"),
                                          QStringLiteral("Y"),  QStringLiteral("CHECKED")};
    // The text is trimmed and upper-cased, then looked up in the list; anything else, including
    // "0" and "", is false.
    return trueTexts.contains(text.trimmed().toUpper());
}

bool StrIsInteger(const QString &text)
{
    bool ok = false;
    const QString t = text.trimmed();
    // "$FF" and "0xFF" parse as hex and " 12 " as decimal; the value must fit toInt's 32-bit
    // range, and "0x" alone fails.
    if (t.startsWith(u'$'))
        t.mid(1).toInt(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        t.mid(2).toInt(&ok, 16);
    else
        t.toInt(&ok, 10);
    return ok;
}

bool StrIsFloat(const QString &text)
{
    bool ok = false;
    QLocale c = QLocale::c();
    // The C locale fixes '.' as the decimal point and group separators are rejected: "1.5" is
    // true, "1,5" false.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    c.toDouble(text.trimmed(), &ok);
    return ok;
}

QByteArray URLEncode(const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray result;
    result.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        const uchar c = static_cast<uchar>(ch);
        // A zero byte would match strchr's terminator, hence the extra c != 0 test below.
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          std::strchr("!$'()*-.@_", c) != nullptr;
        // Letters, digits and !$'()*-.@_ are kept, a space becomes '+' and every other byte
        // becomes %XX in upper-case hex: "a b&" gives "a+b%26".
        if (kept && c != 0) {
            result += char(c);
        } else if (c == ' ') {
            result += '+';
        } else {
            result += '%';
            result += digits[c >> 4];
            result += digits[c & 0x0F];
        }
    }
    return result;
}

QString URLEncode(const QString &text)
{
    // Text goes through WireBytes first; the encoded output is pure ASCII, so fromLatin1
    // reproduces it exactly.
    return QString::fromLatin1(URLEncode(WireBytes(text)));
}

QString SymbolString(QChar character, int count)
{
    // A negative count raises; 0 gives an empty string.
    if (count < 0)
        throw Exception(QStringLiteral("SymbolString(): Invalid ACount parameter"));
    return QString(count, character);
}

QString StrCharsReplace(const QString &text, const TCharSet &characters, QChar newCharacter)
{
    QString result = text;
    for (QChar &c : result)
        if (characters.contains(c))
            c = newCharacter;
    return result;
}

QString StrCharReplace(const QString &text, QChar character, QChar newCharacter)
{
    QString result = text;
    result.replace(character, newCharacter);
    return result;
}

QString CharSetToStr(const TCharSet &characters)
{
    QString result;
    // Members are listed in ascending code order.
    for (ushort c = 0; c < 256; ++c)
        if (characters.contains(QChar(c)))
            result += QChar(c);
    return result;
}

QString StrCapitalizeWords(const QString &text)
{
    // Trims and lowercases everything, then uppercases an ASCII letter at the start or after a
    // space or comma: "  hELLO wORLD,foo" gives "Hello World,Foo".
    QString result = text.trimmed().toLower();
    for (qsizetype i = 0; i < result.size(); ++i) {
        const ushort c = result.at(i).unicode();
        const bool wordStart = i == 0 || result.at(i - 1) == u' ' || result.at(i - 1) == u',';
        if (wordStart && c >= 'a' && c <= 'z')
            result[i] = QChar(AsciiUpper(c));
    }
    return result;
}

QString RandomString(int length, QChar lowest, QChar highest)
{
    if (length < 0)
        throw Exception(QStringLiteral("RandomString(): Invalid ALength parameter"));
    if (highest < lowest)
        throw Exception(QStringLiteral("RandomString(): Invalid character range"));
    QString result(length, Qt::Uninitialized);
    for (QChar &c : result)
        c = QChar(ushort(QRandomGenerator::global()->bounded(uint(lowest.unicode()), uint(highest.unicode()) + 1)));
    return result;
}

QString IfThenStr(bool flag, const QString &a, const QString &b)
{
    return flag ? a : b;
}

int IfThenInt(bool flag, int a, int b)
{
    return flag ? a : b;
}

double IfThenFloat(bool flag, double a, double b)
{
    return flag ? a : b;
}

bool FlagsAreSet(quint32 value, quint32 mask)
{
    // True only when every mask bit is set, so a zero mask always gives true.
    return (value & mask) == mask;
}

QString &StrAppend(QString &text, const QString &tail)
{
    text += tail;
    return text;
}

const char *StrToPCharOrNil(const QByteArray &text)
{
    // Empty text gives a null pointer rather than a pointer to an empty string.
    return text.isEmpty() ? nullptr : text.constData();
}

QByteArray VarByteArrayToStr(const QVariant &value)
{
    // Only a variant whose type is exactly QByteArray is accepted; other types raise even if
    // convertible.
    if (value.metaType().id() != QMetaType::QByteArray)
        throw Exception(QStringLiteral("VarByteArrayToStr(): the variant does not hold a byte array"));
    return value.toByteArray();
}
