/*
 * Checks TSV_MotionDataParser, which cuts a byte stream into records, each ended by a blank line,
 * and reads a level from each record. RecordParse is tested on single records. Feed is tested with
 * the stream split at every pair of offsets, in fixed chunks, after Clear, and with a record
 * longer than MaxPendingBytes. Outcomes turns the reported records into integers, so a whole feed
 * compares as one list.
 */
#include "Source/Engine/SV_MotionDataParser.h"

#include <gtest/gtest.h>

#include <QList>

using TRecordKind = TSV_MotionDataParser::TRecordKind;

namespace {

// What the records of a feed gave: the level, or -1 for a record without one, -2 out of range,
// -3 dropped as too long.
QList<int> Outcomes(TSV_MotionDataParser &parser, const QList<QByteArray> &pieces)
{
    QList<int> outcomes;
    for (const QByteArray &piece : pieces) {
        parser.Feed(piece, [&](const TSV_MotionDataParser::TRecord &record) {
            switch (record.Kind) {
            case TRecordKind::Level: outcomes.append(record.Level); break;
            case TRecordKind::NoLevel: outcomes.append(-1); break;
            case TRecordKind::OutOfRange: outcomes.append(-2); break;
            case TRecordKind::Overflow: outcomes.append(-3); break;
            }
        });
    }
    return outcomes;
}

} // namespace

TEST(TSV_MotionDataParser, LevelComesFromTheFirstLinesPairs)
{
    struct Case { QByteArray record; TRecordKind kind; int level; QString valueText; };
    // Only the first line is searched, among pairs split by semicolons, for an exact lowercase
    // "level" key. Non-digits such as "abc" still give Level 0 with the text kept. Values above
    // 255, negative values and numbers too large to parse give OutOfRange with level 0.
    const Case cases[] = {
        {"level=37", TRecordKind::Level, 37, "37"},
        {"group=0;level=37;threshold=20", TRecordKind::Level, 37, "37"},
        {"level=0", TRecordKind::Level, 0, "0"},
        {"level=255", TRecordKind::Level, 255, "255"},
        {"level=abc", TRecordKind::Level, 0, "abc"},
        {"level=37\r\nmore=1", TRecordKind::Level, 37, "37"},
        {"group=0;threshold=20", TRecordKind::NoLevel, 0, ""},
        {"level=", TRecordKind::NoLevel, 0, ""},
        {"Level=5", TRecordKind::NoLevel, 0, ""},
        {"xlevel=5", TRecordKind::NoLevel, 0, ""},
        {"group=0\r\nlevel=5", TRecordKind::NoLevel, 0, ""},
        {"level=256", TRecordKind::OutOfRange, 0, "256"},
        {"level=-1", TRecordKind::OutOfRange, 0, "-1"},
        {"level=99999999999999999999", TRecordKind::OutOfRange, 0, "99999999999999999999"},
    };
    for (const Case &c : cases) {
        const TSV_MotionDataParser::TRecord record = TSV_MotionDataParser::RecordParse(c.record);
        EXPECT_EQ(record.Kind, c.kind) << c.record.constData();
        EXPECT_EQ(record.Level, c.level) << c.record.constData();
        EXPECT_EQ(record.ValueText, c.valueText) << c.record.constData();
    }
}

TEST(TSV_MotionDataParser, RecordsSplitAtEveryOffsetGiveTheSameLevels)
{
    const QByteArray stream = "group=0;level=12;threshold=20\r\n\r\n"
                              "group=0;level=300\r\n\r\n"
                              "level=7\r\nsecond line\r\n\r\n"
                              "group=1\r\n\r\n"
                              "level=255\r\n\r\nlevel=9";
    // The trailing "level=9" has no blank line after it, so it is never reported. The value 300
    // gives -2, and "group=1" has no level, giving -1.
    const QList<int> expected = {12, -2, 7, -1, 255};
    TSV_MotionDataParser whole;
    EXPECT_EQ(Outcomes(whole, {stream}), expected);
    // Splitting at every pair of offsets, empty pieces included, checks that bytes carried between
    // Feed calls give the same records as one feed.
    for (qsizetype first = 0; first <= stream.size(); ++first) {
        for (qsizetype second = first; second <= stream.size(); ++second) {
            TSV_MotionDataParser parser;
            EXPECT_EQ(Outcomes(parser, {stream.left(first), stream.mid(first, second - first), stream.mid(second)}),
                      expected)
                << "split at " << first << " and " << second;
        }
    }
    TSV_MotionDataParser chunked;
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at < stream.size(); at += 48)
        chunks.append(stream.mid(at, 48));
    EXPECT_EQ(Outcomes(chunked, chunks), expected);
    // The record without its end so far is dropped with the connection.
    chunked.Clear();
    // After Clear, the held tail "level=9" does not join the new record, so only level 1 comes
    // out.
    EXPECT_EQ(Outcomes(chunked, {"level=1\r\n\r\n"}), QList<int>{1});
}

TEST(TSV_MotionDataParser, RecordTooLongIsDroppedUpToItsEnd)
{
    TSV_MotionDataParser parser;
    // Too many bytes arrive without an end, so the record is reported once as Overflow (-3).
    // Everything after it is skipped up to the blank line, even when that line arrives split over
    // "\r" and "\n\r\n". The record "level=8" after it then parses normally.
    const QByteArray endless = "level=5;" + QByteArray(TSV_MotionDataParser::MaxPendingBytes, 'x');
    EXPECT_EQ(Outcomes(parser, {endless, endless, "\r", "\n\r\nlevel=8\r\n\r\n"}), (QList<int>{-3, 8}));
}
