/*
 * Turns a motion log's text into time-ordered (time, level) pairs and reads the log file under a
 * size cap. MotionLogParse walks the buffer one line at a time and splits each line at its last
 * comma. It trims blanks from both fields, converts the fraction (point or comma as decimal) and
 * the integer level, and raises EConvertError naming the line on a bad field. MotionLogRead checks
 * the file's size before and after reading it through FileToString. The parser takes any text, not
 * only what MotionLogRead returns.
 */
#include "Source/Forms/Footage/SV_MotionLog.h"

#include "Source/Footage/SV_CatalogueCommon.h"
#include "xuLib/Common/FileSystemExt.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Field texts quoted in error messages are cut to this many characters.
constexpr qsizetype QuotedMax = 40;
// Longest fraction converted: "0.999988425925926" and exponent forms take about 20 characters.
constexpr std::size_t FractionMax = 64;

bool IsBlank(char c)
{
    // Only space and tab count as blanks; a CR before the newline is removed by the parse loop.
    return c == ' ' || c == '\t';
}

// Narrows the range in place; an all-blank field ends up empty (begin == end), which the readers
// then reject.
void Trim(const char *&begin, const char *&end)
{
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;
}

[[noreturn]] void FieldRaise(const char *begin, const char *end, const char *kind, int line)
{
    // Bytes map one to one to Latin-1 characters; a 50-character field is quoted as its first 40
    // characters followed by "...".
    QString field = QString::fromLatin1(begin, qsizetype(std::min<std::ptrdiff_t>(end - begin, QuotedMax)));
    if (end - begin > QuotedMax)
        field += QStringLiteral("...");
    throw EConvertError(QStringLiteral("'%1' is not a valid %2 value (line %3)")
                            .arg(field, QString::fromLatin1(kind), QString::number(line)));
}

double FractionRead(const char *begin, const char *end, int line)
{
    const std::size_t length = std::size_t(end - begin);
    // Rejecting lengths of FractionMax or more before copying keeps the copy inside buffer; 63
    // characters convert, 64 raise.
    if (length == 0 || length >= FractionMax)
        FieldRaise(begin, end, "floating point", line);
    // Logs written where the decimal point is a comma hold it in the fraction.
    char buffer[FractionMax];
    // Every comma becomes a point, and the line split leaves commas in the fraction: "0,5,3"
    // splits into fraction "0,5" (read as 0.5) and level "3".
    std::replace_copy(begin, end, buffer, ',', '.');
    double value = 0;
    const auto [stop, error] = std::from_chars(buffer, buffer + length, value);
    // from_chars rejects leading blanks and "+", stop must reach the end so trailing text raises,
    // an out-of-range value sets an error, and isfinite rejects "inf" and "nan".
    if (error != std::errc() || stop != buffer + length || !std::isfinite(value))
        FieldRaise(begin, end, "floating point", line);
    return value;
}

int LevelRead(const char *begin, const char *end, int line)
{
    int value = 0;
    // Base 10 and signed: "-3" converts, while "+3", "3x" and a value beyond int raise.
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (begin == end || error != std::errc() || stop != end)
        FieldRaise(begin, end, "integer", line);
    return value;
}

[[noreturn]] void TooLargeRaise(const QString &fileName, qint64 size)
{
    throw Exception(QStringLiteral("Motion log %1 holds %2 bytes, more than the %3 bytes a log may hold")
                        .arg(fileName, QString::number(size), QString::number(MotionLogSizeMax)));
}

} // namespace

TSV_MotionLevels MotionLogParse(const QByteArray &text, TDateTime day)
{
    // cursor advances to the start of each line; last is one past the final byte.
    const char *cursor = text.constData();
    const char *const last = cursor + text.size();
    TSV_MotionLevels levels;
    // A day's log holds tens of thousands of lines: one allocation, no copies while growing.
    levels.reserve(std::size_t(std::count(cursor, last, '\n')) + 1);
    int line = 0;
    while (cursor < last) {
        ++line;
        const char *lineEnd = std::find(cursor, last, '\n');
        // A final line without a newline ends at last, and next is then last, which ends the loop.
        const char *next = lineEnd < last ? lineEnd + 1 : last;
        // Drops one CR so that both CR LF and LF line ends give the same fields.
        if (lineEnd > cursor && lineEnd[-1] == '\r')
            --lineEnd;
        const std::reverse_iterator<const char *> reversed(lineEnd);
        // Searches backwards from the line end for the last comma; when there is none the result
        // is the reverse end, whose base() is cursor.
        const auto comma = std::find(reversed, std::reverse_iterator<const char *>(cursor), ',');
        // An empty line or a line without a comma is skipped without raising; a comma that is the
        // line's first character still splits and leaves an empty fraction, which raises.
        if (comma.base() != cursor) {
            const char *fractionBegin = cursor;
            // comma.base() points one past the comma, so the fraction ends on the comma itself and
            // the level starts right after it.
            const char *fractionEnd = comma.base() - 1;
            const char *levelBegin = comma.base();
            const char *levelEnd = lineEnd;
            Trim(fractionBegin, fractionEnd);
            Trim(levelBegin, levelEnd);
            const double fraction = FractionRead(fractionBegin, fractionEnd, line);
            // The fraction is added to day: a line "0.5,7" gives day + 0.5 with level 7.
            levels.push_back({day + fraction, LevelRead(levelBegin, levelEnd, line)});
        }
        cursor = next;
    }
    const auto earlier = [](const TSV_MotionLevel &a, const TSV_MotionLevel &b) { return a.time < b.time; };
    // Logs that are already in order skip the sort; stable_sort keeps lines of equal time in file
    // order.
    if (!std::is_sorted(levels.begin(), levels.end(), earlier))
        std::stable_sort(levels.begin(), levels.end(), earlier);
    return levels;
}

QByteArray MotionLogRead(const QString &fileName, int attempts, int pause)
{
    // Measures the file before reading, so that an oversized log raises without its bytes being
    // loaded.
    const qint64 size = QFileInfo(fileName).size();
    if (size > MotionLogSizeMax)
        TooLargeRaise(fileName, size);
    // FileToString repeats the read up to attempts times with pause milliseconds between tries
    // while another program holds the file.
    QByteArray text = FileToString(fileName, attempts, pause);
    // It may have grown since it was measured.
    if (text.size() > MotionLogSizeMax)
        TooLargeRaise(fileName, text.size());
    return text;
}
