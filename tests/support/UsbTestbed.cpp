// GLib names a struct member "signals", which Qt defines as a macro: GLib's headers come first.
#include <umockdev.h>

#include "tests/support/UsbTestbed.h"

#include <gtest/gtest.h>

namespace {

// The prefix that add strips, so the "P:" line starts at "/devices": "/sys/devices/platform/cam"
// gives "/devices/platform/cam".
const QString SysPrefix = QStringLiteral("/sys");

// The text after the last '/'. A path without one comes back whole, since lastIndexOf gives -1 and
// mid(0) is everything.
QString lastName(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

// One testbed per object, released in the destructor; copying is deleted, so there is a single
// owner.
UsbTestbed::UsbTestbed() : m_testbed(umockdev_testbed_new()) {}

UsbTestbed::~UsbTestbed()
{
    g_object_unref(m_testbed);
}

// Port names follow the kernel's USB naming.
QString UsbTestbed::childOf(const QString &hub, int port)
{
    // For example, hub ".../usb2" with port 3 gives ".../usb2/2-3", and hub ".../2-3" with port 1
    // gives ".../2-3/2-3.1".
    const QString name = lastName(hub);
    // Below a root hub "usbN" the devices are "N-port", below a hub "N-p" they are "N-p.port".
    if (name.startsWith(QLatin1String("usb")))
        return QStringLiteral("%1/%2-%3").arg(hub, name.mid(3)).arg(port);
    return QStringLiteral("%1/%2.%3").arg(hub, name).arg(port);
}

// Hands umockdev one device record: a "P:" line with the path below "/sys", then the caller's "E:"
// and "A:" lines.
QString UsbTestbed::add(const QString &sysPath, const QString &description)
{
    const QString text = QStringLiteral("P: %1\n%2\n").arg(sysPath.mid(SysPrefix.size()), description);
    GError *error = nullptr;
    // A failure is recorded on the test but does not stop it: the path is still kept and returned,
    // so the calls that follow go on.
    if (!umockdev_testbed_add_from_string(m_testbed, text.toUtf8().constData(), &error)) {
        ADD_FAILURE() << "umockdev: " << error->message;
        g_error_free(error);
    }
    // Paths are kept in the order they were added, so a child always comes after its parent;
    // Remove relies on this.
    m_added.append(sysPath);
    return sysPath;
}

QString UsbTestbed::RootHubAdd(int bus, const QString &speed)
{
    // Both %1 take the bus number: bus 1 gives ".../0000:00:14.1/usb1".
    return add(QStringLiteral("/sys/devices/pci0000:00/0000:00:14.%1/usb%1").arg(bus),
               QStringLiteral("E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: speed=%1\nA: bDeviceClass=09\n").arg(speed));
}

QString UsbTestbed::HubAdd(const QString &parent, int port)
{
    return add(childOf(parent, port),
               QStringLiteral("E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: speed=480\nA: bDeviceClass=09\n"));
}

QString UsbTestbed::CameraAdd(const QString &parent, int port, int videoIndex)
{
    // With parent ".../usb1", port 2 and videoIndex 0, the device is ".../usb1/1-2".
    const QString device = add(childOf(parent, port),
                               QStringLiteral("E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: speed=480\n"
                                              "A: idVendor=046d\nA: idProduct=0825\nA: product=Webcam C270\n"));
    // The interfaces are named "<device>:1.<n>", for example ".../1-2/1-2:1.0".
    const QString control = add(QStringLiteral("%1/%2:1.0").arg(device, lastName(device)),
                                QStringLiteral("E: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n"
                                               "A: bInterfaceClass=0e\nA: bInterfaceSubClass=01\n"));
    add(QStringLiteral("%1/video4linux/video%2").arg(control).arg(videoIndex),
        QStringLiteral("E: SUBSYSTEM=video4linux\nE: DEVNAME=/dev/video%1\nE: ID_V4L_CAPABILITIES=:capture:\n"
                       "A: name=Webcam C270\n")
            .arg(videoIndex));
    // The second node lists no "capture" capability, so only video<videoIndex> looks like a
    // capture node.
    add(QStringLiteral("%1/video4linux/video%2").arg(control).arg(videoIndex + 1),
        QStringLiteral("E: SUBSYSTEM=video4linux\nE: DEVNAME=/dev/video%1\nE: ID_V4L_CAPABILITIES=:\n"
                       "A: name=Webcam C270\n")
            .arg(videoIndex + 1));
    add(QStringLiteral("%1/%2:1.1").arg(device, lastName(device)),
        QStringLiteral("E: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n"
                       "A: bInterfaceClass=0e\nA: bInterfaceSubClass=02\n"));
    return control;
}

QString UsbTestbed::DeviceAdd(const QString &parent, int port)
{
    // A device at 12 Mbit/s whose single interface has class 03.
    const QString device = add(childOf(parent, port),
                               QStringLiteral("E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: speed=12\n"));
    add(QStringLiteral("%1/%2:1.0").arg(device, lastName(device)),
        QStringLiteral("E: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceClass=03\n"));
    return device;
}

QString UsbTestbed::PlatformCameraAdd(const QString &name, int videoIndex)
{
    // The node has no DEVNAME, unlike the camera nodes above.
    const QString device = add(QStringLiteral("/sys/devices/platform/%1").arg(name),
                               QStringLiteral("E: SUBSYSTEM=platform\n"));
    add(QStringLiteral("%1/video4linux/video%2").arg(device).arg(videoIndex),
        QStringLiteral("E: SUBSYSTEM=video4linux\nE: ID_V4L_CAPABILITIES=:capture:\n"));
    return device;
}

void UsbTestbed::AttributeSet(const QString &sysPath, const QString &name, const QByteArray &value)
{
    // The copy gives a non-const buffer for the guint8 pointer umockdev takes; value itself is
    // const.
    QByteArray bytes = value;
    umockdev_testbed_set_attribute_binary(m_testbed, sysPath.toUtf8().constData(), name.toUtf8().constData(),
                                          reinterpret_cast<guint8 *>(bytes.data()), bytes.size());
}

void UsbTestbed::Remove(const QString &sysPath, bool report)
{
    QStringList gone;
    // The '/' keeps "1-2" from matching its sibling "1-21". Prepending turns the adding order
    // around, so children are reported before their parents.
    for (const QString &path : std::as_const(m_added))
        if (path == sysPath || path.startsWith(sysPath + QLatin1Char('/')))
            gone.prepend(path);
    for (const QString &path : std::as_const(gone)) {
        if (report)
            umockdev_testbed_uevent(m_testbed, path.toUtf8().constData(), "remove");
        m_added.removeOne(path);
    }
    // The device itself leaves the testbed only after every "remove" event has been sent.
    umockdev_testbed_remove_device(m_testbed, sysPath.toUtf8().constData());
}
