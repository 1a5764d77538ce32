#pragma once

// Footage folders that the snapshot writer was given up on while their disk did not answer, after
// the user chose other footage folders: what the writer left there under temporary names is the next
// start's to recover (TSV_TemporaryRecovery), as in the footage folders in use. Kept in the settings
// store (SV_Recovery) until a recovery has gone through them; a folder is kept once. Main thread;
// reads and writes the store only.

#include <QStringList>

class TSV_Settings;

struct TSV_RecoveryFolders
{
    // Footage roots, and manual-snapshots folders (whose albums are recovered).
    QStringList roots;
    QStringList snapshots;

    bool Empty() const { return roots.isEmpty() && snapshots.isEmpty(); }
};

TSV_RecoveryFolders RecoveryFoldersRead(TSV_Settings &settings);
// Keeps the folders not kept yet.
void RecoveryFoldersAdd(TSV_Settings &settings, const TSV_RecoveryFolders &folders);
// Forgets the folders (a recovery went through them); others added meanwhile stay.
void RecoveryFoldersForget(TSV_Settings &settings, const TSV_RecoveryFolders &folders);
