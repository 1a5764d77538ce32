#pragma once

#include "Source/Base/SV_Settings.h"
#include "Source/Footage/SV_CatalogueCommon.h"
#include "Source/Footage/SV_Snapshot.h"
#include "xuLib/Common/DurableFiles.h"
#include "xuLib/Common/FileSystemExt.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TSV_Catalogue;
class TSV_AlbumGallery;
class TSV_Catalogue_SlideShow;
class TSV_Catalogue_StructureInfo;
class TSV_FootageReader;

// The alert decision that runs after every saved snapshot, on the writer thread (the e-mail sender).
class ISV_EmailAlertSink
{
public:
    virtual ~ISV_EmailAlertSink() = default;
    virtual void SnapshotAlertDecide(TSV_Catalogue &catalogue, TSV_SnapshotImageBase &image, const QString &path) = 0;
};

// What the catalogue drives of the purger it owns.
class ISV_CataloguePurger
{
public:
    virtual ~ISV_CataloguePurger() = default;
    virtual void DefaultsLoad() = 0;
    // The root has changed: a running scan stops.
    virtual void PrepareAbort() = 0;
};

// Makes the catalogue's purger while the catalogue is being created.
using TSV_PurgerFactory = std::function<std::unique_ptr<ISV_CataloguePurger>(TSV_Catalogue &catalogue)>;

// Where an archiving walk writes (the CD archiver's storage); other walks have none.
class ISV_CatalogueDestination
{
public:
    virtual ~ISV_CatalogueDestination() = default;
};

struct TSV_CatalogueEnumRec;

// One folder or file of a period walk; false stops listing the folder it lies in.
using TSV_CatalogueEnumCallback = std::function<bool(TSV_Catalogue &catalogue, const QString &path,
                                                     TSV_CatalogueEnumRec &rec, const TSearchRec &entry)>;

// The state of a period walk handed to every callback. Days are yyyymmdd numbers.
struct TSV_CatalogueEnumRec
{
    int DayFrom = 0;
    int DayTo = 0;
    int HourFrom = 0;
    int HourTo = 0;
    int MinuteFrom = 0;
    int MinuteTo = 0;
    // Bounds of the names listed at this level.
    int LowerBound = 0;
    int UpperBound = 0;
    // 0: day folders are listed, 1: hour folders, 2: minute folders, 3: the files of a minute folder.
    int Level = 0;
    // The day and hour folders on the way down.
    int Day = 0;
    int Hour = 0;
    TSV_CatalogueEnumCallback Callback;
    ISV_CatalogueDestination *Destination = nullptr;
};

// A picture file of the footage, its picture read on first use.
class TSV_Catalogue_Image_Custom
{
public:
    explicit TSV_Catalogue_Image_Custom(const QString &fileName) : m_fileName(fileName) {}
    virtual ~TSV_Catalogue_Image_Custom();
    TSV_Catalogue_Image_Custom(const TSV_Catalogue_Image_Custom &) = delete;
    TSV_Catalogue_Image_Custom &operator=(const TSV_Catalogue_Image_Custom &) = delete;

    const QString &FileName() const { return m_fileName; }
    // Reads the file on first call; a file that cannot be read or is no JPEG raises.
    TSV_JpegWatermarked &PictureGet();

private:
    QString m_fileName;
    std::unique_ptr<TSV_JpegWatermarked> m_picture;
};

// A browsed picture and its position in the current list (-1 while in none).
class TSV_Catalogue_Image : public TSV_Catalogue_Image_Custom
{
public:
    using TSV_Catalogue_Image_Custom::TSV_Catalogue_Image_Custom;

    int Index() const { return m_index; }
    void IndexSet(int index) { m_index = index; }

private:
    int m_index = -1;
};

// The pictures of the folder being browsed, in the order added.
class TSV_Catalogue_Images
{
public:
    TSV_Catalogue_Image *ImageAdd(const QString &fileName);
    int Count() const { return int(m_items.size()); }
    // An index without an item fails an assertion.
    TSV_Catalogue_Image *ItemGet(int index) const;
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TSV_Catalogue_Image>> m_items;
};

// A camera found while browsing: its number text, display name, thumbnail (its first file's
// picture) and the number of its files in the folder.
class TSV_Catalogue_Camera : public TSV_Catalogue_Image_Custom
{
public:
    TSV_Catalogue_Camera(const QString &number, const QString &name, const QString &thumbnailFile)
        : TSV_Catalogue_Image_Custom(thumbnailFile), m_number(number), m_name(name) {}

    const QString &Number() const { return m_number; }
    const QString &Name() const { return m_name; }
    int FileCount() const { return m_fileCount; }
    void FileCountSet(int count) { m_fileCount = count; }

private:
    QString m_number;
    QString m_name;
    int m_fileCount = 0;
};

// The cameras found while browsing, by three-digit number in ascending order.
class TSV_Catalogue_Cameras
{
public:
    explicit TSV_Catalogue_Cameras(TSV_Catalogue *catalogue) : m_catalogue(catalogue) {}

    // Counts a file for its camera; the camera's first file makes its entry.
    TSV_Catalogue_Camera *ImageFileAdd(const QString &folder, const QString &fileName);
    int Count() const { return int(m_items.size()); }
    // An index without an item fails an assertion.
    TSV_Catalogue_Camera *ItemGet(int index) const;
    // Null when the number has no entry.
    TSV_Catalogue_Camera *Find(const QString &number) const;
    // Every file count back to 0; the entries stay.
    void CountsClear();

private:
    TSV_Catalogue *m_catalogue;
    std::map<QString, std::unique_ptr<TSV_Catalogue_Camera>> m_items;
};

// Camera names from the settings store: the camera's "Name", else its default name.
class TSV_Catalogue_ImageNamer : public TSV_Catalogue_ImageNamerBase
{
public:
    TSV_Catalogue_ImageNamer(TSV_CatalogueBase *catalogue, TSV_Settings *settings)
        : TSV_Catalogue_ImageNamerBase(catalogue), m_settings(settings) {}

    QString CameraNameGet(int cameraNumber) override;

private:
    TSV_Settings *m_settings;
};

// The footage browser's day and whether it goes to the latest footage (section Catalogue). Each
// setter writes a changed value, also while loading, so loading stores what it read.
class TSV_CameraLogs_Settings : public TSV_ConfigurableObject
{
public:
    using TSV_ConfigurableObject::TSV_ConfigurableObject;

    void DefaultsLoad() override;
    void Load() override;

    TDateTime DateTime() const { return m_dateTime; }
    void DateTimeSet(TDateTime value);
    bool GoToRecentFootage() const { return m_goToRecentFootage; }
    void GoToRecentFootageSet(bool value);

private:
    TDateTime m_dateTime = 0;
    bool m_goToRecentFootage = false;
};

// The caption of the snapshot gallery command, one per process (empty in the player). The main
// form sets it at creation; the live panes and the snapshot preview read it. Main thread only.
QString GalleryCaptionGet();
void GalleryCaptionSet(const QString &caption);

// Where one snapshot goes, and with what trailer.
struct TSV_SnapshotTarget
{
    QString below;
    // A manual snapshot's own folder is made when missing; the footage root never is.
    bool belowMake = false;
    QString path;
    bool watermark = false;
    QString watermarkText;
};

// The main program's footage store: its settings, saving snapshots handed by the writer thread,
// motion-level log names, the period walk and the footage browser's state. SnapshotSave and
// SnapshotSaved run on the writer thread, the walk on its caller's thread, the rest on the main
// thread.
class TSV_Catalogue : public TSV_CatalogueBase
{
public:
    using TListEndEvent = std::function<void(bool pastEnd)>;
    using TImageChangeEvent = std::function<void(TSV_Catalogue_Image *image)>;
    using TRootChangeEvent = std::function<void(TSV_Catalogue *catalogue)>;

    // Without a settings store nothing is loaded or written. The purger is made by the factory
    // when one is given.
    explicit TSV_Catalogue(TSV_Settings *settings, const TSV_PurgerFactory &purgerFactory = {});
    ~TSV_Catalogue() override;

    // "Kivo Rizi Footage" beside the program, and "Snapshots" inside it.
    static QString RootDefaultGet();
    static QString SnapshotsDefaultGet();

    TSV_Settings *Settings() const { return m_settings; }
    // SettingsLoad with the setters writing nothing back; nothing without a settings store.
    void Load();
    virtual void DefaultsLoad();
    bool Loading() const { return m_loading; }

    // Setters do nothing for an unchanged value and write the key unless loading.
    void RootSet(const QString &root);
    const QString &Snapshots() const { return m_snapshots; }
    void SnapshotsSet(const QString &folder);
    bool MotionDetectorAlert() const { return m_motionDetectorAlert; }
    void MotionDetectorAlertSet(bool value);
    void WatermarkInsertSet(bool value);
    void WatermarkTextSet(const QString &text);
    bool SnapshotsUseGallery() const { return m_snapshotsUseGallery; }
    void SnapshotsUseGallerySet(bool value);

    // Not owned; the sender lives as long as the controller.
    void EmailSenderSet(ISV_EmailAlertSink *sender) { m_emailSender.store(sender); }
    // Raises "FEmailSender is not assigned" when none is set.
    ISV_EmailAlertSink &EmailSenderGet() const;
    // The sink set, or null.
    ISV_EmailAlertSink *EmailSenderFind() const { return m_emailSender.load(); }

    // Writer thread: writes the image where its own file name or the footage layout says (a taken
    // name of the layout moves on to the next free millisecond, ImagePathNext), durably, then
    // SnapshotSaved with the path it took. Folder or file failures raise with
    // SnapshotSaveErrorText; a picture stored whose folder could not be synced is logged with
    // SnapshotUnsyncedText and not handed on. A null image does nothing.
    void SnapshotSave(TSV_SnapshotImageBase *image);
    // Where the writer puts the image (nothing is made): its path, the folder it lies below (the
    // root, or a manual snapshot's own folder when that lies elsewhere), and the watermark values.
    // An image that cannot be named raises.
    TSV_SnapshotTarget SnapshotTargetGet(const TSV_SnapshotImageBase &image) const;
    // What the user is told of a failed save below the folder (the footage root, or a manual
    // snapshot's folder): the system's reason for the error code, and that the folder is missing
    // when it failed there with ENOENT; a file that was written but could not take its name, or
    // whose folder could not be synced, says that its file system refused that.
    static QString SnapshotSaveErrorText(const QString &below, int error, bool folderError,
                                         TNewFileBatch::TStep step = TNewFileBatch::TStep::Write);
    // The log line for a picture stored at path whose folder could not be synced.
    static QString SnapshotUnsyncedText(const QString &path, int error);
    // The e-mail alert decision.
    void SnapshotSaved(TSV_SnapshotImageBase *image, const QString &path) override;

    // root/YYYYMMDD/N.mdl, N the camera number without leading zeros; the day folder is created
    // first when asked, the root never. An empty root raises, and so, when asked to create, does a
    // root that is missing ("The footage folder "..." does not exist") or that cannot be reached
    // (the system's reason).
    static QString MotionLogFileNameBuild(const QString &root, int cameraNumber, bool createFolder, TDateTime time);
    void MotionLogFileNameGet(int cameraNumber, bool createFolder, TDateTime time, QString &name) const;

    // Walks the day, hour and minute folders and snapshot files of the period, exact to the
    // minute, in ascending name order; -1 leaves that end open. Callback exceptions reach the
    // caller.
    void Enumerate(ISV_CatalogueDestination *destination, const TSV_CatalogueEnumCallback &callback, TDateTime from,
                   TDateTime to);

    // Browsing state.
    TSV_Catalogue_Images &Images() { return m_images; }
    TSV_Catalogue_Cameras &Cameras() { return m_cameras; }
    // The images of the camera become the current list.
    void CameraSelect(TSV_Catalogue_Camera *camera);
    TSV_Catalogue_Camera *CurrentCamera() const { return m_currentCamera; }
    int CurrentListCount() const { return int(m_currentList.size()); }
    // An item of the current list; an index without one fails an assertion.
    TSV_Catalogue_Image *ImageGet(int index) const;
    TSV_Catalogue_Image *CurrentImage() const { return m_currentImage; }
    // -1 without a current image.
    int CurrentIndexGet() const;
    bool IsFirst() const { return m_isFirst; }
    bool IsLast() const { return m_isLast; }
    // False outside the current list; then, in playback modes 1 and 2, OnListEnd fires first.
    bool IndexValid(int index);
    void GoTo(int index);
    void First() { GoTo(0); }
    void Last() { GoTo(CurrentListCount() - 1); }
    void Clear();

    // The manual-snapshots folder's sub-folder (none: the folder itself).
    QString SnapshotsFolder(const QString &subFolder) const;
    // Whether the path is a folder; waits for the disk (a worker's call).
    static bool FolderIs(const QString &path);
    // Opens the folder in the desktop's file manager when FolderIs told so (isDir). Only a folder
    // is opened: anything else, an executable file too, raises "The folder "..." does not exist".
    static void FolderOpen(const QString &folder, bool isDir);

    TSV_AlbumGallery &AlbumGallery() { return *m_albumGallery; }
    TSV_Catalogue_SlideShow &SlideShow() { return *m_slideShow; }
    TSV_Catalogue_StructureInfo &StructureInfo() { return *m_structureInfo; }
    TSV_CameraLogs_Settings &CameraLogsSettings() { return *m_cameraLogsSettings; }
    // The footage browser's reads of the root's disk, on a worker (made on first use).
    TSV_FootageReader &Reader();
    // Null when the catalogue was made without a purger factory.
    ISV_CataloguePurger *Purger() const { return m_purger.get(); }

    void OnListEndSet(TListEndEvent handler) { m_onListEnd = std::move(handler); }
    void OnImageChangeSet(TImageChangeEvent handler) { m_onImageChange = std::move(handler); }
    void OnRootChangeSet(TRootChangeEvent handler) { m_onRootChange = std::move(handler); }

protected:
    std::unique_ptr<TSV_Catalogue_ImageNamerBase> ImageNamerCreate() override;
    // The values Load reads: the root, the alert and watermark values, the snapshots folder, the
    // browser's, slide show's and album gallery's settings.
    virtual void SettingsLoad();

private:
    void FolderWalk(const QString &folder, const TSV_CatalogueEnumRec &rec);

    TSV_Settings *m_settings;
    bool m_loading = false;
    QString m_snapshots;
    bool m_motionDetectorAlert = false;
    bool m_snapshotsUseGallery = false;
    std::atomic<ISV_EmailAlertSink *> m_emailSender{nullptr};

    QList<TSV_Catalogue_Image *> m_currentList;
    std::unique_ptr<TSV_AlbumGallery> m_albumGallery;
    TSV_Catalogue_Cameras m_cameras{this};
    TSV_Catalogue_Images m_images;
    std::unique_ptr<TSV_CameraLogs_Settings> m_cameraLogsSettings;
    std::unique_ptr<TSV_Catalogue_SlideShow> m_slideShow;
    std::unique_ptr<TSV_Catalogue_StructureInfo> m_structureInfo;
    std::unique_ptr<ISV_CataloguePurger> m_purger;
    std::unique_ptr<TSV_FootageReader> m_reader;

    TSV_Catalogue_Camera *m_currentCamera = nullptr;
    TSV_Catalogue_Image *m_currentImage = nullptr;
    bool m_isFirst = false;
    bool m_isLast = false;

    TListEndEvent m_onListEnd;
    TImageChangeEvent m_onImageChange;
    TRootChangeEvent m_onRootChange;
};
