/*
 * Fills the levels of the catalogue's browsing structure from folder names. Years, months and days
 * come from the names of the root's folders, whose first eight characters are read as four year
 * characters, two month characters and two day characters. Hours and minutes come from the day and
 * hour folders the structure holds (DIRGet(0) and DIRGet(1)). Each read lists the folders through
 * the reader before calling ListClear, so a read that raises leaves that level as it was.
 */
#include "Source/Forms/Footage/SV_EnumPathFunctionsStub.h"

#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Catalogue_SlideShow.h"
#include "Source/Footage/SV_FootageReader.h"

void TSV_EnumPathFunctionsStub::YearListRead(TSV_Catalogue &catalogue)
{
    const QStringList days = catalogue.Reader().Folders(catalogue.Root(), 0);
    TSV_Catalogue_StructureInfo &structure = catalogue.StructureInfo();
    structure.ListClear(cspYear);
    // Each folder gives its first four characters; whether a repeated year is stored twice is up
    // to ListAdd.
    for (const QString &name : days)
        structure.ListAdd(cspYear, name.left(4));
}

void TSV_EnumPathFunctionsStub::MonthListRead(TSV_Catalogue &catalogue, const QString &year)
{
    const QStringList days = catalogue.Reader().Folders(catalogue.Root(), 0);
    TSV_Catalogue_StructureInfo &structure = catalogue.StructureInfo();
    structure.ListClear(cspMonth);
    for (const QString &name : days) {
        if (name.startsWith(year))
            structure.ListAdd(cspMonth, name.mid(4, 2));
    }
}

QList<int> TSV_EnumPathFunctionsStub::DayListRead(TSV_Catalogue &catalogue, int year, int month)
{
    const QStringList names = catalogue.Reader().Folders(catalogue.Root(), 0);
    TSV_Catalogue_StructureInfo &structure = catalogue.StructureInfo();
    structure.ListClear(cspDay);
    // Year 7 and month 3 give "000703", so only folders whose names start with those six
    // characters count.
    const QString prefix = QString::asprintf("%4.4u%2.2u", unsigned(year), unsigned(month));
    QList<int> days;
    for (const QString &name : names) {
        // A day goes into the returned list only when ListAdd reports true, so the list and the
        // structure's level hold the same days.
        if (name.startsWith(prefix) && structure.ListAdd(cspDay, name.mid(6, 2)))
            days.append(name.mid(6, 2).toInt());
    }
    return days;
}

void TSV_EnumPathFunctionsStub::HourListRead(TSV_Catalogue &catalogue)
{
    TSV_Catalogue_StructureInfo &structure = catalogue.StructureInfo();
    // The hour folders are read inside the folder the structure keeps at index 0, not from the
    // root.
    const QStringList hours = catalogue.Reader().Folders(structure.DIRGet(0), 1);
    structure.ListClear(cspHour);
    for (const QString &name : hours)
        structure.ListAdd(cspHour, name);
}

QList<int> TSV_EnumPathFunctionsStub::MinuteListRead(TSV_Catalogue &catalogue)
{
    TSV_Catalogue_StructureInfo &structure = catalogue.StructureInfo();
    // Minutes are listed by the reader's own Minutes call on the folder at index 1, not by
    // Folders.
    const QStringList names = catalogue.Reader().Minutes(structure.DIRGet(1));
    structure.ListClear(cspMinute);
    QList<int> minutes;
    for (const QString &name : names) {
        if (structure.ListAdd(cspMinute, name))
            minutes.append(name.toInt());
    }
    return minutes;
}

QStringList TSV_EnumPathFunctionsStub::SnapshotFilesRead(TSV_Catalogue &catalogue, const QString &folder)
{
    return catalogue.Reader().Snapshots(folder);
}
