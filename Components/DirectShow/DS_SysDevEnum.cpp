/*
 * Keeps an owned list of device objects, each filed under a display name, in step with what a
 * device source reports for one category. Reenumerate runs ListUpdate between DoBeginUpdate and
 * DoEndUpdate, and a running mark keeps it from nesting. ListUpdate removes the entries whose
 * names the source no longer reports and passes each new name to DoItemCreate through ItemTryAdd.
 * Every list operation takes the same lock. RemoveAt is the one place where entries leave the
 * list, so Remove and Clear send the same notifications it does.
 */
#include "Components/DirectShow/DS_SysDevEnum.h"

#include <QSet>
#include <QtGlobal>

#include <mutex>

namespace {

// Clears the running mark however a re-enumeration ends.
class RunningMark
{
public:
    // Sets both flags when built and clears both when destroyed, so an early return or an
    // exception out of Reenumerate still leaves m_running false and a later call can run.
    RunningMark(bool &running, bool &forced, bool force) : m_running(running), m_forced(forced)
    {
        m_running = true;
        m_forced = force;
    }
    ~RunningMark()
    {
        m_running = false;
        m_forced = false;
    }
    RunningMark(const RunningMark &) = delete;
    RunningMark &operator=(const RunningMark &) = delete;

private:
    bool &m_running;
    bool &m_forced;
};

// The name to report a device's failure under: its friendly name, else its display name.
QString DeviceNameOf(const TMoniker &moniker)
{
    // FriendlyNameGet may raise Exception; the display name then serves instead.
    try {
        return moniker.FriendlyNameGet();
    } catch (const Exception &) {
        return moniker.DisplayNameGet();
    }
}

} // namespace

TDS_SysDevEnum::TDS_SysDevEnum(bool automatic, IDS_DeviceSource *source)
    : TDS_SysDevEnum(QUuid(), automatic, source)
{
}

TDS_SysDevEnum::TDS_SysDevEnum(const QUuid &category, bool automatic, IDS_DeviceSource *source)
    : m_category(category), m_automatic(automatic), m_source(source)
{
    // With no source given, the enumerator makes and owns a system source; m_source points into
    // m_ownSource, so the two live exactly as long as the enumerator.
    if (!m_source) {
        m_ownSource = std::make_unique<TDS_SystemDeviceSource>();
        m_source = m_ownSource.get();
    }
}

TDS_SysDevEnum::~TDS_SysDevEnum()
{
    // This runs inside the base destructor, where virtual calls reach this class's empty hooks and
    // not a derived class's overrides.
    Clear();
}

QUuid TDS_SysDevEnum::CategoryGet() const
{
    std::lock_guard<TCriticalSection> lock(m_lock);
    return m_category;
}

void TDS_SysDevEnum::CategorySet(const QUuid &category)
{
    {
        std::lock_guard<TCriticalSection> lock(m_lock);
        m_category = category;
    }
    if (m_automatic)
        Reenumerate(false);
}

void TDS_SysDevEnum::Reenumerate(bool force)
{
    std::lock_guard<TCriticalSection> lock(m_lock);
    // The lock is recursive, so a call made from a re-enumeration's own notifications on the same
    // thread reaches this check and returns instead of waiting.
    if (m_running)
        return;
    RunningMark mark(m_running, m_forced, force);
    if (m_category.isNull())
        return;
    try {
        DoBeginUpdate();
        ListUpdate();
    } catch (...) {
        DoEndUpdate();
        throw;
    }
    DoEndUpdate();
}

void TDS_SysDevEnum::ListUpdate()
{
    QList<TMoniker> found;
    // A source that does not answer S_OK empties the list, with the usual removal notifications.
    if (m_source->MonikersGet(m_category, found) != S_OK) {
        Clear();
        return;
    }
    // The devices not listed yet, in the source's order; the first of a name wins.
    std::vector<TMoniker> added;
    QSet<QString> pending;
    for (const TMoniker &moniker : std::as_const(found)) {
        if (pending.contains(moniker.DisplayNameGet()))
            continue;
        pending.insert(moniker.DisplayNameGet());
        added.push_back(moniker);
    }
    // Example: the source reports A, B, A, C and the list holds B, D. Then pending is {A, B, C}
    // and added is A, B, C. Walking back, D is not in pending and is removed; B is found and taken
    // out of pending, which leaves {A, C}. A and then C are made, and the list ends as B, A, C.
    for (int index = int(m_items.size()) - 1; index >= 0; --index) {
        if (!pending.remove(m_items[size_t(index)].name))
            RemoveAt(index);
    }
    for (const TMoniker &moniker : added)
        if (pending.contains(moniker.DisplayNameGet()))
            ItemTryAdd(moniker);
}

void TDS_SysDevEnum::ItemTryAdd(const TMoniker &moniker)
{
    try {
        // A null object leaves the device out; since it is not in m_items, the next re-enumeration
        // offers it to DoItemCreate again.
        if (std::unique_ptr<TDS_Device> object = DoItemCreate(moniker))
            ItemAdd(moniker.DisplayNameGet(), std::move(object));
    } catch (const EAbort &) {
        // Refused by the derived class: left out without a word.
    } catch (const Exception &e) {
        DoError(DeviceNameOf(moniker), e);
    } catch (const std::exception &e) {
        DoError(DeviceNameOf(moniker), Exception(QString::fromUtf8(e.what())));
    }
}

bool TDS_SysDevEnum::IsForcedUpdate() const
{
    std::lock_guard<TCriticalSection> lock(m_lock);
    return m_running && m_forced;
}

int TDS_SysDevEnum::CountGet() const
{
    std::lock_guard<TCriticalSection> lock(m_lock);
    return int(m_items.size());
}

TDS_Device *TDS_SysDevEnum::ItemGet(int index) const
{
    std::lock_guard<TCriticalSection> lock(m_lock);
    // The list keeps ownership: the pointer stays valid only while its entry stays listed, which a
    // caller can secure with Lock and Unlock around the use.
    return m_items[size_t(IndexCheck(index))].object.get();
}

int TDS_SysDevEnum::ItemAdd(const QString &name, std::unique_ptr<TDS_Device> object)
{
    std::lock_guard<TCriticalSection> lock(m_lock);
    TDS_Device *added = object.get();
    DoItemAdding(added);
    m_items.push_back(Item{name, std::move(object)});
    const int index = int(m_items.size()) - 1;
    DoItemAdded(added, index);
    return index;
}

void TDS_SysDevEnum::RemoveAt(int index)
{
    std::lock_guard<TCriticalSection> lock(m_lock);
    IndexCheck(index);
    DoItemRemoving(m_items[size_t(index)].object.get(), index);
    // The object is moved out and its entry erased before the object is freed, so DoItemRemoved
    // sees the shorter list, with the later entries shifted down by one.
    std::unique_ptr<TDS_Device> object = std::move(m_items[size_t(index)].object);
    m_items.erase(m_items.begin() + index);
    object.reset();
    DoItemRemoved(index);
}

void TDS_SysDevEnum::Remove(TDS_Device *object)
{
    std::lock_guard<TCriticalSection> lock(m_lock);
    for (size_t index = 0; index < m_items.size(); ++index) {
        if (m_items[index].object.get() == object) {
            RemoveAt(int(index));
            return;
        }
    }
    qFatal("Assertion failure: the device is not in the list (%s, line %d)", __FILE__, __LINE__);
}

void TDS_SysDevEnum::Clear()
{
    std::lock_guard<TCriticalSection> lock(m_lock);
    // Going backwards means each RemoveAt leaves the indexes still to visit unchanged.
    for (int index = int(m_items.size()) - 1; index >= 0; --index)
        RemoveAt(index);
}

void TDS_SysDevEnum::ErrorHandlerSet(TErrorHandler handler)
{
    std::lock_guard<TCriticalSection> lock(m_lock);
    m_onError = std::move(handler);
}

int TDS_SysDevEnum::ItemsIterate(const TItemCallback &callback)
{
    std::lock_guard<TCriticalSection> lock(m_lock);
    if (!callback)
        return -1;
    for (size_t index = 0; index < m_items.size(); ++index)
        if (!callback(this, m_items[index].object.get()))
            return int(index);
    return -1;
}

int TDS_SysDevEnum::IndexCheck(int index) const
{
    // Example: with 3 items, -1 and 3 raise EListError; 0 to 2 pass.
    if (index < 0 || size_t(index) >= m_items.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return index;
}

void TDS_SysDevEnum::DoItemAdding(TDS_Device *) {}

void TDS_SysDevEnum::DoItemAdded(TDS_Device *, int) {}

void TDS_SysDevEnum::DoItemRemoving(TDS_Device *, int) {}

void TDS_SysDevEnum::DoItemRemoved(int) {}

void TDS_SysDevEnum::DoError(const QString &deviceName, const Exception &error)
{
    if (m_onError)
        m_onError(this, deviceName, error);
}

void TDS_SysDevEnum::DoBeginUpdate() {}

void TDS_SysDevEnum::DoEndUpdate() {}
