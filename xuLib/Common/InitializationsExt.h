#pragma once

// Start-up and shut-down work registered by units as initialization and finalization items.
// Start-up items run group by group: "Primary", "Primary2", "Primary3", "Primary4", every other
// group, "Final" last (reserved names compared exactly); within a level in registration order.

#include <QString>

#include <functional>
#include <vector>

using TInitializeItemProc = std::function<void()>;
// Receives the text of a failing item.
using TInitializeItemReport = std::function<void(const QString &text)>;

struct TInitializeItemRecord
{
    TInitializeItemProc procedure;
    bool processed = false;
    QString groupName;
};
using TArrayOfInitializeItem = std::vector<TInitializeItemRecord>;

struct TFinalizeItemRecord
{
    TInitializeItemProc procedure;
    QString groupName;
};
using TArrayOfFinalizeItem = std::vector<TFinalizeItemRecord>;

void InitializeItemRegister(TInitializeItemProc procedure, const QString &groupName);
void FinalizeItemRegister(TInitializeItemProc procedure, const QString &groupName);

// Runs the start-up items once; raises "InitializationsProcess: already processed" when called
// again before FinalizationsProcess. A failing item is reported ("Error processing Initialize Item
// from group <group>: <message>") and the later items still run. Without a report callback the
// text goes to qWarning.
void InitializationsProcess(const TInitializeItemReport &report = {});

// Runs the shut-down items, last registered first (only the given group's when a group is given),
// once until InitializationsProcess runs again. A failing item is reported and the earlier items still run.
void FinalizationsProcess(const QString &groupName = QString(), const TInitializeItemReport &report = {});
