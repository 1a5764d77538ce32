/*
 * Exercises the list of network cameras and its cameras against a fresh settings store. The tests
 * cover URLs built from host and port, refused addresses, password scrambling, bringing back
 * deleted cameras, duplicate keys, deletion and loading stored cameras. Each test creates a
 * TSV_IPCameras over the fixture's settings, then TSV_IPCameraBase objects that read and write
 * that store through their settings wrapper. A second camera built with the same key therefore
 * sees what the first one stored. The program log is set up per test and read back after pending
 * writes finish, to check warnings and that no password reaches it.
 */
#include "Source/Engine/SV_IPCameras.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Engine/SV_IPCameraAddress.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Network cameras on a fresh store with the program log open. The cameras' addresses are on this
// machine, at ports nothing listens on, so their streams only ever fail to connect.
class IPCamerasTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log file path must be set before GlobalLoggerCreate, so that the logger opens its
        // file in this test's own new folder.
        LogProgramFileSet(TestEnvironment::newFolder(QStringLiteral("program")) + QStringLiteral("/Kivo"));
        GlobalLoggerCreate();
    }
    // Freeing the logger after each test keeps the tests' logs apart.
    void TearDown() override { GlobalLoggerFree(); }

    QString GlobalLogText() const
    {
        // Waits up to 60 s for queued log writes, so the file read next holds every line written
        // so far.
        LogWritesWait(60000);
        return QString::fromUtf8(FileRead(GlobalLogFileNameGet()));
    }
    // Reads the raw stored string, not the wrapper's decoded value, so tests see what the store
    // actually holds, such as the scrambled password.
    QString Stored(TSV_IPCameraBase &camera, const QString &name) { return camera.CameraSettingsGet().ValueRead(name); }

    // One store shared by every list and camera that a test creates.
    TSV_Settings settings;
};

// One host and port, with the video, PTZ and settings page URLs expected from them.
struct URLCase
{
    QString host;
    int port;
    QString video;
    QString ptz;
    QString settingsPage;
};

} // namespace

TEST_F(IPCamerasTest, URLsAreMadeFromTheAddressByteForByte)
{
    // The IPv6 host keeps its brackets and mixed-case names keep their case. Port 65535, the top
    // of the valid range, is accepted.
    const URLCase cases[] = {
        {"192.168.0.90", 80, "http://192.168.0.90:80/mjpg/video.mjpg", "http://192.168.0.90:80/axis-cgi/com/ptz.cgi",
         "http://192.168.0.90:80/operator/basic.shtml"},
        {"Cam-2.example", 8080, "http://Cam-2.example:8080/mjpg/video.mjpg", "http://Cam-2.example:8080/axis-cgi/com/ptz.cgi",
         "http://Cam-2.example:8080/operator/basic.shtml"},
        {"[fe80::1]", 65535, "http://[fe80::1]:65535/mjpg/video.mjpg", "http://[fe80::1]:65535/axis-cgi/com/ptz.cgi",
         "http://[fe80::1]:65535/operator/basic.shtml"},
    };
    TSV_IPCameras cameras(settings);
    for (const URLCase &c : cases) {
        // Each camera's key is made from its host, so the cases do not share stored settings.
        TSV_IPCameraBase camera(QStringLiteral("{URL-") + c.host + u'}', cameras, settings);
        camera.SettingsWrapperGet().URLSet(c.host);
        camera.SettingsWrapperGet().PortSet(c.port);
        EXPECT_EQ(camera.VideoURLGet(), c.video);
        EXPECT_EQ(camera.PTZURLGet(), c.ptz);
        EXPECT_EQ(camera.SettingsPageURLGet(), c.settingsPage);
        // The motion data URL has the same scheme, host and port prefix as the video URL, taken
        // here as everything before "/mjpg".
        EXPECT_EQ(IPCameraURLMake(c.host, c.port, SV_IPCameraPath::MotionData),
                  c.video.left(c.video.indexOf(QStringLiteral("/mjpg"))) + QStringLiteral("/axis-cgi/motion/motiondata.cgi"));
    }
}

TEST_F(IPCamerasTest, PictureURLCarriesAxisURLParamsReadOncePerList)
{
    // The extra query goes into the general section before the list is built, because the list
    // reads it when it is created.
    settings.WriteString(SV_General::Section, SV_General::AxisURLParams, QStringLiteral("resolution=640x480&fps=5"));
    TSV_IPCameras withParams(settings);
    TSV_IPCameraBase camera(QStringLiteral("{P}"), withParams, settings);
    camera.SettingsWrapperGet().URLSet(QStringLiteral("cam"));
    EXPECT_EQ(camera.VideoURLGet(), QStringLiteral("http://cam:80/mjpg/video.mjpg?resolution=640x480&fps=5"));
    // Only the video URL carries the parameters; the PTZ URL stays plain.
    EXPECT_EQ(camera.PTZURLGet(), QStringLiteral("http://cam:80/axis-cgi/com/ptz.cgi"));
    settings.WriteString(SV_General::Section, SV_General::AxisURLParams, QString());
    // Clearing the setting leaves this list's video URL unchanged, which shows the parameters are
    // read once per list. The list made after the clearing gives the plain URL.
    EXPECT_EQ(camera.VideoURLGet(), QStringLiteral("http://cam:80/mjpg/video.mjpg?resolution=640x480&fps=5"));

    TSV_IPCameras without(settings);
    TSV_IPCameraBase plain(QStringLiteral("{Q}"), without, settings);
    plain.SettingsWrapperGet().URLSet(QStringLiteral("cam"));
    EXPECT_EQ(plain.VideoURLGet(), QStringLiteral("http://cam:80/mjpg/video.mjpg"));
}

TEST_F(IPCamerasTest, AddressThatMakesNoURLIsRefusedWithoutQuotingIt)
{
    // The cases cover a path, a query, user info, a fragment, a space, a tab, a port, a bare or
    // unclosed IPv6 form, a bracketed name, a zone index, a backslash and a 254-character name.
    // Each one must be refused.
    const QString hosts[] = {"", "cam/x", "cam?x=1", "root:pw@cam", "cam#1", "cam 1", "cam\t", "cam:81",
                             "::1", "[::1", "[cam]", "[fe80::1%eth0]", "cam\\x", QString(254, u'c')};
    TSV_IPCameras cameras(settings);
    TSV_IPCameraBase camera(QStringLiteral("{BAD}"), cameras, settings);
    TSV_IPCameraSettingsWrapper &wrapper = camera.SettingsWrapperGet();
    for (const QString &host : hosts) {
        EXPECT_FALSE(IPCameraHostValid(host)) << host.toStdString();
        // An empty address over an empty one is no change.
        if (!host.isEmpty()) {
            EXPECT_THROW(wrapper.URLSet(host), ESV_IPCameraAddress) << host.toStdString();
        }
        // A refused URLSet leaves nothing stored.
        EXPECT_TRUE(Stored(camera, SV_Camera::URL).isEmpty()) << host.toStdString();
        EXPECT_THROW(cameras.Add(host, 80, QString(), QString()), ESV_IPCameraAddress) << host.toStdString();
    }
    // Ports 0, -1 and 65536, outside 1 to 65535, are refused by both the wrapper and Add.
    for (const int port : {0, -1, 65536}) {
        EXPECT_THROW(wrapper.PortSet(port), ESV_IPCameraAddress) << port;
        EXPECT_THROW(cameras.Add(QStringLiteral("cam"), port, QString(), QString()), ESV_IPCameraAddress) << port;
    }
    // No refused Add leaves a camera in the list. The only stored camera id is the fixture's own
    // {BAD} camera, at index 0000.
    EXPECT_EQ(cameras.CountGet(), 0);
    QStringList identifiers;
    settings.CameraIDsRead(identifiers, {});
    EXPECT_EQ(identifiers, QStringList{QStringLiteral("0000={BAD}")});

    // Stored values are checked where a URL is made.
    camera.CameraSettingsGet().StringWrite(SV_Camera::URL, QStringLiteral("root:pw@cam"));
    // Writing straight to the store skips the wrapper's checks, so a camera built on the same key
    // picks up the bad host and port.
    camera.CameraSettingsGet().StringWrite(SV_Camera::Port, QStringLiteral("99999"));
    TSV_IPCameraBase stored(QStringLiteral("{BAD}"), cameras, settings);
    // The error names the field but does not quote the stored host, which holds a password.
    EXPECT_EQ(ErrorOf([&] { stored.VideoURLGet(); }), QStringLiteral("The network camera's address is not a host name or an IP address"));
    stored.SettingsWrapperGet().URLSet(QStringLiteral("cam"));
    // With the host now valid, the stored port 99999 is the next thing refused.
    EXPECT_EQ(ErrorOf([&] { stored.PTZURLGet(); }), QStringLiteral("The network camera's port must be a number from 1 to 65535"));
    stored.ActiveSet(true);
    // Turning on a camera whose URL cannot be made leaves its stream reader at status 0, with no
    // ready bit.
    EXPECT_EQ(stored.StreamReaderGet().status(), 0);
    // The password written into the stored host must appear nowhere in the log.
    EXPECT_FALSE(GlobalLogText().contains(QStringLiteral("pw")));
}

TEST_F(IPCamerasTest, SettingsRoundTripWithTheScrambledPassword)
{
    TSV_IPCameras cameras(settings);
    TSV_IPCameraBase camera(QStringLiteral("{S}"), cameras, settings);
    TSV_IPCameraSettingsWrapper &wrapper = camera.SettingsWrapperGet();
    // Port reads as 80 before any port is set.
    EXPECT_EQ(wrapper.Port(), 80);
    wrapper.URLSet(QStringLiteral("10.0.0.7"));
    wrapper.PortSet(8081);
    wrapper.UserNameSet(QStringLiteral("viewer"));
    wrapper.PasswordSet(QStringLiteral("pässword"));
    const QString scrambled = Stored(camera, SV_Camera::Password);
    // The stored password is 64 characters long and does not hold the plain text.
    EXPECT_EQ(scrambled.size(), 64);
    EXPECT_FALSE(scrambled.contains(QStringLiteral("ssword")));
    wrapper.PasswordSet(QStringLiteral("pässword"));
    // Setting the same password again stores the same string, so for this camera the scrambling
    // gives one result per password.
    EXPECT_EQ(Stored(camera, SV_Camera::Password), scrambled);

    // Each case writes raw port and password strings, then builds a new camera on the same key to
    // read them back. A non-numeric or empty port reads as 80; a password that does not
    // unscramble, or an empty one, reads as empty.
    struct Case { QString port; QString password; int readPort; QString readPassword; };
    const Case cases[] = {
        {"8081", scrambled, 8081, "pässword"},
        {"eighty", "zz", 80, ""},
        {"", "", 80, ""},
    };
    for (const Case &c : cases) {
        camera.CameraSettingsGet().StringWrite(SV_Camera::Port, c.port);
        camera.CameraSettingsGet().StringWrite(SV_Camera::Password, c.password);
        TSV_IPCameraBase loaded(QStringLiteral("{S}"), cameras, settings);
        EXPECT_EQ(loaded.SettingsWrapperGet().URL(), QStringLiteral("10.0.0.7"));
        EXPECT_EQ(loaded.SettingsWrapperGet().Port(), c.readPort) << c.port.toStdString();
        EXPECT_EQ(loaded.SettingsWrapperGet().UserName(), QStringLiteral("viewer"));
        EXPECT_EQ(loaded.SettingsWrapperGet().Password(), c.readPassword) << c.password.toStdString();
    }
}

TEST_F(IPCamerasTest, AddBringsBackADeletedCameraAtTheSameAddressOnly)
{
    TSV_IPCameras cameras(settings);
    // Add returns a result whose Camera points at the new camera, which gets the default name and
    // starts active.
    TSV_IPCameraBase &first = *cameras.Add(QStringLiteral("LocalHost"), 80, QStringLiteral("root"), QStringLiteral("pw")).Camera;
    const QString key = first.Key();
    const int number = first.CameraNumberGet();
    EXPECT_EQ(first.NameGet(), QStringLiteral("Network Camera"));
    EXPECT_TRUE(first.ActiveGet());
    first.NameSet(QStringLiteral("Gate"));
    cameras.Delete(first);
    EXPECT_EQ(cameras.CountGet(), 0);

    // The host is matched without regard to case, so "localhost" at port 80 brings back the
    // deleted camera's key, number and name. Deleted is cleared, Visible is set, and the new host
    // spelling and user name are stored.
    TSV_IPCameraBase &again = *cameras.Add(QStringLiteral("localhost"), 80, QStringLiteral("guest"), QString()).Camera;
    EXPECT_EQ(again.Key(), key);
    EXPECT_EQ(again.CameraNumberGet(), number);
    EXPECT_EQ(again.NameGet(), QStringLiteral("Gate"));
    EXPECT_EQ(Stored(again, SV_Camera::Deleted), QStringLiteral("False"));
    EXPECT_EQ(Stored(again, SV_Camera::Visible), QStringLiteral("True"));
    EXPECT_EQ(Stored(again, SV_Camera::URL), QStringLiteral("localhost"));
    EXPECT_EQ(again.SettingsWrapperGet().UserName(), QStringLiteral("guest"));
    cameras.Delete(again);

    // A different port counts as a new address. The camera gets a fresh upper-case UUID key, a new
    // number, the default name and a FirstAdded stamp.
    TSV_IPCameraBase &other = *cameras.Add(QStringLiteral("localhost"), 8080, QString(), QString()).Camera;
    EXPECT_NE(other.Key(), key);
    EXPECT_NE(other.CameraNumberGet(), number);
    EXPECT_FALSE(QUuid::fromString(other.Key()).isNull());
    EXPECT_EQ(other.Key(), other.Key().toUpper());
    EXPECT_EQ(other.NameGet(), QStringLiteral("Network Camera"));
    EXPECT_FALSE(Stored(other, SV_Camera::FirstAdded).isEmpty());
}

TEST_F(IPCamerasTest, DuplicateListKeyIsLoggedAndTheCameraGoesBackToTheCaller)
{
    TSV_IPCameras cameras(settings);
    QList<int> added;
    // The added handler collects the number of each camera put into the list.
    cameras.AddedHandlerSet([&](TSV_IPCameraBase &, int number) { added.append(number); });
    TSV_IPCameraBase &first = *cameras.Add(QStringLiteral("127.0.0.1"), 9, QString(), QString()).Camera;
    // Loading a key already in the list is refused. The result owns the refused camera in Refused,
    // Camera points at that same object, and it stays inactive.
    TSV_IPCameras::TAddResult second = cameras.LoadOne(first.Key());
    ASSERT_TRUE(second.Refused);
    EXPECT_EQ(second.Camera, second.Refused.get());
    EXPECT_FALSE(second.Refused->ActiveGet());
    EXPECT_EQ(cameras.CountGet(), 1);
    // The list keeps the first camera, and the added handler is not called for the refused one.
    EXPECT_EQ(&cameras.ItemGet(0), &first);
    EXPECT_EQ(added, QList<int>{first.CameraNumberGet()});
    // The warning names the duplicate by its list key, name, underscore and key, followed by the
    // listed camera's number.
    EXPECT_TRUE(GlobalLogText().contains(QStringLiteral("WN: Duplicate camera Network Camera_") + first.Key()
                                         + QStringLiteral(", original key ") + QString::number(first.CameraNumberGet())));
    // Deleting the refused one leaves the listed one alone.
    cameras.Delete(*second.Refused);
    EXPECT_EQ(cameras.CountGet(), 1);
    // The refused camera is not found in the list, and the miss is logged as a warning instead of
    // removing the listed camera.
    EXPECT_TRUE(GlobalLogText().contains(QStringLiteral("WN: TSV_IPCameras.DeleteInternal: camera Network Camera_") + first.Key()
                                         + QStringLiteral(" not found")));
}

TEST_F(IPCamerasTest, DeleteEmptiesTheLoginBeforeTheCameraLeaves)
{
    TSV_IPCameras cameras(settings);
    TSV_IPCameraBase &camera = *cameras.Add(QStringLiteral("127.0.0.1"), 9, QStringLiteral("root"), QStringLiteral("pw")).Camera;
    EXPECT_EQ(Stored(camera, SV_Camera::UserName), QStringLiteral("root"));
    EXPECT_FALSE(Stored(camera, SV_Camera::Password).isEmpty());
    QStringList seen;
    // The handler records what the store holds at the moment it runs, plus the index it is given
    // and the list's size at that point.
    cameras.RemovedHandlerSet([&](TSV_IPCameraBase &removed, int index) {
        seen << Stored(removed, SV_Camera::UserName) << Stored(removed, SV_Camera::Password)
             << Stored(removed, SV_Camera::Deleted) << QString::number(index) << QString::number(cameras.CountGet());
    });
    cameras.Delete(camera);
    // By the time the handler runs, the user name and password are empty and Deleted is True. The
    // index passed is -1 and the list is already empty.
    EXPECT_EQ(seen, (QStringList{"", "", "True", "-1", "0"}));
    // The store's camera 0 keeps no login after the delete, but it does get a LastRemoved stamp.
    EXPECT_EQ(settings.CameraValueRead(0, SV_Camera::UserName), QString());
    EXPECT_EQ(settings.CameraValueRead(0, SV_Camera::Password), QString());
    EXPECT_FALSE(settings.CameraValueRead(0, SV_Camera::LastRemoved).isEmpty());
}

TEST_F(IPCamerasTest, LoadOnceLoadsTheStoredNetworkCamerasSortedByName)
{
    {
        // This first list stores four cameras, deletes the one at index 2 and then goes out of
        // scope, so the next list can get them only from the store.
        TSV_IPCameras first(settings);
        for (const char *name : {"Zeta", "alpha", "Gone", "Mid"})
            first.Add(QStringLiteral("127.0.0.1"), 9, QString(), QString()).Camera->NameSet(QString::fromLatin1(name));
        first.Delete(first.ItemGet(2));
    }
    // A USB camera entry sits in the same store and must be left out of the network camera load.
    TSV_CameraSettings usb(QStringLiteral("usb-camera"), SV_Camera::TypeUSB, &settings);
    usb.IndexGet();
    TSV_IPCameras cameras(settings);
    QList<int> added;
    cameras.AddedHandlerSet([&](TSV_IPCameraBase &, int number) { added.append(number); });
    cameras.LoadOnce();
    // Calling LoadOnce twice still adds each camera only once: the handler sees three numbers.
    cameras.LoadOnce();
    QStringList names;
    for (int i = 0; i < cameras.CountGet(); ++i) {
        names.append(cameras.ItemGet(i).NameGet());
        EXPECT_TRUE(cameras.ItemGet(i).ActiveGet());
        EXPECT_EQ(&cameras.CaptureManagerGet(i), &cameras.ItemGet(i).CaptureManagerGet());
    }
    // The names sort without regard to case, so "alpha" comes before "Mid" even though capitals
    // sort first by character code.
    EXPECT_EQ(names, (QStringList{"alpha", "Mid", "Zeta"}));
    EXPECT_EQ(added.size(), 3);
    EXPECT_EQ(cameras.Find(added.at(1)), cameras.Find(added.at(1)));
    // Find takes a camera number, not a list index: number 1 is alpha, and number 2 finds no
    // listed camera.
    EXPECT_EQ(cameras.Find(1)->NameGet(), QStringLiteral("alpha"));
    EXPECT_EQ(cameras.Find(2), nullptr);
    // An index past the end throws EListError instead of returning null.
    EXPECT_THROW(cameras.ItemGet(3), EListError);

    cameras.ItemGet(0).NameSet(QStringLiteral("Yard"));
    // Renaming rebuilds the list key as name, underscore, key, and writes the name to the store at
    // once.
    EXPECT_EQ(cameras.Find(1)->ListKeyGet(), QStringLiteral("Yard_") + cameras.Find(1)->Key());
    EXPECT_EQ(cameras.Find(1)->CameraSettingsGet().ValueRead(SV_Camera::Name), QStringLiteral("Yard"));
    cameras.ActiveAllSet(false);
    for (int i = 0; i < cameras.CountGet(); ++i)
        EXPECT_FALSE(cameras.ItemGet(i).ActiveGet());
}
