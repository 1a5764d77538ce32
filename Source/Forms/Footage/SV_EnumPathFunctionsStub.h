#pragma once

// The folder reading of the footage browser: which years, months, days, hours and minutes of the
// footage tree hold footage, and the snapshot files of a minute, kept in the catalogue's browsing
// structure. Main thread only; the browser model calls it. The folders are read by the catalogue's
// footage reader (SV_FootageReader), which keeps only valid footage names and leaves out anything
// reached through a symbolic link; every path is built from the catalogue's root and such names. A
// read under way raises ESV_FootageWaiting and leaves the structure as it was.

#include <QList>
#include <QString>
#include <QStringList>

class TSV_Catalogue;

class TSV_EnumPathFunctionsStub
{
public:
    // Level 0 of the browsing structure := the years of the root's day folders.
    static void YearListRead(TSV_Catalogue &catalogue);
    // Level 1 := the months of the day folders of the year.
    static void MonthListRead(TSV_Catalogue &catalogue, const QString &year);
    // Level 2 := the days of the day folders of the month; returns them as numbers, ascending.
    static QList<int> DayListRead(TSV_Catalogue &catalogue, int year, int month);
    // Level 3 := the hours 00 ... 23 that have a folder in the structure's day folder.
    static void HourListRead(TSV_Catalogue &catalogue);
    // Level 4 := the minutes of the structure's hour folder whose folder holds a snapshot; returns
    // them as numbers, ascending.
    static QList<int> MinuteListRead(TSV_Catalogue &catalogue);
    // The snapshot file names of a folder (regular files only), ascending.
    static QStringList SnapshotFilesRead(TSV_Catalogue &catalogue, const QString &folder);
};
