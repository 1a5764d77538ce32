/*
 * Keeps the USB camera list in step with the machine's video input devices, on top of the system
 * device enumerator, whose hooks create, announce, remove and report items. Each enumeration first
 * gathers the sorted USB imaging device ids in DoBeginUpdate. DoItemCreate then tests each moniker
 * against those ids and against the store's deleted flag. Additions and removals write the
 * camera's time stamps and call the owner's handlers. The public methods and hooks take the list's
 * recursive lock, so a hook reached from a locked call can lock again.
 */
#include "Source/Engine/SV_Cameras.h"
#include "Components/DirectShow/DS_CaptureStack.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_CameraStamp.h"

#include <algorithm>
#include <mutex>

namespace {

bool IdLess(const QString &a, const QString &b)
{
    // The sort in DoBeginUpdate and the binary search in IsImagingDevice share this
    // case-insensitive order. With any other order the search would miss ids.
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

} // namespace

TSV_Cameras::TSV_Cameras(TSV_Settings *settings, IDS_DeviceSource *source)
    : TDS_SysDevEnum(CLSID_VideoInputDeviceCategory, false, source), m_settings(settings)
{
    m_deviceMessages = std::make_unique<TDeviceMessages>();
    m_timeTableManager = std::make_unique<SV_Cameras::TSV_TimeTableManager>(*this);
    m_rootHubs = std::make_unique<TSV_USBRootHubs>();
}

TSV_Cameras::~TSV_Cameras()
{
    // The notifier and the watcher go first, so no device event or clock tick reaches a list that
    // is being emptied.
    m_deviceMessages.reset();
    m_timeTableManager.reset();
    // Here, while the overrides exist, so every camera is removed with its notifications.
    Clear();
}

void TSV_Cameras::Start()
{
    Reenumerate(false);
    // The handler is set after the first enumeration, so device changes are followed only from
    // then on.
    m_deviceMessages->OnDevNodesChanged = [this](TDeviceMessages *) { DeviceChange(); };
}

void TSV_Cameras::DeviceChange()
{
    std::lock_guard lock(*this);
    m_rootHubs->Refresh();
    Reenumerate(false);
}

void TSV_Cameras::Delete(TSV_Camera *camera)
{
    std::lock_guard lock(*this);
    // The deleted flag is stored before removal, so later non-forced enumerations skip the device;
    // the entry is matched by display name.
    camera->SettingsWrapperGet().DeletedSet(true);
    const QString name = camera->DisplayNameGet();
    for (int index = 0; index < CountGet(); ++index)
        if (ItemGet(index)->DisplayNameGet() == name) {
            RemoveAt(index);
            return;
        }
}

void TSV_Cameras::ActiveAllSet(bool on)
{
    std::lock_guard lock(*this);
    // Only exceptions derived from std::exception are caught; any other kind leaves the loop at
    // once, and the remaining cameras are not set.
    std::exception_ptr first;
    for (int index = 0; index < CountGet(); ++index) {
        try {
            ItemGet(index)->ActiveSet(on);
        } catch (const std::exception &) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

TSV_Camera *TSV_Cameras::ItemGet(int index) const
{
    // Every item is made by DoItemCreate.
    return static_cast<TSV_Camera *>(TDS_SysDevEnum::ItemGet(index));
}

TSV_Camera *TSV_Cameras::Find(int cameraNumber)
{
    std::lock_guard lock(*this);
    for (int index = 0; index < CountGet(); ++index)
        if (ItemGet(index)->CameraNumberGet() == cameraNumber)
            return ItemGet(index);
    return nullptr;
}

TSV_EmailSender &TSV_Cameras::EmailSenderGet() const
{
    if (!m_emailSender)
        throw Exception(QStringLiteral("FEmailSender is not assigned"));
    return *m_emailSender;
}

void TSV_Cameras::FitToUsbBandwidth(TSV_Camera *camera, TDS_MediaType *mediaType)
{
    std::lock_guard lock(*this);
    if (!mediaType || !mediaType->IsAssigned() || !camera || !m_rootHubs)
        return;
    const TSV_USBRootHub *hub = m_rootHubs->HubOf(DeviceInstanceIdGet(camera->DisplayNameGet()));
    if (!hub)
        return;
    // Example: a hub bandwidth of 40,000,000 with a reserve of 4,000,000, and another camera using
    // 16,000,000, leaves 20,000,000 free.
    std::int64_t used = hub->ReserveGet();
    for (int index = 0; index < CountGet(); ++index) {
        TSV_Camera *other = ItemGet(index);
        if (other != camera && m_rootHubs->HubOf(DeviceInstanceIdGet(other->DisplayNameGet())) == hub)
            used += other->BandwidthGet();
    }
    const std::int64_t free = hub->BandwidthGet() - used;
    const std::optional<VIDEOINFOHEADER> info = mediaType->VideoInfoGet();
    const REFERENCE_TIME duration = mediaType->AvgTimePerFrameGet();
    // need is frame bytes times frames per second. Example: 614,400 bytes at 333,333 per frame
    // (30) needs 18,432,000. An unknown duration or a missing header gives 0.
    const std::int64_t rate = duration > 0 ? DS_DivRound(DS_UnitsPerSecond, duration) : 0;
    const std::int64_t need = (info ? std::int64_t(info->bmiHeader.biSizeImage) : 0) * rate;
    if (free >= need)
        return;
    // The entry's resolution must also be one the stream formats hold. Its frame duration then
    // replaces the average of the copied format.
    const TSV_BandwidthEntry *entry = camera->ResolutionsGet().BandwidthListGet().FindBest(free);
    if (!entry)
        return;
    const TDS_MediaType *format = camera->StreamFormatsGet().MediaTypeOf(entry->resolution);
    if (!format)
        return;
    *mediaType = *format;
    mediaType->AvgTimePerFrameSet(entry->frameDuration);
}

std::unique_ptr<TDS_Device> TSV_Cameras::DoItemCreate(const TMoniker &moniker)
{
    const QString displayName = moniker.DisplayNameGet();
    // A device that is neither a test camera nor among the gathered imaging ids is rejected by
    // raising EAbort.
    if (!DeviceIsTestCamera(moniker) && !IsImagingDevice(DeviceInstanceIdGet(displayName)))
        throw EAbort(QString());
    // In a forced enumeration a deleted camera is created again and made visible; in every case
    // its deleted flag is cleared.
    const bool forced = IsForcedUpdate();
    if (!forced && m_settings->CameraIsDeleted(displayName))
        return nullptr;
    // The first camera starts the media framework; a machine without one never does.
    MediaFrameworkStart();
    auto camera = std::make_unique<TSV_Camera>(this, m_settings, moniker);
    TSV_CameraSettingsWrapper &wrapper = camera->SettingsWrapperGet();
    if (forced && wrapper.Deleted())
        wrapper.VisibleSet(true);
    wrapper.DeletedSet(false);
    return camera;
}

void TSV_Cameras::DoItemAdded(TDS_Device *object, int index)
{
    std::lock_guard lock(*this);
    auto *camera = static_cast<TSV_Camera *>(object);
    CameraStampWrite(*m_settings, camera->CameraNumberGet(), TSV_CameraStamp::FirstAdded);
    if (m_onCameraAdded)
        m_onCameraAdded(camera, index);
}

void TSV_Cameras::DoItemRemoving(TDS_Device *object, int index)
{
    std::lock_guard lock(*this);
    auto *camera = static_cast<TSV_Camera *>(object);
    CameraStampWrite(*m_settings, camera->CameraNumberGet(), TSV_CameraStamp::LastRemoved);
    if (m_onCameraRemoved)
        m_onCameraRemoved(camera, index);
}

void TSV_Cameras::DoError(const QString &deviceName, const Exception &error)
{
    Log(GlobalLogger(), QStringLiteral("Error enumerating device %1: %2.").arg(deviceName, error.message()), lmtError);
    TDS_SysDevEnum::DoError(deviceName, error);
}

void TSV_Cameras::DoBeginUpdate()
{
    DeviceInstanceIdsGet(m_imagingDevices, GUID_DEVCLASS_IMAGE, QStringLiteral("USB"), true);
    // Sorted once per enumeration, so each device test is a binary search.
    std::sort(m_imagingDevices.begin(), m_imagingDevices.end(), IdLess);
}

bool TSV_Cameras::IsImagingDevice(const QString &deviceKey) const
{
    return std::binary_search(m_imagingDevices.cbegin(), m_imagingDevices.cend(), deviceKey, IdLess);
}
