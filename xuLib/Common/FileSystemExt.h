#pragma once

#include "xuLib/Common/WindowsExt.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Paths use "/" as the separator. The root "/" stays the root: it never loses its separator and is
// its own parent. PathLastNameGet and ParentFolderGet also accept "\" as a separator.
QString PathBackslashAdd(const QString &path);
QString PathBackslashRemove(const QString &path);
QString PathJoin(const QString &folder, const QString &name);
// Makes a new folder that only this user can enter (mkdtemp, mode 0700) in the temporary folder, named
// the prefix and six random characters. Empty when it cannot be made (errno says why).
QString PrivateTempFolderMake(const QString &prefix);
QString PathLastNameGet(const QString &path);
QString ParentFolderGet(const QString &path);
bool FolderExists(const QString &path);
// True when the folder exists afterwards; its missing parents are created first.
bool ForceDirectories(const QString &folder);

// An optional access check: false stops the operation with an "Access denied" error.
using TFileAccessCheck = std::function<bool(const QString &name)>;

// Copies and replaces the destination; the destination is replaced only once the copy is complete.
// The copy takes the source's permissions and times where the file system keeps them; one that
// refuses them (FAT, many FUSE mounts) gets the data alone, and the log says so once per file system.
void FileCopyEx(const QString &source, const QString &destination,
                const TFileAccessCheck &destinationCheck = {}, const TFileAccessCheck &sourceCheck = {});
// The copy of FileCopyEx without its checks: 0, or the system's error code.
int FileCopyTry(const QString &source, const QString &destination);
// Moves and replaces the destination in one step.
void FileMoveEx(const QString &source, const QString &destination,
                const TFileAccessCheck &destinationCheck = {}, const TFileAccessCheck &sourceCheck = {},
                const TFileAccessCheck &sourceExistingCheck = {});
// A missing file is no error. A symbolic link is removed, never its target.
void FileDeleteEx(const QString &file, const TFileAccessCheck &check = {});
// Deletes every file and sub-folder, then the folder unless kept. Symbolic links inside are removed
// as links and never followed; a folder given as a link loses only the link.
void FolderDeleteEx(const QString &folder, bool keepFolder = false, const TFileAccessCheck &check = {});

// Attributes of a search record. faHidden: the name begins with "."; faSysFile: neither a regular
// file nor a folder; faReadOnly: the owner may not write.
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faSymLink = 0x40;
constexpr int faAnyFile = 0x7F;

struct TSearchRec
{
    QString Name;
    qint64 Size = 0;
    int Attr = 0;
    TDateTime Time = 0; // last write, local time
};

// Called with the folder (ending in "/"), the entry and the caller's list; false stops.
using TFolderEnumCallback =
    std::function<bool(const QString &folder, const TSearchRec &searchRec, QStringList *list)>;

// Masks are "|"-separated with "*" and "?" ("*.*" matches every name) and match case-sensitively.
// Entries come in ascending name order. Files matching several masks are reported once per mask.
// A normal file always passes the attribute filter; hidden and system entries only when their
// attributes are in it. Folders reached through a symbolic link are reported but not entered.
// Returns false when the callback stopped the enumeration.
bool FolderEnumerate(const QString &folder, const QString &fileMasks, int attributes,
                     const QString &folderMasks, bool files, bool folders, QStringList *list,
                     const TFolderEnumCallback &callback, bool recursive);
// FolderEnumerate adding full names to the list, folders with a trailing "/".
void FolderFilesList(const QString &folder, const QString &fileMasks, int attributes,
                     const QString &folderMasks, bool files, bool folders, QStringList &list,
                     bool recursive);

// Called after each file's size is counted; false stops the walk.
using TFolderSizeCallback = std::function<bool(const QString &folder, const TSearchRec &searchRec)>;
// Total size in bytes of the files below the folder. Symbolic links are not followed.
qint64 FolderSizeGet(const QString &folder, const TFolderSizeCallback &callback = {});

// Creation (the birth time where the file system records one, else the last write), last access
// and last write. False when the file cannot be examined.
bool FileTimesGet(const QString &file, TDateTime &creation, TDateTime &lastAccess,
                  TDateTime &lastWrite, bool localTime = true);

// read: others may read too; write and read-write: no sharing (advisory locks between our programs).
enum TFileOpenMode { fomRead, fomWrite, fomReadWrite };

// Opens the file with the mode's lock, trying the given number of times with the pause (ms) after
// each failure; a missing folder is created on the first failure when creating. handle is a file
// descriptor that the caller closes.
bool FileOpenEx(const QString &file, TFileOpenMode mode, int attempts, bool createIfMissing,
                bool raiseOnFailure, int &handle, int pause);

QByteArray FileToString(const QString &file, int attempts = 0, int pause = 0);
bool FileToStringTry(const QString &file, int attempts, int pause, QByteArray &text);

// Writes the buffer at the offset. The new content is written to a temporary file beside the file
// and renamed into place, so the old content stays whole when the write fails; the folder is synced
// after the rename, so the new content survives a crash. A file kept as a symbolic link stays one:
// the file at the end of its chain is replaced. Unless alwaysWrite, a whole-file write of the
// content the file already holds changes nothing.
void BufToFile(const void *buffer, qint64 size, const QString &file, qint64 offset = 0,
               bool truncate = true, bool clearAttributes = false, int attempts = 0, int pause = 0,
               bool alwaysWrite = false);
void StringToFile(const QByteArray &text, const QString &file, bool clearAttributes = false,
                  int attempts = 0, int pause = 0, bool alwaysWrite = false);
// The folder of the running program's file.
QString ProgramFolderGet();
// The per-user data folder: $XDG_DATA_HOME/Xarn/Kivo (default ~/.local/share/Xarn/Kivo).
QString UserDataFolderGet();
// Where files "beside the program" go: the program folder when it is writable, else the per-user
// data folder.
QString BesideProgramFolderGet();
// The same rule for a given program folder.
QString BesideProgramFolderFor(const QString &programFolder);
// PathJoin(BesideProgramFolderGet(), name).
QString BesideProgramPathGet(const QString &name);
