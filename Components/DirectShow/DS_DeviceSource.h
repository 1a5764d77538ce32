#pragma once

// Where the capture devices come from: the monikers of one device category, and the GStreamer
// source element and stream probe that one moniker stands for. The system's source lists the
// video4linux capture nodes of DeviceTreeGet() and the test cameras that KIVO_TEST_CAMERAS asks
// for. Called on the main thread by the device enumeration (TDS_SysDevEnum), which borrows its
// source. Names read from the device tree are outside input: control characters are dropped and
// friendly names capped before a moniker carries them; a device path is only ever handed to its
// element or probe as a value.

#include "Components/DirectShow/DS_Base.h"
#include "Components/DirectShow/DS_StreamProbe.h"
#include "xuLib/Common/ComObjExt.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

typedef struct _GstElement GstElement;

// The video input device category: capture devices.
extern const QUuid CLSID_VideoInputDeviceCategory;

// Moniker properties beside "FriendlyName": the device node a real device is read from, and the
// videotestsrc pattern ("ball" or "solid-color") of a test camera.
extern const QString DevicePathProperty;  // "DevicePath"
extern const QString TestPatternProperty; // "TestPattern"

// The longest friendly name a moniker carries, in characters.
constexpr int DeviceFriendlyNameMax = 128;
// The most test cameras KIVO_TEST_CAMERAS may ask for.
constexpr int TestCamerasMax = 16;

// A source of the devices of a category.
class IDS_DeviceSource
{
public:
    virtual ~IDS_DeviceSource() = default;
    // Fills the list with the monikers of the category's devices, in a stable order: S_OK when
    // there are some, S_FALSE when the category has none. Raises EDS_Error when the devices cannot
    // be listed; the list is then left empty.
    virtual HRESULT MonikersGet(const QUuid &category, QList<TMoniker> &monikers) = 0;
};

// The machine's capture devices. In the video input category: every video4linux node of
// DeviceTreeGet() whose "ID_V4L_CAPABILITIES" holds ":capture:" (metadata nodes are left out), in
// the tree's order, named by its parent's sysfs path (for a USB camera its USB interface, stable
// across /dev/videoN renumbering; the first node of a parent wins), "FriendlyName" = the node's
// "name", "DevicePath" = its "DEVNAME". Then the test cameras: KIVO_TEST_CAMERAS=N (0 to 16) adds
// N devices named "kivo:test-camera:1" to "kivo:test-camera:N" ("Test Camera 1", ...), showing a
// moving ball, or a still solid colour with KIVO_TEST_CAMERA_PATTERN=solid. Another value of
// KIVO_TEST_CAMERAS is logged once and ignored. Other categories have no devices.
class TDS_SystemDeviceSource : public IDS_DeviceSource
{
public:
    HRESULT MonikersGet(const QUuid &category, QList<TMoniker> &monikers) override;

private:
    int TestCamerasCount();

    std::optional<QString> m_reportedValue; // the refused KIVO_TEST_CAMERAS value already logged
};

// A device name as it may be shown, logged and stored: control characters dropped, at most
// DeviceFriendlyNameMax characters (a surrogate pair is never split).
QString DeviceNameClean(const QString &name);

// The size a test camera draws its pattern at before it is scaled to the size asked of it.
constexpr int TestCameraDrawWidth = 80;
constexpr int TestCameraDrawHeight = 60;

// A new source element for the device of the moniker, with a reference of the caller's own: for a
// test camera a bin of a live videotestsrc drawn at TestCameraDrawWidth x TestCameraDrawHeight and
// scaled (nearest neighbour) to the size asked downstream (320x240 when any is allowed), behind
// its "src" pad; v4l2src on the
// "DevicePath" for a real one. Raises EDS_Error when the moniker names neither or the element
// cannot be made.
GstElement *DeviceSourceElementCreate(const TMoniker &moniker);

// The device node of the video4linux source of a filter: the filter itself or the first such
// element inside it; empty when it has none (a test camera).
QString DeviceSourcePathGet(GstElement *filter);

// Whether the moniker stands for a test camera.
bool DeviceIsTestCamera(const TMoniker &moniker);

// The stream probe of the device of the moniker: the fixed formats of a test camera, the
// video4linux probe of a real one's "DevicePath". Raises EDS_Error when the moniker names neither.
std::unique_ptr<IDS_StreamProbe> DeviceStreamProbeCreate(const TMoniker &moniker);
