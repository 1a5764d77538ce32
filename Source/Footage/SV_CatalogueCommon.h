#pragma once

#include "Platform/Runtime/Exception.h"
#include "Source/Base/SV_Global.h"
#include "xuLib/Common/DateTimeExt.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class TSV_SnapshotImageBase;
class TSV_CatalogueBase;

// A text or date that does not convert (a snapshot name with a bad field).
KIVO_DECLARE_EXCEPTION(EConvertError, Exception);
// A broken precondition of the caller.
KIVO_DECLARE_EXCEPTION(EAssertionFailed, Exception);

// Results and kinds of the footage searches (the values travel in remote-access messages).
enum TSV_FindFileResult { ffrFound = 0, ffrNotFound = 1, ffrEndOfFootage = 2 };
enum TSV_SnapshotSearchInitiator {
    ssiDateTimeValue = 0,
    ssiLinkNext = 1,
    ssiDateTimePeriod = 2,
    ssiSnapshotFLP = 3,
    ssiLinkSampleSnapshot = 4
};

// Now minus the period: 0 none, 1 one minute, 2 ten minutes, 3 thirty minutes, 4 one hour,
// 5 two hours, 6 five hours, 7 ten hours, 8 one day.
TDateTime SnapshotPeriodToDateTime(int period);

// Names the cameras of a catalogue.
class TSV_Catalogue_ImageNamerBase
{
public:
    explicit TSV_Catalogue_ImageNamerBase(TSV_CatalogueBase *catalogue) : m_catalogue(catalogue) {}
    virtual ~TSV_Catalogue_ImageNamerBase() = default;
    TSV_Catalogue_ImageNamerBase(const TSV_Catalogue_ImageNamerBase &) = delete;
    TSV_Catalogue_ImageNamerBase &operator=(const TSV_Catalogue_ImageNamerBase &) = delete;

    TSV_CatalogueBase *Catalogue() const { return m_catalogue; }

    // The display name of a camera number.
    virtual QString CameraNameGet(int cameraNumber) = 0;

    // The time of a day (level 0), hour (1) or minute (2) folder; false when a name on the way is
    // no number of its level's width or the day is no date.
    bool DirToDateTime(const QString &path, int level, TDateTime &time) const;
    static TDateTime FileNameToDateTime(const QString &path);

private:
    TSV_CatalogueBase *m_catalogue;
};

// The footage tree root/YYYYMMDD/HH/MM/CCC-YYYYMMDDhhmmsszzz.jpg: names, tests and time searches.
// Camera texts of the searches are three-digit camera numbers ("*" for every camera where said).
class TSV_CatalogueBase
{
public:
    TSV_CatalogueBase() = default;
    virtual ~TSV_CatalogueBase();
    TSV_CatalogueBase(const TSV_CatalogueBase &) = delete;
    TSV_CatalogueBase &operator=(const TSV_CatalogueBase &) = delete;

    // The root folder (empty: not assigned), and the watermark used when saving. Safe to read
    // from the writer thread while the main thread sets them.
    QString Root() const;
    void RootValueSet(const QString &root);
    bool WatermarkInsert() const { return m_watermarkInsert.load(); }
    void WatermarkInsertValueSet(bool value) { m_watermarkInsert.store(value); }
    QString WatermarkText() const;
    void WatermarkTextValueSet(const QString &text);

    // Made on first use through ImageNamerCreate; freed with the catalogue.
    TSV_Catalogue_ImageNamerBase *ImageNamer();

    // Called after each saved snapshot with its image and path; nothing here.
    virtual void SnapshotSaved(TSV_SnapshotImageBase *image, const QString &path);

    // Names and paths.
    static void ImagePathBuild(int cameraNumber, bool nameOnly, QString &path, bool createFolders, const QString &root,
                               TDateTime time);
    static QString ImageFileNameFormat(int cameraNumber, TDateTime time);
    // For a snapshot path of the layout (root/day/hour/minute/name) whose name is taken: the path of
    // the same camera's next millisecond below the same root, in the folders that name belongs to
    // (the next second, minute, hour or day may begin). Empty for any other path; never throws.
    static QString ImagePathNext(const QString &taken);
    static void FolderCreate(const QString &path);
    static bool FolderNameIsValid(const QString &name, int level);
    static bool IsImageFileName(const QString &path);
    // Whether the folder holds a regular file with a snapshot name (links not followed); stops at
    // the first one.
    static bool FolderHoldsSnapshot(const QString &folder);
    static QString CameraNumberFromFileName(const QString &path);
    static QString CameraNumberToStr(int cameraNumber);
    static TDateTime FileNameToDateTime(const QString &path);

    void ImagePathGet(int cameraNumber, bool createFolders, TDateTime time, QString &path) const;
    bool DirToDateTime(const QString &path, int level, TDateTime &time);
    static QString CameraDefaultNameGet(int cameraNumber);
    QString CameraName(int cameraNumber);
    QString CameraNameFromFileName(const QString &path);

    // Searches.
    TSV_FindFileResult SnapshotFindFrom(const QString &camera, bool forward, TDateTime time, QString &file,
                                        int step) const;
    TSV_FindFileResult SnapshotFindFromAny(const QString &camera, bool forward, TDateTime time, QString &file,
                                           int step) const;
    // Precision 1: the second; 2: the minute.
    TSV_FindFileResult FileFind(const QString &camera, bool forward, TDateTime time, int precision,
                                QString &file) const;
    TSV_FindFileResult LatestSnapshotFind(const QString &camera, QString &file) const;
    TDateTime LatestSnapshotTimeGet() const;
    // Whether a search with these makes the latest snapshot wanted (a live one may stand in for it).
    static bool SnapshotSearchWantsLatest(TSV_SnapshotSearchInitiator initiator, TDateTime time);
    TSV_FindFileResult SnapshotSearch(TSV_SnapshotSearchInitiator initiator, bool forward, TDateTime time,
                                      const QString &camera, int step, TSV_NextImageIntervalUnit nextUnit,
                                      TDateTime &foundTime, QString &file, bool &latestWanted,
                                      bool latestAllowed) const;

protected:
    virtual std::unique_ptr<TSV_Catalogue_ImageNamerBase> ImageNamerCreate() = 0;

private:
    TSV_FindFileResult Find(const QString &camera, bool anyCamera, bool forward, TDateTime time, QString &file,
                            int step) const;

    mutable std::mutex m_lock;
    QString m_root;
    std::atomic<bool> m_watermarkInsert{false};
    QString m_watermarkText;
    std::once_flag m_namerOnce;
    std::unique_ptr<TSV_Catalogue_ImageNamerBase> m_imageNamer;
};
