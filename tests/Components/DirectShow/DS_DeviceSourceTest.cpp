/*
 * Tests how the system device source turns a device tree into video input devices, first through a
 * USB testbed and then through an in-memory tree installed with DeviceTreeSet. A DeviceList
 * reenumerates the video category and exposes display names in order, so the tests compare lists
 * across additions, removals and failures. NoTestCameras clears the test-camera variables first,
 * and tests that want test cameras set them again with ScopedEnvironment before enumerating.
 * FrameReader plays a test camera's source element into an appsink, and ChangedShare measures how
 * far consecutive frames differ.
 */
#include "Components/DirectShow/DS_DeviceSource.h"

#include "Components/DirectShow/DS_CaptureSource.h"
#include "Components/DirectShow/DS_SysDevEnum.h"
#include "Platform/Devices/MemoryDeviceTree.h"
#include "tests/Components/DirectShow/DS_TestSupport.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/UsbTestbed.h"
#include "tests/support/WarningCapture.h"

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

// The device list of the system's video input devices.
class DeviceList : public TDS_SysDevEnum
{
public:
    DeviceList() : TDS_SysDevEnum(CLSID_VideoInputDeviceCategory, false) {}

    // Display names of the current items, in list order; the tests compare these to see additions,
    // removals and ordering.
    QStringList Names()
    {
        QStringList names;
        for (int i = 0; i < CountGet(); ++i)
            names.append(ItemGet(i)->DisplayNameGet());
        return names;
    }

protected:
    // Each moniker becomes a plain TDS_Device rather than a TDS_Camera.
    std::unique_ptr<TDS_Device> DoItemCreate(const TMoniker &moniker) override
    {
        return std::make_unique<TDS_Device>(moniker);
    }
};

// Reads one property from the moniker's bag as text, for example the device node path stored under
// DevicePathProperty.
QString PropertyOf(const TMoniker &moniker, const QString &name)
{
    QVariant value;
    moniker.PropertyBagGet().Read(name, value);
    return value.toString();
}

// The test cameras are off unless a test asks for them, whatever the environment the tests run in.
class NoTestCameras
{
    // Declared first in each test and in the fixture, so both variables are unset before any
    // source enumerates.
    ScopedEnvironment m_count{"KIVO_TEST_CAMERAS", std::nullopt};
    ScopedEnvironment m_pattern{"KIVO_TEST_CAMERA_PATTERN", std::nullopt};
};

// Cuts at the last '/', so '/sys/devices/usb1/1-1/1-1:1.0' gives '/sys/devices/usb1/1-1'. A path
// without '/' comes back whole, because QString::left returns the entire string for a negative
// count.
QString parentOf(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')));
}

} // namespace

TEST(TDS_SystemDeviceSource, UvcCameraIsOneDeviceKeyedByItsInterface)
{
    NoTestCameras noTestCameras;
    UsbTestbed testbed;
    const QString root = testbed.RootHubAdd(1, QStringLiteral("480"));
    const QString camera = testbed.CameraAdd(root, 1, 0);

    DeviceList devices;
    devices.Reenumerate(false);
    // One camera gives exactly one device, whose display name is the path CameraAdd returned.
    ASSERT_EQ(devices.Names(), QStringList{camera});
    const TDS_Device *device = devices.ItemGet(0);
    EXPECT_EQ(device->FriendlyNameGet(), QStringLiteral("Webcam C270"));
    // The moniker carries the device node path, which is /dev/video0 for this first camera.
    EXPECT_EQ(PropertyOf(device->MonikerGet(), DevicePathProperty), QStringLiteral("/dev/video0"));

    const QString second = testbed.CameraAdd(root, 2, 2);
    devices.Reenumerate(false);
    EXPECT_EQ(devices.Names(), (QStringList{camera, second}));
    // Reenumerating keeps an existing item's object: the pointer taken before the second camera
    // appeared is still item 0.
    EXPECT_EQ(devices.ItemGet(0), device);

    // Removing the parent of the camera's path takes that camera away, leaving only the second.
    testbed.Remove(parentOf(camera), false);
    devices.Reenumerate(false);
    EXPECT_EQ(devices.Names(), QStringList{second});
}

TEST(TDS_SystemDeviceSource, NameFromTheTreeArrivesCleanedAndCapped)
{
    NoTestCameras noTestCameras;
    UsbTestbed testbed;
    const QString camera = testbed.CameraAdd(testbed.RootHubAdd(1, QStringLiteral("480")), 1, 0);
    // 18 characters of text with a newline inside, padded with 'x' to 300 bytes, which is past the
    // cap.
    const QByteArray name = "Front door\ncamera " + QByteArray(300 - 18, 'x');
    ASSERT_EQ(name.size(), 300);
    testbed.AttributeSet(camera + QStringLiteral("/video4linux/video0"), QStringLiteral("name"), name);

    DeviceList devices;
    devices.Reenumerate(false);
    ASSERT_EQ(devices.CountGet(), 1);
    // The newline is dropped, leaving 17 characters of text, and the x's are cut so the whole name
    // is DeviceFriendlyNameMax long.
    const QString expected = QStringLiteral("Front doorcamera ") + QString(DeviceFriendlyNameMax - 17, QLatin1Char('x'));
    EXPECT_EQ(devices.ItemGet(0)->FriendlyNameGet(), expected);
}

TEST(TDS_SystemDeviceSource, OtherCategoriesHaveNoDevices)
{
    NoTestCameras noTestCameras;
    UsbTestbed testbed;
    testbed.CameraAdd(testbed.RootHubAdd(1, QStringLiteral("480")), 1, 0);
    TDS_SystemDeviceSource source;
    QList<TMoniker> monikers;
    const QUuid audioInput(QStringLiteral("{33D9A762-90C8-11D0-BD43-00A0C911CE86}"));
    // A category other than video input gives S_FALSE and no monikers even with a camera present;
    // the video category then finds it.
    EXPECT_EQ(source.MonikersGet(audioInput, monikers), S_FALSE);
    EXPECT_TRUE(monikers.isEmpty());
    EXPECT_EQ(source.MonikersGet(CLSID_VideoInputDeviceCategory, monikers), S_OK);
    EXPECT_EQ(monikers.size(), 1);
}

TEST(DeviceNameClean, DropsControlCharactersAndCaps)
{
    const QString pair = QString::fromUtf8("\xF0\x9F\x93\xB7"); // one character, two UTF-16 units
    struct Case
    {
        const char *name;
        QString input;
        QString expected;
    };
    // Tab, CR, LF, DEL, NEL and ESC are all removed, while the printable '[2J' after the escape
    // stays. The cap counts UTF-16 units and never splits a surrogate pair: Max-1 units plus a
    // 2-unit pair would be Max+1, so the whole pair goes. Max-2 plus the pair fits exactly, so
    // only the tail is cut.
    const Case cases[] = {
        {"plain", QStringLiteral("USB Camera"), QStringLiteral("USB Camera")},
        {"controls", QStringLiteral("A\tB\r\nC") + QChar(0x7F) + QChar(0x85) + QChar(0x1B) + QStringLiteral("[2J"),
         QStringLiteral("ABC[2J")},
        {"long", QString(200, QLatin1Char('n')), QString(DeviceFriendlyNameMax, QLatin1Char('n'))},
        {"pair at the cap", QString(DeviceFriendlyNameMax - 1, QLatin1Char('n')) + pair,
         QString(DeviceFriendlyNameMax - 1, QLatin1Char('n'))},
        {"pair before the cap", QString(DeviceFriendlyNameMax - 2, QLatin1Char('n')) + pair + QStringLiteral("tail"),
         QString(DeviceFriendlyNameMax - 2, QLatin1Char('n')) + pair},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DeviceNameClean(c.input), c.expected) << c.name;
}

TEST(DeviceSourcePathGet, FindsTheVideoDeviceOfACameraFilterAndNoneOfATestCamera)
{
    GstTestInit();
    const QString path = QStringLiteral("/dev/video4");
    // The device path is given directly as a property, and both the camera's element and a fresh
    // source element report it.
    TDS_Camera camera(TMoniker(QStringLiteral("/sys/devices/usb1/1-1/1-1:1.0"),
                               TPropertyBag({{QStringLiteral("FriendlyName"), QStringLiteral("Webcam")},
                                             {DevicePathProperty, path}})));
    // The camera's filter is the bin its device runs in.
    EXPECT_EQ(DeviceSourcePathGet(camera.ElementGet()), path);
    // DeviceSourceElementCreate returns an element the test must unref.
    GstElement *device = DeviceSourceElementCreate(camera.MonikerGet());
    EXPECT_EQ(DeviceSourcePathGet(device), path);
    gst_object_unref(device);

    TDS_Camera testCamera(TestCameraMoniker());
    // A test camera has no device path, and a null element gives an empty string as well.
    EXPECT_EQ(DeviceSourcePathGet(testCamera.ElementGet()), QString());
    EXPECT_EQ(DeviceSourcePathGet(nullptr), QString());
}

// The system's source over a device tree in memory.
class TDS_SystemDeviceSourceInMemory : public ::testing::Test
{
protected:
    // Installs this fixture's tree as the global device tree for the test.
    TDS_SystemDeviceSourceInMemory() { DeviceTreeSet(&tree); }
    // The destructor body runs before the members are destroyed, so the global never points at a
    // destroyed tree.
    ~TDS_SystemDeviceSourceInMemory() override { DeviceTreeSet(nullptr); }

    // Adds a video4linux capture node under parent. For index 2 it adds
    // '<parent>/video4linux/video2' with DEVNAME /dev/video2 and the name 'Camera 2'.
    void CaptureNodeAdd(const QString &parent, int index)
    {
        DeviceNode node;
        node.sysPath = QStringLiteral("%1/video4linux/video%2").arg(parent).arg(index);
        node.parentPath = parent;
        node.subsystem = QStringLiteral("video4linux");
        node.properties.insert(QStringLiteral("ID_V4L_CAPABILITIES"), QStringLiteral(":capture:"));
        node.properties.insert(QStringLiteral("DEVNAME"), QStringLiteral("/dev/video%1").arg(index));
        node.attributes.insert(QStringLiteral("name"), QStringLiteral("Camera %1").arg(index));
        tree.Add(node);
    }

    // Declared before the tree, so the test-camera variables are cleared before the test body and
    // put back only after the tree is gone.
    NoTestCameras noTestCameras;
    MemoryDeviceTree tree;
};

TEST_F(TDS_SystemDeviceSourceInMemory, TestCamerasFollowTheRealOnesUnderStableNames)
{
    CaptureNodeAdd(QStringLiteral("/sys/devices/usb1/1-1/1-1:1.0"), 0);
    // A second capture node of the same interface is the same device.
    CaptureNodeAdd(QStringLiteral("/sys/devices/usb1/1-1/1-1:1.0"), 2);
    // Two test cameras are requested on top of the real node.
    ScopedEnvironment count("KIVO_TEST_CAMERAS", QByteArray("2"));
    QStringList names[2];
    // Two separate sources enumerate independently; equal results show that the names and order do
    // not depend on the source instance.
    for (QStringList &run : names) {
        TDS_SystemDeviceSource source;
        QList<TMoniker> monikers;
        EXPECT_EQ(source.MonikersGet(CLSID_VideoInputDeviceCategory, monikers), S_OK);
        for (const TMoniker &moniker : std::as_const(monikers))
            run.append(moniker.DisplayNameGet() + QLatin1Char('|') + moniker.FriendlyNameGet());
    }
    // The real device comes first, keyed by its interface path and named from node 0, and the test
    // cameras follow, numbered from 1.
    EXPECT_EQ(names[0], (QStringList{"/sys/devices/usb1/1-1/1-1:1.0|Camera 0", "kivo:test-camera:1|Test Camera 1",
                                     "kivo:test-camera:2|Test Camera 2"}));
    EXPECT_EQ(names[1], names[0]);
}

TEST_F(TDS_SystemDeviceSourceInMemory, TestCameraCountOutOfRangeIsLoggedOnceAndIgnored)
{
    struct Case
    {
        QByteArray value;
        int cameras;
        bool logged;
    };
    // Counts from 0 to 16 are taken as they are. Anything out of range, or not wholly a number,
    // gives no test cameras and one warning.
    const Case cases[] = {
        {"0", 0, false}, {"16", 16, false}, {"17", 0, true}, {"-1", 0, true},
        {"two", 0, true}, {"", 0, true},    {"3 cameras", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        ScopedEnvironment count("KIVO_TEST_CAMERAS", c.value);
        TDS_SystemDeviceSource source;
        WarningCapture warnings;
        QList<TMoniker> monikers;
        // S_OK only when at least one camera is listed; no cameras gives S_FALSE whether the value
        // was valid or not.
        EXPECT_EQ(source.MonikersGet(CLSID_VideoInputDeviceCategory, monikers), c.cameras ? S_OK : S_FALSE);
        EXPECT_EQ(monikers.size(), c.cameras);
        // A second call on the same source must not add another warning.
        source.MonikersGet(CLSID_VideoInputDeviceCategory, monikers);
        const QStringList texts = warnings.texts();
        EXPECT_EQ(texts.size(), c.logged ? 1 : 0) << texts.join(QLatin1Char('\n')).toStdString();
        if (c.logged && !texts.isEmpty()) {
            EXPECT_EQ(texts.first(), QStringLiteral("KIVO_TEST_CAMERAS=\"%1\" is no number from 0 to 16: no test cameras.")
                                         .arg(QString::fromUtf8(c.value)));
        }
    }
}

TEST_F(TDS_SystemDeviceSourceInMemory, FailingTreeRaisesAfterTheUpdateAndKeepsTheList)
{
    // A tree whose every Enumerate throws EDeviceTree, while monitors and lookups return nothing.
    class FailingTree : public DeviceTree
    {
    public:
        QList<DeviceNode> Enumerate(const QStringList &) const override
        {
            throw EDeviceTree(QStringLiteral("UdevDeviceTree: udev_enumerate_scan_devices failed. No memory"));
        }
        std::unique_ptr<DeviceMonitor> MonitorCreate(const QStringList &, DeviceEventHandler) override
        {
            return nullptr;
        }
        std::optional<DeviceNode> DeviceGet(const QString &) const override { return std::nullopt; }
    };

    // Counts DoEndUpdate calls, showing the update is closed even when enumeration throws.
    class EndCounting : public DeviceList
    {
    public:
        int ends = 0;

    protected:
        void DoEndUpdate() override { ++ends; }
    };

    CaptureNodeAdd(QStringLiteral("/sys/devices/usb1/1-1/1-1:1.0"), 0);
    EndCounting devices;
    devices.Reenumerate(false);
    ASSERT_EQ(devices.CountGet(), 1);

    FailingTree failing;
    // The failing tree goes in after one good enumeration, so the list holds one device when the
    // failure comes.
    DeviceTreeSet(&failing);
    try {
        devices.Reenumerate(false);
        ADD_FAILURE() << "no exception";
    } catch (const EDS_Error &e) {
        // The tree's message arrives wrapped with a prefix about the video input devices.
        EXPECT_EQ(e.message(), QStringLiteral("The video input devices cannot be listed: "
                                              "UdevDeviceTree: udev_enumerate_scan_devices failed. No memory"));
    }
    // Puts the fixture's tree back before the local failing tree goes out of scope.
    DeviceTreeSet(&tree);
    // One end for the good pass and one for the failed pass, and the device from the first pass is
    // still listed.
    EXPECT_EQ(devices.ends, 2);
    EXPECT_EQ(devices.Names(), QStringList{"/sys/devices/usb1/1-1/1-1:1.0"});
}

namespace {

// Plays a source element into an appsink and hands out its frames as BGR bytes of the size asked.
class FrameReader
{
public:
    // Builds source, videoconvert, a BGR capsfilter and an appsink in a new pipeline and starts
    // it. videoconvert changes only the format, so the source itself must produce the asked width
    // and height. The reader takes over the caller's reference to source.
    explicit FrameReader(GstElement *source, int width = 160, int height = 120)
    {
        m_pipeline = gst_pipeline_new(nullptr);
        GstElement *convert = gst_element_factory_make("videoconvert", nullptr);
        GstElement *filter = gst_element_factory_make("capsfilter", nullptr);
        GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", "width", G_TYPE_INT,
                                            width, "height", G_TYPE_INT, height, nullptr);
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        m_sink = gst_element_factory_make("appsink", nullptr);
        gst_bin_add_many(GST_BIN(m_pipeline), source, convert, filter, m_sink, nullptr);
        gst_object_unref(source); // the bin holds it now
        EXPECT_TRUE(gst_element_link_many(source, convert, filter, m_sink, nullptr));
        EXPECT_NE(gst_element_set_state(m_pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    }
    ~FrameReader()
    {
        // Going to NULL first stops streaming and releases the elements' resources before the last
        // reference is dropped.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }
    FrameReader(const FrameReader &) = delete;
    FrameReader &operator=(const FrameReader &) = delete;

    // The next frame, or empty bytes when none comes within ten seconds.
    QByteArray Next()
    {
        // Blocks for up to ten seconds; null means a timeout or end of stream.
        GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(m_sink), 10 * GST_SECOND);
        if (!sample)
            return QByteArray();
        QByteArray bytes;
        GstMapInfo map;
        // The mapped bytes are copied before unmapping, so the result outlives the sample; a
        // failed map gives empty bytes.
        if (gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) {
            bytes = QByteArray(reinterpret_cast<const char *>(map.data), qsizetype(map.size));
            gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
        }
        gst_sample_unref(sample);
        return bytes;
    }

private:
    // Owned by the reader, and it holds every element of the chain.
    GstElement *m_pipeline;
    // Borrowed: the pipeline owns the sink.
    GstElement *m_sink;
};

// 160 × 3 × 120 = 57600 bytes, the default reader size, so a whole frame is exactly this long.
constexpr int FrameBytes = 160 * 3 * 120; // 480-byte rows are already 4-byte aligned

// The percentage of pixels whose three channels all differ by more than 9 between two BGR frames
// of the same size (the motion detectors' default test).
double ChangedShare(const QByteArray &a, const QByteArray &b)
{
    // Counts whole 3-byte pixels of a, and b must be at least as long.
    const int pixels = int(a.size() / 3);
    int changed = 0;
    // For two 4-pixel frames where one pixel differs by 10 in all three channels, changed is 1 and
    // the share is 25; a difference of exactly 9 in any channel does not count.
    for (int i = 0; i < pixels; ++i) {
        bool all = true;
        for (int c = 0; c < 3; ++c)
            all = all && std::abs(int(quint8(a[3 * i + c])) - int(quint8(b[3 * i + c]))) > 9;
        changed += all ? 1 : 0;
    }
    // Empty frames give 0 instead of dividing by zero.
    return pixels == 0 ? 0 : 100.0 * changed / pixels;
}

} // namespace

TEST_F(TDS_SystemDeviceSourceInMemory, TwoTestCamerasDeliverMovingFrames)
{
    GstTestInit();
    ScopedEnvironment count("KIVO_TEST_CAMERAS", QByteArray("2"));
    DeviceList devices;
    devices.Reenumerate(false);
    ASSERT_EQ(devices.Names(), (QStringList{"kivo:test-camera:1", "kivo:test-camera:2"}));

    // Both readers play at the same time, so two test cameras must stream side by side.
    FrameReader first(devices.ItemGet(0)->SourceElementCreate());
    FrameReader second(devices.ItemGet(1)->SourceElementCreate());
    for (FrameReader *reader : {&first, &second}) {
        const QByteArray start = reader->Next();
        ASSERT_EQ(start.size(), FrameBytes);
        QByteArray later;
        // The sixth frame is compared with the first, and a moving pattern must have changed by
        // then.
        for (int i = 0; i < 5; ++i)
            later = reader->Next();
        ASSERT_EQ(later.size(), FrameBytes);
        EXPECT_NE(later, start) << "the ball does not move";
    }
}

TEST_F(TDS_SystemDeviceSourceInMemory, BallOfATestCameraChangesAVisibleShareAtAnySizeAsked)
{
    GstTestInit();
    ScopedEnvironment count("KIVO_TEST_CAMERAS", QByteArray("1"));
    DeviceList devices;
    devices.Reenumerate(false);
    ASSERT_EQ(devices.CountGet(), 1);
    struct Case
    {
        int width;
        int height;
    };
    // Each size gets its own reader, so the pattern is produced at 320×240 and at 640×480.
    for (const Case c : {Case{320, 240}, Case{640, 480}}) {
        FrameReader reader(devices.ItemGet(0)->SourceElementCreate(), c.width, c.height);
        QByteArray previous = reader.Next();
        ASSERT_EQ(previous.size(), c.width * c.height * 3) << c.width;
        // The default detector counts a frame as changed above 2 percent.
        double largest = 0;
        // Ten consecutive pairs; only the largest change must clear 3 percent, a margin above the
        // detector's 2.
        for (int i = 0; i < 10; ++i) {
            const QByteArray next = reader.Next();
            ASSERT_EQ(next.size(), previous.size()) << c.width;
            largest = std::max(largest, ChangedShare(previous, next));
            previous = next;
        }
        EXPECT_GT(largest, 3.0) << c.width;
    }
}

TEST_F(TDS_SystemDeviceSourceInMemory, SolidTestCameraGivesIdenticalConsecutiveFrames)
{
    GstTestInit();
    ScopedEnvironment count("KIVO_TEST_CAMERAS", QByteArray("1"));
    // The 'solid' pattern replaces the moving one, so every frame should match the first byte for
    // byte.
    ScopedEnvironment pattern("KIVO_TEST_CAMERA_PATTERN", QByteArray("solid"));
    DeviceList devices;
    devices.Reenumerate(false);
    ASSERT_EQ(devices.CountGet(), 1);

    FrameReader reader(devices.ItemGet(0)->SourceElementCreate());
    const QByteArray first = reader.Next();
    ASSERT_EQ(first.size(), FrameBytes);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reader.Next(), first);
}
