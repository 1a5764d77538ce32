/*
 * Checks the motion log reader. MotionLogParse turns text made of time-and-level lines into levels
 * placed on a given day, and MotionLogRead loads a log file subject to a size cap. The parse tests
 * feed text straight in and compare each level's time with the fixed Day plus that line's fraction
 * of the day. The error tests compare the exact EConvertError message. The read test builds files
 * in a fresh folder and uses sparse files to reach the size limit without writing that many bytes.
 */
#include "Source/Forms/Footage/SV_MotionLog.h"

#include "Source/Footage/SV_CatalogueCommon.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/FileSystemExt.h"

#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A fixed day at midnight. Every expected time below is this value plus the line's fraction of the
// day, as the noon check at the end confirms.
const TDateTime Day = DateTimeEncode(QDate(2024, 3, 5));

double Seconds(int hour, int minute, int second)
{
    // Converts a clock time to the fraction of a day that the log's first field uses. For example,
    // 12:00:00 gives 43200 / 86400 = 0.5. The divisor is a double, so the result is not cut to 0
    // by integer division.
    return (hour * 3600 + minute * 60 + second) / 86400.0;
}

} // namespace

TEST(SV_MotionLog, ReadsEachLineAtItsLastCommaWithEitherDecimalPoint)
{
    struct Case
    {
        const char *text;
        QList<QPair<double, int>> bars; // fraction of the day, level
    };
    // The text "0,5,15" reads as time 0,5 and level 15 because the split is at the last comma,
    // which leaves the comma free to serve as a decimal point.
    const Case cases[] = {
        {"0.5,15", {{0.5, 15}}},
        {"0,5,15", {{0.5, 15}}},
        {"0.5,15\r\n0,75,40\r\n", {{0.5, 15}, {0.75, 40}}},
        // What the detector writes for the first second of the day, and blanks around fields.
        {"1.15740740740741e-05,7\r\n", {{1.15740740740741e-05, 7}}},
        {"5.78703475184739E-6,7\r\n0.0000115740767796524,8\r\n",
         {{5.78703475184739E-6, 7}, {0.0000115740767796524, 8}}},
        {" 0.25 ,\t3 \r\n", {{0.25, 3}}},
        {"0,0", {{0, 0}}},
        // Lines without a comma are skipped, empty ones too; a last line needs no line end.
        {"\r\nmotion log\r\n\r\n0.5,15\r\n\n0.625,1", {{0.5, 15}, {0.625, 1}}},
        {"", {}},
        // Lines out of order come in time order; equal times keep the file's order.
        {"0.75,1\r\n0.25,2\r\n0.5,3\r\n0.25,4\r\n", {{0.25, 2}, {0.25, 4}, {0.5, 3}, {0.75, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const TSV_MotionLevels levels = MotionLogParse(QByteArray(c.text), Day);
        // ASSERT stops the case when the counts differ, so the loop below never indexes past
        // either list.
        ASSERT_EQ(levels.size(), std::size_t(c.bars.size()));
        for (std::size_t i = 0; i < levels.size(); ++i) {
            // The expected time is the sum Day + fraction, and EXPECT_DOUBLE_EQ absorbs the
            // rounding of that sum.
            EXPECT_DOUBLE_EQ(levels[i].time, Day + c.bars[qsizetype(i)].first) << i;
            EXPECT_EQ(levels[i].level, c.bars[qsizetype(i)].second) << i;
        }
    }
    // Noon of the day.
    EXPECT_EQ(DateTimeToQDateTime(MotionLogParse("0.5,15", Day).front().time),
              QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
    // The same noon as a raw value: Seconds(12, 0, 0) is 0.5 of the day.
    EXPECT_DOUBLE_EQ(MotionLogParse("0.5,15", Day).front().time, Day + Seconds(12, 0, 0));
}

TEST(SV_MotionLog, NumbersThatDoNotConvertRaiseNamingFieldAndLine)
{
    struct Case
    {
        const char *text;
        const char *error;
    };
    // Each message quotes the field as written, says whether a time (floating point) or a level
    // (integer) was expected, and names the 1-based line. An empty field is quoted as ''. Times
    // that are not finite, such as nan or an overflow to infinity, are refused, and so are levels
    // too large for an int.
    const Case cases[] = {
        {"0.5,15\r\nx,15\r\n", "'x' is not a valid floating point value (line 2)"},
        {"0.5,abc", "'abc' is not a valid integer value (line 1)"},
        {"0.5,1.5", "'1.5' is not a valid integer value (line 1)"},
        {"0.5,", "'' is not a valid integer value (line 1)"},
        {",15", "'' is not a valid floating point value (line 1)"},
        {"0.5.5,15", "'0.5.5' is not a valid floating point value (line 1)"},
        {"nan,15", "'nan' is not a valid floating point value (line 1)"},
        {"1e999,15", "'1e999' is not a valid floating point value (line 1)"},
        {"0.5,99999999999", "'99999999999' is not a valid integer value (line 1)"},
        {"0.5,1 5", "'1 5' is not a valid integer value (line 1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            MotionLogParse(QByteArray(c.text), Day);
            // This line is reached only if the parse returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const EConvertError &error) {
            EXPECT_EQ(error.message(), QString::fromLatin1(c.error));
        }
    }
    // A long field is quoted in part.
    const QString error = ErrorOf([] { MotionLogParse(QByteArray(5000, '7') + ",1", Day); });
    EXPECT_EQ(error, QStringLiteral("'%1...' is not a valid floating point value (line 1)").arg(QString(40, u'7')));
}

TEST(SV_MotionLog, ReadsAFileUpToTheSizeLimitAndRefusesALargerOneUnread)
{
    const QString folder = TestEnvironment::newFolder(QStringLiteral("motion"));
    const QString fileName = FileWrite(folder + QStringLiteral("/1.mdl"), "0.5,15\r\n");
    EXPECT_EQ(MotionLogRead(fileName, 1, 0), QByteArray("0.5,15\r\n"));

    // Sparse files: nothing is written but their length.
    const QString limit = FileWrite(folder + QStringLiteral("/2.mdl"), QByteArray());
    // truncate grows the empty file to exactly MotionLogSizeMax bytes, so a log at the limit
    // itself is read in full.
    ASSERT_EQ(::truncate(QFile::encodeName(limit).constData(), MotionLogSizeMax), 0);
    EXPECT_EQ(MotionLogRead(limit, 1, 0).size(), MotionLogSizeMax);

    const QString large = FileWrite(folder + QStringLiteral("/3.mdl"), QByteArray());
    ASSERT_EQ(::truncate(QFile::encodeName(large).constData(), MotionLogSizeMax + 1), 0);
    // Locked against readers: a read would fail with another error.
    int handle = -1;
    // Because a real read of this file would fail with a different error, getting the size message
    // proves that the length is checked before any byte is read.
    ASSERT_TRUE(FileOpenEx(large, fomWrite, 1, false, true, handle, 0));
    EXPECT_EQ(
        ErrorOf([&] { MotionLogRead(large, 1, 0); }),
        QStringLiteral("Motion log %1 holds 16777217 bytes, more than the 16777216 bytes a log may hold").arg(large));
    ::close(handle);

    // A missing file reports the file helper's own failure message, not a size message.
    EXPECT_EQ(ErrorOf([&] { MotionLogRead(folder + QStringLiteral("/9.mdl"), 1, 0); }),
              QStringLiteral("FileToString(): Failed for %1/9.mdl").arg(folder));
}
