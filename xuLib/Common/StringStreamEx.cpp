/*
 * A growable in-memory byte stream. m_data holds the bytes and may be longer than m_size, the
 * logical length, so repeated writes grow it in steps rather than byte by byte. Read, Write and
 * Seek move m_position. Write grows the buffer through CapacitySet and pushes m_size forward,
 * while SetSize and DataStringSet set the length directly. StreamToString and StringToStream move
 * whole contents between byte strings and any TStream, with a direct path for this class.
 */
#include "xuLib/Common/StringStreamEx.h"

#include <cstring>

TStringStreamEx::TStringStreamEx(const QByteArray &initial) : m_size(initial.size()), m_data(initial)
{
}

QByteArray TStringStreamEx::DataString()
{
    // Truncating m_data itself drops the spare capacity, so after this call Capacity() equals
    // Size().
    m_data.truncate(m_size);
    return m_data;
}

void TStringStreamEx::DataStringSet(const QByteArray &text)
{
    m_data = text;
    m_size = text.size();
    m_position = 0;
}

// Nothing is read or written at a position before the start (a seek may put it there).
qint64 TStringStreamEx::Read(void *buffer, qint64 count)
{
    if (m_position < 0 || count <= 0 || m_position >= m_size)
        return 0;
    // Copies at most what lies between the position and the size: with size 10, position 7 and
    // count 5, 3 bytes are read.
    const qint64 copied = qMin(count, m_size - m_position);
    std::memcpy(buffer, m_data.constData() + m_position, size_t(copied));
    m_position += copied;
    return copied;
}

qint64 TStringStreamEx::Write(const void *buffer, qint64 count)
{
    if (m_position < 0 || count <= 0)
        return 0;
    // Growth goes through CapacitySet's rounding. Writing 100 bytes at position 0 of an empty
    // stream leaves capacity 176 and size 100.
    if (m_data.size() < m_position + count)
        CapacitySet(m_position + count);
    std::memcpy(m_data.data() + m_position, buffer, size_t(count));
    m_position += count;
    // Writing inside the existing data overwrites it without changing the size; only writing
    // beyond the size extends it.
    if (m_position > m_size)
        m_size = m_position;
    return count;
}

qint64 TStringStreamEx::Seek(qint64 offset, TSeekOrigin origin)
{
    switch (origin) {
    case TSeekOrigin::soBeginning:
        m_position = offset;
        break;
    case TSeekOrigin::soCurrent:
        m_position += offset;
        break;
    case TSeekOrigin::soEnd:
        // Positions are not clamped, so a seek may land before 0 or past the size; Read and Write
        // then handle those cases.
        m_position = m_size + offset;
        break;
    }
    return m_position;
}

void TStringStreamEx::SetSize(qint64 size)
{
    if (size < 0)
        throw Exception(QStringLiteral("TStringStreamEx.SetSize(): size can not be negative"));
    const qsizetype old = m_data.size();
    m_data.resize(size);
    if (size > old)
        std::memset(m_data.data() + old, 0, size_t(size - old));
    m_size = size;
    // Shrinking the size below the position pulls the position back to the new end.
    if (m_position > size)
        m_position = size;
}

// New bytes are zeroed, so a write past the end never exposes old memory.
void TStringStreamEx::CapacitySet(qint64 capacity)
{
    // Example: capacity 100 gives 100 + 25 + 64 = 189, masked down to 176.
    const qint64 rounded = (capacity + capacity / 4 + 64) & ~qint64(15);
    if (rounded < m_size)
        throw Exception(
            QStringLiteral("TStringStreamEx.CapacitySet(): specified capacity is smaller then size of the data"));
    const qsizetype old = m_data.size();
    m_data.resize(rounded);
    if (rounded > old)
        std::memset(m_data.data() + old, 0, size_t(rounded - old));
}

QByteArray StreamToString(TStream &stream)
{
    // A string stream's content is returned directly, without moving its position.
    if (auto *stringStream = dynamic_cast<TStringStreamEx *>(&stream))
        return stringStream->DataString();
    const qint64 position = stream.Position();
    QByteArray result(stream.Size(), Qt::Uninitialized);
    stream.SetPosition(0);
    // The result is cut to the bytes actually read, in case the stream delivers fewer than its
    // size.
    result.truncate(stream.Read(result.data(), result.size()));
    stream.SetPosition(position);
    return result;
}

void StringToStream(const QByteArray &text, TStream &stream)
{
    if (auto *stringStream = dynamic_cast<TStringStreamEx *>(&stream)) {
        stringStream->DataStringSet(text);
        return;
    }
    // Setting the size first drops any old bytes beyond the new text; with empty text the stream
    // ends up empty.
    stream.SetSize(text.size());
    stream.SetPosition(0);
    if (!text.isEmpty())
        stream.Write(text.constData(), text.size());
    stream.SetPosition(0);
}
