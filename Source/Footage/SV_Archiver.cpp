/*
 * Copies the catalogue's snapshots from a date period, together with the player program and its
 * description, either into a folder or onto a disc. TSV_Archiver walks the period through the
 * catalogue adapter and hands each entry to the virtual ImageArchive, FileCopy and TextFileWrite.
 * TSV_FolderArchiver does this on a worker thread while its caller waits, and batches progress to
 * the main thread. TSV_CDArchiver stages the same files into a mastering storage tree.
 * TSV_DiscMaster runs recorder choice, erase, staging, adding and recording on its own thread,
 * updating its state and firing each handler on the main thread through Synchronize. The free
 * functions word sizes and times and estimate a burn's length.
 */
#include "Source/Footage/SV_Archiver.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Footage/SV_Catalogue.h"
#include "xuLib/Common/FileSystemExt.h"
#include "xuLib/Common/ControlChars.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>

namespace {

// Bytes per second of the single CD speed.
constexpr qint64 SingleSpeedBytesPerSecond = 153600;

// The autorun file's text: it names the player file under SV_ArchivePlayerFile to be opened.
const QByteArray AutorunText = QByteArrayLiteral("[autorun]\r\nOpen=") + SV_ArchivePlayerFile.toLatin1();

// Runs a staging step, giving a failure of the disc layer the mastering service's text.
template <typename F>
auto Staging(F &&call) -> decltype(call())
{
    try {
        return call();
    } catch (const EDiscError &error) {
        throw EImapiError(ImapiResultFromDiscError(error));
    }
}

} // namespace

// Both paths are cleaned before comparing. Example: with root "/data/footage",
// "/data/footage/24/a.jpg" gives "24/a.jpg". "/data/other/a.jpg" gives "../other/a.jpg", which is
// refused, and the root itself gives ".", also refused, so both return an empty string.
QString ArchiveRelativePathGet(const QString &root, const QString &path)
{
    if (root.isEmpty() || path.isEmpty())
        return QString();
    const QString relative = QDir(QDir::cleanPath(root)).relativeFilePath(QDir::cleanPath(path));
    if (relative.isEmpty() || relative == QLatin1String(".") || relative == QLatin1String("..") ||
        relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative))
        return QString();
    return relative;
}

QString ArchiveSizeTextGet(qint64 bytes)
{
    const double megabytes = double(bytes) / 1048576.0;
    // Sizes that round to 0.0 MB (under about 52 KB) read as "0 MB", not "0.0 MB".
    if (qRound64(megabytes * 10) == 0)
        return QStringLiteral("0 MB");
    QLocale locale;
    // Group separators are switched on. Example in an English locale: 2147483648 bytes gives
    // "2,048.0 MB".
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(megabytes, 'f', 1) + QStringLiteral(" MB");
}

// Example: 3725 gives "1 hour 2 minutes 5 seconds " with a trailing blank. Negative input and 0
// give "0 seconds".
QString ArchiveTimeTextGet(int seconds)
{
    seconds = qMax(0, seconds);
    QString text;
    const auto part = [&text](int count, const char *unit) {
        if (count != 0)
            text += QString::asprintf("%d %s%s ", count, unit, count == 1 ? "" : "s");
    };
    part(seconds / 3600, "hour");
    part(seconds % 3600 / 60, "minute");
    part(seconds % 60, "second");
    return text.isEmpty() ? QStringLiteral("0 seconds") : text;
}

// The division truncates. Example: 734003200 bytes at 16x divides by 2457600 bytes a second,
// giving 298.
int ArchiveBurnSecondsGet(qint64 bytes, int writeSpeed)
{
    if (writeSpeed <= 0 || bytes <= 0)
        return 0;
    return int(bytes / (qint64(writeSpeed) * SingleSpeedBytesPerSecond));
}

// ---------------------------------------------------------------------------------------------

TSV_ArchiveCatalogueAdapter::TSV_ArchiveCatalogueAdapter(std::shared_ptr<TSV_Catalogue> catalogue)
    : m_catalogue(std::move(catalogue))
{
}

QString TSV_ArchiveCatalogueAdapter::RootGet() const
{
    return m_catalogue->Root();
}

void TSV_ArchiveCatalogueAdapter::PeriodWalk(TDateTime from, TDateTime to, const TEntryEvent &entry)
{
    // The catalogue's false ends only the listing of the folder at hand: once the walk is to end,
    // every later entry answers false too, so each folder on the way up stops at once.
    bool going = true;
    m_catalogue->Enumerate(
        nullptr,
        [&](TSV_Catalogue &, const QString &path, TSV_CatalogueEnumRec &, const TSearchRec &found) {
            // && short-circuits, so entry is never called again after it has answered false.
            going = going && entry(path, (found.Attr & faDirectory) != 0);
            return going;
        },
        from, to);
}

// ---------------------------------------------------------------------------------------------

TSV_Archiver::TSV_Archiver(TSV_ArchiveCatalogue catalogue)
    : PlayerPath(PathJoin(ProgramFolderGet(), SV_PlayerProgramFile)), m_catalogue(std::move(catalogue))
{
}

TSV_Archiver::~TSV_Archiver() = default;

// Writes a [Cameras] section with the names sorted case-insensitively, one per CR LF line,
// followed by [Catalogue] with Root taken from the subclass's CatalogueRootGet.
QString TSV_Archiver::DescriptionGet() const
{
    TSV_Settings settings;
    QStringList cameras;
    settings.CameraNamesRead(cameras, {});
    cameras.sort(Qt::CaseInsensitive);
    QString lines;
    // A name stored with a line break must not add lines (or sections) of its own.
    for (const QString &camera : std::as_const(cameras))
        lines += ControlCharsRemove(camera) + QStringLiteral("\r\n");
    return QStringLiteral("[%1]\r\n%2\r\n\r\n[%3]\r\nRoot=%4")
        .arg(QStringLiteral("Cameras"), lines, QStringLiteral("Catalogue"), ControlCharsRemove(CatalogueRootGet()));
}

bool TSV_Archiver::PlayerAvailable() const
{
    return WithPlayer && QFileInfo(PlayerPath).isFile();
}

// With no handler set, progress never stops the work.
bool TSV_Archiver::DoProgress(qint64 size)
{
    return OnProgress ? OnProgress(this, size) : true;
}

// m_root is set before the walk because SnapshotRelativePathGet measures every path against it.
void TSV_Archiver::ImagesArchive(TImapiStorage *destination)
{
    if (!m_catalogue)
        return;
    m_root = m_catalogue->RootGet();
    m_catalogue->PeriodWalk(DateFrom, DateTo, [this, destination](const QString &path, bool folder) {
        return ImageArchive(path, folder, destination);
    });
}

// The player is copied first and the description after it, both only when WithPlayer is set and
// the player file exists.
void TSV_Archiver::PlayerArchive(TImapiStorage *destination)
{
    if (!PlayerAvailable())
        return;
    FileCopy(SV_ArchivePlayerFile, PlayerPath, destination);
    TextFileWrite(SV_ArchiveDescriptionFile, DescriptionGet(), destination);
}

// Files that are not images are skipped silently. Images outside the root are logged and skipped.
QString TSV_Archiver::SnapshotRelativePathGet(const QString &path) const
{
    if (!TSV_CatalogueBase::IsImageFileName(path))
        return QString();
    const QString relative = ArchiveRelativePathGet(m_root, path);
    if (relative.isEmpty())
        qWarning("Archive: %s is not below the footage root %s; skipped", qUtf8Printable(path), qUtf8Printable(m_root));
    return relative;
}

// ---------------------------------------------------------------------------------------------

class TSV_FolderArchiver::Worker : public TThread
{
public:
    explicit Worker(TSV_FolderArchiver *archiver) : m_archiver(archiver) {}
    // Terminate followed by WaitFor means a worker leaving scope always waits for its thread.
    ~Worker() override
    {
        Terminate();
        WaitFor();
    }

    std::exception_ptr Error;

protected:
    // A failure is kept in Error for the waiting thread to report. m_silence.Idle runs after both
    // success and failure.
    void Execute() override
    {
        try {
            m_archiver->Run();
        } catch (...) {
            Error = std::current_exception();
        }
        m_archiver->m_silence.Idle();
    }

private:
    TSV_FolderArchiver *m_archiver;
};

// Blocks the caller until the worker has finished. m_worker points at this stack object only while
// it runs and is cleared before any failure is thrown.
void TSV_FolderArchiver::Execute()
{
    if (DestinationFolder.isEmpty())
        throw Exception(QStringLiteral("No destination folder is set for the archive"));
    // Counters are reset, so each Execute starts a fresh run.
    m_stopped = false;
    m_copied = 0;
    Worker worker(this);
    m_worker = &worker;
    worker.Start();
    worker.WaitFor();
    // Progress queued at the end still reaches the handler: served here on the main thread; from
    // another thread, a synchronised call returns once the main thread has run the calls before it.
    if (TThread::IsMainThread())
        TThread::CheckSynchronize();
    else
        worker.Synchronize([] {});
    m_worker = nullptr;
    if (!worker.Error)
        return;
    const QString failure = TThread::ExceptionMessage(worker.Error);
    Log(GlobalLogger(),
        QStringLiteral("Archiving to \"%1\" failed after %2 picture(s): %3").arg(DestinationFolder).arg(m_copied).arg(failure),
        lmtError);
    // Example: m_copied of 3 gives "The 3 pictures archived before stay in the folder."
    const QString kept = m_copied == 0   ? QStringLiteral("No picture was archived.")
                         : m_copied == 1 ? QStringLiteral("The picture archived before stays in the folder.")
                                         : QStringLiteral("The %1 pictures archived before stay in the folder.").arg(m_copied);
    throw Exception(QStringLiteral("Archiving stopped. %1\n%2").arg(failure, kept));
}

// Runs on the worker thread. m_silence is told the footage root while the walk reads and the
// destination while the player is written.
void TSV_FolderArchiver::Run()
{
    m_footageRoot = Catalogue() ? Catalogue()->RootGet() : QString();
    m_silence.Asking(m_footageRoot);
    ImagesArchive(nullptr);
    m_silence.Asking(DestinationFolder);
    PlayerArchive(nullptr);
}

// Returning false ends the walk. Folders return true so the walk goes into them, and only files
// are copied.
bool TSV_FolderArchiver::ImageArchive(const QString &path, bool folder, TImapiStorage *)
{
    m_silence.Answered();
    if (m_stopped || m_worker->Terminated())
        return false;
    if (folder)
        return true;
    const QString relative = SnapshotRelativePathGet(path);
    if (relative.isEmpty())
        return true;
    const QString target = PathJoin(DestinationFolder, relative);
    const qint64 size = QFileInfo(path).size();
    m_silence.Asking(DestinationFolder);
    Copy(path, target, QStringLiteral("The picture \"%1\"").arg(relative));
    m_silence.Asking(m_footageRoot);
    ++m_copied;
    ProgressReport(size);
    // m_stopped is set by the queued progress call on the main thread, so a handler's refusal ends
    // the walk at a later entry rather than this one.
    return !m_stopped;
}

// made collects the missing folders from the target's parent upward, deepest first, and stops
// after the destination folder itself. Example: if only "/mnt/a" exists and the target is
// "/mnt/a/24/03/x.jpg", made holds "/mnt/a/24/03" then "/mnt/a/24", which are removed in that
// order on failure.
void TSV_FolderArchiver::Copy(const QString &source, const QString &target, const QString &what)
{
    // The folders this copy makes, deepest first: removed again when it fails.
    QStringList made;
    for (QString folder = ParentFolderGet(target); !QFileInfo::exists(folder); folder = ParentFolderGet(folder)) {
        made.append(folder);
        if (PathBackslashRemove(folder) == PathBackslashRemove(DestinationFolder))
            break;
    }
    const auto fail = [&](const QString &text, int error) {
        for (const QString &folder : std::as_const(made))
            QDir().rmdir(folder);
        throw Exception(QStringLiteral("%1: %2.").arg(text, SystemErrorMessageGet(error)));
    };
    // errno is cleared so a stale value is not reported. EIO stands in when ForceDirectories sets
    // none.
    errno = 0;
    if (!ForceDirectories(ParentFolderGet(target))) {
        const int error = errno != 0 ? errno : EIO;
        fail(QStringLiteral("The folder \"%1\" could not be made").arg(ParentFolderGet(target)), error);
    }
    // FileCopyTry returns 0 on success and an error number otherwise.
    if (const int error = FileCopyTry(source, target))
        fail(QStringLiteral("%1 could not be copied to \"%2\"").arg(what, DestinationFolder), error);
}

// Sizes add up under the lock, and at most one queued call is pending at a time. Example: pictures
// of 1, 2 and 3 MB copied before the main thread runs reach the handler as one call of 6 MB.
void TSV_FolderArchiver::ProgressReport(qint64 size)
{
    if (!OnProgress)
        return;
    {
        std::lock_guard guard(m_progressLock);
        m_progressBytes += size;
        if (m_progressQueued)
            return;
        m_progressQueued = true;
    }
    TThread::Queue(m_worker, [this] {
        qint64 bytes;
        {
            std::lock_guard guard(m_progressLock);
            bytes = m_progressBytes;
            m_progressBytes = 0;
            m_progressQueued = false;
        }
        // A handler answering false stops the copying. No further handler calls are made after
        // that.
        if (!m_stopped && OnProgress && !OnProgress(this, bytes))
            m_stopped = true;
    });
}

void TSV_FolderArchiver::TextFileWrite(const QString &name, const QString &text, TImapiStorage *)
{
    StringToFile(text.toUtf8(), PathJoin(DestinationFolder, name), false, 0, 0, true);
}

void TSV_FolderArchiver::FileCopy(const QString &name, const QString &sourcePath, TImapiStorage *)
{
    Copy(sourcePath, PathJoin(DestinationFolder, name), QStringLiteral("The player \"%1\"").arg(name));
}

// The folder copy puts snapshot paths directly in the destination, so the description names the
// folder itself as the root.
QString TSV_FolderArchiver::CatalogueRootGet() const
{
    return QStringLiteral(".");
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<TImapiStorage> TSV_CDArchiver::StorageBuild()
{
    // The player and autorun go at the top of the disc. The footage goes under RootFolderDefault,
    // which matches the root named by CatalogueRootGet.
    auto storage = std::make_unique<TImapiStorage>();
    if (PlayerAvailable()) {
        PlayerArchive(storage.get());
        Staging([&] { storage->DataAdd(SV_ArchiveAutorunFile, AutorunText, true); });
    }
    TImapiStorage *footage = Staging([&] { return storage->FolderCreate(SV_Catalogue::RootFolderDefault); });
    ImagesArchive(footage);
    return storage;
}

bool TSV_CDArchiver::ImageArchive(const QString &path, bool folder, TImapiStorage *destination)
{
    // Folders are made on the way to the snapshots they hold, so no empty one reaches the disc.
    if (folder)
        return true;
    const QString relative = SnapshotRelativePathGet(path);
    if (relative.isEmpty())
        return true;
    const QStringList names = relative.split(u'/');
    Staging([&] {
        TImapiStorage *folder = destination;
        // Each path part except the last becomes a folder beneath the previous one, and the file
        // goes into the deepest.
        for (qsizetype i = 0; i + 1 < names.size(); ++i)
            folder = folder->FolderCreate(names[i]);
        folder->FileAdd(names.last(), path, true);
    });
    // The answer is ignored. The disc master stops staging by throwing from its progress handler
    // instead.
    DoProgress(QFileInfo(path).size());
    return true;
}

void TSV_CDArchiver::TextFileWrite(const QString &name, const QString &text, TImapiStorage *destination)
{
    Staging([&] { destination->DataAdd(name, text.toUtf8(), true); });
}

void TSV_CDArchiver::FileCopy(const QString &name, const QString &sourcePath, TImapiStorage *destination)
{
    // A missing source file is left out silently.
    if (QFileInfo(sourcePath).isFile())
        Staging([&] { destination->FileAdd(name, sourcePath, true); });
}

QString TSV_CDArchiver::CatalogueRootGet() const
{
    return QStringLiteral(".\\") + SV_Catalogue::RootFolderDefault;
}

// ---------------------------------------------------------------------------------------------

TSV_DiscMaster::TSV_DiscMaster(std::unique_ptr<TSV_CDArchiver> archiver) : m_archiver(std::move(archiver)) {}

// Stops the thread and waits, so no handler fires on a freed master.
TSV_DiscMaster::~TSV_DiscMaster()
{
    Terminate();
    WaitFor();
}

QString TSV_DiscMaster::ErrorText() const
{
    std::lock_guard lock(m_lock);
    return m_errorText;
}

// Runs on the main thread through Synchronize. Arguments are captured by reference, so a bool&
// such as the cancel flag comes back changed. The handler is copied before the call.
template <typename Handler, typename... Args>
void TSV_DiscMaster::Fire(const Handler &handler, Args &&...args)
{
    Synchronize([&] {
        if (const Handler call = handler)
            call(this, args...);
    });
}

// Connects the mastering events to state changes and to the public handlers. A failure is stored
// in m_errorText under the lock, reported through OnError and returns the state to idle. If
// OnError itself throws, the text is only logged.
void TSV_DiscMaster::Execute()
{
    TImapiFileMaster master;
    master.OnAddProgress = [this](TImapiDiscMaster *, int done, int total) { Fire(OnAddProgress, done, total); };
    master.OnPreparingBurn = [this](TImapiDiscMaster *, int seconds) {
        m_state = dmsPreparing;
        Fire(OnPreparingBurn, seconds);
    };
    master.OnBlockProgress = [this](TImapiDiscMaster *, int done, int total) {
        m_state = dmsWriting;
        Fire(OnBlockProgress, done, total);
    };
    master.OnClosingDisc = [this](TImapiDiscMaster *, int seconds) {
        m_state = dmsClosing;
        Fire(OnClosingDisc, seconds);
    };
    master.OnBurnComplete = [this](TImapiDiscMaster *, bool success) {
        // Also called while a failed burn unwinds, which may be the end of a master freed by a handler.
        if (ObjectFreed())
            return;
        m_success = success;
        if (success)
            m_state = dmsCompleted;
        Fire(OnBurnComplete, success);
    };
    master.OnQueryCancel = [this](TImapiDiscMaster *, bool &cancel) {
        if (!Terminated())
            Fire(OnQueryCancel, cancel);
        // A terminated thread cancels whatever the handler answered.
        cancel = cancel || Terminated();
        if (cancel)
            m_cancelled = true;
    };
    try {
        Work(master);
    } catch (...) {
        // Freed by a handler: the worker ends without touching it.
        if (ObjectFreed())
            return;
        const QString text = ExceptionMessage(std::current_exception());
        {
            std::lock_guard lock(m_lock);
            m_errorText = text;
        }
        try {
            Fire(OnError, text);
        } catch (...) {
            if (ObjectFreed())
                return;
            qWarning("Disc archive: %s", qUtf8Printable(text));
        }
        m_state = dmsIdle;
    }
    // Closed after both success and a handled failure; skipped when the object was freed.
    master.Close();
}

// Phases run in order: choose the recorder, erase, stage, add the data, record. Stopped() is
// checked between them, so an end request takes effect at the next phase boundary.
void TSV_DiscMaster::Work(TImapiFileMaster &master)
{
    const int index = master.RecordersGet().IndexOfPath(RecorderPath);
    if (index < 0)
        throw EImapiError(IMAPI_E_NOACTIVERECORDER);
    master.ActiveRecorderIndexSet(index);
    if (Stopped())
        return;

    TImapiDiscRecorder *recorder = master.ActiveRecorderGet();
    // Erases only when asked and when the media is not already blank.
    if (Erase && !(recorder->MediaFlagsGet() & MEDIA_BLANK)) {
        m_state = dmsErasing;
        Fire(OnErase);
        recorder->Erase(false);
    }
    if (Stopped())
        return;

    m_state = dmsStaging;
    m_staged = 0;
    StagingReport();
    // Throwing EAbort unwinds StorageBuild out of the catalogue walk when the thread is
    // terminated. m_staged sums the bytes staged.
    m_archiver->OnProgress = [this](TSV_Archiver *, qint64 size) {
        if (Terminated())
            throw EAbort(QStringLiteral("Operation aborted"));
        m_staged += size;
        StagingReport();
        return true;
    };
    const std::unique_ptr<TImapiStorage> storage = m_archiver->StorageBuild();
    if (Stopped() || !storage)
        return;

    m_state = dmsAdding;
    master.AddData(*storage, true);
    if (Stopped())
        return;
    // The estimate uses the staged bytes and the recorder's write speed; a zero speed gives 0.
    m_estimatedSeconds = ArchiveBurnSecondsGet(m_staged.load(), master.WriteSpeedGet());
    master.RecordDisc(false, true);
}

void TSV_DiscMaster::StagingReport()
{
    // Reports the expected size alongside the bytes staged so far.
    Fire(OnStagingProgress, ExpectedSize, m_staged.load());
}
