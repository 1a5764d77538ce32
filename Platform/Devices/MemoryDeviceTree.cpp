/*
 * Keeps devices in a map ordered by sysPath and tells monitors of each add and remove. Each
 * monitor enters the tree's list when it is made and leaves it when it is destroyed. A tree
 * destroyed first clears every monitor's back pointer, so a later monitor destruction does not
 * touch it. Events are posted to each monitor's own QObject as queued calls, so handlers run later
 * from the event loop and never inside Add or Remove.
 */
#include "Platform/Devices/MemoryDeviceTree.h"

#include <QObject>

class MemoryDeviceTree::Monitor : public DeviceMonitor
{
public:
    Monitor(MemoryDeviceTree *tree, const QStringList &subsystems, DeviceEventHandler handler)
        : m_tree(tree), m_subsystems(subsystems), m_handler(std::move(handler))
    {
        m_tree->m_monitors.append(this);
    }
    ~Monitor() override
    {
        if (m_tree)
            m_tree->m_monitors.removeOne(this);
    }

    void post(const DeviceEvent &event)
    {
        // An empty subsystem list takes every event, matching what DeviceTree promises.
        if (!m_subsystems.isEmpty() && !m_subsystems.contains(event.device.subsystem))
            return;
        // Posted to the context object: an event still queued when the monitor goes is dropped.
        QMetaObject::invokeMethod(&m_context, [this, event] { m_handler(event); }, Qt::QueuedConnection);
    }

    void treeGone() { m_tree = nullptr; }

private:
    MemoryDeviceTree *m_tree;
    QStringList m_subsystems;
    DeviceEventHandler m_handler;
    QObject m_context;
};

MemoryDeviceTree::MemoryDeviceTree() = default;

MemoryDeviceTree::~MemoryDeviceTree()
{
    for (Monitor *monitor : std::as_const(m_monitors))
        monitor->treeGone();
}

void MemoryDeviceTree::Add(const DeviceNode &node)
{
    m_nodes.insert(node.sysPath, node);
    report(QStringLiteral("add"), node);
}

void MemoryDeviceTree::Remove(const QString &sysPath)
{
    // The trailing slash stops a sibling such as /a/b2 from being taken as a child of /a/b.
    const QString below = sysPath + QLatin1Char('/');
    QList<DeviceNode> gone;
    for (const DeviceNode &node : std::as_const(m_nodes))
        if (node.sysPath == sysPath || node.sysPath.startsWith(below))
            gone.append(node);
    // sysPath order puts parents first: report from the last.
    for (auto it = gone.crbegin(); it != gone.crend(); ++it) {
        m_nodes.remove(it->sysPath);
        report(QStringLiteral("remove"), *it);
    }
}

QList<DeviceNode> MemoryDeviceTree::Enumerate(const QStringList &subsystems) const
{
    QList<DeviceNode> result;
    // QMap iterates in key order, and a parent's path is a prefix of its child's, so parents come
    // out before their children.
    for (const DeviceNode &node : m_nodes)
        if (subsystems.isEmpty() || subsystems.contains(node.subsystem))
            result.append(node);
    return result;
}

std::unique_ptr<DeviceMonitor> MemoryDeviceTree::MonitorCreate(const QStringList &subsystems,
                                                               DeviceEventHandler handler)
{
    return std::make_unique<Monitor>(this, subsystems, std::move(handler));
}

std::optional<DeviceNode> MemoryDeviceTree::DeviceGet(const QString &sysPath) const
{
    const auto it = m_nodes.constFind(sysPath);
    if (it == m_nodes.constEnd())
        return std::nullopt;
    return *it;
}

void MemoryDeviceTree::report(const QString &action, const DeviceNode &node)
{
    const DeviceEvent event{action, node};
    // Each monitor applies its own subsystem filter; the lambda in post copies the event into each
    // queued call.
    for (Monitor *monitor : std::as_const(m_monitors))
        monitor->post(event);
}
