/*
 * Checks a parser that cuts a multipart/x-mixed-replace byte stream into JPEG pictures. Inputs
 * come from two helpers: picture() wraps filler in start and end markers and stamps its index at
 * byte 3, and part() frames one picture as a multipart part, with or without a Content-Length
 * header. Each test feeds bytes through feed(), whose return counts the pictures completed by that
 * call. It then checks picture() for the latest whole picture, skippedParts() for the count of
 * discarded parts, and ended() for whether a closing boundary was seen.
 */
#include "Platform/Camera/MjpegStreamParser.h"

#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

// Bytes that read as a whole JPEG: start marker, filler, end marker.
QByteArray picture(int index, int size = 300)
{
    QByteArray bytes = "\xFF\xD8" + QByteArray(size, char('A' + index % 26)) + "\xFF\xD9";
    // The index is written into the filler, so two pictures whose filler letter repeats (indexes
    // 26 apart) still differ; byte 3 is filler only while size is at least 2.
    bytes[3] = char(index);
    return bytes;
}

QByteArray part(const QByteArray &data, bool withLength = true)
{
    return LoopbackHttpServer::partBytes("frame", "image/jpeg", data, withLength);
}

// Feeds the stream in the given pieces; returns every picture completed, in order.
QList<QByteArray> parse(MjpegStreamParser &parser, const QList<QByteArray> &pieces)
{
    QList<QByteArray> pictures;
    for (const QByteArray &piece : pieces) {
        // A piece that completes several pictures adds only the last of them, which the skip test
        // relies on when pictures 2 and 3 arrive in one piece.
        if (parser.feed(piece) > 0)
            pictures.append(parser.picture());
    }
    return pictures;
}

} // namespace

TEST(MjpegStreamParser, BoundaryComesFromAMultipartContentTypeOnly)
{
    struct Case { QByteArray contentType; QByteArray boundary; };
    // Type and parameter name match without regard to case, quotes are stripped, spaces around '='
    // are allowed and a boundary may itself start with dashes; a missing or empty boundary, a
    // non-multipart type and a 71-byte boundary (one over the 70 multipart allows) all give an
    // empty result.
    const Case cases[] = {
        {"multipart/x-mixed-replace; boundary=myboundary", "myboundary"},
        {"Multipart/X-Mixed-Replace;Boundary=\"a b\"", "a b"},
        {"multipart/x-mixed-replace; charset=x; boundary = --x", "--x"},
        {"multipart/x-mixed-replace", ""},
        {"multipart/x-mixed-replace; boundary=", ""},
        {"image/jpeg; boundary=x", ""},
        {"multipart/x-mixed-replace; boundary=" + QByteArray(71, 'b'), ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MjpegStreamParser::boundaryOf(c.contentType), c.boundary) << c.contentType.constData();
}

TEST(MjpegStreamParser, EverySplitOfTheStreamGivesTheSamePictures)
{
    // The leading CRLF stands before the first boundary, and the middle part has no length, so it
    // ends only when the third part's boundary arrives.
    const QByteArray stream = "\r\n" + part(picture(1)) + part(picture(2), false) + part(picture(3));
    // Every cut from 0 to the full length is tried, empty first and last pieces included, so a
    // boundary, header or marker split anywhere must be resumed.
    for (qsizetype at = 0; at <= stream.size(); ++at) {
        MjpegStreamParser parser("frame");
        const int completed = parser.feed(stream.left(at)) + parser.feed(stream.mid(at));
        EXPECT_EQ(completed, 3) << "split at " << at;
        EXPECT_EQ(parser.picture(), picture(3)) << "split at " << at;
        EXPECT_EQ(parser.skippedParts(), 0) << "split at " << at;
    }
    // Feeding one byte at a time completes at most one picture per call, so parse() collects all
    // three.
    MjpegStreamParser bytewise("frame");
    QList<QByteArray> pieces;
    for (const char c : stream)
        pieces.append(QByteArray(1, c));
    EXPECT_EQ(parse(bytewise, pieces), (QList<QByteArray>{picture(1), picture(2), picture(3)}));
}

TEST(MjpegStreamParser, PartWithoutLengthEndsAtTheNextBoundary)
{
    MjpegStreamParser parser("frame");
    // Without a length the picture cannot be known complete until the next boundary line comes, so
    // this feed completes nothing.
    EXPECT_EQ(parser.feed(part(picture(1), false)), 0);
    EXPECT_EQ(parser.feed("--frame\r\n"), 1);
    EXPECT_EQ(parser.picture(), picture(1));
    // Bare line feeds and padding around the picture.
    MjpegStreamParser lenient("frame");
    // Bare LF line ends, spaces before the start marker and blank lines after the end marker are
    // tolerated; the closing boundary both ends the open part and sets ended().
    EXPECT_EQ(lenient.feed("--frame\nContent-Type: image/jpeg\n\n  " + picture(2) + "\n\n--frame--\n"), 1);
    EXPECT_EQ(lenient.picture(), picture(2));
    EXPECT_TRUE(lenient.ended());
}

TEST(MjpegStreamParser, CutPartKeepsTheLastWholePicture)
{
    const QByteArray third = part(picture(3));
    for (const bool withLength : {true, false}) {
        MjpegStreamParser parser("frame");
        parse(parser, {part(picture(1), withLength) + part(picture(2), withLength)});
        // Half of the third part leaves it open; picture() must still give picture 2, not a
        // partial one.
        parser.feed(third.left(third.size() / 2));
        EXPECT_EQ(parser.picture(), picture(2)) << withLength;
    }
}

TEST(MjpegStreamParser, PartsOverACapOrWithoutAPictureAreSkipped)
{
    // The caps are low enough that a 2000-byte filler or a 300-byte header line passes them, while
    // a normal part of about 300 bytes with its short headers fits.
    MjpegStreamLimits limits;
    limits.maxHeaderBytes = 200;
    limits.maxPartBytes = 1000;
    struct Case { const char *what; QByteArray bad; };
    const Case cases[] = {
        {"announced length over the cap", part(picture(9, 2000))},
        {"open part over the cap", part(picture(9, 2000), false)},
        {"headers over the cap", "--frame\r\nX-Pad: " + QByteArray(300, 'p') + "\r\n\r\n" + picture(9) + "\r\n"},
        {"header line without an end", "--frame\r\nX-Pad: " + QByteArray(300, 'p')},
        {"no start marker", part("\xFF\xD9 no start")},
        {"no end marker", part("\xFF\xD8 no end")},
        {"end before start", part("\xFF\xD9\xFF\xD8")},
    };
    for (const Case &c : cases) {
        MjpegStreamParser parser("frame", limits);
        // The bad part sits between pictures 1 and 2, and exactly one part must be skipped, so the
        // parser must find the next boundary after it; 2 and 3 complete in one piece, so only 3 is
        // collected.
        const QList<QByteArray> pictures = parse(parser, {part(picture(1)), c.bad, "\r\n" + part(picture(2)) + part(picture(3))});
        EXPECT_EQ(pictures, (QList<QByteArray>{picture(1), picture(3)})) << c.what;
        EXPECT_EQ(parser.skippedParts(), 1) << c.what;
    }
    for (const QByteArray length : {"x", "-5", "+5", ""}) {
        // A length that is no number counts as none.
        MjpegStreamParser parser("frame", limits);
        // The following boundary line ends the part, just as for a part that never had a length
        // header.
        EXPECT_EQ(parse(parser, {"--frame\r\nContent-Length: " + length + "\r\n\r\n" + picture(4) + "\r\n--frame\r\n"}),
                  QList<QByteArray>{picture(4)}) << length.constData();
    }
    MjpegStreamParser noPicture("frame", limits);
    // One part lacks an end marker and one open part exceeds the cap; the trailing boundary closes
    // the second so it is counted, and with no picture ever completed, picture() stays empty.
    parse(noPicture, {part("\xFF\xD8 no end") + part(picture(9, 2000), false) + "--frame\r\n"});
    EXPECT_EQ(noPicture.skippedParts(), 2);
    EXPECT_TRUE(noPicture.picture().isEmpty());
}

TEST(MjpegStreamParser, ClosingBoundaryEndsTheStream)
{
    MjpegStreamParser parser("frame");
    // Bytes after the closing boundary, in the same call or a later one, are ignored, so picture 1
    // stays the latest.
    EXPECT_EQ(parser.feed(part(picture(1)) + "--frame--\r\n" + part(picture(2))), 1);
    EXPECT_TRUE(parser.ended());
    EXPECT_EQ(parser.feed(part(picture(3))), 0);
    EXPECT_EQ(parser.picture(), picture(1));
}
