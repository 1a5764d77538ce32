/*
 * Builds, checks and parses snapshot file names of the form CCC-YYYYMMDDhhmmsszzz.jpg, stored as
 * root/day/hour/minute/file, and uses them to search the footage on disk. The base catalogue keeps
 * its root and watermark text behind a lock, and it makes its image namer once, on first use. Find
 * turns a time into the folder names and file name of a reference, and TStepSearch then walks the
 * sorted day, hour and minute folders, counting matching files until the step is reached. FileFind
 * looks only in the reference's minute folder, and it uses a one-step search to tell "not found"
 * apart from "end of footage". SnapshotSearch picks one of these searches by initiator and reports
 * the found file's time.
 */
#include "Source/Footage/SV_CatalogueCommon.h"

#include "xuLib/Common/DurableFiles.h"
#include "xuLib/Common/FileSystemExt.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// Fixed field positions: camera 0-2, dash 3, year 4-7, month 8-9, day 10-11, hour 12-13, minute
// 14-15, second 16-17, milliseconds 18-20; the two prefix lengths cut a name just after its
// seconds or its minutes.
constexpr int NameLength = 21;          // CCC-YYYYMMDDhhmmsszzz
constexpr int FullNameLength = 25;      // with ".jpg"
constexpr int SecondPrefixLength = 18;  // CCC-YYYYMMDDhhmmss
constexpr int MinutePrefixLength = 16;  // CCC-YYYYMMDDhhmm
constexpr QLatin1String JpgExtension(".jpg");

// Rejects an empty or out-of-range span instead of indexing past the end, so callers can test any
// position of a name of any length.
bool AllDigits(const QString &text, int from, int count)
{
    if (from < 0 || count <= 0 || from + count > text.size())
        return false;
    for (int i = from; i < from + count; ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    return true;
}

// The value of count digits from position from; the caller has checked them.
int DigitsValue(const QString &text, int from, int count)
{
    // Accumulates from left to right, so "0523" gives 523; eight digits at most (99999999) still
    // fit in an int.
    int value = 0;
    for (int i = from; i < from + count; ++i)
        value = value * 10 + (text[i].unicode() - u'0');
    return value;
}

// A decimal field of a name; a field that is not all digits raises the conversion error.
int FieldValue(const QString &text, int from, int count)
{
    if (!AllDigits(text, from, count))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text.mid(from, count)));
    return DigitsValue(text, from, count);
}

// Needs eight digits that form a real calendar date, so month 13, or day 31 of a 30-day month, is
// rejected by QDate::isValid.
bool DayNameIsValid(const QString &name, int from)
{
    return AllDigits(name, from, 8)
        && QDate::isValid(DigitsValue(name, from, 4), DigitsValue(name, from + 4, 2), DigitsValue(name, from + 6, 2));
}

// Two digits no larger than maximum: 23 for hours and 59 for minutes and seconds, so a second of
// 60 is rejected.
bool NumberNameIsValid(const QString &name, int from, int maximum)
{
    return AllDigits(name, from, 2) && DigitsValue(name, from, 2) <= maximum;
}

// A snapshot file name exactly: CCC-YYYYMMDDhhmmsszzz.jpg with a real date and time.
bool SnapshotNameIsValid(const QString &name)
{
    // Needs exactly 25 characters; the milliseconds may be any three digits, and the ".jpg" test
    // is case-sensitive, so ".JPG" fails.
    return name.size() == FullNameLength && AllDigits(name, 0, 3) && name[3] == u'-'
        && DayNameIsValid(name, 4) && NumberNameIsValid(name, 12, 23) && NumberNameIsValid(name, 14, 59)
        && NumberNameIsValid(name, 16, 59) && AllDigits(name, 18, 3) && name.endsWith(JpgExtension);
}

QString RootWithSeparator(const QString &root)
{
    // Joining then gives a single separator, and a root of "/" stays "/".
    return root.endsWith(u'/') ? root : root + u'/';
}

QString Padded(int value, int width)
{
    // Zero-pads to the width, e.g. Padded(7, 2) gives "07"; a wider value is not cut.
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

struct TFolderNames
{
    QString day;
    QString hour;
    QString minute;
};

// These are the same names that FolderNameIsValid accepts at levels 0, 1 and 2, which is what lets
// a search recognise the reference's own folders.
TFolderNames FolderNamesOf(TDateTime time)
{
    const QDate date = DateTimeDate(time);
    const QTime clock = DateTimeTime(time);
    return {Padded(date.year(), 4) + Padded(date.month(), 2) + Padded(date.day(), 2), Padded(clock.hour(), 2),
            Padded(clock.minute(), 2)};
}

// Calls the visitor with the name of each sub-folder or regular file of a folder, in the order the
// file system gives them, until it returns false. Symbolic links are not followed; a folder that
// cannot be read has no entries.
template <class Visitor>
void NamesVisit(const QString &folder, bool folders, Visitor visitor)
{
    // The folder goes to the system in the local file-name encoding, and each entry is decoded
    // back.
    const QByteArray nativeFolder = QFile::encodeName(folder);
    DIR *dir = ::opendir(nativeFolder.constData());
    if (!dir)
        return;
    // readdir also reports "." and ".." as folders; the callers' name filters drop them.
    while (const dirent *entry = ::readdir(dir)) {
        unsigned char type = entry->d_type;
        // Some file systems leave the type unknown, so lstat classifies the entry without
        // following links; a link is then neither a folder nor a regular file and is skipped.
        if (type == DT_UNKNOWN) {
            struct stat st;
            const QByteArray path = nativeFolder + '/' + entry->d_name;
            // An entry that vanished or cannot be examined is skipped.
            if (::lstat(path.constData(), &st) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type != (folders ? DT_DIR : DT_REG))
            continue;
        if (!visitor(QFile::decodeName(entry->d_name)))
            break;
    }
    ::closedir(dir);
}

// The names of a folder's sub-folders or regular files that pass the filter, ascending.
template <class Filter>
QStringList NamesList(const QString &folder, bool folders, Filter filter)
{
    QStringList names;
    NamesVisit(folder, folders, [&](const QString &name) {
        if (filter(name))
            names.append(name);
        return true;
    });
    // Names of equal width made of digits sort the same way as their numbers, so this ascending
    // order is also time order within one camera.
    std::sort(names.begin(), names.end());
    return names;
}

// One stepping search: camera C, direction, step N, the carried count K and the reference.
struct TStepSearch
{
    // An empty prefix lets FileMatches admit every camera.
    QString cameraPrefix; // "CCC-", empty for every camera
    bool forward;
    int step;
    // The files already counted toward the step in folders passed before this one.
    int carried = 0;
    // The reference time's own folder names; only the folders equal to them lie on the reference's
    // path.
    QString reference[3]; // day, hour and minute folder names
    // The file name built from the reference time and camera, used as the split point in its own
    // minute folder.
    QString referenceName;
    QString found;

    bool FileMatches(const QString &name) const
    {
        return SnapshotNameIsValid(name) && (cameraPrefix.isEmpty() || name.startsWith(cameraPrefix));
    }

    bool Take(const QString &folder, const QStringList &files, qsizetype index)
    {
        found = folder + files[index];
        return true;
    }

    // onPath means this is the reference's own minute folder; any other folder is counted from its
    // end nearest the reference.
    bool FilesSearch(const QString &folder, bool onPath)
    {
        const QStringList files = NamesList(folder, false, [this](const QString &name) { return FileMatches(name); });
        const qsizetype count = files.size();
        if (count == 0)
            return false;
        if (onPath) {
            // The first file after the reference (forward) or the last before it (backward) is one
            // step away, whether or not the reference itself is there.
            if (forward) {
                // upper_bound gives the first name strictly after the reference. For example, with
                // files A, B, C and the reference between A and B, next is 1: step 2 takes C at
                // index 2, while step 3 finds 3 not below 3 and carries 2.
                const qsizetype next = std::upper_bound(files.begin(), files.end(), referenceName) - files.begin();
                if (next + step - 1 < count)
                    return Take(folder, files, next + step - 1);
                carried += int(count - next);
            } else {
                // lower_bound minus one gives the last name strictly before the reference. With
                // the same A, B, C, previous is 0: step 1 takes A, while step 2 gives -1 and
                // carries 1.
                const qsizetype previous =
                    std::lower_bound(files.begin(), files.end(), referenceName) - files.begin() - 1;
                if (previous - (step - 1) >= 0)
                    return Take(folder, files, previous - (step - 1));
                carried += int(previous + 1);
            }
            return false;
        }
        // Only the steps still owed count here. For example, with step 3 and carried 1, needed is
        // 2: of 5 files, forward takes index 1 and backward takes index 3; a folder with fewer
        // files adds them all to carried.
        const int needed = step - carried;
        if (count >= needed)
            return Take(folder, files, forward ? needed - 1 : count - needed);
        carried += int(count);
        return false;
    }

    // Levels 0 to 2 list valid day, hour and minute folders; level 3 searches the files.
    bool Walk(const QString &folder, int level, bool onPath)
    {
        if (level == 3)
            return FilesSearch(folder, onPath);
        const QStringList names = NamesList(folder, true, [level](const QString &name) {
            return TSV_CatalogueBase::FolderNameIsValid(name, level);
        });
        if (names.isEmpty())
            return false;
        const QString &own = reference[level];
        qsizetype index;
        // On the path, forward starts at the reference's folder or the next later one, and
        // backward at it or the next earlier one. A neighbour that is not equal to the reference's
        // own name loses onPath and is searched whole from its near end.
        if (onPath)
            index = forward ? std::lower_bound(names.begin(), names.end(), own) - names.begin()
                            : std::upper_bound(names.begin(), names.end(), own) - names.begin() - 1;
        else
            index = forward ? 0 : names.size() - 1;
        // Moves away from the reference in the search direction, and carried builds up across
        // folders until some descendant reaches the step.
        for (; index >= 0 && index < names.size(); index += forward ? 1 : -1)
            if (Walk(folder + names[index] + u'/', level + 1, onPath && names[index] == own))
                return true;
        return false;
    }
};

bool CameraTextIsNumber(const QString &camera)
{
    // Exactly three digits; "*" or a bare number such as "7" fails.
    return camera.size() == 3 && AllDigits(camera, 0, 3);
}

} // namespace

TDateTime SnapshotPeriodToDateTime(int period)
{
    // Lengths in days for periods 0..8: none, 1, 10 and 30 minutes, then 1, 2, 5 and 10 hours,
    // then one day. For example, period 4 gives now minus 1/24.
    static const double lengths[] = {0, 1.0 / 1440, 10.0 / 1440, 30.0 / 1440, 1.0 / 24, 2.0 / 24, 5.0 / 24, 10.0 / 24, 1};
    if (period < 0 || period > 8)
        throw Exception(QStringLiteral("SnapshotPeriodToDateTime: not handled period"));
    return DateTimeNow() - lengths[period];
}

bool TSV_Catalogue_ImageNamerBase::DirToDateTime(const QString &path, int level, TDateTime &time) const
{
    if (level < 0 || level > 2)
        throw Exception(TypeNameGet(typeid(*this)) + QStringLiteral(".DirToDateTime: unknown folder type"));
    // Trailing slashes are dropped so that the last part is the folder itself; a lone "/" is kept.
    QString folder = path;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    const QStringList parts = folder.split(u'/');
    // At least one part must precede the day folder; for example, at level 2 "r/d/h/m" gives the 4
    // parts needed.
    if (parts.size() < level + 2)
        throw EAssertionFailed(TypeNameGet(typeid(*this)) + QStringLiteral(".DirToDateTime: %1 is no folder of level %2")
                                                                .arg(path, QString::number(level)));
    // The day folder lies level parts above the last one: the last part at level 0, the third from
    // the end at level 2.
    const QString &day = parts[parts.size() - 1 - level];
    if (day.size() != 8 || !AllDigits(day, 0, 8))
        return false;
    const QDate date(DigitsValue(day, 0, 4), DigitsValue(day, 4, 2), DigitsValue(day, 6, 2));
    if (!date.isValid())
        return false;
    int hour = 0;
    int minute = 0;
    if (level >= 1) {
        // The hour folder is the last part at level 1 and the second from the end at level 2; it
        // must be exactly two digits.
        const QString &name = parts[parts.size() - level];
        if (name.size() != 2 || !AllDigits(name, 0, 2))
            return false;
        hour = DigitsValue(name, 0, 2);
    }
    if (level == 2) {
        const QString &name = parts.last();
        if (name.size() != 2 || !AllDigits(name, 0, 2))
            return false;
        minute = DigitsValue(name, 0, 2);
    }
    // For example, hour 6 and minute 30 add 0.25 and 30/1440 of a day to the date.
    time = DateTimeEncode(date) + hour / 24.0 + minute / 1440.0;
    return true;
}

TDateTime TSV_Catalogue_ImageNamerBase::FileNameToDateTime(const QString &path)
{
    // Only the last path name counts, cut at its first dot, so an extension of any kind is
    // accepted; the camera digits and the dash are not examined.
    QString name = PathLastNameGet(path);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() != NameLength)
        throw EConvertError(QStringLiteral("FileNameToDateTime: FileName %1 is not valid").arg(path));
    const int year = FieldValue(name, 4, 4);
    const int month = FieldValue(name, 8, 2);
    const int day = FieldValue(name, 10, 2);
    const int hour = FieldValue(name, 12, 2);
    const int minute = FieldValue(name, 14, 2);
    const int second = FieldValue(name, 16, 2);
    const int msec = FieldValue(name, 18, 3);
    // A field of digits that forms no real date or clock time raises its own message, separate
    // from the non-digit error that FieldValue raises.
    const QDate date(year, month, day);
    if (!date.isValid())
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    const QTime clock(hour, minute, second, msec);
    if (!clock.isValid())
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return DateTimeEncode(date, clock);
}

TSV_CatalogueBase::~TSV_CatalogueBase() = default;

QString TSV_CatalogueBase::Root() const
{
    // Root and watermark text are returned as copies taken under the lock, so the writer thread
    // can read them while the main thread sets them.
    std::lock_guard guard(m_lock);
    return m_root;
}

void TSV_CatalogueBase::RootValueSet(const QString &root)
{
    std::lock_guard guard(m_lock);
    m_root = root;
}

QString TSV_CatalogueBase::WatermarkText() const
{
    std::lock_guard guard(m_lock);
    return m_watermarkText;
}

void TSV_CatalogueBase::WatermarkTextValueSet(const QString &text)
{
    std::lock_guard guard(m_lock);
    m_watermarkText = text;
}

TSV_Catalogue_ImageNamerBase *TSV_CatalogueBase::ImageNamer()
{
    // call_once creates the namer through the virtual ImageNamerCreate only once, even when first
    // calls run at the same time; every call returns that same object.
    std::call_once(m_namerOnce, [this] { m_imageNamer = ImageNamerCreate(); });
    return m_imageNamer.get();
}

// The base class does nothing after a save.
void TSV_CatalogueBase::SnapshotSaved(TSV_SnapshotImageBase *, const QString &)
{
}

void TSV_CatalogueBase::ImagePathBuild(int cameraNumber, bool nameOnly, QString &path, bool createFolders,
                                       const QString &root, TDateTime time)
{
    const QString name = ImageFileNameFormat(cameraNumber, time);
    // A bare file name needs no root and makes no folders.
    if (nameOnly) {
        path = name;
        return;
    }
    if (root.isEmpty())
        throw Exception(QStringLiteral("Catalogue Root Directory not assigned"));
    const TFolderNames folders = FolderNamesOf(time);
    const QString folder =
        RootWithSeparator(root) + folders.day + u'/' + folders.hour + u'/' + folders.minute + u'/';
    // No link below the root is followed: footage found through one is never the store's.
    if (createFolders && !ForceDirectoriesBelow(root, folder))
        throw Exception(QStringLiteral("Error creating Catalogue directory: ") + folder);
    path = folder + name;
}

QString TSV_CatalogueBase::ImagePathNext(const QString &taken)
{
    // A layout path needs at least the root plus day, hour and minute folders plus the file, which
    // is 5 parts, and its folders must match its own name's time; anything else gives an empty
    // string.
    const QStringList parts = taken.split(u'/');
    const qsizetype count = parts.size();
    if (count < 5 || !SnapshotNameIsValid(parts.last()))
        return {};
    const TDateTime time = TSV_Catalogue_ImageNamerBase::FileNameToDateTime(parts.last());
    const TFolderNames folders = FolderNamesOf(time);
    if (parts[count - 4] != folders.day || parts[count - 3] != folders.hour || parts[count - 2] != folders.minute)
        return {};
    // The names are wall-clock labels: the next one is the next millisecond of the calendar.
    const QDateTime next = QDateTime(DateTimeDate(time), DateTimeTime(time), QTimeZone::utc()).addMSecs(1);
    // A year above 9999 cannot be written in four digits, so there is no next name.
    if (next.date().year() > 9999)
        return {};
    // A path of "/day/hour/minute/file" splits with an empty first part, and joining that alone
    // would give an empty root, which ImagePathBuild refuses; "/" is used instead.
    const QString root = count == 5 && parts.first().isEmpty() ? QStringLiteral("/") : parts.mid(0, count - 4).join(u'/');
    QString path;
    // The camera number comes from the name's first three characters; no folder is made.
    ImagePathBuild(parts.last().left(3).toInt(), false, path, false, root, DateTimeEncode(next.date(), next.time()));
    return path;
}

QString TSV_CatalogueBase::ImageFileNameFormat(int cameraNumber, TDateTime time)
{
    // Every later field sits at a fixed position: a wider number would move them.
    if (cameraNumber < 0 || cameraNumber > 999)
        throw Exception(QStringLiteral("ImageFileNameFormat: camera number %1 is out of range 0..999").arg(cameraNumber));
    const QDate date = DateTimeDate(time);
    const QTime clock = DateTimeTime(time);
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        throw Exception(QStringLiteral("ImageFileNameFormat: the time %1 is out of range").arg(time, 0, 'f', 8));
    // Each field is zero-padded to its width, e.g. camera 7 becomes "007", so every name is
    // exactly 25 characters.
    return QString::asprintf("%3.3u-%4.4u%2.2u%2.2u%2.2u%2.2u%2.2u%3.3u.jpg", unsigned(cameraNumber),
                             unsigned(date.year()), unsigned(date.month()), unsigned(date.day()),
                             unsigned(clock.hour()), unsigned(clock.minute()), unsigned(clock.second()),
                             unsigned(clock.msec()));
}

void TSV_CatalogueBase::FolderCreate(const QString &path)
{
    if (!ForceDirectories(path))
        throw Exception(QStringLiteral("Error creating Catalogue directory: ") + path);
}

bool TSV_CatalogueBase::FolderNameIsValid(const QString &name, int level)
{
    // Only the last name is examined, so a full path may be passed; a level outside 0..2 is never
    // valid.
    const QString last = PathLastNameGet(name);
    switch (level) {
    case 0: return last.size() == 8 && DayNameIsValid(last, 0);
    case 1: return last.size() == 2 && NumberNameIsValid(last, 0, 23);
    case 2: return last.size() == 2 && NumberNameIsValid(last, 0, 59);
    default: return false;
    }
}

bool TSV_CatalogueBase::IsImageFileName(const QString &path)
{
    return SnapshotNameIsValid(PathLastNameGet(path));
}

bool TSV_CatalogueBase::FolderHoldsSnapshot(const QString &folder)
{
    bool found = false;
    // Stops at the first valid snapshot name; found stays false when the folder cannot be read or
    // holds none.
    NamesVisit(folder, false, [&found](const QString &name) {
        found = SnapshotNameIsValid(name);
        return !found;
    });
    return found;
}

QString TSV_CatalogueBase::CameraNumberFromFileName(const QString &path)
{
    // The camera number is read as the three characters 25 before the end, so this works on a full
    // path; they are not checked to be digits.
    if (path.size() < FullNameLength)
        return QString();
    return path.mid(path.size() - FullNameLength, 3);
}

QString TSV_CatalogueBase::CameraNumberToStr(int cameraNumber)
{
    return ::CameraNumberToStr(unsigned(cameraNumber));
}

TDateTime TSV_CatalogueBase::FileNameToDateTime(const QString &path)
{
    return TSV_Catalogue_ImageNamerBase::FileNameToDateTime(path);
}

void TSV_CatalogueBase::ImagePathGet(int cameraNumber, bool createFolders, TDateTime time, QString &path) const
{
    ImagePathBuild(cameraNumber, false, path, createFolders, Root(), time);
}

bool TSV_CatalogueBase::DirToDateTime(const QString &path, int level, TDateTime &time)
{
    return ImageNamer()->DirToDateTime(path, level, time);
}

QString TSV_CatalogueBase::CameraDefaultNameGet(int cameraNumber)
{
    return QStringLiteral("Camera #") + CameraNumberToStr(cameraNumber);
}

QString TSV_CatalogueBase::CameraName(int cameraNumber)
{
    return ImageNamer()->CameraNameGet(cameraNumber);
}

QString TSV_CatalogueBase::CameraNameFromFileName(const QString &path)
{
    const QString number = CameraNumberFromFileName(path);
    // A path that is too short gives an empty number, which FieldValue rejects with its conversion
    // error, as it does any non-digit text.
    return CameraName(FieldValue(number, 0, 3));
}

TSV_FindFileResult TSV_CatalogueBase::Find(const QString &camera, bool anyCamera, bool forward, TDateTime time,
                                           QString &file, int step) const
{
    if (step < 1 || (!anyCamera && !CameraTextIsNumber(camera)))
        throw Exception(TypeNameGet(typeid(*this)) + QStringLiteral(".SnapshotFindFrom: Incorrect params"));
    // An any-camera search builds its reference name with camera 999.
    const int cameraNumber = anyCamera ? 999 : DigitsValue(camera, 0, 3);
    QString referencePath;
    ImagePathGet(cameraNumber, false, time, referencePath);
    const TFolderNames folders = FolderNamesOf(time);
    TStepSearch search{anyCamera ? QString() : camera + u'-', forward, step, 0,
                       {folders.day, folders.hour, folders.minute}, PathLastNameGet(referencePath), QString()};
    // Walking from the root along the reference's path; failing means no file lies step files away
    // in that direction.
    if (!search.Walk(RootWithSeparator(Root()), 0, true))
        return ffrEndOfFootage;
    file = search.found;
    return ffrFound;
}

TSV_FindFileResult TSV_CatalogueBase::SnapshotFindFrom(const QString &camera, bool forward, TDateTime time,
                                                       QString &file, int step) const
{
    return Find(camera, false, forward, time, file, step);
}

TSV_FindFileResult TSV_CatalogueBase::SnapshotFindFromAny(const QString &camera, bool forward, TDateTime time,
                                                          QString &file, int step) const
{
    // Only "*" selects every camera; any other text must be a three-digit number.
    return Find(camera, camera == QStringLiteral("*"), forward, time, file, step);
}

TSV_FindFileResult TSV_CatalogueBase::FileFind(const QString &camera, bool forward, TDateTime time, int precision,
                                               QString &file) const
{
    // Only precision 1 (same second) and 2 (same minute) are supported, and only the reference's
    // own minute folder is searched.
    if (!CameraTextIsNumber(camera) || time == 0)
        throw Exception(TypeNameGet(typeid(*this)) + QStringLiteral(".FileFind: Incorrect params"));
    QString path;
    ImagePathGet(DigitsValue(camera, 0, 3), false, time, path);
    int prefixLength = 0;
    switch (precision) {
    case 1: prefixLength = SecondPrefixLength; break;
    case 2: prefixLength = MinutePrefixLength; break;
    default: throw Exception(QStringLiteral("FileFind: precision is unsupported"));
    }
    const QString folder = path.chopped(FullNameLength);
    // The prefix is the first 18 or 16 characters of the reference name: camera, dash, date, hour,
    // minute and, for precision 1, the second.
    const QString prefix = path.right(FullNameLength).left(prefixLength);
    const QStringList files = NamesList(folder, false, [&prefix](const QString &name) {
        return SnapshotNameIsValid(name) && name.startsWith(prefix);
    });
    if (!files.isEmpty()) {
        // Forward takes the earliest match, backward the latest.
        file = folder + (forward ? files.first() : files.last());
        return ffrFound;
    }
    // One step in the same direction tells the cases apart: a file beyond means nothing at this
    // time (ffrNotFound), none means the end of the footage. The stepped-to path is still left in
    // file.
    return SnapshotFindFrom(camera, forward, time, file, 1) == ffrFound ? ffrNotFound : ffrEndOfFootage;
}

TSV_FindFileResult TSV_CatalogueBase::LatestSnapshotFind(const QString &camera, QString &file) const
{
    // Starting two minutes after now, one backward step takes the newest file named before that
    // point.
    return SnapshotFindFrom(camera, false, DateTimeNow() + 2.0 / 1440, file, 1);
}

TDateTime TSV_CatalogueBase::LatestSnapshotTimeGet() const
{
    QString file;
    if (SnapshotFindFromAny(QStringLiteral("*"), false, DateTimeNow() + 2.0 / 1440, file, 1) == ffrFound)
        return FileNameToDateTime(file);
    // Without any snapshot the current time stands in for the latest.
    return DateTimeNow();
}

bool TSV_CatalogueBase::SnapshotSearchWantsLatest(TSV_SnapshotSearchInitiator initiator, TDateTime time)
{
    // A period initiator whose whole part is 0 asks for the latest footage.
    return initiator == ssiDateTimePeriod && std::trunc(time) == 0;
}

TSV_FindFileResult TSV_CatalogueBase::SnapshotSearch(TSV_SnapshotSearchInitiator initiator, bool forward,
                                                     TDateTime time, const QString &camera, int step,
                                                     TSV_NextImageIntervalUnit nextUnit, TDateTime &foundTime,
                                                     QString &file, bool &latestWanted, bool latestAllowed) const
{
    TDateTime searchTime = time;
    int period = 0;
    if (initiator == ssiDateTimePeriod) {
        // For the period initiator the whole part of time is a period index 0..8 and its fraction
        // is ignored; for example, 4.x searches from now minus one hour.
        const double whole = std::trunc(time);
        if (!(whole >= 0 && whole <= 8))
            throw EAssertionFailed(QString::number(whole, 'g', 15));
        period = int(whole);
        searchTime = SnapshotPeriodToDateTime(period);
    }
    TSV_FindFileResult result = ffrNotFound;
    switch (initiator) {
    case ssiDateTimeValue:
        result = FileFind(camera, forward, searchTime, 1, file);
        break;
    case ssiLinkNext:
        result = nextUnit == niiuFrame ? SnapshotFindFrom(camera, forward, searchTime, file, step)
                                       : FileFind(camera, forward, searchTime, 1, file);
        break;
    case ssiDateTimePeriod:
        // When the latest is wanted but not allowed, the file is cleared and the result stays
        // ffrNotFound.
        if (SnapshotSearchWantsLatest(initiator, time)) {
            latestWanted = true;
            if (latestAllowed)
                result = LatestSnapshotFind(camera, file);
            else
                file.clear();
        } else {
            result = FileFind(camera, forward, searchTime, 1, file);
        }
        break;
    // Any other initiator raises, carrying its numeric value.
    default: {
        ENotHandledCaseExpression error{int(initiator)};
        error.setMessage(QStringLiteral("SnapshotSearchInitiator"));
        throw error;
    }
    }
    // A failed search reports the time it searched from rather than a file's time.
    foundTime = result == ffrFound ? FileNameToDateTime(file) : searchTime;
    return result;
}
