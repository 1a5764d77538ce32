/*
 * Turns the device tree and the environment into monikers, and monikers into GStreamer sources and
 * stream probes. MonikersGet clears the list, adds each video4linux capture node once per
 * identity, then appends the requested test cameras, and reports S_OK only when the list ends
 * non-empty. A moniker carries either a TestPattern property, which selects a videotestsrc bin and
 * the test probe, or a DevicePath, which selects v4l2src and the video4linux probe. A moniker with
 * neither makes both creators raise. DeviceSourcePathGet works the other way, reading the device
 * path back out of a built element.
 */
#include "Components/DirectShow/DS_DeviceSource.h"

#include "Components/DirectShow/DS_Filters.h"
#include "Components/DirectShow/DS_V4L2Probe.h"
#include "Platform/Devices/DeviceTree.h"

#include <gst/gst.h>

#include <QSet>

#include <QtDebug>

const QUuid CLSID_VideoInputDeviceCategory(QStringLiteral("{860BB310-5D01-11D0-BD3B-00A0C911CE86}"));
const QString DevicePathProperty = QStringLiteral("DevicePath");
const QString TestPatternProperty = QStringLiteral("TestPattern");

namespace {

const QString FriendlyNameProperty = QStringLiteral("FriendlyName");
const QString TestCameraNamePrefix = QStringLiteral("kivo:test-camera:");

// The moniker's property as text; empty when the moniker has no such property.
QString PropertyText(const TMoniker &moniker, const QString &name)
{
    QVariant value;
    try {
        // A missing property raises EOleSysError, which is caught here so that callers only have
        // to test for empty text.
        moniker.PropertyBagGet().Read(name, value);
    } catch (const EOleSysError &) {
        return QString();
    }
    return value.toString();
}

void CaptureNodesAdd(QList<TMoniker> &monikers)
{
    QList<DeviceNode> nodes;
    try {
        nodes = DeviceTreeGet().Enumerate({QStringLiteral("video4linux")});
    } catch (const Exception &e) {
        // Any failure of the tree is rethrown as EDS_Error carrying the tree's message, so callers
        // catch one type.
        throw EDS_Error(QStringLiteral("The video input devices cannot be listed: %1").arg(e.message()));
    }
    QSet<QString> names;
    for (const DeviceNode &node : std::as_const(nodes)) {
        // Only nodes whose capability list holds ":capture:" count. A node without the property
        // gives no text and is skipped.
        if (!node.property(QStringLiteral("ID_V4L_CAPABILITIES")).contains(QLatin1String(":capture:")))
            continue;
        // A node of no parent device (a virtual one) is its own identity.
        const QString displayName = node.parentPath.isEmpty() ? node.sysPath : node.parentPath;
        // Two capture nodes under one parent yield one moniker. For example, /dev/video0 and
        // /dev/video2 under one USB interface give a single device whose DevicePath is the first
        // node in tree order.
        if (names.contains(displayName))
            continue;
        names.insert(displayName);
        // The friendly name is cleaned, but DEVNAME is passed on as read. It only ever reaches the
        // element and the probe as a property value.
        monikers.append(TMoniker(displayName,
                                 TPropertyBag({{FriendlyNameProperty, DeviceNameClean(node.attribute(QStringLiteral("name")))},
                                               {DevicePathProperty, node.property(QStringLiteral("DEVNAME"))}})));
    }
}

// The device node of a real device; raises when the moniker names none.
QString DevicePathGet(const TMoniker &moniker)
{
    const QString devicePath = PropertyText(moniker, DevicePathProperty);
    if (devicePath.isEmpty())
        throw EDS_Error(QStringLiteral("%1: the device has no source").arg(moniker.DisplayNameGet()));
    return devicePath;
}

// A bin adding the element, which it then holds; returns the element.
GstElement *BinChildAdd(GstElement *bin, const QString &factory)
{
    GstElement *element = ElementMake(factory);
    gst_bin_add(GST_BIN(bin), element);
    // Drops the reference ElementMake gave. From here the bin's hold keeps the element, so the
    // returned pointer is borrowed and valid while the bin is.
    gst_object_unref(element);
    return element;
}

// videotestsrc's ball has a fixed radius of 20 pixels: drawn at 80x60 and scaled to whatever size
// is asked downstream, it covers the share of the picture that a person in view of a webcam does,
// so the motion detectors see it move with their default settings. Asked for no size, it gives
// 320x240, as a camera does.
GstElement *TestCameraSourceMake(const QString &pattern)
{
    // ref_sink turns the floating new bin into one plain reference held here. That reference is
    // released if any step throws and is otherwise passed to the caller.
    GstElement *bin = GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr)));
    try {
        GstElement *source = BinChildAdd(bin, QStringLiteral("videotestsrc"));
        GstElement *drawSize = BinChildAdd(bin, QStringLiteral("capsfilter"));
        GstElement *scale = BinChildAdd(bin, QStringLiteral("videoscale"));
        GstElement *outputSize = BinChildAdd(bin, QStringLiteral("capsfilter"));
        // With is-live set, frames are made on the clock as a camera makes them, rather than as
        // fast as downstream takes them.
        g_object_set(source, "is-live", TRUE, nullptr);
        gst_util_set_object_arg(G_OBJECT(source), "pattern", pattern.toUtf8().constData());
        GstCaps *caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, TestCameraDrawWidth, "height",
                                            G_TYPE_INT, TestCameraDrawHeight, nullptr);
        g_object_set(drawSize, "caps", caps, nullptr);
        gst_caps_unref(caps);
        // Nearest-neighbour copies source pixels without blending them.
        gst_util_set_object_arg(G_OBJECT(scale), "method", "nearest-neighbour");
        // The first structure is the size taken when any is allowed.
        caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, 320, "height", G_TYPE_INT, 240, nullptr);
        // The second, open structure lets any other size through. For example, a request for
        // 640x480 skips the 320x240 entry and is met by scaling the 80x60 drawing.
        gst_caps_append(caps, gst_caps_new_empty_simple("video/x-raw"));
        g_object_set(outputSize, "caps", caps, nullptr);
        gst_caps_unref(caps);
        // A failed link raises through CheckResult, and the catch below releases the half-built
        // bin.
        if (!gst_element_link_many(source, drawSize, scale, outputSize, nullptr))
            CheckResult(VFW_E_CANNOT_CONNECT);
        GstPad *output = gst_element_get_static_pad(outputSize, "src");
        // The ghost pad exposes the last caps filter's output as the bin's "src" pad.
        gst_element_add_pad(bin, gst_ghost_pad_new("src", output));
        gst_object_unref(output);
    } catch (...) {
        gst_object_unref(bin);
        throw;
    }
    return bin;
}

} // namespace

HRESULT TDS_SystemDeviceSource::MonikersGet(const QUuid &category, QList<TMoniker> &monikers)
{
    monikers.clear();
    if (category != CLSID_VideoInputDeviceCategory)
        return S_FALSE;
    CaptureNodesAdd(monikers);
    const int testCameras = TestCamerasCount();
    // Only the exact value "solid" picks a solid colour; an unset or any other value gives the
    // ball.
    const QString pattern = qEnvironmentVariable("KIVO_TEST_CAMERA_PATTERN") == QLatin1String("solid")
                                ? QStringLiteral("solid-color")
                                : QStringLiteral("ball");
    for (int number = 1; number <= testCameras; ++number)
        monikers.append(TMoniker(TestCameraNamePrefix + QString::number(number),
                                 TPropertyBag({{FriendlyNameProperty, QStringLiteral("Test Camera %1").arg(number)},
                                               {TestPatternProperty, pattern}})));
    // Test cameras alone are enough for S_OK.
    return monikers.isEmpty() ? S_FALSE : S_OK;
}

int TDS_SystemDeviceSource::TestCamerasCount()
{
    // An unset variable means no test cameras and nothing is logged. A value that is set but
    // refused is logged below.
    if (!qEnvironmentVariableIsSet("KIVO_TEST_CAMERAS"))
        return 0;
    const QString value = qEnvironmentVariable("KIVO_TEST_CAMERAS");
    bool ok = false;
    const int count = value.toInt(&ok);
    // For example, "3" gives 3, while "17", "-1" or "two" give 0.
    if (ok && count >= 0 && count <= TestCamerasMax)
        return count;
    // Every enumeration reads the value: say it once, not at each device change.
    if (value != m_reportedValue) {
        m_reportedValue = value;
        qWarning().noquote() << QStringLiteral("KIVO_TEST_CAMERAS=\"%1\" is no number from 0 to %2: no test cameras.")
                                    .arg(value)
                                    .arg(TestCamerasMax);
    }
    return 0;
}

QString DeviceNameClean(const QString &name)
{
    QString result;
    result.reserve(qMin(name.size(), DeviceFriendlyNameMax));
    for (const QChar c : name) {
        // The cap counts kept characters only, so dropped control characters never use it up. A
        // 200-character name stops after 128 kept UTF-16 units.
        if (result.size() == DeviceFriendlyNameMax)
            break;
        if (c.category() != QChar::Other_Control)
            result.append(c);
    }
    // If the 128th kept unit opens a surrogate pair, its second half was cut off, so the first
    // half is dropped too, leaving 127.
    if (result.size() == DeviceFriendlyNameMax && result.back().isHighSurrogate())
        result.chop(1);
    return result;
}

GstElement *DeviceSourceElementCreate(const TMoniker &moniker)
{
    const QString pattern = PropertyText(moniker, TestPatternProperty);
    if (!pattern.isEmpty())
        return TestCameraSourceMake(pattern);
    // Raises when the moniker has neither a pattern nor a device path.
    const QString devicePath = DevicePathGet(moniker);
    GstElement *element = ElementMake(QStringLiteral("v4l2src"));
    // A property value, never a pipeline description: the path cannot add elements.
    g_object_set(element, "device", devicePath.toUtf8().constData(), nullptr);
    return element;
}

QString DeviceSourcePathGet(GstElement *filter)
{
    if (!filter)
        return QString();
    GstElement *source = nullptr;
    GstElementFactory *factory = gst_element_get_factory(filter);
    // An element made by the v4l2src factory is used directly. A bin is searched at every depth
    // for the first v4l2src inside it.
    if (factory && qstrcmp(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "v4l2src") == 0) {
        source = GST_ELEMENT(gst_object_ref(filter));
    } else if (GST_IS_BIN(filter)) {
        GstIterator *sources = gst_bin_iterate_all_by_element_factory_name(GST_BIN(filter), "v4l2src");
        GValue item = G_VALUE_INIT;
        for (bool done = false; !done;) {
            switch (gst_iterator_next(sources, &item)) {
            case GST_ITERATOR_OK:
                // The duplicated reference is released once the path has been read.
                source = GST_ELEMENT(g_value_dup_object(&item));
                done = true;
                break;
            // Resync starts the walk again when the bin's children changed under the iterator.
            case GST_ITERATOR_RESYNC:
                gst_iterator_resync(sources);
                break;
            default:
                done = true;
                break;
            }
        }
        g_value_unset(&item);
        gst_iterator_free(sources);
    }
    if (!source)
        return QString();
    gchar *device = nullptr;
    g_object_get(source, "device", &device, nullptr);
    gst_object_unref(source);
    // A null device string gives an empty path.
    const QString path = QString::fromUtf8(device);
    g_free(device);
    return path;
}

bool DeviceIsTestCamera(const TMoniker &moniker)
{
    return !PropertyText(moniker, TestPatternProperty).isEmpty();
}

std::unique_ptr<IDS_StreamProbe> DeviceStreamProbeCreate(const TMoniker &moniker)
{
    if (DeviceIsTestCamera(moniker))
        return std::make_unique<TDS_TestDeviceProbe>();
    // DevicePathGet raises for a moniker that is not a test camera and has no DevicePath.
    return std::make_unique<TDS_V4L2Probe>(DevicePathGet(moniker));
}
