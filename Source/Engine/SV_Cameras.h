#pragma once

// The program's USB cameras, kept in step with the machine's video input devices: every present
// USB imaging device (and every test camera, which sits on no root hub) becomes a TSV_Camera,
// unless the user deleted it; the list is enumerated again after each burst of device changes.
// Also fits a connecting camera's format into the bandwidth its USB root hub has left.
//
// Owned by the controller; every call comes on the main thread. The list's lock (the enumerator's,
// recursive) keeps cameras from coming and going while it is held; when a camera's lock is needed
// too, the list's is taken first. A camera leaves the list (OnCameraRemoved, "LastRemoved") before
// it is stopped and freed. Outside input: device names and the device tree, compared only.

#include "Components/DirectShow/DS_SysDevEnum.h"
#include "Source/Engine/SV_Camera.h"
#include "Source/Engine/SV_CaptureCameraList.h"
#include "Source/Engine/SV_TimeTableManager.h"
#include "Source/Engine/SV_USBRootHubs.h"
#include "xuLib/Common/DevicesExt.h"

#include <QStringList>

#include <functional>
#include <memory>

class TSV_EmailSender;
class TSV_Settings;

class TSV_Cameras : public TDS_SysDevEnum, public ISV_USBCaptureCameraList
{
public:
    using TCameraEvent = std::function<void(TSV_Camera *camera, int index)>;

    // Over the video input devices of the source (borrowed; null: the system's), not enumerated
    // yet; with the USB root hubs, the device-change notifier and the time-table watcher. The store
    // outlives the list. Raises EDeviceTree when the device tree cannot be read or watched.
    explicit TSV_Cameras(TSV_Settings *settings, IDS_DeviceSource *source = nullptr);
    // Stops watching devices and the clock, then frees every camera with its notifications.
    ~TSV_Cameras() override;

    // Enumerates (not forced) and from then on follows device changes; may be called again.
    void Start();
    // Under the lock: the root hubs again, then a re-enumeration (not forced).
    void DeviceChange();
    // Marks the camera deleted and removes it (it stays away until a forced enumeration).
    void Delete(TSV_Camera *camera);
    // Under the lock: every camera's ActiveSet; a camera that fails does not keep the others from
    // it, and the first failure is raised after.
    void ActiveAllSet(bool on);

    int CountGet() const { return TDS_SysDevEnum::CountGet(); }
    TSV_Camera *ItemGet(int index) const;
    // The camera with that number, or null.
    TSV_Camera *Find(int cameraNumber);

    // Not owned; raises "FEmailSender is not assigned" without one.
    TSV_EmailSender &EmailSenderGet() const;
    TSV_EmailSender *EmailSenderFind() const { return m_emailSender; }
    void EmailSenderSet(TSV_EmailSender *sender) { m_emailSender = sender; }

    // Under the lock: the format to connect the camera with. When the bandwidth its root hub has
    // left after the reserve and the other cameras on it is below what the format needs, the
    // format becomes the best pair of the camera's bandwidth list that fits (when there is one).
    // Nothing changes for a missing format or camera, or a camera on no known hub.
    void FitToUsbBandwidth(TSV_Camera *camera, TDS_MediaType *mediaType);

    TSV_USBRootHubs &RootHubsGet() { return *m_rootHubs; }
    SV_Cameras::TSV_TimeTableManager &TimeTableManagerGet() { return *m_timeTableManager; }

    // On the main thread, under the lock: a camera added (after its "FirstAdded"), and one about to
    // be removed (after its "LastRemoved", before it is freed).
    void CameraAddedHandlerSet(TCameraEvent handler) { m_onCameraAdded = std::move(handler); }
    void CameraRemovedHandlerSet(TCameraEvent handler) { m_onCameraRemoved = std::move(handler); }

    // The time-table watcher's view.
    int CaptureManagerCount() override { return CountGet(); }
    TSV_CameraCaptureManagerBase &CaptureManagerGet(int index) override { return ItemGet(index)->ManagerGet(); }
    void Lock() override { TDS_SysDevEnum::Lock(); }
    void Unlock() override { TDS_SysDevEnum::Unlock(); }

protected:
    // A present USB imaging device or a test camera, not deleted unless the enumeration is forced.
    std::unique_ptr<TDS_Device> DoItemCreate(const TMoniker &moniker) override;
    void DoItemAdded(TDS_Device *object, int index) override;
    void DoItemRemoving(TDS_Device *object, int index) override;
    // Logs "Error enumerating device <name>: <message>." before the error handler.
    void DoError(const QString &deviceName, const Exception &error) override;
    // The present USB imaging devices.
    void DoBeginUpdate() override;

private:
    bool IsImagingDevice(const QString &deviceKey) const;

    TSV_Settings *m_settings;
    QStringList m_imagingDevices; // sorted, case ignored
    std::unique_ptr<TDeviceMessages> m_deviceMessages;
    TSV_EmailSender *m_emailSender = nullptr;
    std::unique_ptr<SV_Cameras::TSV_TimeTableManager> m_timeTableManager;
    std::unique_ptr<TSV_USBRootHubs> m_rootHubs;
    TCameraEvent m_onCameraAdded;
    TCameraEvent m_onCameraRemoved;
};
