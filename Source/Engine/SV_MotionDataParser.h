#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// Splits a network camera's motion data (an endless HTTP body of records, each ended by an empty
// line: CR LF CR LF) into records and picks the "level" value out of each record's first line of
// ";"-separated name=value pairs. Every complete record in the buffer is parsed, however the reads
// cut the stream. The stream is outside input: a record that grows past MaxPendingBytes without its
// end is dropped up to the next end; a level outside 0 to 255 is reported as such, never as a level.
// Owned and used by one motion-data receiver's thread.
class TSV_MotionDataParser
{
public:
    static constexpr qsizetype MaxPendingBytes = 64 * 1024;

    enum class TRecordKind {
        Level,      // Level holds the value (0 when it is no number)
        NoLevel,    // the first line names no level, or an empty one
        OutOfRange, // ValueText holds a number outside 0 to 255
        Overflow,   // a record too long to keep was dropped
    };

    struct TRecord
    {
        TRecordKind Kind = TRecordKind::NoLevel;
        int Level = 0;
        QString ValueText;
    };

    using TRecordEvent = std::function<void(const TRecord &record)>;

    // Appends the bytes and reports every record they complete, in order.
    void Feed(QByteArrayView bytes, const TRecordEvent &onRecord);
    // Drops a partial record: a new connection starts afresh.
    void Clear();

    // The level of one record (without its ending empty line).
    static TRecord RecordParse(QByteArrayView record);

private:
    QByteArray m_pending;
    bool m_dropping = false; // the pending bytes are the tail of a dropped record
};
