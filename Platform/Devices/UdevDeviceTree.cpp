/*
 * Reads the system's device tree through libudev and turns each udev device into a DeviceNode.
 * Every libudev object is held in a unique_ptr whose deleter drops its reference, so it is
 * released on every exit, including an exception. Enumerate and DeviceGet make a fresh udev
 * context on each call. A monitor keeps its own context and netlink monitor while it lives, and it
 * wakes through a QSocketNotifier on the monitor's descriptor. A failing libudev setup call raises
 * EDeviceTree with the system's error text.
 */
#include "Platform/Devices/UdevDeviceTree.h"

#include <QSocketNotifier>

#include <libudev.h>

#include <cerrno>
#include <cstring>

namespace {

struct UdevDeleter
{
    void operator()(udev *u) const { udev_unref(u); }
    void operator()(udev_enumerate *e) const { udev_enumerate_unref(e); }
    void operator()(udev_device *d) const { udev_device_unref(d); }
    void operator()(udev_monitor *m) const { udev_monitor_unref(m); }
};

// One deleter type serves all four libudev objects by overloading on the pointer type.
template <typename T> using UdevPtr = std::unique_ptr<T, UdevDeleter>;

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// Callers pass errno after a call that returned null, and the negated result after a call that
// returned a negative error number.
[[noreturn]] void raiseSystemError(const char *operation, int error)
{
    throw EDeviceTree(QStringLiteral("UdevDeviceTree: %1 failed. %2")
                          .arg(QLatin1String(operation), QString::fromLocal8Bit(std::strerror(error))));
}

UdevPtr<udev> udevNew()
{
    UdevPtr<udev> result(udev_new());
    if (!result)
        raiseSystemError("udev_new", errno);
    return result;
}

// Copies everything the node needs while the device is still referenced; text() turns a null
// string, such as a missing devtype or syspath, into an empty QString.
DeviceNode nodeOf(udev_device *device)
{
    DeviceNode node;
    node.sysPath = text(udev_device_get_syspath(device));
    node.subsystem = text(udev_device_get_subsystem(device));
    node.devType = text(udev_device_get_devtype(device));
    // The parent belongs to the device: it must not be unreferenced here.
    if (udev_device *parent = udev_device_get_parent(device))
        node.parentPath = text(udev_device_get_syspath(parent));
    udev_list_entry *entry = nullptr;
    udev_list_entry_foreach(entry, udev_device_get_properties_list_entry(device))
        node.properties.insert(text(udev_list_entry_get_name(entry)), text(udev_list_entry_get_value(entry)));
    // Only the listed attributes are read; one the device lacks is left out of the map rather than
    // stored empty, and values are trimmed of surrounding whitespace.
    for (const QString &name : DeviceAttributeNames()) {
        const char *value = udev_device_get_sysattr_value(device, name.toUtf8().constData());
        if (value)
            node.attributes.insert(name, text(value).trimmed());
    }
    return node;
}

class UdevDeviceMonitor : public DeviceMonitor
{
public:
    UdevDeviceMonitor(const QStringList &subsystems, DeviceEventHandler handler)
        : m_udev(udevNew()), m_handler(std::move(handler))
    {
        m_monitor.reset(udev_monitor_new_from_netlink(m_udev.get(), "udev"));
        if (!m_monitor)
            raiseSystemError("udev_monitor_new_from_netlink", errno);
        // An empty list adds no filter, so events of every subsystem arrive.
        for (const QString &subsystem : subsystems) {
            const int result = udev_monitor_filter_add_match_subsystem_devtype(
                m_monitor.get(), subsystem.toUtf8().constData(), nullptr);
            if (result < 0)
                raiseSystemError("udev_monitor_filter_add_match_subsystem_devtype", -result);
        }
        const int result = udev_monitor_enable_receiving(m_monitor.get());
        if (result < 0)
            raiseSystemError("udev_monitor_enable_receiving", -result);
        m_notifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(m_monitor.get()), QSocketNotifier::Read);
        // The notifier is the context object of the connection, so the lambda that uses this
        // cannot run after the notifier is destroyed.
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { receive(); });
    }

private:
    // The socket does not block: take every event that is waiting.
    void receive()
    {
        while (UdevPtr<udev_device> device{udev_monitor_receive_device(m_monitor.get())}) {
            DeviceEvent event{text(udev_device_get_action(device.get())), nodeOf(device.get())};
            m_handler(event);
        }
    }

    UdevPtr<udev> m_udev;
    UdevPtr<udev_monitor> m_monitor;
    DeviceEventHandler m_handler;
    // Declared last so that it is destroyed first, before the udev monitor whose descriptor it
    // watches.
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

QList<DeviceNode> UdevDeviceTree::Enumerate(const QStringList &subsystems) const
{
    // A context for this call only; locals are destroyed in reverse order, so the enumerate object
    // and each device are released before it.
    const UdevPtr<udev> context = udevNew();
    UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(context.get()));
    if (!enumerate)
        raiseSystemError("udev_enumerate_new", errno);
    // An empty list adds no match, so the scan covers every subsystem.
    for (const QString &subsystem : subsystems) {
        const int result = udev_enumerate_add_match_subsystem(enumerate.get(), subsystem.toUtf8().constData());
        if (result < 0)
            raiseSystemError("udev_enumerate_add_match_subsystem", -result);
    }
    const int result = udev_enumerate_scan_devices(enumerate.get());
    if (result < 0)
        raiseSystemError("udev_enumerate_scan_devices", -result);

    QList<DeviceNode> nodes;
    udev_list_entry *entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get()))
    {
        // A device that went away since the scan is no longer present: leave it out.
        UdevPtr<udev_device> device(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (device)
            nodes.append(nodeOf(device.get()));
    }
    return nodes;
}

std::unique_ptr<DeviceMonitor> UdevDeviceTree::MonitorCreate(const QStringList &subsystems,
                                                             DeviceEventHandler handler)
{
    return std::make_unique<UdevDeviceMonitor>(subsystems, std::move(handler));
}

std::optional<DeviceNode> UdevDeviceTree::DeviceGet(const QString &sysPath) const
{
    const UdevPtr<udev> context = udevNew();
    // A path that is not a device, or is no longer present, gives null and therefore no node
    // rather than an exception.
    const UdevPtr<udev_device> device(udev_device_new_from_syspath(context.get(), sysPath.toUtf8().constData()));
    if (!device)
        return std::nullopt;
    return nodeOf(device.get());
}
