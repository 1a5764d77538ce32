#include "Source/Forms/Footage/SV_EnumPathFunctionsStub.h"

#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Catalogue_SlideShow.h"
#include "xuLib/Common/FileSystemExt.h"

#include <functional>

namespace {

// Calls the visitor with the name of every valid sub-folder of the level (0 day, 1 hour, 2 minute),
// ascending; folders reached through a link are left out.
void FoldersVisit(const QString &folder, int level, const std::function<void(const QString &name)> &visitor)
{
    FolderEnumerate(
        folder, QString(), 0, QStringLiteral("*"), false, true, nullptr,
        [&](const QString &, const TSearchRec &entry, QStringList *) {
            if (!(entry.Attr & faSymLink) && TSV_CatalogueBase::FolderNameIsValid(entry.Name, level))
                visitor(entry.Name);
            return true;
        },
        false);
}

} // namespace

void TSV_EnumPathFunctionsStub::YearListRead(TSV_Catalogue &catalogue)
{
    TSV_Catalogue_StructureInfo &structure = catalogue.StructureInfo();
    structure.ListClear(cspYear);
    FoldersVisit(catalogue.Root(), 0, [&](const QString &name) { structure.ListAdd(cspYear, name.left(4)); });
}

void TSV_EnumPathFunctionsStub::MonthListRead(TSV_Catalogue &catalogue, const QString &year)
{
    TSV_Catalogue_StructureInfo &structure = catalogue.StructureInfo();
    structure.ListClear(cspMonth);
    FoldersVisit(catalogue.Root(), 0, [&](const QString &name) {
        if (name.startsWith(year))
            structure.ListAdd(cspMonth, name.mid(4, 2));
    });
}

QList<int> TSV_EnumPathFunctionsStub::DayListRead(TSV_Catalogue &catalogue, int year, int month)
{
    TSV_Catalogue_StructureInfo &structure = catalogue.StructureInfo();
    structure.ListClear(cspDay);
    const QString prefix = QString::asprintf("%4.4u%2.2u", unsigned(year), unsigned(month));
    QList<int> days;
    FoldersVisit(catalogue.Root(), 0, [&](const QString &name) {
        if (name.startsWith(prefix) && structure.ListAdd(cspDay, name.mid(6, 2)))
            days.append(name.mid(6, 2).toInt());
    });
    return days;
}

void TSV_EnumPathFunctionsStub::HourListRead(TSV_Catalogue &catalogue)
{
    TSV_Catalogue_StructureInfo &structure = catalogue.StructureInfo();
    structure.ListClear(cspHour);
    FoldersVisit(structure.DIRGet(0), 1, [&](const QString &name) { structure.ListAdd(cspHour, name); });
}

QList<int> TSV_EnumPathFunctionsStub::MinuteListRead(TSV_Catalogue &catalogue)
{
    TSV_Catalogue_StructureInfo &structure = catalogue.StructureInfo();
    structure.ListClear(cspMinute);
    const QString hourFolder = structure.DIRGet(1);
    QList<int> minutes;
    FoldersVisit(hourFolder, 2, [&](const QString &name) {
        // A folder left with no snapshot (only a crashed write's temporary file, say) is a minute
        // without footage.
        if (TSV_CatalogueBase::FolderHoldsSnapshot(hourFolder + name) && structure.ListAdd(cspMinute, name))
            minutes.append(name.toInt());
    });
    return minutes;
}

QStringList TSV_EnumPathFunctionsStub::SnapshotFilesRead(const QString &folder)
{
    QStringList names;
    FolderEnumerate(
        folder, QStringLiteral("*.jpg"), faAnyFile, QString(), true, false, nullptr,
        [&](const QString &, const TSearchRec &entry, QStringList *) {
            // Regular files only: a FIFO or a device named like a snapshot is no picture.
            if (!(entry.Attr & faSymLink) && (entry.Attr & faArchive) && TSV_CatalogueBase::IsImageFileName(entry.Name))
                names.append(entry.Name);
            return true;
        },
        false);
    return names;
}
