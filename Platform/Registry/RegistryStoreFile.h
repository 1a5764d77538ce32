#pragma once

// The registry store as a file: making sure it can be used, and keeping a damaged one aside. The
// texts of the exceptions name the path and the system's reason; every program that opens the
// store raises the same ones. Callers hold the store's write lock where this says so.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <sys/types.h>

// Makes the store's folder (mode 0700) when it is missing and makes sure the store file exists and
// can be read and written, creating it empty (mode 0600) when it is missing. Raises
// ERegistryException "Can't create the settings folder ...", "Can't open the settings folder ..."
// (something else stands in its place), "Can't create the settings file ..." or, for one that
// exists, "Can't open the settings file ...", each followed by ": " and the system's reason.
void RegistryStoreFileEnsure(const QString &fileName);
// The store's folder alone, as above.
void RegistryStoreFolderEnsure(const QString &fileName);

// A store file whose text is damaged (RegistryTextParse) is kept beside the store as
// "Kivo.ini.damaged-<yyyymmddhhnnss>" by the first registry object (of any program) that finds it
// so, under the store's write lock and before anything is written; what could be read is put in its
// place, and a warning is logged. This returns the paths this process kept since the last call, for
// telling the user.
QStringList RegistryDamagedStoresTake();

// "<store file>.damaged-<yyyymmddhhnnss>" of the local time.
QString RegistryStoreDamagedName(const QString &fileName, const QDateTime &time);
// Under the store's write lock: keeps the store file's present bytes under its damaged name (with
// "-2", "-3"... when that is taken) and puts the text in its place, durably; the name the store
// file stands for is used when it is a link. Returns the kept file's path; raises
// ERegistryException when nothing could be kept, and then the store is left as it was.
QString RegistryStoreDamagedKeep(const QString &fileName, const QByteArray &text);

// Syncs a folder's names (fsync); -1 with errno.
using TRegistryFolderSync = int (*)(int folderFd);
// The call the store file's writes sync its folder with; null (the default): fsync. For tests.
void RegistryFolderSyncSet(TRegistryFolderSync sync);

// One version of the store file, as read or written by this process. The version keeps the file
// open, so no later file can take its identity (device, inode, size, times) while it is in use.
class TRegistryStoreVersion
{
public:
    // Reads the store file; raises ERegistryException "Can't read the settings file ...: <reason>".
    static std::shared_ptr<const TRegistryStoreVersion> Read(const QString &fileName, QByteArray &bytes);
    // Under the store's write lock: puts a new file with these bytes in the store's place (through
    // a link, at its target), durably, mode 0600, with a modification time later than the one it
    // replaces. Raises ERegistryException "Can't write the settings file ...: <reason>", and then
    // the store is left as it was. Once the new file holds the name the write has happened: a
    // folder that cannot be synced then only puts a warning in the log.
    static std::shared_ptr<const TRegistryStoreVersion> Write(const QString &fileName, const QByteArray &bytes);
    ~TRegistryStoreVersion();
    TRegistryStoreVersion(const TRegistryStoreVersion &) = delete;
    TRegistryStoreVersion &operator=(const TRegistryStoreVersion &) = delete;

    // Whether the store's name still stands for this version.
    bool IsCurrent() const;

private:
    TRegistryStoreVersion(const QString &fileName, int fd);

    QString m_fileName;
    int m_fd;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    off_t m_size = 0;
    qint64 m_modifiedNs = 0;
    qint64 m_changedNs = 0;
};
