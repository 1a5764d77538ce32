#pragma once

// Removal of the captured footage when the product is uninstalled. The folders are collected with
// the catalogue's walk (the root, then every day, hour and minute folder, parents before their
// children), then cleaned from the last to the first: in each, every file with a snapshot name is
// deleted, then the folder is removed when it has become empty. Nothing else is deleted: files of
// other names (motion-level logs, the user's own files, copies of snapshots) and their folders
// stay, and anything reached through a symbolic link stays. Runs on its caller's thread (the
// setup library's main thread); the folder names come from the disk and are only used below the
// root the walk started from.

#include <QString>
#include <QStringList>

#include <functional>

class TSV_Catalogue;

// Deletes one snapshot file; raises when it cannot.
using TSV_SnapshotFileDelete = std::function<void(const QString &file)>;
// Called before each folder is cleaned with how many folders have been taken so far (1 for the
// first, the folder count for the root).
using TSV_FoldersCleanProgress = std::function<void(int taken)>;

// The catalogue's root, then the footage folders below it, parents before their children.
QStringList CapturedDataFoldersCollect(TSV_Catalogue &catalogue);

// Cleans the folders from the last to the first. A file that cannot be deleted stops the clean-up
// with the delete routine's error; what was deleted before stays deleted. A folder that cannot be
// removed is left silently.
void CapturedDataFoldersClean(const QStringList &folders, const TSV_SnapshotFileDelete &fileDelete,
                              const TSV_FoldersCleanProgress &progress);
