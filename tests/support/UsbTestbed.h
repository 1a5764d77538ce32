#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

typedef struct _UMockdevTestbed UMockdevTestbed;

// A fake USB device tree that libudev sees in place of the machine's (umockdev). The test process
// must run with umockdev's preload library: tests/CMakeLists.txt sets it for the suites that use
// this. Paths are sysfs paths ("/sys/devices/..."). Every device added is reported ("add") to the
// monitors listening at the time.
class UsbTestbed
{
public:
    UsbTestbed();
    ~UsbTestbed();
    UsbTestbed(const UsbTestbed &) = delete;
    UsbTestbed &operator=(const UsbTestbed &) = delete;

    // A root hub "usb<bus>" of a PCI controller; speed in Mbit/s as sysfs gives it ("12", "480").
    QString RootHubAdd(int bus, const QString &speed);
    // An external hub on a port of a hub.
    QString HubAdd(const QString &parent, int port);
    // A camera on a port of a hub: the USB device, its video control interface with the capture
    // node video<videoIndex> and a metadata node video<videoIndex + 1>, and its streaming
    // interface, both nodes named "Webcam C270" with the device node /dev/video<index>. Returns the
    // video control interface, the camera's identity.
    QString CameraAdd(const QString &parent, int port, int videoIndex);
    // A USB device with one interface and no video node (a keyboard). Returns the device.
    QString DeviceAdd(const QString &parent, int port);
    // A capture node on a platform device outside USB. Returns the platform device.
    QString PlatformCameraAdd(const QString &name, int videoIndex);
    // Replaces the bytes of a sysfs attribute of a device.
    void AttributeSet(const QString &sysPath, const QString &name, const QByteArray &value);
    // Removes a device with everything below it, reporting "remove" for each, children first.
    void Remove(const QString &sysPath, bool report = true);

private:
    QString add(const QString &sysPath, const QString &description);
    static QString childOf(const QString &hub, int port);

    UMockdevTestbed *m_testbed;
    QStringList m_added;
};
