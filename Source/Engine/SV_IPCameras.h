#pragma once

#include "Source/Engine/SV_CaptureCameraList.h"
#include "Source/Engine/SV_IPCameraBase.h"
#include "Source/Engine/SV_TimeTableManager.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The program's network cameras, keyed by their list key (name, "_", key; letter case ignored),
// with the watcher that re-checks their time tables. Cameras are loaded once from the settings
// store; a deleted camera keeps its subkey, marked deleted, and adding a camera at the same address
// and port brings it back with its camera number, settings and time table. A camera whose list key
// is taken is refused: the duplicate is logged and the camera goes back to the caller.
//
// Owned by the controller; used on the main thread only. Owns its cameras and frees them (the
// watcher first). Stored values are checked where they are used (see TSV_IPCameraBase).
class TSV_IPCameras : public ISV_CaptureCameraList
{
public:
    using TAddedEvent = std::function<void(TSV_IPCameraBase &camera, int cameraNumber)>;
    using TRemovedEvent = std::function<void(TSV_IPCameraBase &camera, int index)>;

    // The camera that `Add` or `LoadOne` made: in the list, or refused and handed to the caller.
    struct TAddResult
    {
        TSV_IPCameraBase *Camera = nullptr;
        std::unique_ptr<TSV_IPCameraBase> Refused;
    };

    // The store outlives the list. The options go to every camera the list makes.
    explicit TSV_IPCameras(TSV_Settings &settings, const TSV_IPCameraBase::TOptions &options = TSV_IPCameraBase::TOptions());
    ~TSV_IPCameras() override;

    // `LoadAll` on the first call only.
    void LoadOnce();
    // Every network camera of the store that is not deleted, then sorted by list key.
    void LoadAll();
    // Makes and adds the camera of that key; a failure leaves it out of the list and is raised.
    TAddResult LoadOne(const QString &key);
    // The user's new camera: a deleted camera at the same address and port comes back, else a new
    // key. Active at once. A failure leaves it out of the list and is raised.
    TAddResult Add(const QString &url, int port, const QString &userName, const QString &password);
    // Marks the camera deleted, empties its stored user name and password, then takes it out of
    // the list and frees it.
    void Delete(TSV_IPCameraBase &camera);
    // Takes the camera out of the list; null when it was not there. Dropping the result frees it.
    std::unique_ptr<TSV_IPCameraBase> Remove(TSV_IPCameraBase &camera);
    // Renames the camera and keys it under its new name.
    void Rename(TSV_IPCameraBase &camera, const QString &name);
    void ActiveAllSet(bool on);

    // Raises EListError for an index out of range.
    TSV_IPCameraBase &ItemGet(int index);
    int CountGet() const { return int(m_cameras.size()); }
    // The camera of that camera number, or null.
    TSV_IPCameraBase *Find(int cameraNumber);

    void AddedHandlerSet(TAddedEvent handler) { m_onAdded = std::move(handler); }
    void RemovedHandlerSet(TRemovedEvent handler) { m_onRemoved = std::move(handler); }

    // The program value General\"AxisURLParams", read on the first call (a failure reads empty).
    QString AxisURLParamsGet();
    SV_IPCameras::TSV_TimeTableManager &TimeTableManagerGet() { return *m_timeTableManager; }

    int CaptureManagerCount() override { return CountGet(); }
    TSV_CameraCaptureManagerBase &CaptureManagerGet(int index) override;

private:
    TAddResult AddInternal(std::unique_ptr<TSV_IPCameraBase> camera);
    // Adds the camera, or logs the duplicate and hands the camera back.
    std::unique_ptr<TSV_IPCameraBase> ListAdd(std::unique_ptr<TSV_IPCameraBase> camera);
    void DeleteInternal(TSV_IPCameraBase &camera);
    int IndexOf(const QString &listKey) const;
    // The key of a deleted network camera at that address, or empty.
    QString DeletedKeyFind(const QString &url, int port);

    TSV_Settings &m_settings;
    const TSV_IPCameraBase::TOptions m_options;
    std::vector<std::unique_ptr<TSV_IPCameraBase>> m_cameras;
    TAddedEvent m_onAdded;
    TRemovedEvent m_onRemoved;
    std::unique_ptr<SV_IPCameras::TSV_TimeTableManager> m_timeTableManager;
    bool m_loaded = false;
    std::optional<QString> m_axisURLParams;
};
