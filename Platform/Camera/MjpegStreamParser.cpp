/*
 * Parses a multipart/x-mixed-replace byte stream, fed in pieces of any size, into whole JPEG
 * pictures. feed() appends to one buffer and runs step() until the current state can go no
 * further. The states go Boundary, then Headers, then a body sized by Content-Length or one left
 * open until the next delimiter line, and Ended after a closing delimiter. m_pos marks the first
 * unparsed byte and m_scan where a delimiter search resumes, so bytes already searched are not
 * searched again. partDone cuts each body to its picture; a part without one, or over the limits,
 * counts as skipped.
 */
#include "Platform/Camera/MjpegStreamParser.h"

#include <QByteArrayView>
#include <QList>

namespace {

// RFC 2046: a boundary has 1 to 70 characters.
constexpr qsizetype MaxBoundaryLength = 70;
constexpr QByteArrayView StartOfImage("\xFF\xD8", 2);
constexpr QByteArrayView EndOfImage("\xFF\xD9", 2);

// Accepts both CRLF and bare LF line ends.
QByteArrayView withoutCarriageReturn(QByteArrayView line)
{
    return line.endsWith('\r') ? line.chopped(1) : line;
}

} // namespace

QByteArray MjpegStreamParser::boundaryOf(const QByteArray &contentType)
{
    // split gives at least one element even for an empty value, so first() always exists.
    const QList<QByteArray> fields = contentType.split(';');
    if (fields.first().trimmed().toLower() != "multipart/x-mixed-replace")
        return {};
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const QByteArray field = fields.at(i).trimmed();
        const qsizetype equals = field.indexOf('=');
        // Parameter names compare case-insensitively, and the first boundary parameter is the one
        // used.
        if (equals < 0 || field.left(equals).trimmed().toLower() != "boundary")
            continue;
        QByteArray value = field.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        // Surrounding quotes are stripped. A boundary longer than the limit answers empty, as a
        // missing one does, and the reader treats that as no stream.
        return value.size() <= MaxBoundaryLength ? value : QByteArray();
    }
    return {};
}

// m_lineDelimiter is the delimiter at the start of a line, which ends an open body.
MjpegStreamParser::MjpegStreamParser(const QByteArray &boundary, const Limits &limits)
    : m_delimiter("--" + boundary), m_lineDelimiter("\n--" + boundary), m_limits(limits)
{
}

int MjpegStreamParser::feed(const char *data, qsizetype size)
{
    // Counts the pictures completed in this call only.
    m_completed = 0;
    if (m_state == State::Ended || size <= 0)
        return 0;
    m_buffer.append(data, size);
    while (step()) {
    }
    // Dropping the parsed bytes only once they are at least half the buffer keeps the moving of the
    // rest linear in the bytes fed.
    if (m_pos * 2 >= m_buffer.size()) {
        // m_scan moves with m_pos, so it stays at or after m_pos.
        m_buffer.remove(0, m_pos);
        m_scan -= m_pos;
        m_pos = 0;
    }
    return m_completed;
}

bool MjpegStreamParser::step()
{
    switch (m_state) {
    case State::Boundary: return boundaryStep();
    case State::Headers: return headerStep();
    case State::SizedBody: return sizedBodyStep();
    case State::OpenBody: return openBodyStep();
    case State::Ended: return false;
    }
    return false;
}

bool MjpegStreamParser::boundaryStep()
{
    const qsizetype found = m_buffer.indexOf(m_delimiter, qMax(m_pos, m_scan));
    if (found < 0) {
        // Bytes before a boundary are no part; keep only what may begin a split delimiter.
        m_pos = qMax(m_pos, m_buffer.size() - (m_delimiter.size() - 1));
        m_scan = m_pos;
        return false;
    }
    const qsizetype lineEnd = m_buffer.indexOf('\n', found + m_delimiter.size());
    if (lineEnd < 0) {
        m_pos = found;
        m_scan = found;
        // Waits for the rest of the boundary line while it stays within maxHeaderBytes.
        if (m_buffer.size() - found <= m_limits.maxHeaderBytes)
            return false;
        // A boundary line without an end: look further on.
        m_pos = found + m_delimiter.size();
        m_scan = m_pos;
        return true;
    }
    // "--" right after the delimiter marks the closing delimiter; everything after it is dropped.
    if (QByteArrayView(m_buffer).sliced(found + m_delimiter.size()).startsWith("--")) {
        m_state = State::Ended;
        m_pos = m_buffer.size();
        m_scan = m_pos;
        return false;
    }
    // The boundary line's bytes count toward the part's header limit.
    m_headerBytes = lineEnd + 1 - found;
    m_pos = lineEnd + 1;
    m_contentLength = -1;
    m_state = State::Headers;
    return true;
}

bool MjpegStreamParser::headerStep()
{
    const qsizetype lineEnd = m_buffer.indexOf('\n', m_pos);
    if (lineEnd < 0) {
        // The unfinished line counts too, so an endless header line is skipped once it passes the
        // limit.
        if (m_headerBytes + (m_buffer.size() - m_pos) <= m_limits.maxHeaderBytes)
            return false;
        skip();
        return true;
    }
    m_headerBytes += lineEnd + 1 - m_pos;
    if (m_headerBytes > m_limits.maxHeaderBytes) {
        skip();
        return true;
    }
    const QByteArrayView line = withoutCarriageReturn(QByteArrayView(m_buffer).sliced(m_pos, lineEnd - m_pos));
    m_pos = lineEnd + 1;
    if (line.isEmpty()) {
        // A declared length over maxPartBytes is skipped without reading the body. Its bytes then
        // pass in the Boundary state as bytes before a boundary.
        if (m_contentLength > m_limits.maxPartBytes) {
            skip();
        } else if (m_contentLength >= 0) {
            m_state = State::SizedBody;
        } else {
            m_state = State::OpenBody;
            m_scan = m_pos;
        }
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.first(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0) {
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        // Requiring a leading digit rejects signs, so a negative length counts as none.
        bool ok = !value.isEmpty() && value.front() >= '0' && value.front() <= '9';
        const qint64 length = ok ? value.toLongLong(&ok) : -1;
        // A length that is no number counts as none: the next boundary ends the part.
        m_contentLength = ok ? length : -1;
    }
    return true;
}

bool MjpegStreamParser::sizedBodyStep()
{
    if (m_buffer.size() - m_pos < m_contentLength)
        return false;
    const qsizetype end = m_pos + qsizetype(m_contentLength);
    partDone(m_pos, end);
    m_pos = end;
    m_scan = end;
    m_state = State::Boundary;
    return true;
}

bool MjpegStreamParser::openBodyStep()
{
    // A delimiter right at the body's start is an empty part, which partDone counts as skipped.
    if (QByteArrayView(m_buffer).sliced(m_pos).startsWith(m_delimiter)) {
        partDone(m_pos, m_pos);
        m_scan = m_pos;
        m_state = State::Boundary;
        return true;
    }
    const qsizetype found = m_buffer.indexOf(m_lineDelimiter, qMax(m_pos, m_scan));
    if (found < 0) {
        // With no delimiter found, more buffered body bytes than maxPartBytes drop the part. The
        // Boundary state then discards bytes up to the next delimiter.
        if (m_buffer.size() - m_pos > m_limits.maxPartBytes) {
            skip();
            return true;
        }
        m_scan = qMax(m_pos, m_buffer.size() - (m_lineDelimiter.size() - 1));
        return false;
    }
    // A CR before the delimiter line belongs to the line break, not to the body.
    const qsizetype end = found > m_pos && m_buffer.at(found - 1) == '\r' ? found - 1 : found;
    if (end - m_pos > m_limits.maxPartBytes)
        ++m_skipped;
    else
        partDone(m_pos, end);
    // m_pos lands on the "--", so the Boundary state finds the delimiter right there.
    m_pos = found + 1;
    m_scan = m_pos;
    m_state = State::Boundary;
    return true;
}

void MjpegStreamParser::partDone(qsizetype begin, qsizetype end)
{
    const QByteArrayView part = QByteArrayView(m_buffer).sliced(begin, end - begin);
    const qsizetype start = part.indexOf(StartOfImage);
    const qsizetype last = part.lastIndexOf(EndOfImage);
    // The end marker must begin after the whole start marker; for example, a part holding only
    // StartOfImage is skipped. lastIndexOf keeps any earlier end markers inside the picture.
    if (start < 0 || last < start + StartOfImage.size()) {
        ++m_skipped;
        return;
    }
    m_picture = part.sliced(start, last + EndOfImage.size() - start).toByteArray();
    ++m_completed;
}

void MjpegStreamParser::skip()
{
    ++m_skipped;
    m_state = State::Boundary;
    m_scan = m_pos;
}
