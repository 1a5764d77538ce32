/*
 * Lists the footage folders through the catalogue walk and then empties them in reverse order,
 * deleting only snapshot files before trying to remove each folder.
 */
#include "Installation/SV_CapturedDataRemoval.h"

#include "Source/Footage/SV_Catalogue.h"
#include "xuLib/Common/FileSystemExt.h"

#include <QFile>

#include <unistd.h>

namespace {

// The snapshot files directly in the folder; links are left alone.
QStringList SnapshotFilesList(const QString &folder)
{
    QStringList files;
    FolderEnumerate(
        folder, QStringLiteral("*"), faAnyFile, QString(), true, false, &files,
        [](const QString &path, const TSearchRec &entry, QStringList *list) {
            // Links and files without a snapshot name are not added.
            if (!(entry.Attr & faSymLink) && TSV_CatalogueBase::IsImageFileName(entry.Name))
                list->append(path + entry.Name);
            return true;
        },
        false);
    return files;
}

} // namespace

QStringList CapturedDataFoldersCollect(TSV_Catalogue &catalogue)
{
    // The root goes first, so it is cleaned last.
    QStringList folders{catalogue.Root()};
    catalogue.Enumerate(
        nullptr,
        [&folders](TSV_Catalogue &, const QString &path, TSV_CatalogueEnumRec &, const TSearchRec &entry) {
            if (entry.Attr & faDirectory)
                folders.append(path);
            return true;
        },
        -1, -1);
    return folders;
}

void CapturedDataFoldersClean(const QStringList &folders, const TSV_SnapshotFileDelete &fileDelete,
                              const TSV_FoldersCleanProgress &progress)
{
    // Children follow their parents in the list, so walking it backwards empties each child before
    // its parent. For example, with 5 folders progress reports 1 at i = 4 and 5 for the root at i
    // = 0.
    for (qsizetype i = folders.size() - 1; i >= 0; --i) {
        if (progress)
            progress(int(folders.size() - i));
        const QString &folder = folders.at(i);
        for (const QString &file : SnapshotFilesList(folder))
            fileDelete(file);
        // A folder that still holds other files stays.
        ::rmdir(QFile::encodeName(folder).constData());
    }
}
