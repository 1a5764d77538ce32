/*
 * Exercises TStringStreamEx, an in-memory byte stream: capacity growth on writing, reads clipped
 * at the end, seeks that may leave the data, zero-filled gaps, and changes to size, content and
 * capacity. ArrayStream, a TStream over a QByteArray, shows that StringToStream and StreamToString
 * also work on a stream of another kind. Each test makes its own streams.
 */
#include "xuLib/Common/StringStreamEx.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A stream of another kind, over a plain byte array.
class ArrayStream : public TStream
{
public:
    QByteArray bytes;
    qint64 position = 0;

    qint64 Read(void *buffer, qint64 count) override
    {
        // Clips the count to the bytes left; past the end the lower bound 0 applies, e.g. size 3,
        // position 5, count 4: qMin gives -2, bounded to 0.
        const qint64 n = qBound<qint64>(0, qMin(count, bytes.size() - position), count);
        std::memcpy(buffer, bytes.constData() + position, size_t(n));
        position += n;
        return n;
    }
    qint64 Write(const void *buffer, qint64 count) override
    {
        // Grows the array so it ends at the last written byte; it never shrinks here.
        if (bytes.size() < position + count)
            bytes.resize(position + count);
        std::memcpy(bytes.data() + position, buffer, size_t(count));
        position += count;
        return count;
    }
    qint64 Seek(qint64 offset, TSeekOrigin origin) override
    {
        // Adds the offset to the position, the size, or 0, without clamping.
        position = offset + (origin == TSeekOrigin::soCurrent ? position
                             : origin == TSeekOrigin::soEnd   ? bytes.size()
                                                              : 0);
        return position;
    }
    void SetSize(qint64 size) override { bytes.resize(size); }
};

} // namespace

TEST(StringStreamEx, WritingGrowsTheCapacityInSteps)
{
    // capacity = n + n/4 + 64 rounded down to a multiple of 16
    const std::pair<int, int> cases[] = {{10, 64}, {1, 64}, {64, 144}, {100, 176}, {1000, 1312}};
    // From the formula: 100 gives 100 + 25 + 64 = 189, rounded down to 176; 1 gives 65, rounded
    // down to 64.
    for (const auto &[written, capacity] : cases) {
        TStringStreamEx stream;
        const QByteArray bytes(written, 'x');
        EXPECT_EQ(stream.Write(bytes.constData(), written), written);
        EXPECT_EQ(stream.Capacity(), capacity) << written;
        EXPECT_EQ(stream.Size(), written);
        EXPECT_EQ(stream.Position(), written);
        EXPECT_EQ(stream.DataString(), bytes);
        // Taking DataString is expected to shrink the capacity to the size.
        EXPECT_EQ(stream.Capacity(), written);
    }
}

TEST(StringStreamEx, ReadCopiesWhatLiesBeforeTheEnd)
{
    struct Case
    {
        qint64 position;
        qint64 count;
        qint64 read;
        qint64 positionAfter;
        QByteArray bytes;
    };
    // From 6, a count of 8 finds only 4 bytes left; at or past the end, or below zero, nothing is
    // read and the position stays where it was.
    const Case cases[] = {
        {6, 8, 4, 10, "6789"},
        {0, 3, 3, 3, "012"},
        {9, 1, 1, 10, "9"},
        {10, 5, 0, 10, ""},
        {12, 5, 0, 12, ""},
        {-2, 5, 0, -2, ""},
        {3, 0, 0, 3, ""},
    };
    for (const Case &c : cases) {
        TStringStreamEx stream(QByteArrayLiteral("0123456789"));
        EXPECT_EQ(stream.Seek(c.position, TSeekOrigin::soBeginning), c.position);
        char buffer[16] = {};
        EXPECT_EQ(stream.Read(buffer, c.count), c.read) << c.position;
        EXPECT_EQ(stream.Position(), c.positionAfter);
        EXPECT_EQ(QByteArray(buffer, int(c.read)), c.bytes);
    }
}

TEST(StringStreamEx, SeekDoesNotClamp)
{
    struct Case
    {
        qint64 offset;
        TSeekOrigin origin;
        qint64 position;
    };
    // Traced: 3, 5, 10 - 1 = 9, 10 + 5 = 15, 15 - 20 = -5, 40; the size never changes.
    const Case cases[] = {
        {3, TSeekOrigin::soBeginning, 3}, {2, TSeekOrigin::soCurrent, 5},   {-1, TSeekOrigin::soEnd, 9},
        {5, TSeekOrigin::soEnd, 15},      {-20, TSeekOrigin::soCurrent, -5}, {40, TSeekOrigin::soBeginning, 40},
    };
    // Each seek starts where the previous one left the position.
    TStringStreamEx stream(QByteArrayLiteral("0123456789"));
    for (const Case &c : cases) {
        EXPECT_EQ(stream.Seek(c.offset, c.origin), c.position);
        EXPECT_EQ(stream.Size(), 10);
    }
}

TEST(StringStreamEx, WritingPastTheEndFillsTheGapWithZeros)
{
    TStringStreamEx stream(QByteArrayLiteral("ab"));
    // Writing at 4 on two bytes leaves bytes 2 and 3 as zeros; later a write at -1 returns 0, and
    // one at 1 overwrites without growing the data.
    stream.Seek(4, TSeekOrigin::soBeginning);
    EXPECT_EQ(stream.Write("cd", 2), 2);
    EXPECT_EQ(stream.DataString(), QByteArray("ab\0\0cd", 6));
    stream.Seek(-1, TSeekOrigin::soBeginning);
    EXPECT_EQ(stream.Write("x", 1), 0);
    stream.Seek(1, TSeekOrigin::soBeginning);
    stream.Write("Z", 1);
    EXPECT_EQ(stream.DataString(), QByteArray("aZ\0\0cd", 6));
    EXPECT_EQ(stream.Size(), 6);
}

TEST(StringStreamEx, SizeAndContentChanges)
{
    TStringStreamEx stream(QByteArrayLiteral("0123456789"));
    stream.Seek(8, TSeekOrigin::soBeginning);
    // Shrinking below the position pulls it back to the new end; growing appends zeros and leaves
    // the position alone.
    stream.SetSize(5);
    EXPECT_EQ(stream.Position(), 5);
    EXPECT_EQ(stream.DataString(), QByteArrayLiteral("01234"));
    stream.SetSize(7);
    EXPECT_EQ(stream.DataString(), QByteArray("01234\0\0", 7));
    EXPECT_EQ(stream.Position(), 5);

    stream.DataStringSet(QByteArrayLiteral("xyz"));
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.Size(), 3);
    EXPECT_EQ(stream.DataString(), QByteArrayLiteral("xyz"));

    TStringStreamEx big(QByteArray(100, 'b'));
    try {
        // A capacity below the size raises and leaves the data intact.
        big.CapacitySet(10);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("TStringStreamEx.CapacitySet(): specified capacity is smaller then size of the data"));
    }
    EXPECT_EQ(big.DataString(), QByteArray(100, 'b'));
}

TEST(StringStreamEx, StreamAndStringHelpers)
{
    TStringStreamEx stringStream(QByteArrayLiteral("old"));
    // Replaces the whole content and rewinds to 0.
    StringToStream(QByteArrayLiteral("hello"), stringStream);
    EXPECT_EQ(stringStream.Position(), 0);
    EXPECT_EQ(StreamToString(stringStream), QByteArrayLiteral("hello"));

    ArrayStream other;
    other.bytes = QByteArrayLiteral("longer old content");
    other.position = 7;
    // The longer old content is cut to the new length.
    StringToStream(QByteArrayLiteral("new"), other);
    EXPECT_EQ(other.bytes, QByteArrayLiteral("new"));
    EXPECT_EQ(other.position, 0);
    other.position = 2;
    // Reads from the start whatever the position, then restores the position.
    EXPECT_EQ(StreamToString(other), QByteArrayLiteral("new"));
    EXPECT_EQ(other.position, 2);

    // An empty string empties the stream.
    StringToStream(QByteArray(), other);
    EXPECT_TRUE(other.bytes.isEmpty());
    EXPECT_EQ(StreamToString(other), QByteArray());
}
