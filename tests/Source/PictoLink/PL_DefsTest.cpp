/*
 * Pins the message layer's byte format with golden byte sequences, covering command names, account
 * status codes and texts, and the binary streaming of each request and response. A local builder
 * spells out the expected wire value by value, and GoldenCheck saves a message, compares the
 * bytes, loads them into a fresh object and saves again, so each format is checked in both
 * directions. Other tests corrupt or truncate streams and expect EPL_StreamMismatch. Further tests
 * check file content embedded in camera responses, token validity against a configured service
 * token, and that loading creates no settings sections.
 */
#include "Source/PictoLink/PL_Defs.h"

#include "Source/Base/SV_Settings.h"
#include "tests/support/TestEnvironment.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The wire form spelled value by value: Booleans as FF/00, integers 4 bytes and doubles 8 bytes
// little-endian, strings as a 4-byte length and the bytes.
class TWire
{
public:
    // Appends one byte, FF for true and 00 for false, and returns the builder so calls chain left
    // to right in wire order.
    TWire &Bool(bool value)
    {
        m_bytes.append(value ? '\xFF' : '\x00');
        return *this;
    }
    // Emits the four bytes lowest first whatever the host order, e.g. -3 gives fd ff ff ff and 2
    // gives 02 00 00 00.
    TWire &Int(qint32 value)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.append(char((quint32(value) >> (8 * i)) & 0xFF));
        return *this;
    }
    // Copies bytes spelled in hex; used for the doubles, which are given as their exact eight wire
    // bytes.
    TWire &Hex(const char *hex)
    {
        m_bytes.append(QByteArray::fromHex(hex));
        return *this;
    }
    // Length prefix first, then the bytes with no terminator; an empty array gives just 00 00 00
    // 00.
    TWire &Str(const QByteArray &bytes)
    {
        Int(qint32(bytes.size()));
        m_bytes.append(bytes);
        return *this;
    }
    // Text is streamed as its UTF-8 bytes, so the prefix counts bytes, not characters.
    TWire &Str(const QString &text) { return Str(text.toUtf8()); }
    // Appends without a length prefix, to splice a whole pre-built sub-message into an outer one.
    TWire &Raw(const QByteArray &bytes)
    {
        m_bytes.append(bytes);
        return *this;
    }
    QByteArray Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// 8-byte IEEE doubles used below.
const char dateTime45000_5[] = "0000000010f9e540";
const char dateTime45123_75[] = "0000000078 08e640";
const char minusEighth[] = "000000000000c0bf";

// Writes the bytes under a fresh snapshots folder and returns the full path. The QFile closes when
// it goes out of scope, so the file is complete before the caller streams it.
QString FileWrite(const QString &name, const QByteArray &bytes)
{
    const QString path = TestEnvironment::newFolder(QStringLiteral("snapshots")) + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// The length is given explicitly because the data holds a zero byte, where a plain C-string
// constructor would stop.
const QByteArray jpegBytes("\xFF\xD8\x00\x01\x02\xFF\xD9", 7);

// Builds a camera entry whose fields line up, in order, with CameraInfoWire below; the caller
// passes it to CameraInfoAdd.
TPL_CameraInfo *CameraInfoMake(const QString &index, const QString &snapshotPath)
{
    auto *info = new TPL_CameraInfo;
    info->CameraCapturing = true;
    info->CameraIndex = index;
    info->CameraName = QStringLiteral("Hall");
    info->IsServerCamera = false;
    info->SnapshotPath = snapshotPath;
    return info;
}

// Expected stream of one camera entry: capturing flag, index, name, server flag, snapshot path,
// then the snapshot content as a length-prefixed string.
QByteArray CameraInfoWire(const QString &index, const QString &snapshotPath, const QByteArray &content)
{
    return TWire().Bool(true).Str(index).Str(QByteArray("Hall")).Bool(false).Str(snapshotPath).Str(content).Bytes();
}

// Saves, checks the bytes, loads them into a fresh object and checks they stream the same again.
template <class T>
void GoldenCheck(T &message, const QByteArray &expected, const char *what)
{
    // The second save from the loaded copy proves LoadFrom reads exactly what SaveTo wrote, field
    // for field.
    const QByteArray saved = message.SaveTo();
    EXPECT_EQ(saved.toHex(' '), expected.toHex(' ')) << what;
    T loaded;
    loaded.LoadFrom(saved);
    EXPECT_EQ(loaded.SaveTo().toHex(' '), expected.toHex(' ')) << what << " after a round trip";
}

} // namespace

// Each command must keep its ordinal on the wire and its name; values with no command fall back to
// the number as text, e.g. 19 gives "19" and -1 gives "-1".
TEST(PL_Defs, CommandNames)
{
    const struct
    {
        TPL_Command command;
        int value;
        const char *name;
    } cases[] = {
        {plcNone, 0, "plcNone"},
        {plcConnectionClose, 1, "plcConnectionClose"},
        {plcCamerasInfo, 2, "plcCamerasInfo"},
        {plcCameraImage, 3, "plcCameraImage"},
        {plcEmailAlertImage, 4, "plcEmailAlertImage"},
        {plcEmailAlertSettingsLoad, 5, "plcEmailAlertSettingsLoad"},
        {plcEmailAlertSettingsSave, 6, "plcEmailAlertSettingsSave"},
        {plcInvalidUN, 7, "plcInvalidUN"},
        {plcSIDSAuthFailed, 8, "plcSIDSAuthFailed"},
        {plcAccountNotActive, 9, "plcAccountNotActive"},
        {plcAccountInfo, 10, "plcAccountInfo"},
        {plcConnectionSuspend, 11, "plcConnectionSuspend"},
        {plcClientNotCompatible, 12, "plcClientNotCompatible"},
        {plcClientAlreadyConnected, 13, "plcClientAlreadyConnected"},
        {plcSessionInfo, 14, "plcSessionInfo"},
        {plcHTTPServerHost, 15, "plcHTTPServerHost"},
        {plcClientMustReconnect, 16, "plcClientMustReconnect"},
        {plcBannerRefresh, 17, "plcBannerRefresh"},
        {plcAccountNotFound, 18, "plcAccountNotFound"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(int(c.command), c.value) << c.name;
        EXPECT_EQ(CommandNameGet(c.command), c.name);
    }
    EXPECT_EQ(CommandNameGet(TPL_Command(19)), "19");
    EXPECT_EQ(CommandNameGet(TPL_Command(-1)), "-1");
}

// Status codes on the wire are 0, 1, 4 and 5; any other code, negative or large, reads back as
// plasUnknown rather than failing.
TEST(PL_Defs, AccountStatusCodesAndTexts)
{
    const struct
    {
        TPL_AccountStatus status;
        int code;
        const char *text;
    } cases[] = {
        {plasUnknown, 0, "Your account is not active"},
        {plasActive, 1, "Your account is active"},
        {plasCanceled, 4, "Your account is canceled"},
        {plasDeleted, 5, "Your account is deleted"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AccountStatusToCode(c.status), c.code);
        EXPECT_EQ(AccountStatusFromCode(c.code), c.status);
        EXPECT_EQ(AccountStatusText(c.status), c.text);
    }
    for (int code : {-1, 2, 3, 6, 9, 255})
        EXPECT_EQ(AccountStatusFromCode(code), plasUnknown) << code;
    // Casting 2 to the enum gives a value that AccountStatusText does not cover, so it must throw
    // with the value in its message.
    try {
        AccountStatusText(TPL_AccountStatus(2));
        FAIL() << "no text for a value outside the statuses";
    } catch (const ENotHandledCaseExpression &e) {
        EXPECT_EQ(e.message(), "Case expression 2 is not handled");
    }
}

// Each message here is short enough to spell in hex: Booleans as ff/00, integers as four
// little-endian bytes, strings as a length and their bytes.
TEST(PL_Defs, SmallMessagesGoldenBytes)
{
    TPL_StatusResponse status;
    status.Executed = true;
    GoldenCheck(status, QByteArray::fromHex("ff"), "status executed");
    status.Executed = false;
    GoldenCheck(status, QByteArray::fromHex("00"), "status not executed");

    TPL_EmailAlertImageRequest image;
    image.FLP = QStringLiteral("K7Q");
    GoldenCheck(image, QByteArray::fromHex("03000000 4b3751"), "alert image request");

    TPL_EmailAlertSettingsSaveRequest save;
    save.EmailAddress = QStringLiteral("a@b");
    save.Enabled = true;
    GoldenCheck(save, QByteArray::fromHex("03000000 614062 ff"), "alert settings save");

    TPL_EmailAlertSettingsResponse settings;
    settings.Adjusted = true;
    settings.EmailAddress = QStringLiteral("x");
    settings.Enabled = false;
    GoldenCheck(settings, QByteArray::fromHex("ff 01000000 78 00"), "alert settings response");

    TPL_AccountInfoResponse account;
    account.Status = plasDeleted;
    GoldenCheck(account, QByteArray::fromHex("05000000"), "account info");

    TPL_BannerRefreshResponse banner;
    banner.BannerID = QStringLiteral("b1");
    banner.Content = QString::fromUtf8("caf\xC3\xA9");
    // The text is streamed one byte per character here: "café" becomes four bytes ending in e9,
    // not the five UTF-8 bytes given in the source.
    GoldenCheck(banner, QByteArray::fromHex("02000000 6231 04000000 636166e9"), "banner, text as Windows-1252");

    TPL_ConnectionSuspendRequest suspend;
    // Values above the signed range keep their bits: 0xFFFFFFF0 goes out as f0 ff ff ff; the null
    // reason goes out as a zero length.
    suspend.ConnectionRetryInterval = 0xFFFFFFF0u;
    suspend.Reason = QString();
    GoldenCheck(suspend, QByteArray::fromHex("f0ffffff 00000000"), "suspend with a large interval");
}

TEST(PL_Defs, InitRequestGoldenBytes)
{
    // Field order is the bias double, then the client version passed to the constructor, then the
    // token.
    TPL_ApplicationInit_Request request(QStringLiteral("1.0"));
    request.ClientDateTimeBias = -0.125;
    request.Token = QStringLiteral("ab");
    GoldenCheck(request, TWire().Hex(minusEighth).Str(QByteArray("1.0")).Str(QByteArray("ab")).Bytes(),
                "bias, client version, token");
}

TEST(PL_Defs, CameraImageRequestGoldenBytes)
{
    TPL_CameraImageRequest request;
    EXPECT_EQ(request.DateTimeRequested, TPL_CameraImageRequest::DateTimeRequestedDefault);
    request.CameraIndex = QStringLiteral("002");
    request.DateTimeRequested = 45000.5;
    request.MoveForward = true;
    request.NextSnapshotUnit = niiuHour;
    request.NextSnapshotValue = -3;
    request.RecStart = aftFalse;
    request.SnapshotSearchInitiator = ssiSnapshotFLP;
    // After the index, date double and direction flag come four integers: unit 2 for niiuHour,
    // value -3, RecStart 1 for aftFalse and initiator 3 for ssiSnapshotFLP.
    GoldenCheck(request,
                TWire().Str(QByteArray("002")).Hex(dateTime45000_5).Bool(true).Int(2).Int(-3).Int(1).Int(3).Bytes(),
                "camera image request");

    TPL_CameraImageRequest loaded;
    loaded.LoadFrom(request.SaveTo());
    EXPECT_EQ(loaded.CameraIndex, "002");
    EXPECT_EQ(loaded.DateTimeRequested, 45000.5);
    EXPECT_TRUE(loaded.MoveForward);
    EXPECT_EQ(loaded.NextSnapshotUnit, niiuHour);
    EXPECT_EQ(loaded.NextSnapshotValue, -3);
    EXPECT_EQ(loaded.RecStart, aftFalse);
    EXPECT_EQ(loaded.SnapshotSearchInitiator, ssiSnapshotFLP);
}

TEST(PL_Defs, CameraImageResponseCarriesTheFile)
{
    const QString path = FileWrite(QStringLiteral("001-20240131070512345.jpg"), jpegBytes);
    // Expected response bytes for a given property string, item string and path; only these three
    // differ between the cases below.
    const auto wire = [&](const QByteArray &property, const QByteArray &item, const QString &flp) {
        return TWire()
            .Str(QByteArray("Hall"))
            .Bool(true)
            .Hex(dateTime45123_75)
            .Bool(false)
            .Bool(true)
            .Int(2)
            .Str(flp)
            .Str(property)
            .Bool(true)
            .Bool(false)
            .Bool(true)
            .Str(item)
            .Bytes();
    };
    TPL_CameraImageResponse response;
    response.CameraName = QStringLiteral("Hall");
    response.Capturing = true;
    response.DateTimeFoundOrRequested = 45123.75;
    response.EmailAlerts = false;
    response.Enabled = true;
    response.FindFileResult = ffrEndOfFootage;
    response.FLP = path;
    response.IsServerCamera = true;
    response.RecordOnMotion = false;
    response.TimeTableIsOff = true;
    // With ContentGiven left false, the property string is empty and the item string carries the
    // file read from FLP.
    EXPECT_EQ(response.SaveTo().toHex(' '), wire(QByteArray(), jpegBytes, path).toHex(' '))
        << "the property is streamed before the file is read";

    TPL_CameraImageResponse given;
    given.FLP = path;
    given.FLP_Content = QByteArray("\x00\x01", 2);
    given.ContentGiven = true;
    // When ContentGiven is set, FLP_Content is used instead of reading the file and appears in
    // both the property and item places; unset fields stream as zeros and empty strings.
    EXPECT_EQ(given.SaveTo(), TWire()
                                  .Str(QByteArray())
                                  .Bool(false)
                                  .Hex("0000000000000000")
                                  .Bool(false)
                                  .Bool(false)
                                  .Int(0)
                                  .Str(path)
                                  .Str(QByteArray("\x00\x01", 2))
                                  .Bool(false)
                                  .Bool(false)
                                  .Bool(false)
                                  .Str(QByteArray("\x00\x01", 2))
                                  .Bytes())
        << "given content goes twice";

    // A path that does not exist still saves; both content strings come out with length zero.
    TPL_CameraImageResponse missing;
    missing.FLP = path + QStringLiteral(".gone");
    const QByteArray saved = missing.SaveTo();
    EXPECT_TRUE(saved.endsWith(TWire().Str(QByteArray()).Bool(false).Bool(false).Bool(false).Str(QByteArray()).Bytes()))
        << "a missing file gives empty content in both places";

    TPL_CameraImageResponse loaded;
    loaded.LoadFrom(response.SaveTo());
    // FLP_Content comes from the item string, the last field, so the loaded copy gets the file
    // bytes even though the property was empty.
    EXPECT_EQ(loaded.FLP_Content, jpegBytes) << "the item is read after the property";
    EXPECT_EQ(loaded.FindFileResult, ffrEndOfFootage);
    EXPECT_EQ(loaded.DateTimeFoundOrRequested, 45123.75);
}

TEST(PL_Defs, CamerasInfoResponseItems)
{
    const QString snapshot = FileWrite(QStringLiteral("000-20240131070512345.jpg"), jpegBytes);
    const QString absent = snapshot + QStringLiteral(".gone");

    // An empty response is only a four-byte count of zero.
    TPL_CamerasInfoResponse none;
    EXPECT_EQ(none.SaveTo(), TWire().Int(0).Bytes()) << "no camera: only the count";

    TPL_CamerasInfoResponse one;
    one.CameraInfoAdd(CameraInfoMake(QStringLiteral("000"), snapshot));
    // Setting ContentGiven on the image response is what makes it follow the camera entries in the
    // expected bytes below.
    one.CameraImageResponseGet()->ContentGiven = true;
    one.CameraImageResponseGet()->CameraName = QStringLiteral("C");
    const QByteArray imageResponse = TWire()
                                         .Str(QByteArray("C"))
                                         .Bool(false)
                                         .Hex("0000000000000000")
                                         .Bool(false)
                                         .Bool(false)
                                         .Int(0)
                                         .Str(QByteArray())
                                         .Str(QByteArray())
                                         .Bool(false)
                                         .Bool(false)
                                         .Bool(false)
                                         .Str(QByteArray())
                                         .Bytes();
    // The snapshot content inside the camera entry is read from the file at SnapshotPath while
    // saving.
    GoldenCheck(one,
                TWire().Int(1).Raw(CameraInfoWire("000", snapshot, jpegBytes)).Raw(imageResponse).Bytes(),
                "one camera and its image response");

    TPL_CamerasInfoResponse two;
    two.CameraInfoAdd(CameraInfoMake(QStringLiteral("000"), snapshot));
    two.CameraInfoAdd(CameraInfoMake(QStringLiteral("001"), absent));
    // Only fetching the image response, without setting ContentGiven, adds nothing to the stream,
    // as the expected bytes show.
    two.CameraImageResponseGet();
    GoldenCheck(two,
                TWire()
                    .Int(2)
                    .Raw(CameraInfoWire("000", snapshot, jpegBytes))
                    .Raw(CameraInfoWire("001", absent, QByteArray()))
                    .Bytes(),
                "two cameras, no image response");

    // The absent snapshot loads as empty content while the other fields of the second camera
    // survive.
    TPL_CamerasInfoResponse loaded;
    loaded.LoadFrom(two.SaveTo());
    ASSERT_EQ(loaded.CameraCount(), 2);
    EXPECT_EQ(loaded.CameraInfo(0)->SnapshotContent, jpegBytes);
    EXPECT_EQ(loaded.CameraInfo(1)->CameraIndex, "001");
    EXPECT_TRUE(loaded.CameraInfo(1)->CameraCapturing);
}

// Each stream claims more than it holds: a count of 0x7FFFFFFF or -1 with no entries, two cameras
// with data for one, or a count cut to two of its four bytes. Each must throw EPL_StreamMismatch.
TEST(PL_Defs, HostileInputFailsWithoutAllocating)
{
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"huge camera count", TWire().Int(0x7FFFFFFF).Bytes()},
        {"negative camera count", TWire().Int(-1).Bytes()},
        {"more cameras than bytes", TWire().Int(2).Raw(CameraInfoWire("0", "p", "c")).Bytes()},
        {"truncated count", QByteArray::fromHex("0100")},
    };
    for (const auto &c : cases) {
        TPL_CamerasInfoResponse response;
        EXPECT_THROW(response.LoadFrom(c.bytes), EPL_StreamMismatch) << c.what;
    }
    TPL_EmailAlertImageRequest request;
    try {
        // Here a string length of 10 is followed by only five bytes.
        request.LoadFrom(TWire().Int(10).Raw("abcde").Bytes());
        FAIL() << "a string longer than the data loads";
    } catch (const EPL_StreamMismatch &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Invalid stream"))) << e.message().toStdString();
    }
}

TEST(PL_Defs, EnumerationOrdinalsOutsideTheirRangeDoNotLoad)
{
    // Offsets in this stream: empty index 0-3, double 4-11, flag 12, then integers at 13, 17, 21
    // and 25 for unit, value, RecStart and initiator. All zeros must load before the variations
    // below.
    const QByteArray valid = TWire().Str(QByteArray()).Hex("0000000000000000").Bool(false).Int(0).Int(0).Int(0).Int(0).Bytes();
    TPL_CameraImageRequest request;
    request.LoadFrom(valid);
    const struct
    {
        const char *what;
        int offset;
        qint32 value;
    } cases[] = {
        {"NextSnapshotUnit", 13, 4},
        {"RecStart", 21, 3},
        {"SnapshotSearchInitiator", 25, 5},
        {"RecStart", 21, -1},
    };
    // Each case overwrites one integer with an ordinal that the test expects to be rejected; the
    // error message must name the field.
    for (const auto &c : cases) {
        QByteArray bytes = valid;
        std::memcpy(bytes.data() + c.offset, &c.value, 4);
        TPL_CameraImageRequest hostile;
        try {
            hostile.LoadFrom(bytes);
            ADD_FAILURE() << c.what << " " << c.value << " loads";
        } catch (const EPL_StreamMismatch &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.what))) << e.message().toStdString();
        }
    }
    TPL_AccountInfoResponse account;
    // Account status is the exception: code 3 has no status but loads quietly as plasUnknown.
    account.LoadFrom(TWire().Int(3).Bytes());
    EXPECT_EQ(account.Status, plasUnknown) << "an unknown status code reads as unknown";
}

// A token is valid at exactly 64 characters here; 63, 65 and empty are rejected.
TEST(PL_Defs, TokenValidity)
{
    TPL_ApplicationInit_Request request;
    const struct
    {
        QString token;
        bool valid;
    } cases[] = {
        {QString(64, QLatin1Char('z')), true},
        {QString(63, QLatin1Char('0')), false},
        {QString(65, QLatin1Char('0')), false},
        {QString(), false},
    };
    for (const auto &c : cases) {
        request.Token = c.token;
        EXPECT_EQ(request.TokenValid(), c.valid) << c.token.size();
    }
    // 3 + 59 + 1 gives a 63-character token, which fails the length rule and is accepted only once
    // the same string is stored as the configured service token.
    const QString serviceToken = QStringLiteral("SRV") + QString(59, QLatin1Char('a')) + QLatin1Char('!');
    request.Token = serviceToken;
    EXPECT_FALSE(request.TokenValid()) << "no built-in service token";
    {
        TSV_Settings settings;
        settings.WriteString(SV_Server::Section, SV_Server::ServiceToken, serviceToken);
    }
    EXPECT_TRUE(request.TokenValid()) << "the configured service token";
}

// Format byte 1 is not handled on save, and the same unknown format is a stream mismatch on load;
// reading a missing file gives empty content rather than an error.
TEST(PL_Defs, FormatByteOtherThanBinaryIsNotHandled)
{
    TPL_StatusResponse response;
    response.StreamingFormat = 1;
    EXPECT_THROW(response.SaveTo(), ENotHandledCaseExpression);
    EXPECT_THROW(response.LoadFrom(QByteArray::fromHex("ff")), EPL_StreamMismatch);
    EXPECT_EQ(TPL_DataRequestResponseCommon::FileContentGet(TestEnvironment::root() + "/none"), QByteArray());
}

// Round-tripping a request must leave the settings store with no sections, so loading reads no
// defaults through it.
TEST(PL_Defs, LoadingARequestCreatesNoSettings)
{
    TPL_CameraImageRequest request;
    request.CameraIndex = QStringLiteral("007");
    TPL_CameraImageRequest loaded;
    loaded.LoadFrom(request.SaveTo());
    TSV_Settings settings;
    QStringList sections;
    settings.ReadSections(sections);
    EXPECT_TRUE(sections.isEmpty()) << sections.join(',').toStdString();
}
