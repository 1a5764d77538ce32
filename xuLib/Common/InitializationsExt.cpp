/*
 * Keeps process-wide lists of start-up and shut-down procedures and runs them.
 * InitializationsProcess counts the not-yet-run items of each group, then scans the list
 * repeatedly. Each scan runs one permitted item and restarts, so lower levels finish first and
 * registration order holds inside a level. FinalizationsProcess walks its own list backwards. Two
 * atomic flags pair the calls: start-up runs once until shut-down, and shut-down runs once until
 * start-up runs again.
 */
#include "xuLib/Common/InitializationsExt.h"

#include "Platform/Runtime/Exception.h"

#include <QHash>
#include <QtDebug>

#include <atomic>

namespace {

const QString GroupPrimary = QStringLiteral("Primary");
const QString GroupPrimary2 = QStringLiteral("Primary2");
const QString GroupPrimary3 = QStringLiteral("Primary3");
const QString GroupPrimary4 = QStringLiteral("Primary4");
const QString GroupFinal = QStringLiteral("Final");

// Function-local statics are built on first use, so registering from another unit's static
// initializer finds the list ready.
TArrayOfInitializeItem &InitializeItems()
{
    static TArrayOfInitializeItem items;
    return items;
}

TArrayOfFinalizeItem &FinalizeItems()
{
    static TArrayOfFinalizeItem items;
    return items;
}

std::atomic<bool> g_initialized{false};
std::atomic<bool> g_finalized{false};

// Number of items not yet run per group; names that differ only in case share one count.
class TPendingCounts
{
public:
    void add(const QString &group) { ++m_counts[key(group)]; }
    void take(const QString &group)
    {
        const auto it = m_counts.find(key(group));
        // A group is removed when its count reaches zero, so has() and isEmpty() mean that some
        // item is still pending.
        if (it != m_counts.end() && --it.value() == 0)
            m_counts.erase(it);
    }
    bool has(const QString &group) const { return m_counts.contains(key(group)); }
    bool isEmpty() const { return m_counts.isEmpty(); }

private:
    static QString key(const QString &group) { return group.toCaseFolded(); }
    QHash<QString, int> m_counts;
};

// Example: with Primary2 and "Net" items pending, a Primary item may run, a Primary3 or "Net" item
// may not, and a Final item waits until nothing is pending.
bool ItemMayRun(const QString &group, const TPendingCounts &pending)
{
    if (group == GroupFinal)
        return pending.isEmpty();
    if (group == GroupPrimary)
        return true;
    if (pending.has(GroupPrimary))
        return false;
    if (group == GroupPrimary2)
        return true;
    if (pending.has(GroupPrimary2))
        return false;
    if (group == GroupPrimary3)
        return true;
    if (pending.has(GroupPrimary3))
        return false;
    if (group == GroupPrimary4)
        return true;
    return !pending.has(GroupPrimary4);
}

TInitializeItemReport ReportOrWarn(const TInitializeItemReport &report)
{
    if (report)
        return report;
    return [](const QString &text) { qWarning().noquote() << text; };
}

} // namespace

void InitializeItemRegister(TInitializeItemProc procedure, const QString &groupName)
{
    InitializeItems().push_back({std::move(procedure), false, groupName});
}

void FinalizeItemRegister(TInitializeItemProc procedure, const QString &groupName)
{
    FinalizeItems().push_back({std::move(procedure), groupName});
}

void InitializationsProcess(const TInitializeItemReport &report)
{
    // The exchange tests and sets the flag in one atomic step, so only one caller gets past it.
    if (g_initialized.exchange(true))
        throw Exception(QStringLiteral("InitializationsProcess: already processed"));
    g_finalized.store(false);
    const TInitializeItemReport reportText = ReportOrWarn(report);

    TArrayOfInitializeItem &items = InitializeItems();
    const size_t count = items.size();
    TPendingCounts pending;
    // Final items are not counted, so they wait only for the other groups and never block
    // themselves.
    for (TInitializeItemRecord &item : items) {
        if (item.groupName != GroupFinal)
            pending.add(item.groupName);
        item.processed = false;
    }

    // An item that failed is done as well: it is not run again and does not hold back later groups.
    std::vector<bool> done(count, false);
    // Each pass runs at most one item and breaks, so the next pass rescans from index zero. A pass
    // that runs nothing changes no state, so count passes are enough. Items registered during the
    // run lie past count and are neither run nor reported here.
    for (size_t pass = 0; pass < count; ++pass) {
        for (size_t i = 0; i < count; ++i) {
            if (done[i] || !ItemMayRun(items[i].groupName, pending))
                continue;
            done[i] = true;
            // The procedure may register further items, which moves the array.
            const TInitializeItemProc procedure = items[i].procedure;
            const QString group = items[i].groupName;
            try {
                procedure();
                // processed is set only when the procedure returns; only Exception is caught and
                // reported.
                items[i].processed = true;
            } catch (const Exception &e) {
                reportText(QStringLiteral("Error processing Initialize Item from group ") + group
                           + QStringLiteral(": ") + e.message());
            }
            // The count drops after a failure too, matching done, so later levels still open.
            if (group != GroupFinal)
                pending.take(group);
            break;
        }
    }

    for (size_t i = 0; i < count; ++i)
        if (!done[i])
            reportText(QStringLiteral("Initialize Item from group ") + items[i].groupName
                       + QStringLiteral(" was not run"));
}

void FinalizationsProcess(const QString &groupName, const TInitializeItemReport &report)
{
    // A repeated call returns at once, even when it names another group, until
    // InitializationsProcess runs again.
    if (g_finalized.exchange(true))
        return;
    const TInitializeItemReport reportText = ReportOrWarn(report);
    TArrayOfFinalizeItem &items = FinalizeItems();
    // i-- > 0 walks from the last index down to zero and does nothing on an empty list.
    for (size_t i = items.size(); i-- > 0;) {
        // An empty groupName selects every item; otherwise names are compared exactly.
        if (!groupName.isEmpty() && items[i].groupName != groupName)
            continue;
        const TInitializeItemProc procedure = items[i].procedure;
        const QString group = items[i].groupName;
        try {
            procedure();
        } catch (const Exception &e) {
            reportText(QStringLiteral("Error processing Finalize Item from group ") + group + QStringLiteral(": ")
                       + e.message());
        }
    }
    g_initialized.store(false);
}
