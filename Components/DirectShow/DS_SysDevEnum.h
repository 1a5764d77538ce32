#pragma once

// Keeps a list of device objects in step with the devices of one category. Each re-enumeration
// compares the devices that the source reports with the list by display name, removes the objects
// of devices that are gone and asks the derived class to make an object for each new device.
// Re-enumeration runs on the main thread; the list's lock lets other threads read the list, and a
// thread that calls a list operation during a re-enumeration waits until it ends. The list owns its
// objects; the device source is borrowed. Display names are only compared, never interpreted.

#include "Components/DirectShow/DS_Device.h"
#include "Components/DirectShow/DS_DeviceSource.h"
#include "xuLib/Common/KernelObjects.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

class TDS_SysDevEnum
{
public:
    using TErrorHandler = std::function<void(TDS_SysDevEnum *sender, const QString &deviceName, const Exception &error)>;
    // Returns false to stop the walk at this item.
    using TItemCallback = std::function<bool(TDS_SysDevEnum *sender, TDS_Device *item)>;

    // The devices come from the given source (borrowed: it outlives the enumerator), else from the
    // system's. With the automatic flag, setting the category re-enumerates. The constructor itself
    // never enumerates (the derived class's DoItemCreate does not exist yet): a derived class that
    // wants its list filled at once calls Reenumerate in its own constructor.
    explicit TDS_SysDevEnum(bool automatic, IDS_DeviceSource *source = nullptr);
    TDS_SysDevEnum(const QUuid &category, bool automatic, IDS_DeviceSource *source = nullptr);
    // Frees every item. A derived class that wants the removal notifications calls Clear in its own
    // destructor, while its overrides still exist.
    virtual ~TDS_SysDevEnum();

    TDS_SysDevEnum(const TDS_SysDevEnum &) = delete;
    TDS_SysDevEnum &operator=(const TDS_SysDevEnum &) = delete;

    QUuid CategoryGet() const;
    // Stores the category (the null GUID: none); re-enumerates, not forced, when automatic.
    void CategorySet(const QUuid &category);

    // Brings the list in step with the category's devices. Notifications, in order: DoBeginUpdate;
    // the removals (DoItemRemoving, the object freed, DoItemRemoved) from the end of the list
    // backwards; the additions (DoItemAdding, DoItemAdded) in the source's order, with DoError in
    // place of a device whose object could not be made (it is tried again next time); DoEndUpdate,
    // also when something raised. A device already listed is never made again. A call during a
    // re-enumeration (from one of its notifications) does nothing; with no category nothing happens.
    // When the source cannot list the devices, EDS_Error comes out after DoEndUpdate and the list is
    // left as it was.
    void Reenumerate(bool force);
    // True while a re-enumeration asked with force runs.
    bool IsForcedUpdate() const;

    int CountGet() const;
    // Raises EListError for an index out of range.
    TDS_Device *ItemGet(int index) const;
    // DoItemAdding, appends the object under the name, DoItemAdded; returns its index.
    int ItemAdd(const QString &name, std::unique_ptr<TDS_Device> object);
    // DoItemRemoving, deletes the entry and frees its object, DoItemRemoved.
    void RemoveAt(int index);
    // The object must be in the list (an assertion failure otherwise).
    void Remove(TDS_Device *object);
    // Removes every item, from the last to the first.
    void Clear();
    void ErrorHandlerSet(TErrorHandler handler);
    // The list's lock (recursive), for a caller that walks the list or keeps it unchanged across
    // several calls.
    void Lock() const { m_lock.Enter(); }
    void Unlock() const { m_lock.Leave(); }
    // Calls the callback for each item from the first; the index of the item for which it returned
    // false, else -1 (also when no callback is given).
    int ItemsIterate(const TItemCallback &callback);

protected:
    // The object for a new device, or null to leave it out. Raising EAbort leaves it out silently;
    // another exception is reported through DoError.
    virtual std::unique_ptr<TDS_Device> DoItemCreate(const TMoniker &moniker) = 0;

    virtual void DoItemAdding(TDS_Device *object);
    virtual void DoItemAdded(TDS_Device *object, int index);
    virtual void DoItemRemoving(TDS_Device *object, int index);
    virtual void DoItemRemoved(int index);
    // Fires the error handler when one is set.
    virtual void DoError(const QString &deviceName, const Exception &error);
    virtual void DoBeginUpdate();
    virtual void DoEndUpdate();

private:
    struct Item
    {
        QString name; // the device's display name
        std::unique_ptr<TDS_Device> object;
    };

    void ListUpdate();
    void ItemTryAdd(const TMoniker &moniker);
    int IndexCheck(int index) const;

    mutable TCriticalSection m_lock;
    QUuid m_category;
    const bool m_automatic;
    std::unique_ptr<IDS_DeviceSource> m_ownSource;
    IDS_DeviceSource *m_source;
    std::vector<Item> m_items; // in the order added
    bool m_running = false;
    bool m_forced = false;
    TErrorHandler m_onError;
};
