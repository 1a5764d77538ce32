#pragma once

#include "Components/DirectShow/DS_DeviceSource.h"
#include "Components/DirectShow/DS_MediaTypes.h"
#include "Platform/Devices/MemoryDeviceTree.h"
#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Camera.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Footage/SV_Catalogue.h"
#include "tests/Components/DirectShow/DS_TestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QFile>
#include <QStringList>

// A 240-line video type of a width no device may report (the header is written as it comes).
inline TDS_MediaType VideoTypeOfWidth(std::int32_t width)
{
    TDS_MediaType type = TDS_MediaType::VideoCreate(MEDIASUBTYPE_YUY2, 320, 240, 333333);
    VIDEOINFOHEADER info = *type.VideoInfoGet();
    info.bmiHeader.biWidth = width;
    type.MediaTypeGet().format = QByteArray(reinterpret_cast<const char *>(&info), sizeof(info));
    return type;
}

// The program log of one test, in a folder of its own: created with the fixture, freed after it.
class ProgramLog
{
public:
    ProgramLog()
    {
        LogProgramFileSet(TestEnvironment::newFolder(QStringLiteral("program")) + QStringLiteral("/Kivo"));
        GlobalLoggerCreate();
    }
    ~ProgramLog() { GlobalLoggerFree(); }
    ProgramLog(const ProgramLog &) = delete;
    ProgramLog &operator=(const ProgramLog &) = delete;

    // How many lines carry the text as written: its type prefix ("WN: ", "Er: ", none for a plain
    // message) and the text, followed by the thread's id.
    int Count(const QString &prefixedText) const
    {
        const QString needle = QLatin1Char(' ') + prefixedText + QStringLiteral(" (");
        int count = 0;
        for (const QString &line : Text().split(QStringLiteral("\r\n")))
            count += line.contains(needle) ? 1 : 0;
        return count;
    }
    // The whole log, for a failure's message.
    QString Text() const
    {
        LogWritesWait(60000);
        QFile log(GlobalLogFileNameGet());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
};

// What the controller gives a new camera's two detectors: the catalogue their motion-level logs go
// to, and the camera's number.
inline void DetectorsWire(TSV_Camera &camera, TSV_Catalogue &catalogue)
{
    for (TSV_MotionDetector *detector :
         {&camera.RecordingDetectorGet(), static_cast<TSV_MotionDetector *>(&camera.EmailAlertDetectorGet())}) {
        detector->CatalogueSet(&catalogue);
        detector->CameraNumberSet(camera.CameraNumberGet());
    }
}

// A footage catalogue on a root of its own.
class FootageCatalogue
{
public:
    FootageCatalogue() : root(TestEnvironment::newFolder(QStringLiteral("footage"))) { catalogue.RootValueSet(root); }

    const QString root;
    TSV_Catalogue catalogue{nullptr};
};

// Lists the monikers a test gives it, in order.
class ScriptedCameraSource : public IDS_DeviceSource
{
public:
    HRESULT MonikersGet(const QUuid &category, QList<TMoniker> &result) override
    {
        result.clear();
        if (category == CLSID_VideoInputDeviceCategory)
            result = monikers;
        return result.isEmpty() ? S_FALSE : S_OK;
    }

    QList<TMoniker> monikers;
};

// A device tree in memory, in place of the system's for as long as it lives: USB root hubs with
// cameras (a USB device, its video interface and a capture node below it) and capture nodes of
// devices outside USB.
class UsbCameraTree
{
public:
    UsbCameraTree() { DeviceTreeSet(&tree); }
    ~UsbCameraTree() { DeviceTreeSet(nullptr); }
    UsbCameraTree(const UsbCameraTree &) = delete;
    UsbCameraTree &operator=(const UsbCameraTree &) = delete;

    // Root hub "usb<bus>" of the given speed in Mbit/s ("12", "480").
    QString RootHubAdd(int bus, const QString &speed)
    {
        DeviceNode hub = Node(QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb%1").arg(bus),
                              QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0"), QStringLiteral("usb"));
        hub.devType = QStringLiteral("usb_device");
        hub.attributes.insert(QStringLiteral("speed"), speed);
        tree.Add(hub);
        return hub.sysPath;
    }
    // A camera on a port of the root hub of the given bus; returns its video interface, the
    // camera's identity. The capture node's device is devicePath.
    QString CameraAdd(const QString &hub, int bus, int port, const QString &name, const QString &devicePath)
    {
        DeviceNode device = Node(QStringLiteral("%1/%2-%3").arg(hub).arg(bus).arg(port), hub, QStringLiteral("usb"));
        device.devType = QStringLiteral("usb_device");
        device.attributes.insert(QStringLiteral("speed"), QStringLiteral("480"));
        tree.Add(device);
        DeviceNode interface = Node(QStringLiteral("%1/%2-%3:1.0").arg(device.sysPath).arg(bus).arg(port),
                                    device.sysPath, QStringLiteral("usb"));
        interface.devType = QStringLiteral("usb_interface");
        tree.Add(interface);
        CaptureNodeAdd(interface.sysPath, name, devicePath);
        return interface.sysPath;
    }
    // A capture node on a platform device outside USB; returns the platform device.
    QString PlatformCameraAdd(const QString &deviceName, const QString &name, const QString &devicePath)
    {
        DeviceNode device = Node(QStringLiteral("/sys/devices/platform/%1").arg(deviceName),
                                 QStringLiteral("/sys/devices/platform"), QStringLiteral("platform"));
        tree.Add(device);
        CaptureNodeAdd(device.sysPath, name, devicePath);
        return device.sysPath;
    }

    MemoryDeviceTree tree;

private:
    static DeviceNode Node(const QString &sysPath, const QString &parentPath, const QString &subsystem)
    {
        DeviceNode node;
        node.sysPath = sysPath;
        node.parentPath = parentPath;
        node.subsystem = subsystem;
        return node;
    }
    void CaptureNodeAdd(const QString &parent, const QString &name, const QString &devicePath)
    {
        DeviceNode node = Node(parent + QStringLiteral("/video4linux/video%1").arg(m_nodes++), parent,
                               QStringLiteral("video4linux"));
        node.properties.insert(QStringLiteral("ID_V4L_CAPABILITIES"), QStringLiteral(":capture:"));
        node.properties.insert(QStringLiteral("DEVNAME"), devicePath);
        node.attributes.insert(QStringLiteral("name"), name);
        tree.Add(node);
    }

    int m_nodes = 0;
};

// The machine's devices replaced by an empty tree, and one test camera (KIVO_TEST_CAMERAS=1, the
// moving ball): a controller on this store enumerates exactly "Test Camera 1". With a program log
// of the test's own.
struct UsbTestCameraSetup : GstTestFixture
{
    ProgramLog log;
    UsbCameraTree devices;
    ScopedEnvironment testCameras{"KIVO_TEST_CAMERAS", QByteArray("1")};
    ScopedEnvironment testPattern{"KIVO_TEST_CAMERA_PATTERN", std::nullopt};
    TSV_Settings settings;
};

// The controller on that store, with a footage catalogue of its own; Start enumerates the camera.
struct UsbTestCameraController : UsbTestCameraSetup
{
    FootageCatalogue footage;
    TSV_Controller controller{&settings, &footage.catalogue};
};
