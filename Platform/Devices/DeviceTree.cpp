/*
 * Holds the list of sysfs attributes copied into each DeviceNode and the process-wide choice of
 * device tree: the one given to DeviceTreeSet, or else the udev system tree.
 */
#include "Platform/Devices/DeviceTree.h"

#include "Platform/Devices/UdevDeviceTree.h"

#include <atomic>

namespace {

// A raw pointer that never owns the tree; atomic so that a set and a get on different threads do
// not race.
std::atomic<DeviceTree *> g_tree{nullptr};

} // namespace

const QStringList &DeviceAttributeNames()
{
    static const QStringList names{
        QStringLiteral("speed"),           QStringLiteral("idVendor"),
        QStringLiteral("idProduct"),       QStringLiteral("manufacturer"),
        QStringLiteral("product"),         QStringLiteral("serial"),
        QStringLiteral("bDeviceClass"),    QStringLiteral("bInterfaceClass"),
        QStringLiteral("bInterfaceSubClass"), QStringLiteral("bInterfaceNumber"),
        QStringLiteral("name"),            QStringLiteral("index"),
    };
    return names;
}

DeviceTree &DeviceTreeGet()
{
    if (DeviceTree *tree = g_tree.load())
        return *tree;
    // Built on first use and only when no tree is set; as a function-local static it is
    // constructed once, even under concurrent calls.
    static UdevDeviceTree systemTree;
    return systemTree;
}

void DeviceTreeSet(DeviceTree *tree)
{
    g_tree.store(tree);
}
