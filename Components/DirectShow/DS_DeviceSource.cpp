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
        throw EDS_Error(QStringLiteral("The video input devices cannot be listed: %1").arg(e.message()));
    }
    QSet<QString> names;
    for (const DeviceNode &node : std::as_const(nodes)) {
        if (!node.property(QStringLiteral("ID_V4L_CAPABILITIES")).contains(QLatin1String(":capture:")))
            continue;
        // A node of no parent device (a virtual one) is its own identity.
        const QString displayName = node.parentPath.isEmpty() ? node.sysPath : node.parentPath;
        if (names.contains(displayName))
            continue;
        names.insert(displayName);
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

} // namespace

HRESULT TDS_SystemDeviceSource::MonikersGet(const QUuid &category, QList<TMoniker> &monikers)
{
    monikers.clear();
    if (category != CLSID_VideoInputDeviceCategory)
        return S_FALSE;
    CaptureNodesAdd(monikers);
    const int testCameras = TestCamerasCount();
    const QString pattern = qEnvironmentVariable("KIVO_TEST_CAMERA_PATTERN") == QLatin1String("solid")
                                ? QStringLiteral("solid-color")
                                : QStringLiteral("ball");
    for (int number = 1; number <= testCameras; ++number)
        monikers.append(TMoniker(TestCameraNamePrefix + QString::number(number),
                                 TPropertyBag({{FriendlyNameProperty, QStringLiteral("Test Camera %1").arg(number)},
                                               {TestPatternProperty, pattern}})));
    return monikers.isEmpty() ? S_FALSE : S_OK;
}

int TDS_SystemDeviceSource::TestCamerasCount()
{
    if (!qEnvironmentVariableIsSet("KIVO_TEST_CAMERAS"))
        return 0;
    const QString value = qEnvironmentVariable("KIVO_TEST_CAMERAS");
    bool ok = false;
    const int count = value.toInt(&ok);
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
        if (result.size() == DeviceFriendlyNameMax)
            break;
        if (c.category() != QChar::Other_Control)
            result.append(c);
    }
    if (result.size() == DeviceFriendlyNameMax && result.back().isHighSurrogate())
        result.chop(1);
    return result;
}

GstElement *DeviceSourceElementCreate(const TMoniker &moniker)
{
    const QString pattern = PropertyText(moniker, TestPatternProperty);
    if (!pattern.isEmpty()) {
        GstElement *element = ElementMake(QStringLiteral("videotestsrc"));
        g_object_set(element, "is-live", TRUE, nullptr);
        gst_util_set_object_arg(G_OBJECT(element), "pattern", pattern.toUtf8().constData());
        return element;
    }
    const QString devicePath = DevicePathGet(moniker);
    GstElement *element = ElementMake(QStringLiteral("v4l2src"));
    // A property value, never a pipeline description: the path cannot add elements.
    g_object_set(element, "device", devicePath.toUtf8().constData(), nullptr);
    return element;
}

std::unique_ptr<IDS_StreamProbe> DeviceStreamProbeCreate(const TMoniker &moniker)
{
    if (!PropertyText(moniker, TestPatternProperty).isEmpty())
        return std::make_unique<TDS_TestDeviceProbe>();
    return std::make_unique<TDS_V4L2Probe>(DevicePathGet(moniker));
}
