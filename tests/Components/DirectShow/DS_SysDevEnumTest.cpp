/*
 * Tests TDS_SysDevEnum by giving it a scripted device source and a subclass that writes every
 * create, add, remove, free and update bracket into one string list, then comparing that list and
 * the resulting names to expected sequences. ScriptedSource hands out the monikers of the current
 * round, RecordingEnum turns each hook into a log entry and can make chosen creates fail or be
 * refused, and LoggedDevice logs its own destruction. Because frees land in the log, a test can
 * see whether a free happens between the removal notifications. Each test sets the source's
 * devices, calls Reenumerate and checks the log, the names and whether kept objects are the ones
 * made before.
 */
#include "Components/DirectShow/DS_SysDevEnum.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

namespace {

struct Device
{
    // The display name identifies a device from round to round; the friendly name can change while
    // the same object is kept.
    QString displayName;
    QString friendlyName;
};

// Lists the devices it is given, or fails as a broken device tree does.
class ScriptedSource : public IDS_DeviceSource
{
public:
    // Counts calls and remembers the category so tests can see whether, and for what, the
    // enumeration asked the source.
    HRESULT MonikersGet(const QUuid &category, QList<TMoniker> &monikers) override
    {
        ++calls;
        askedCategory = category;
        // Cleared before the failure check, so a throwing round leaves the caller with no
        // monikers.
        monikers.clear();
        if (failing)
            throw EDS_Error(QStringLiteral("The device tree cannot be read"));
        for (const Device &device : std::as_const(devices))
            monikers.append(TMoniker(device.displayName,
                                     TPropertyBag({{QStringLiteral("FriendlyName"), device.friendlyName}})));
        // S_FALSE marks an empty category, S_OK one with at least one device.
        return monikers.isEmpty() ? S_FALSE : S_OK;
    }

    QList<Device> devices;
    // When set, the next call throws EDS_Error instead of listing devices.
    bool failing = false;
    int calls = 0;
    QUuid askedCategory;
};

// Writes its own freeing into the log, so the log shows when the list frees it.
class LoggedDevice : public TDS_Device
{
public:
    // The log is held by reference, so it must outlive every device made with it.
    LoggedDevice(const TMoniker &moniker, QStringList &log) : TDS_Device(moniker), m_log(log) {}
    // Appends "Free <display name>" so the log shows when the list destroys the object.
    ~LoggedDevice() override { m_log.append(QStringLiteral("Free ") + DisplayNameGet()); }

private:
    QStringList &m_log;
};

// Writes every notification into the log, with the display names of the objects.
class RecordingEnum : public TDS_SysDevEnum
{
public:
    explicit RecordingEnum(IDS_DeviceSource &source, const QUuid &category = CLSID_VideoInputDeviceCategory,
                           bool automatic = false)
        : TDS_SysDevEnum(category, automatic, &source)
    {
        // Logs errors as "Error <name>: <message>"; the expected logs show the friendly name here,
        // for example "Error Camera b: no driver".
        ErrorHandlerSet([this](TDS_SysDevEnum *sender, const QString &deviceName, const Exception &error) {
            EXPECT_EQ(sender, this);
            log.append(QStringLiteral("Error %1: %2").arg(deviceName, error.message()));
        });
    }
    // Clears in the derived destructor so LoggedDevice objects are freed while the log member
    // still exists; the base destructor runs after the log is gone.
    ~RecordingEnum() override { Clear(); }

    QStringList Names()
    {
        QStringList names;
        // Returning true from each call keeps the iteration going over every item.
        ItemsIterate([&](TDS_SysDevEnum *, TDS_Device *item) {
            names.append(item->DisplayNameGet());
            return true;
        });
        return names;
    }

    // Keyed by display name so the tests can check that an object kept across rounds is the same
    // pointer.
    QHash<QString, TDS_Device *> Objects()
    {
        QHash<QString, TDS_Device *> objects;
        for (int i = 0; i < CountGet(); ++i)
            objects.insert(ItemGet(i)->DisplayNameGet(), ItemGet(i));
        return objects;
    }

    QStringList log;
    // Display names whose create throws Exception, which the enumeration reports through the error
    // handler.
    QSet<QString> failing;
    // Display names whose create throws EAbort, which the expected logs show is dropped without an
    // error entry.
    QSet<QString> refused;
    std::function<void()> onAdded;
    std::function<void()> onCreate;

protected:
    std::unique_ptr<TDS_Device> DoItemCreate(const TMoniker &moniker) override
    {
        // Logged before any throw, so failed and refused creates still show up as "Create x".
        log.append(QStringLiteral("Create ") + moniker.DisplayNameGet());
        if (onCreate)
            onCreate();
        // Refusal is checked before failure, so a name in both sets is refused silently.
        if (refused.contains(moniker.DisplayNameGet()))
            throw EAbort(QStringLiteral("not a camera"));
        if (failing.contains(moniker.DisplayNameGet()))
            throw Exception(QStringLiteral("no driver"));
        return std::make_unique<LoggedDevice>(moniker, log);
    }
    void DoItemAdding(TDS_Device *object) override { log.append(QStringLiteral("Adding ") + object->DisplayNameGet()); }
    void DoItemAdded(TDS_Device *object, int index) override
    {
        log.append(QStringLiteral("Added %1 %2").arg(object->DisplayNameGet()).arg(index));
        if (onAdded)
            onAdded();
    }
    void DoItemRemoving(TDS_Device *object, int index) override
    {
        log.append(QStringLiteral("Removing %1 %2").arg(object->DisplayNameGet()).arg(index));
    }
    void DoItemRemoved(int index) override { log.append(QStringLiteral("Removed %1").arg(index)); }
    void DoBeginUpdate() override { log.append(QStringLiteral("Begin")); }
    void DoEndUpdate() override { log.append(QStringLiteral("End")); }
};

// Friendly name is "Camera " plus the display name, for example "a" gives "Camera a".
Device dev(const char *name)
{
    return Device{QString::fromLatin1(name), QStringLiteral("Camera ") + QString::fromLatin1(name)};
}

QList<Device> devs(std::initializer_list<const char *> names)
{
    QList<Device> result;
    for (const char *name : names)
        result.append(dev(name));
    return result;
}

} // namespace

// Each case runs two rounds on a fresh source and enumeration and checks only what the second
// round notifies.
TEST(TDS_SysDevEnum, SecondRoundNotifiesExactlyTheChanges)
{
    struct Round
    {
        QList<Device> devices;
        QSet<QString> failing = {};
        QSet<QString> refused = {};
        bool treeFails = false;
    };
    struct Case
    {
        const char *name;
        Round first;
        // Only some cases check their first round; an empty list skips the check.
        QStringList firstLog; // checked when not empty
        Round second;
        QStringList secondLog;
        QStringList items;
    };
    // In the fourth case, a,b,c becoming d,b,e removes c at 2 then a at 0, leaving b at 0, then
    // creates d at 1 and e at 2 in source order; in the fifth, b fails at first so the list is a,c
    // and b is appended at 2 once it can be made.
    const Case cases[] = {
        {"unplugging one of two",
         {devs({"a", "b"})},
         {},
         {devs({"b"})},
         {"Begin", "Removing a 0", "Free a", "Removed 0", "End"},
         {"b"}},
        {"a renamed device is not made again",
         {devs({"a"})},
         {},
         {{Device{QStringLiteral("a"), QStringLiteral("Camera a, renamed")}}},
         {"Begin", "End"},
         {"a"}},
        {"an empty category clears the list",
         {devs({"a", "b"})},
         {},
         {{}},
         {"Begin", "Removing b 1", "Free b", "Removed 1", "Removing a 0", "Free a", "Removed 0", "End"},
         {}},
        {"removals from the end backwards, then additions in the source's order",
         {devs({"a", "b", "c"})},
         {},
         {devs({"d", "b", "e"})},
         {"Begin", "Removing c 2", "Free c", "Removed 2", "Removing a 0", "Free a", "Removed 0", "Create d",
          "Adding d", "Added d 1", "Create e", "Adding e", "Added e 2", "End"},
         {"b", "d", "e"}},
        {"a failed create is reported in its place and tried again",
         {devs({"a", "b", "c"}), {"b"}},
         {"Begin", "Create a", "Adding a", "Added a 0", "Create b", "Error Camera b: no driver", "Create c",
          "Adding c", "Added c 1", "End"},
         {devs({"a", "b", "c"})},
         {"Begin", "Create b", "Adding b", "Added b 2", "End"},
         {"a", "c", "b"}},
        {"a silently refused device is left out and asked again",
         {devs({"a", "b"}), {}, {"b"}},
         {"Begin", "Create a", "Adding a", "Added a 0", "Create b", "End"},
         {devs({"a", "b"})},
         {"Begin", "Create b", "Adding b", "Added b 1", "End"},
         {"a", "b"}},
        {"a device named twice is made once",
         {devs({"a"})},
         {},
         {devs({"a", "b", "b"})},
         {"Begin", "Create b", "Adding b", "Added b 1", "End"},
         {"a", "b"}},
        {"a failing tree leaves the list as it was",
         {devs({"a", "b"})},
         {},
         {{}, {}, {}, true},
         {"Begin", "End"},
         {"a", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source;
        RecordingEnum devices(source);

        source.devices = c.first.devices;
        devices.failing = c.first.failing;
        devices.refused = c.first.refused;
        devices.Reenumerate(false);
        if (!c.firstLog.isEmpty()) {
            EXPECT_EQ(devices.log, c.firstLog);
        }
        // Snapshot of the objects after the first round, used below to prove kept items were not
        // rebuilt.
        const QHash<QString, TDS_Device *> before = devices.Objects();

        devices.log.clear();
        source.devices = c.second.devices;
        // A failing tree makes Reenumerate throw, yet the expected log still shows a Begin/End
        // pair and the items stay as they were.
        source.failing = c.second.treeFails;
        devices.failing = c.second.failing;
        devices.refused = c.second.refused;
        if (c.second.treeFails) {
            EXPECT_THROW(devices.Reenumerate(false), EDS_Error);
        } else {
            devices.Reenumerate(false);
        }
        EXPECT_EQ(devices.log, c.secondLog);
        EXPECT_EQ(devices.Names(), c.items);
        // An object kept in the list is the very object made for it before.
        const QHash<QString, TDS_Device *> after = devices.Objects();
        // Only names present in both rounds are compared; new items have no earlier object.
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (before.contains(it.key())) {
                EXPECT_EQ(it.value(), before.value(it.key())) << it.key().toStdString();
            }
        }
    }
}

// Even a forced round keeps the existing object, so the friendly name stays "Camera a" after the
// source renames it.
TEST(TDS_SysDevEnum, KeptDeviceKeepsItsFirstName)
{
    ScriptedSource source;
    RecordingEnum devices(source);
    source.devices = devs({"a"});
    devices.Reenumerate(false);
    source.devices = {Device{QStringLiteral("a"), QStringLiteral("Renamed")}};
    devices.Reenumerate(true);
    ASSERT_EQ(devices.CountGet(), 1);
    EXPECT_EQ(devices.ItemGet(0)->FriendlyNameGet(), QStringLiteral("Camera a"));
    EXPECT_EQ(devices.ItemGet(0)->NameGet(), QStringLiteral("Camera a"));
}

// Reenumerate called from DoItemAdded is ignored: the source is asked once and the emptied device
// list never takes effect.
TEST(TDS_SysDevEnum, ReenumerateFromItsOwnNotificationDoesNothing)
{
    ScriptedSource source;
    RecordingEnum devices(source);
    source.devices = devs({"a", "b"});
    devices.onAdded = [&] {
        source.devices.clear();
        devices.Reenumerate(true);
    };
    devices.Reenumerate(false);
    EXPECT_EQ(devices.log, (QStringList{"Begin", "Create a", "Adding a", "Added a 0", "Create b", "Adding b",
                                        "Added b 1", "End"}));
    EXPECT_EQ(source.calls, 1);
    EXPECT_EQ(devices.Names(), (QStringList{"a", "b"}));
}

// IsForcedUpdate is read inside DoItemCreate: true while the forced round creates "a", false after
// it returns and during the unforced round that creates "b".
TEST(TDS_SysDevEnum, ForcedUpdateHoldsOnlyWhileAForcedRoundRuns)
{
    ScriptedSource source;
    RecordingEnum devices(source);
    QList<bool> seen;
    devices.onCreate = [&] { seen.append(devices.IsForcedUpdate()); };
    source.devices = devs({"a"});
    devices.Reenumerate(true);
    EXPECT_FALSE(devices.IsForcedUpdate());
    source.devices = devs({"a", "b"});
    devices.Reenumerate(false);
    EXPECT_EQ(seen, (QList<bool>{true, false}));
}

// ItemsIterate returns the index where the callback returned false, -1 when it never stops, and -1
// for a null callback.
TEST(TDS_SysDevEnum, ItemsIterateStopsWhereTheCallbackSaysSo)
{
    ScriptedSource source;
    RecordingEnum devices(source);
    source.devices = devs({"a", "b", "c"});
    devices.Reenumerate(false);

    QStringList visited;
    const auto stopAtB = [&](TDS_SysDevEnum *sender, TDS_Device *item) {
        EXPECT_EQ(sender, &devices);
        visited.append(item->DisplayNameGet());
        return item->DisplayNameGet() != QLatin1String("b");
    };
    // Stops at "b", index 1, after visiting "a" and "b" but not "c".
    EXPECT_EQ(devices.ItemsIterate(stopAtB), 1);
    EXPECT_EQ(visited, (QStringList{"a", "b"}));
    EXPECT_EQ(devices.ItemsIterate([](TDS_SysDevEnum *, TDS_Device *) { return true; }), -1);
    EXPECT_EQ(devices.ItemsIterate(nullptr), -1);
}

// A null category never reaches the source; setting a category enumerates at once only when the
// enumeration was made automatic.
TEST(TDS_SysDevEnum, CategoryChoosesWhatIsListed)
{
    ScriptedSource source;
    source.devices = devs({"a"});

    RecordingEnum none(source, QUuid());
    none.Reenumerate(true);
    EXPECT_TRUE(none.log.isEmpty());
    EXPECT_EQ(source.calls, 0);

    RecordingEnum manual(source, QUuid());
    manual.CategorySet(CLSID_VideoInputDeviceCategory);
    EXPECT_EQ(manual.CountGet(), 0);
    EXPECT_EQ(source.calls, 0);

    RecordingEnum automatic(source, QUuid(), true);
    automatic.CategorySet(CLSID_VideoInputDeviceCategory);
    EXPECT_EQ(automatic.Names(), QStringList{"a"});
    EXPECT_EQ(source.askedCategory, CLSID_VideoInputDeviceCategory);
}

// Removal by object notifies with the index, frees, then notifies again; Clear walks from the last
// item back to index 0.
TEST(TDS_SysDevEnum, RemovingByObjectAndClearingNotifyBeforeTheFree)
{
    ScriptedSource source;
    RecordingEnum devices(source);
    source.devices = devs({"a", "b", "c"});
    devices.Reenumerate(false);

    devices.log.clear();
    devices.Remove(devices.ItemGet(1));
    EXPECT_EQ(devices.log, (QStringList{"Removing b 1", "Free b", "Removed 1"}));
    EXPECT_EQ(devices.Names(), (QStringList{"a", "c"}));
    // After removing b only two items remain, so index 2 is out of range.
    EXPECT_THROW(devices.ItemGet(2), EListError);
    EXPECT_THROW(devices.RemoveAt(-1), EListError);

    devices.log.clear();
    devices.Clear();
    EXPECT_EQ(devices.log, (QStringList{"Removing c 1", "Free c", "Removed 1", "Removing a 0", "Free a", "Removed 0"}));
}
