/*
 * Lists the sysfs paths of devices by setup class and bus, and turns USB and video device events
 * into one debounced callback. DeviceInstanceIdsGet picks devices from the tree by class: every
 * device, "usb_device" nodes, or the parents of capture-capable video nodes. It then filters them
 * by subsystem. TDeviceMessages restarts a single-shot timer on each monitor event, so the handler
 * runs once the events have stopped for BurstQuietTime ms.
 */
#include "xuLib/Common/DevicesExt.h"

#include <QSet>

#include <QtDebug>

namespace {

const QString SubsystemUsb = QStringLiteral("usb");
const QString SubsystemVideo = QStringLiteral("video4linux");

bool enumeratorMatches(const QString &enumerator, const DeviceNode &device)
{
    // An empty enumerator keeps every device; otherwise the subsystem must match ignoring case, so
    // "USB" matches "usb".
    return enumerator.isEmpty() || device.subsystem.compare(enumerator, Qt::CaseInsensitive) == 0;
}

// The devices carrying a video capture node; the node itself is only the device's interface.
QList<DeviceNode> imagingDevices(const DeviceTree &tree)
{
    QList<DeviceNode> result;
    QSet<QString> seen;
    for (const DeviceNode &node : tree.Enumerate({SubsystemVideo})) {
        // Only parents of capture nodes count, and each parent once, so a camera with two capture
        // nodes under one parent is listed once.
        if (!node.property(QStringLiteral("ID_V4L_CAPABILITIES")).contains(QLatin1String(":capture:"))
            || node.parentPath.isEmpty() || seen.contains(node.parentPath))
            continue;
        // A parent path the tree cannot resolve drops the node.
        if (const std::optional<DeviceNode> parent = tree.DeviceGet(node.parentPath)) {
            seen.insert(parent->sysPath);
            result.append(*parent);
        }
    }
    return result;
}

} // namespace

void DeviceInstanceIdsGet(QStringList &list, const QUuid &classId, const QString &enumerator, bool presentOnly)
{
    Q_UNUSED(presentOnly); // every device sysfs shows is present
    list.clear();
    const DeviceTree &tree = DeviceTreeGet();
    QList<DeviceNode> devices;
    if (classId.isNull())
        devices = tree.Enumerate({});
    else if (classId == GUID_DEVCLASS_USB) {
        for (const DeviceNode &node : tree.Enumerate({SubsystemUsb}))
            if (node.devType == QLatin1String("usb_device"))
                devices.append(node);
    } else if (classId == GUID_DEVCLASS_IMAGE)
        devices = imagingDevices(tree);
    for (const DeviceNode &device : std::as_const(devices))
        if (enumeratorMatches(enumerator, device))
            list.append(device.sysPath);
}

TDeviceMessages::TDeviceMessages()
{
    m_burst.setSingleShot(true);
    // Each event restarts the timer: events at 0, 100 and 200 ms give one call at 450 ms.
    m_burst.setInterval(BurstQuietTime);
    QObject::connect(&m_burst, &QTimer::timeout, &m_burst, [this] { DevNodesChanged(); });
    // The timer is set up first because the monitor's callback starts it.
    m_monitor = DeviceTreeGet().MonitorCreate({SubsystemUsb, SubsystemVideo},
                                              [this](const DeviceEvent &) { m_burst.start(); });
}

TDeviceMessages::~TDeviceMessages() = default;

void TDeviceMessages::DevNodesChanged()
{
    if (!OnDevNodesChanged)
        return;
    // A failing handler must not leave through the event loop.
    try {
        OnDevNodesChanged(this);
    } catch (const std::exception &e) {
        qWarning().noquote() << "Device change:" << QString::fromUtf8(e.what());
    }
}
