/*
 * Cuts a byte stream into records at each CR LF CR LF and reads one bounded level from each. Feed
 * keeps the unfinished tail in m_pending between calls, and m_dropping remembers that this tail
 * belongs to a record already given up as too long. Clear resets both; RecordParse sees one record
 * at a time and keeps no state.
 */
#include "Source/Engine/SV_MotionDataParser.h"

#include "xuLib/Common/StringExt.h"

namespace {

constexpr QByteArrayView RecordEnd("\r\n\r\n");
constexpr int LevelMax = 255;

bool IsDecimal(const QString &text)
{
    // An optional sign is skipped; a lone sign has no digits and is not decimal.
    qsizetype at = text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (at >= text.size())
        return false;
    for (; at < text.size(); ++at) {
        if (text.at(at) < QLatin1Char('0') || text.at(at) > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

void TSV_MotionDataParser::Feed(QByteArrayView bytes, const TRecordEvent &onRecord)
{
    // Resume the search where a record end split across reads may begin.
    qsizetype from = qMax<qsizetype>(0, m_pending.size() - (RecordEnd.size() - 1));
    m_pending.append(bytes);
    qsizetype start = 0;
    qsizetype end;
    // Example: with "ab\r\n\r" pending (5 bytes), from is 2, so an end that begins at 2 and spans
    // both reads is still found.
    while ((end = m_pending.indexOf(RecordEnd, qMax(start, from))) >= 0) {
        // The first end found while dropping closes the dropped record, which is not reported.
        if (m_dropping)
            m_dropping = false;
        else
            onRecord(RecordParse(QByteArrayView(m_pending).sliced(start, end - start)));
        start = end + RecordEnd.size();
    }
    m_pending.remove(0, start);
    if (m_pending.size() > MaxPendingBytes) {
        // Keep what may begin a record end, so that the dropped record's end is still found.
        m_pending.remove(0, m_pending.size() - (RecordEnd.size() - 1));
        if (!m_dropping) {
            m_dropping = true;
            TRecord overflow;
            overflow.Kind = TRecordKind::Overflow;
            onRecord(overflow);
        }
    }
}

void TSV_MotionDataParser::Clear()
{
    m_pending.clear();
    m_dropping = false;
}

TSV_MotionDataParser::TRecord TSV_MotionDataParser::RecordParse(QByteArrayView record)
{
    const qsizetype lineEnd = record.indexOf(QByteArrayView("\r\n"));
    const QString line = QString::fromLatin1(lineEnd < 0 ? record : record.first(lineEnd));
    TRecord result;
    result.ValueText = ValuesStringValueGet(line, QStringLiteral("level"), QStringLiteral(";"), QStringLiteral("="));
    if (result.ValueText.isEmpty())
        return result;
    bool ok = false;
    const qlonglong level = result.ValueText.toLongLong(&ok);
    // A number too large for a qlonglong fails toLongLong but is still decimal, so
    // "99999999999999999999" is OutOfRange like "300", while "abc" becomes Level 0.
    if (ok ? level < 0 || level > LevelMax : IsDecimal(result.ValueText)) {
        result.Kind = TRecordKind::OutOfRange;
        return result;
    }
    result.Kind = TRecordKind::Level;
    result.Level = ok ? int(level) : 0;
    return result;
}
