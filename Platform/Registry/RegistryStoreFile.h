#pragma once

// The registry store as a file: making sure it can be used, and keeping a damaged one aside. The
// texts of the exceptions name the path and the system's reason; every program that opens the
// store raises the same ones. Callers hold the store's write lock where this says so.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Makes the store's folder (mode 0700) when it is missing and makes sure the store file exists and
// can be read and written, creating it empty (mode 0600) when it is missing. Raises
// ERegistryException "Can't create the settings folder ...", "Can't open the settings folder ..."
// (something else stands in its place), "Can't create the settings file ..." or, for one that
// exists, "Can't open the settings file ...", each followed by ": " and the system's reason.
void RegistryStoreFileEnsure(const QString &fileName);
// The store's folder alone, as above.
void RegistryStoreFolderEnsure(const QString &fileName);

// A store file that is not empty but yields no value, or cannot be parsed, is damaged. The first
// registry object (of any program) that finds it so keeps it beside the store as
// "Kivo.ini.damaged-<yyyymmddhhnnss>" before anything is written, puts in its place what could be
// read, and logs a warning. This returns the paths this process kept since the last call, for
// telling the user.
QStringList RegistryDamagedStoresTake();

// "<store file>.damaged-<yyyymmddhhnnss>" of the local time.
QString RegistryStoreDamagedName(const QString &fileName, const QDateTime &time);
// Under the store's write lock: keeps the store file's present bytes under its damaged name (with
// "-2", "-3"... when that is taken) and puts the text in its place, durably; the name the store
// file stands for is used when it is a link. Returns the kept file's path; raises
// ERegistryException when nothing could be kept, and then the store is left as it was.
QString RegistryStoreDamagedKeep(const QString &fileName, const QByteArray &text);
