/*
 * Keeps the footage settings (root, snapshots folder, watermark, motion alert, camera-log date)
 * and writes each change to the settings store, except while Load runs under m_loading. It walks
 * the root's dated folder tree (day, then hour, then minute) for a period and hands each matching
 * folder and snapshot file to a callback. It saves snapshots through a new-file batch and passes
 * each durably saved one to the email sender. It also keeps the browsed images and per-camera file
 * counts; CameraSelect builds the current list that ImageGet, IndexValid and GoTo index into.
 */
#include "Source/Footage/SV_Catalogue.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Footage/SV_AlbumGallery.h"
#include "Source/Footage/SV_Catalogue_SlideShow.h"
#include "Source/Footage/SV_FootageReader.h"
#include "Source/Footage/SV_SnapshotFile.h"
#include "xuLib/Common/SysUtilsExt.h"
#include "xuLib/Common/WindowsExt.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <QUrl>

#include <cerrno>

#include <sys/stat.h>

namespace {

// "CCC-YYYYMMDDhhmmsszzz.jpg" with every character free.
const QString SnapshotFileMask = QString(3, u'?') + u'-' + QString(17, u'?') + QStringLiteral(".jpg");
// Day numbers are year*10000 + month*100 + day, so this is 100*10000 + 1*100 + 1; they stand in
// for an open start or end of a period.
constexpr int DayFirst = 1000101;  // 0100-01-01
constexpr int DayLast = 99991231;  // 9999-12-31

// Month and day each stay below 100, so comparing these integers orders days the same way the
// calendar does.
int DayNumber(const QDate &date)
{
    return date.year() * 10000 + date.month() * 100 + date.day();
}

// The day, hour and minute of a walk's end; -1 is the earliest or the latest.
void BoundsOf(TDateTime time, bool from, int &day, int &hour, int &minute)
{
    // An open start becomes the first day at 00:00 and an open end the last day at 23:59, so the
    // period bounds always hold real values.
    if (time == -1) {
        day = from ? DayFirst : DayLast;
        hour = from ? 0 : 23;
        minute = from ? 0 : 59;
        return;
    }
    const QDate date = DateTimeDate(time);
    const QTime clock = DateTimeTime(time);
    day = DayNumber(date);
    hour = clock.hour();
    minute = clock.minute();
}

// Done in 64 bits because day*10000 overflows an int: DayLast gives 999912310000. Day 1000101,
// hour 7, minute 5 gives 10001010705, the same digits as YYYYMMDDhhmm.
qint64 MinuteKey(int day, int hour, int minute)
{
    return qint64(day) * 10000 + hour * 100 + minute;
}

// A snapshot file lying above the minute level passes only when the minute of its name lies in
// the period.
bool FileNameInPeriod(const QString &name, const TSV_CatalogueEnumRec &rec)
{
    // Characters 4 to 15 of "CCC-YYYYMMDDhhmmsszzz.jpg" are YYYYMMDDhhmm, built into the same form
    // as MinuteKey. Seconds and milliseconds are ignored, so the end minute counts in full. A
    // non-digit rejects the file.
    qint64 key = 0;
    for (int i = 4; i < 16; ++i) {
        if (name[i] < u'0' || name[i] > u'9')
            return false;
        key = key * 10 + (name[i].unicode() - u'0');
    }
    return key >= MinuteKey(rec.DayFrom, rec.HourFrom, rec.MinuteFrom)
        && key <= MinuteKey(rec.DayTo, rec.HourTo, rec.MinuteTo);
}

// Without a settings store the value is only kept in memory.
void SettingsWriteString(TSV_Settings *settings, const QString &section, const QString &key, const QString &value)
{
    if (settings)
        settings->WriteString(section, key, value);
}

void SettingsWriteBool(TSV_Settings *settings, const QString &section, const QString &key, bool value)
{
    if (settings)
        settings->WriteBool(section, key, value);
}

} // namespace

// ---------------------------------------------------------------------------------------------

TSV_Catalogue_Image_Custom::~TSV_Catalogue_Image_Custom() = default;

// Loaded on first use. m_picture is set only after LoadFromStream returns, so a failed load leaves
// it empty and the next call tries again.
TSV_JpegWatermarked &TSV_Catalogue_Image_Custom::PictureGet()
{
    if (!m_picture) {
        auto picture = std::make_unique<TSV_JpegWatermarked>();
        TStringStreamEx stream(SnapshotFileRead(m_fileName));
        picture->LoadFromStream(stream);
        m_picture = std::move(picture);
    }
    return *m_picture;
}

// The list owns the image; the returned pointer stays valid while the list grows, because each
// item lives behind its own unique_ptr.
TSV_Catalogue_Image *TSV_Catalogue_Images::ImageAdd(const QString &fileName)
{
    m_items.push_back(std::make_unique<TSV_Catalogue_Image>(fileName));
    return m_items.back().get();
}

TSV_Catalogue_Image *TSV_Catalogue_Images::ItemGet(int index) const
{
    if (index < 0 || index >= Count())
        throw EAssertionFailed(QStringLiteral("TSV_Catalogue_Images.ItemGet"));
    return m_items[size_t(index)].get();
}

// Files are grouped by the camera number in their name. The first file of a number creates the
// camera with its name and that file's path; every file, the first included, adds one to the
// count.
TSV_Catalogue_Camera *TSV_Catalogue_Cameras::ImageFileAdd(const QString &folder, const QString &fileName)
{
    const QString number = TSV_CatalogueBase::CameraNumberFromFileName(fileName);
    auto found = m_items.find(number);
    if (found == m_items.end()) {
        auto camera = std::make_unique<TSV_Catalogue_Camera>(
            number, m_catalogue->CameraNameFromFileName(fileName), PathJoin(folder, fileName));
        found = m_items.emplace(number, std::move(camera)).first;
    }
    TSV_Catalogue_Camera *camera = found->second.get();
    camera->FileCountSet(camera->FileCount() + 1);
    return camera;
}

TSV_Catalogue_Camera *TSV_Catalogue_Cameras::ItemGet(int index) const
{
    if (index < 0 || index >= Count())
        throw EAssertionFailed(QStringLiteral("TSV_Catalogue_Cameras.ItemGet"));
    // Walks the container from its start, so the cost grows with the index.
    return std::next(m_items.begin(), index)->second.get();
}

TSV_Catalogue_Camera *TSV_Catalogue_Cameras::Find(const QString &number) const
{
    const auto found = m_items.find(number);
    return found == m_items.end() ? nullptr : found->second.get();
}

// Cameras stay listed; only their file counts go back to zero.
void TSV_Catalogue_Cameras::CountsClear()
{
    for (auto &item : m_items)
        item.second->FileCountSet(0);
}

// Without a settings store, or with an empty stored name, the camera gets its default name.
QString TSV_Catalogue_ImageNamer::CameraNameGet(int cameraNumber)
{
    const QString name = m_settings ? m_settings->CameraValueRead(cameraNumber, SV_Camera::Name) : QString();
    return name.isEmpty() ? TSV_CatalogueBase::CameraDefaultNameGet(cameraNumber) : name;
}

// ---------------------------------------------------------------------------------------------

void TSV_CameraLogs_Settings::DefaultsLoad()
{
    // Goes through the setters, so each changed value is written to the settings store at once.
    DateTimeSet(DateTimeEncode(QDate::currentDate()));
    GoToRecentFootageSet(SV_Catalogue::GoToRecentFootageDefault);
}

// Without a settings store the current values stay as they are; a missing date reads as today.
void TSV_CameraLogs_Settings::Load()
{
    if (!Settings())
        return;
    DateTimeSet(Settings()->ReadDate(SV_Catalogue::Section, SV_Catalogue::DateTime,
                                     DateTimeEncode(QDate::currentDate())));
    GoToRecentFootageSet(Settings()->ReadBool(SV_Catalogue::Section, SV_Catalogue::GoToRecentFootage,
                                              SV_Catalogue::GoToRecentFootageDefault));
}

// An unchanged value writes nothing; a new one is written at once.
void TSV_CameraLogs_Settings::DateTimeSet(TDateTime value)
{
    if (value == m_dateTime)
        return;
    m_dateTime = value;
    if (Settings())
        Settings()->WriteDate(SV_Catalogue::Section, SV_Catalogue::DateTime, value);
}

void TSV_CameraLogs_Settings::GoToRecentFootageSet(bool value)
{
    if (value == m_goToRecentFootage)
        return;
    m_goToRecentFootage = value;
    SettingsWriteBool(Settings(), SV_Catalogue::Section, SV_Catalogue::GoToRecentFootage, value);
}

// ---------------------------------------------------------------------------------------------

TSV_Catalogue::TSV_Catalogue(TSV_Settings *settings, const TSV_PurgerFactory &purgerFactory)
    : m_settings(settings)
{
    // The purger comes from the factory last, after the members it is handed through *this already
    // exist; without a factory there is none.
    m_albumGallery = std::make_unique<TSV_AlbumGallery>(this);
    m_cameraLogsSettings = std::make_unique<TSV_CameraLogs_Settings>(settings);
    m_slideShow = std::make_unique<TSV_Catalogue_SlideShow>(this);
    m_structureInfo = std::make_unique<TSV_Catalogue_StructureInfo>(this);
    if (purgerFactory)
        m_purger = purgerFactory(*this);
}

TSV_Catalogue::~TSV_Catalogue()
{
    // The purger goes first, then the structure info and the slide show; the other members follow
    // in the default order.
    m_purger.reset();
    m_structureInfo.reset();
    m_slideShow.reset();
}

QString TSV_Catalogue::RootDefaultGet()
{
    return BesideProgramPathGet(SV_Catalogue::RootFolderDefault);
}

QString TSV_Catalogue::SnapshotsDefaultGet()
{
    return PathJoin(RootDefaultGet(), SV_Catalogue::SnapshotsFolderDefault);
}

std::unique_ptr<TSV_Catalogue_ImageNamerBase> TSV_Catalogue::ImageNamerCreate()
{
    return std::make_unique<TSV_Catalogue_ImageNamer>(this, m_settings);
}

// m_loading makes the setters skip writing back the values just read. It is cleared on both paths,
// and the exception is raised again.
void TSV_Catalogue::Load()
{
    if (!m_settings)
        return;
    m_loading = true;
    try {
        SettingsLoad();
    } catch (...) {
        m_loading = false;
        throw;
    }
    m_loading = false;
}

void TSV_Catalogue::SettingsLoad()
{
    // The root is read first, so its side effects (purger abort, reader reset, root-change event)
    // happen before the rest is read. The gallery flag is set to false on every load, not read
    // from the store.
    RootSet(m_settings->ReadString(SV_Catalogue::Section, SV_Catalogue::Root, RootDefaultGet()));
    MotionDetectorAlertSet(m_settings->ReadBool(SV_General::Section, SV_General::MotionDetectorAlert,
                                                SV_General::MotionDetectorAlertDefault));
    WatermarkInsertSet(m_settings->ReadBool(SV_General::Section, SV_General::WatermarkInsert,
                                            SV_General::WatermarkInsertDefault));
    WatermarkTextSet(m_settings->ReadString(SV_General::Section, SV_General::WatermarkText, QString()));
    SnapshotsUseGallerySet(false);
    SnapshotsSet(m_settings->ReadString(SV_Catalogue::Section, SV_Catalogue::Snapshots, SnapshotsDefaultGet()));
    m_cameraLogsSettings->Load();
    m_slideShow->Load();
    m_albumGallery->Load();
}

// Not under m_loading, so each value that changes is written to the settings store.
void TSV_Catalogue::DefaultsLoad()
{
    m_cameraLogsSettings->DefaultsLoad();
    RootSet(RootDefaultGet());
    m_slideShow->PlaybackModeSet(SV_SlideShow::PlaybackModeDefault);
    MotionDetectorAlertSet(SV_General::MotionDetectorAlertDefault);
    WatermarkInsertSet(SV_General::WatermarkInsertDefault);
    WatermarkTextSet(QString());
    SnapshotsSet(SnapshotsDefaultGet());
    if (m_purger)
        m_purger->DefaultsLoad();
    m_albumGallery->DefaultsLoad();
}

// An unchanged root does nothing. A new one is stored, written unless loading, then the purger's
// preparation is aborted, the reader is reset and the root-change handler is told.
void TSV_Catalogue::RootSet(const QString &root)
{
    if (root == Root())
        return;
    RootValueSet(root);
    if (!m_loading)
        SettingsWriteString(m_settings, SV_Catalogue::Section, SV_Catalogue::Root, root);
    if (m_purger)
        m_purger->PrepareAbort();
    if (m_reader)
        m_reader->Reset();
    if (m_onRootChange)
        m_onRootChange(this);
}

void TSV_Catalogue::SnapshotsSet(const QString &folder)
{
    if (folder == m_snapshots)
        return;
    m_snapshots = folder;
    if (!m_loading)
        SettingsWriteString(m_settings, SV_Catalogue::Section, SV_Catalogue::Snapshots, folder);
}

void TSV_Catalogue::MotionDetectorAlertSet(bool value)
{
    if (value == m_motionDetectorAlert)
        return;
    m_motionDetectorAlert = value;
    if (!m_loading)
        SettingsWriteBool(m_settings, SV_General::Section, SV_General::MotionDetectorAlert, value);
}

void TSV_Catalogue::WatermarkInsertSet(bool value)
{
    if (value == WatermarkInsert())
        return;
    WatermarkInsertValueSet(value);
    if (!m_loading)
        SettingsWriteBool(m_settings, SV_General::Section, SV_General::WatermarkInsert, value);
}

void TSV_Catalogue::WatermarkTextSet(const QString &text)
{
    if (text == WatermarkText())
        return;
    WatermarkTextValueSet(text);
    if (!m_loading)
        SettingsWriteString(m_settings, SV_General::Section, SV_General::WatermarkText, text);
}

void TSV_Catalogue::SnapshotsUseGallerySet(bool value)
{
    if (value == m_snapshotsUseGallery)
        return;
    m_snapshotsUseGallery = value;
    if (!m_loading)
        SettingsWriteBool(m_settings, SV_Catalogue::Section, SV_Catalogue::SnapshotsUseGallery, value);
}

// The pointer is read once from its atomic, so one value is both checked and returned; an unset
// sender raises.
ISV_EmailAlertSink &TSV_Catalogue::EmailSenderGet() const
{
    ISV_EmailAlertSink *sender = m_emailSender.load();
    if (!sender)
        throw Exception(QStringLiteral("FEmailSender is not assigned"));
    return *sender;
}

// A null image is ignored. The batch names the file through ImagePathNext and is committed; a
// write error raises with a user-facing text. A file whose folder could not be synced is logged as
// a warning and not handed to the email sender.
void TSV_Catalogue::SnapshotSave(TSV_SnapshotImageBase *image)
{
    if (!image)
        return;
    const TSV_SnapshotTarget target = SnapshotTargetGet(*image);
    TNewFileBatch batch;
    batch.NameNextSet(&ImagePathNext);
    const int index =
        image->BatchAdd(batch, target.below, target.path, target.watermark, target.watermarkText, target.belowMake);
    batch.Commit();
    if (batch.ErrorGet(index) != 0)
        throw Exception(SnapshotSaveErrorText(target.below, batch.ErrorGet(index), batch.FolderErrorGet(index),
                                              batch.StepGet(index)));
    if (const int error = batch.FolderSyncErrorGet(index)) {
        // Stored but not durable: not handed on.
        Log(GlobalLogger(), SnapshotUnsyncedText(batch.PathGet(index), error), lmtWarning);
        return;
    }
    SnapshotSaved(image, batch.PathGet(index));
}

// Example: with root R, a built path R/day/... is below the root, so below is R and belowMake is
// false, and a missing R fails the save. A manual path in another folder X gets below X and
// belowMake true, so X may be made.
TSV_SnapshotTarget TSV_Catalogue::SnapshotTargetGet(const TSV_SnapshotImageBase &image) const
{
    // The main thread may change these at any time: work on copies taken under the base's lock.
    TSV_SnapshotTarget target;
    const QString root = Root();
    target.watermark = WatermarkInsert();
    target.watermarkText = WatermarkText();
    target.path = image.FileName();
    // No link below the root is followed; a manual snapshot's own folder stands in for the root
    // when it lies elsewhere. The dated folders are made as the file is written, the root never.
    if (target.path.isEmpty())
        ImagePathBuild(image.CameraNumber(), false, target.path, false, root, image.CaptureTime());
    const bool belowRoot = !root.isEmpty() && target.path.startsWith(PathBackslashAdd(root));
    target.below = belowRoot ? root : ParentFolderGet(target.path);
    target.belowMake = !belowRoot;
    return target;
}

// The checks run in this order: a missing folder comes first, then EEXIST while naming, which
// means no free name is left, then other naming errors, then folder-sync errors; anything else
// gets the generic text.
QString TSV_Catalogue::SnapshotSaveErrorText(const QString &below, int error, bool folderError,
                                             TNewFileBatch::TStep step)
{
    const QString folder = PathBackslashRemove(below);
    if (folderError && error == ENOENT)
        return QStringLiteral("The footage folder \"%1\" does not exist").arg(folder);
    if (step == TNewFileBatch::TStep::Name && error == EEXIST)
        return QStringLiteral("No free name is left for a snapshot in \"%1\"").arg(folder);
    if (step == TNewFileBatch::TStep::Name)
        return QStringLiteral("The file system of \"%1\" refused to give a written snapshot its name: %2")
            .arg(folder, SystemErrorMessageGet(error));
    if (step == TNewFileBatch::TStep::FolderSync)
        return QStringLiteral("The file system of \"%1\" could not sync the folder of a written snapshot: %2")
            .arg(folder, SystemErrorMessageGet(error));
    return QStringLiteral("Snapshots cannot be saved in \"%1\": %2").arg(folder, SystemErrorMessageGet(error));
}

QString TSV_Catalogue::SnapshotUnsyncedText(const QString &path, int error)
{
    return QStringLiteral("The snapshot \"%1\" is saved, but its folder could not be synced: %2")
        .arg(path, SystemErrorMessageGet(error));
}

void TSV_Catalogue::SnapshotSaved(TSV_SnapshotImageBase *image, const QString &path)
{
    EmailSenderGet().SnapshotAlertDecide(*this, *image, path);
}

// The result is root, the day folder YYYYMMDD and "<camera>.mdl", for example ".../3.mdl" for
// camera 3. An empty root raises before anything else.
QString TSV_Catalogue::MotionLogFileNameBuild(const QString &root, int cameraNumber, bool createFolder,
                                              TDateTime time)
{
    if (root.isEmpty())
        throw Exception(QStringLiteral("Catalogue Root Directory not assigned"));
    const QDate date = DateTimeDate(time);
    const QString folder = PathBackslashAdd(root) + QString::asprintf("%04d%02d%02d", date.year(), date.month(), date.day());
    if (createFolder) {
        // The day folder is made, the root never (a missing one is an unmounted disk).
        struct stat status;
        int error = 0;
        // The root is checked first: missing gives the same "does not exist" text as a failed
        // save, a non-folder counts as ENOTDIR, and any other stat error raises with the system's
        // message.
        if (::stat(QFile::encodeName(root).constData(), &status) != 0)
            error = errno;
        else if (!S_ISDIR(status.st_mode))
            error = ENOTDIR;
        if (error == ENOENT)
            throw Exception(SnapshotSaveErrorText(root, ENOENT, true));
        if (error != 0)
            throw Exception(QStringLiteral("The footage folder \"%1\" cannot be used: %2")
                                .arg(PathBackslashRemove(root), SystemErrorMessageGet(error)));
        FolderCreate(folder);
    }
    return folder + u'/' + QString::number(cameraNumber) + QStringLiteral(".mdl");
}

void TSV_Catalogue::MotionLogFileNameGet(int cameraNumber, bool createFolder, TDateTime time, QString &name) const
{
    name = MotionLogFileNameBuild(Root(), cameraNumber, createFolder, time);
}

// Level 0 bounds are day numbers. Only a day at either end of the period narrows the hours below
// it, and so on down to minutes.
void TSV_Catalogue::Enumerate(ISV_CatalogueDestination *destination, const TSV_CatalogueEnumCallback &callback,
                              TDateTime from, TDateTime to)
{
    const QString root = Root();
    if (root.isEmpty())
        throw Exception(QStringLiteral("Catalogue Root Directory not assigned"));
    TSV_CatalogueEnumRec rec;
    BoundsOf(from, true, rec.DayFrom, rec.HourFrom, rec.MinuteFrom);
    BoundsOf(to, false, rec.DayTo, rec.HourTo, rec.MinuteTo);
    rec.LowerBound = rec.DayFrom;
    rec.UpperBound = rec.DayTo;
    rec.Level = 0;
    rec.Callback = callback;
    rec.Destination = destination;
    FolderWalk(PathBackslashAdd(root), rec);
}

// Level 0 lists 8-character day folders, deeper levels 2-character hour and minute folders. rec is
// a local copy that the lambda reads by reference while this level's listing runs.
void TSV_Catalogue::FolderWalk(const QString &folder, const TSV_CatalogueEnumRec &levelRec)
{
    if (!FolderExists(folder))
        return;
    TSV_CatalogueEnumRec rec = levelRec;
    const int level = rec.Level;
    const QString folderMask = level == 0 ? QStringLiteral("????????") : QStringLiteral("??");
    FolderEnumerate(
        folder, SnapshotFileMask, faAnyFile, folderMask, true, level < 3, nullptr,
        [&](const QString &path, const TSearchRec &entry, QStringList *) {
            // Links could lead out of the root.
            if (entry.Attr & faSymLink)
                return true;
            // Files above the minute level are checked by the minute in their name. Files inside a
            // minute folder pass unchecked, since the folders already placed them in the period.
            if (!(entry.Attr & faDirectory)) {
                if (level < 3 && !FileNameInPeriod(entry.Name, rec))
                    return true;
                return rec.Callback(*this, path + entry.Name, rec, entry);
            }
            if (!FolderNameIsValid(entry.Name, level))
                return true;
            const int value = entry.Name.toInt();
            // A folder before the lower bound is skipped. One past the upper bound returns false,
            // which ends this folder's listing; the parent levels go on with their own entries.
            if (value < rec.LowerBound)
                return true;
            if (value > rec.UpperBound)
                return false;
            // The callback sees each folder before its contents; false skips the folder's contents
            // and ends this level's listing.
            if (!rec.Callback(*this, path + entry.Name, rec, entry))
                return false;
            TSV_CatalogueEnumRec child = rec;
            child.Level = level + 1;
            // Example: for day D 10:30 to day E 08:15, day D gets hours 10 to 23 and day E hours 0
            // to 8. Hour 10 of D gets minutes 30 to 59, hour 8 of E minutes 0 to 15, and all other
            // hours 0 to 59.
            switch (level) {
            case 0:
                child.Day = value;
                child.LowerBound = value == rec.DayFrom ? rec.HourFrom : 0;
                child.UpperBound = value == rec.DayTo ? rec.HourTo : 23;
                break;
            case 1:
                child.Hour = value;
                child.LowerBound = rec.Day == rec.DayFrom && value == rec.HourFrom ? rec.MinuteFrom : 0;
                child.UpperBound = rec.Day == rec.DayTo && value == rec.HourTo ? rec.MinuteTo : 59;
                break;
            default:
                child.LowerBound = 0;
                child.UpperBound = 0;
                break;
            }
            FolderWalk(path + entry.Name + u'/', child);
            return true;
        },
        false);
}

// ---------------------------------------------------------------------------------------------

TSV_FootageReader &TSV_Catalogue::Reader()
{
    // Made on first use; RootSet resets it when one exists.
    if (!m_reader)
        m_reader = std::make_unique<TSV_FootageReader>();
    return *m_reader;
}

// Rebuilds the current list from all images whose file name starts with the camera's number. Each
// image's Index is its position in that list, so CurrentIndexGet reads it directly. The current
// image is cleared until GoTo picks one.
void TSV_Catalogue::CameraSelect(TSV_Catalogue_Camera *camera)
{
    if (!camera)
        throw EAssertionFailed(QStringLiteral("TSV_Catalogue.CameraSelect: no camera"));
    m_currentCamera = camera;
    m_currentList.clear();
    m_currentImage = nullptr;
    for (int i = 0; i < m_images.Count(); ++i) {
        TSV_Catalogue_Image *image = m_images.ItemGet(i);
        if (PathLastNameGet(image->FileName()).startsWith(camera->Number())) {
            image->IndexSet(int(m_currentList.size()));
            m_currentList.append(image);
        }
    }
}

TSV_Catalogue_Image *TSV_Catalogue::ImageGet(int index) const
{
    if (index < 0 || index >= CurrentListCount())
        throw EAssertionFailed(QStringLiteral("TSV_Catalogue.ImageGet"));
    return m_currentList[index];
}

int TSV_Catalogue::CurrentIndexGet() const
{
    return m_currentImage ? m_currentImage->Index() : -1;
}

// Out of range, in playback modes 1 and 2, the list-end handler gets true for an index at or past
// the end and false for one before the start. An empty list with index 0 counts as past the end.
bool TSV_Catalogue::IndexValid(int index)
{
    const int count = CurrentListCount();
    if (count > 0 && index >= 0 && index < count)
        return true;
    const int mode = m_slideShow->PlaybackMode();
    if ((mode == 1 || mode == 2) && m_onListEnd)
        m_onListEnd(index >= count);
    return false;
}

// For a list of one image, both first and last are set.
void TSV_Catalogue::GoTo(int index)
{
    if (!IndexValid(index))
        return;
    m_currentImage = m_currentList[index];
    m_isFirst = index == 0;
    m_isLast = index == CurrentListCount() - 1;
    if (m_onImageChange)
        m_onImageChange(m_currentImage);
}

// The current list holds pointers into m_images, so it is emptied before the images are freed.
// Cameras stay with zero counts.
void TSV_Catalogue::Clear()
{
    m_currentList.clear();
    m_currentImage = nullptr;
    m_images.Clear();
    m_cameras.CountsClear();
}

QString TSV_Catalogue::SnapshotsFolder(const QString &subFolder) const
{
    return PathJoin(m_snapshots, subFolder);
}

bool TSV_Catalogue::FolderIs(const QString &path)
{
    return QFileInfo(path).isDir();
}

void TSV_Catalogue::FolderOpen(const QString &folder, bool isDir)
{
    if (!isDir)
        throw Exception(QStringLiteral("The folder \"%1\" does not exist").arg(folder));
    // Handed over as a file URL, so the opener shows the folder and no file of that name is ever started.
    if (ShellExecuteProcess(QStringLiteral("OPEN"), QUrl::fromLocalFile(folder).toString(), {}, QString()) == 0)
        throw Exception(QStringLiteral("The folder \"%1\" could not be opened").arg(folder));
}

namespace {
// One caption for the whole process, made on first use and shared by the getter and the setter.
QString &GalleryCaption()
{
    static QString caption;
    return caption;
}
} // namespace

QString GalleryCaptionGet()
{
    return GalleryCaption();
}

void GalleryCaptionSet(const QString &caption)
{
    GalleryCaption() = caption;
}
