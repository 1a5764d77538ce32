/*
 * Keeps the two kinds of recovery folders as numbered values in the settings section SV_Recovery,
 * each value name being the kind followed by a number. Reading, adding and forgetting all find a
 * kind's values through KindNames, so a name whose tail is not a number is never read, renumbered
 * or deleted.
 */
#include "Source/Footage/SV_RecoveryFolders.h"

#include "Source/Base/SV_Settings.h"

#include <algorithm>
#include <utility>

namespace {

// The kept folders of one kind, by value name.
QStringList KindNames(TSV_Settings &settings, const QString &kind)
{
    QStringList names;
    settings.ReadSection(SV_Recovery::Section, names);
    QStringList kept;
    for (const QString &name : std::as_const(names)) {
        // The prefix is matched case-insensitively and the rest must parse as an integer: with
        // kind K, the names K12 and k3 count, but K12x does not.
        if (!name.startsWith(kind, Qt::CaseInsensitive))
            continue;
        bool number = false;
        name.mid(kind.size()).toInt(&number);
        if (number)
            kept.append(name);
    }
    return kept;
}

// The kept folders of one kind.
QStringList KindFolders(TSV_Settings &settings, const QString &kind)
{
    QStringList folders;
    for (const QString &name : KindNames(settings, kind))
        folders.append(settings.ReadString(SV_Recovery::Section, name, QString()));
    // Keys whose value reads empty yield no folder.
    folders.removeAll(QString());
    return folders;
}

void KindAdd(TSV_Settings &settings, const QString &kind, const QStringList &folders)
{
    const QStringList names = KindNames(settings, kind);
    QStringList kept;
    // New names continue after the highest number in use, so gaps are not refilled: with K1 and K4
    // stored, the next folder goes to K5.
    int last = 0;
    for (const QString &name : names) {
        kept.append(settings.ReadString(SV_Recovery::Section, name, QString()));
        last = std::max(last, name.mid(kind.size()).toInt());
    }
    for (const QString &folder : folders) {
        // Each written folder joins kept, so a folder repeated within the list is also written
        // once.
        if (folder.isEmpty() || kept.contains(folder))
            continue;
        settings.WriteString(SV_Recovery::Section, kind + QString::number(++last), folder);
        kept.append(folder);
    }
}

void KindForget(TSV_Settings &settings, const QString &kind, const QStringList &folders)
{
    for (const QString &name : KindNames(settings, kind)) {
        // Every key holding a listed folder is deleted, even several holding the same one.
        if (folders.contains(settings.ReadString(SV_Recovery::Section, name, QString())))
            settings.DeleteKey(SV_Recovery::Section, name);
    }
}

} // namespace

TSV_RecoveryFolders RecoveryFoldersRead(TSV_Settings &settings)
{
    return {KindFolders(settings, SV_Recovery::Root), KindFolders(settings, SV_Recovery::Snapshots)};
}

void RecoveryFoldersAdd(TSV_Settings &settings, const TSV_RecoveryFolders &folders)
{
    KindAdd(settings, SV_Recovery::Root, folders.roots);
    KindAdd(settings, SV_Recovery::Snapshots, folders.snapshots);
}

void RecoveryFoldersForget(TSV_Settings &settings, const TSV_RecoveryFolders &folders)
{
    KindForget(settings, SV_Recovery::Root, folders.roots);
    KindForget(settings, SV_Recovery::Snapshots, folders.snapshots);
}
