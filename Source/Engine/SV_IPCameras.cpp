/*
 * Keeps the network cameras as owned pointers in a vector backed by the settings store. Loading
 * and Add both go through AddInternal, which lets ListAdd refuse a list-key duplicate and hand it
 * back, otherwise calls the added handler, applies the stored active flag and stamps the
 * first-added time, and takes the camera back out if any of that raises. Delete marks the store
 * entry deleted and clears its login before DeleteInternal drops the camera and calls the removed
 * handler; Remove only detaches it and gives ownership to the caller.
 */
#include "Source/Engine/SV_IPCameras.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Engine/SV_CameraStamp.h"
#include "Source/Engine/SV_IPCameraAddress.h"
#include "xuLib/Common/ComObjExt.h"
#include "xuLib/Common/StringExt.h"

#include <QUuid>

#include <algorithm>

TSV_IPCameras::TSV_IPCameras(TSV_Settings &settings, const TSV_IPCameraBase::TOptions &options)
    : m_settings(settings), m_options(options), m_timeTableManager(std::make_unique<SV_IPCameras::TSV_TimeTableManager>(*this))
{
}

TSV_IPCameras::~TSV_IPCameras()
{
    // The time-table watcher was made with a reference to this list, so it is reset before the
    // cameras go.
    m_timeTableManager.reset();
    // Each camera leaves the list before it is freed.
    while (!m_cameras.empty()) {
        // The camera is moved out and popped before the local is destroyed, so the vector never
        // holds a camera that is being freed.
        std::unique_ptr<TSV_IPCameraBase> camera = std::move(m_cameras.back());
        m_cameras.pop_back();
    }
}

void TSV_IPCameras::LoadOnce()
{
    if (m_loaded)
        return;
    m_loaded = true;
    LoadAll();
}

void TSV_IPCameras::LoadAll()
{
    QStringList identifiers;
    // Each line is "index=ID": the number before '=' picks the store row for the deleted check and
    // the text after it is the camera's key.
    m_settings.CameraIDsRead(identifiers, {SV_Camera::TypeNetwork});
    for (const QString &line : std::as_const(identifiers)) {
        const qsizetype equals = line.indexOf(u'=');
        const int index = line.left(equals).toInt();
        if (!StrToBoolean(m_settings.CameraValueRead(index, SV_Camera::Deleted)))
            LoadOne(line.mid(equals + 1));
    }
    // stable_sort keeps the load order of keys that differ only in letter case.
    std::stable_sort(m_cameras.begin(), m_cameras.end(), [](const auto &a, const auto &b) {
        return a->ListKeyGet().compare(b->ListKeyGet(), Qt::CaseInsensitive) < 0;
    });
}

TSV_IPCameras::TAddResult TSV_IPCameras::LoadOne(const QString &key)
{
    return AddInternal(std::make_unique<TSV_IPCameraBase>(key, *this, m_settings, m_options));
}

TSV_IPCameras::TAddResult TSV_IPCameras::Add(const QString &url, int port, const QString &userName,
                                             const QString &password)
{
    IPCameraHostCheck(url);
    IPCameraPortCheck(port);
    QString key = DeletedKeyFind(url, port);
    const bool reused = !key.isEmpty();
    if (!reused) {
        QUuid guid;
        GuidCreate(guid);
        // A new camera's key is its GUID, with braces, in upper case.
        key = guid.toString(QUuid::WithBraces).toUpper();
    }
    try {
        auto camera = std::make_unique<TSV_IPCameraBase>(key, *this, m_settings, m_options);
        TSV_IPCameraSettingsWrapper &wrapper = camera->SettingsWrapperGet();
        if (reused) {
            // A revived camera loads its old stored values first, so the setters below replace
            // only the active flag, address, port and login, keeping its name and other settings.
            camera->Load();
            wrapper.VisibleSet(true);
            wrapper.DeletedSet(false);
        } else {
            wrapper.NameSet(SV_Camera::NameNetworkDefault);
        }
        wrapper.ActiveSet(true);
        wrapper.URLSet(url);
        wrapper.PortSet(port);
        wrapper.UserNameSet(userName);
        wrapper.PasswordSet(password);
        return AddInternal(std::move(camera));
    } catch (...) {
        // A camera that failed to come is not loaded as one at the next start.
        try {
            // A failure of this clean-up is swallowed so that the rethrow below carries the first
            // error.
            m_settings.CameraDelete(key, SV_Camera::TypeNetwork);
        } catch (...) {
        }
        throw;
    }
}

TSV_IPCameras::TAddResult TSV_IPCameras::AddInternal(std::unique_ptr<TSV_IPCameraBase> camera)
{
    // The reference is taken before the move so it still names the camera after ownership passes
    // into the list.
    TSV_IPCameraBase &added = *camera;
    if (std::unique_ptr<TSV_IPCameraBase> refused = ListAdd(std::move(camera))) {
        TAddResult result;
        result.Camera = refused.get();
        // Camera and Refused point to the same object, which the caller now owns.
        result.Refused = std::move(refused);
        return result;
    }
    try {
        const int number = added.CameraNumberGet();
        if (m_onAdded)
            m_onAdded(added, number);
        // The added handler sees the camera before it is set to its stored active state.
        added.ActiveSet(added.SettingsWrapperGet().Active());
        CameraStampWrite(m_settings, number, TSV_CameraStamp::FirstAdded);
    } catch (...) {
        // The owning pointer that Remove returns is dropped here, which frees the camera; the
        // removed handler is not called.
        Remove(added);
        throw;
    }
    TAddResult result;
    result.Camera = &added;
    return result;
}

std::unique_ptr<TSV_IPCameraBase> TSV_IPCameras::ListAdd(std::unique_ptr<TSV_IPCameraBase> camera)
{
    const QString listKey = camera->ListKeyGet();
    // Matching ignores letter case, so two list keys that differ only in case collide.
    const int existing = IndexOf(listKey);
    if (existing >= 0) {
        Log(GlobalLogger(),
            QStringLiteral("Duplicate camera ") + listKey + QStringLiteral(", original key ")
                + QString::number(m_cameras.at(existing)->CameraNumberGet()),
            lmtWarning);
        // The camera comes back untouched; a non-null result means it was refused.
        return camera;
    }
    m_cameras.push_back(std::move(camera));
    return nullptr;
}

void TSV_IPCameras::Delete(TSV_IPCameraBase &camera)
{
    m_settings.CameraDelete(camera.Key(), SV_Camera::TypeNetwork);
    camera.SettingsWrapperGet().CredentialsClear();
    DeleteInternal(camera);
}

void TSV_IPCameras::DeleteInternal(TSV_IPCameraBase &camera)
{
    // The removal stamp is written before the lookup, so it is written even when the camera is not
    // found.
    CameraStampWrite(m_settings, camera.CameraNumberGet(), TSV_CameraStamp::LastRemoved);
    const QString listKey = camera.ListKeyGet();
    const int index = IndexOf(listKey);
    // Only the camera itself: a refused duplicate shares its list key.
    if (index < 0 || m_cameras.at(index).get() != &camera) {
        Log(GlobalLogger(), QStringLiteral("TSV_IPCameras.DeleteInternal: camera ") + listKey + QStringLiteral(" not found"),
            lmtWarning);
        return;
    }
    // Ownership moves to a local first so the removed handler gets a live camera, with index -1;
    // it is freed when this returns.
    std::unique_ptr<TSV_IPCameraBase> removed = std::move(m_cameras.at(index));
    m_cameras.erase(m_cameras.begin() + index);
    if (m_onRemoved)
        m_onRemoved(*removed, -1);
}

std::unique_ptr<TSV_IPCameraBase> TSV_IPCameras::Remove(TSV_IPCameraBase &camera)
{
    // Matched by address, not by list key, so a refused duplicate that shares the key is never
    // taken instead.
    const auto found = std::find_if(m_cameras.begin(), m_cameras.end(), [&camera](const auto &item) { return item.get() == &camera; });
    if (found == m_cameras.end())
        return nullptr;
    std::unique_ptr<TSV_IPCameraBase> removed = std::move(*found);
    m_cameras.erase(found);
    return removed;
}

void TSV_IPCameras::Rename(TSV_IPCameraBase &camera, const QString &name)
{
    if (name == camera.NameGet())
        return;
    // The camera leaves the list and is pushed back at its end, so after a rename it no longer
    // keeps its sorted place.
    std::unique_ptr<TSV_IPCameraBase> removed = Remove(camera);
    camera.SettingsWrapperGet().NameSet(name);
    // The key is the camera's own, so no other camera holds the new list key.
    if (removed)
        m_cameras.push_back(std::move(removed));
}

void TSV_IPCameras::ActiveAllSet(bool on)
{
    for (const auto &camera : m_cameras)
        camera->ActiveSet(on);
}

TSV_IPCameraBase &TSV_IPCameras::ItemGet(int index)
{
    if (index < 0 || index >= CountGet())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return *m_cameras.at(index);
}

TSV_IPCameraBase *TSV_IPCameras::Find(int cameraNumber)
{
    for (const auto &camera : m_cameras) {
        if (camera->CameraNumberGet() == cameraNumber)
            return camera.get();
    }
    return nullptr;
}

QString TSV_IPCameras::AxisURLParamsGet()
{
    // Read once and cached, an empty value included; later changes to the stored value are not
    // seen.
    if (!m_axisURLParams)
        m_axisURLParams = AxisURLParamsRead();
    return *m_axisURLParams;
}

TSV_CameraCaptureManagerBase &TSV_IPCameras::CaptureManagerGet(int index)
{
    return ItemGet(index).CaptureManagerGet();
}

int TSV_IPCameras::IndexOf(const QString &listKey) const
{
    for (std::size_t i = 0; i < m_cameras.size(); ++i) {
        if (m_cameras.at(i)->ListKeyGet().compare(listKey, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QString TSV_IPCameras::DeletedKeyFind(const QString &url, int port)
{
    QStringList urls;
    // Each line is "index=URL" for one network camera row of the store.
    m_settings.CameraValuesByKeyRead(SV_Camera::URL, urls, {SV_Camera::TypeNetwork});
    for (const QString &line : std::as_const(urls)) {
        const qsizetype equals = line.indexOf(u'=');
        const int index = line.left(equals).toInt();
        const QString storedURL = line.mid(equals + 1);
        // Only deleted rows that hold an address can be brought back; a camera that is not deleted
        // is never reused.
        if (storedURL.isEmpty() || !StrToBoolean(m_settings.CameraValueRead(index, SV_Camera::Deleted)))
            continue;
        bool ok = false;
        const int storedPort = m_settings.CameraValueRead(index, SV_Camera::Port).toInt(&ok);
        // A missing or non-numeric stored port compares as the default port, as Load reads it.
        if (TSV_IPCameraBase::SameAddress(storedURL, ok ? storedPort : SV_Camera::PortDefault, url, port))
            return m_settings.CameraValueRead(index, SV_Camera::ID);
    }
    return {};
}
