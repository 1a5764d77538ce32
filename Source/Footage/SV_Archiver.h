#pragma once

#include "Platform/Threads/Thread.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "Source/Footage/SV_DiskSilence.h"
#include "xuLib/Common/DateTimeExt.h"
#include "xuLib/Common/ImapiExt.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// Names inside an archive. The player program beside the main program (SV_PlayerProgramFile) is
// copied in as SV_ArchivePlayerFile.
inline const QString SV_ArchivePlayerFile = QStringLiteral("KivoPlayer.exe");
inline const QString SV_ArchiveDescriptionFile = QStringLiteral("sorvoarc.ini");
inline const QString SV_ArchiveAutorunFile = QStringLiteral("autorun.inf");

// The footage store as the archiver walks it: its root folder and the period walk. The archivers
// share it with the caller, so it lives as long as a walk needs it.
class ISV_ArchiveCatalogue
{
public:
    // One folder or file of the walk, by its full path; false ends the walk.
    using TEntryEvent = std::function<bool(const QString &path, bool folder)>;

    virtual ~ISV_ArchiveCatalogue() = default;
    virtual QString RootGet() const = 0;
    // Hands each folder and file of the period to entry as the walk reaches it, in the order of
    // the catalogue's period walk (from and to -1 leave the period open). Nothing is listed ahead,
    // so memory does not grow with the period.
    virtual void PeriodWalk(TDateTime from, TDateTime to, const TEntryEvent &entry) = 0;
};
using TSV_ArchiveCatalogue = std::shared_ptr<ISV_ArchiveCatalogue>;

class TSV_Catalogue;

// The footage store's period walk as the archivers read it. Shares the catalogue, so it is not
// freed under a running archive.
class TSV_ArchiveCatalogueAdapter : public ISV_ArchiveCatalogue
{
public:
    explicit TSV_ArchiveCatalogueAdapter(std::shared_ptr<TSV_Catalogue> catalogue);

    QString RootGet() const override;
    void PeriodWalk(TDateTime from, TDateTime to, const TEntryEvent &entry) override;

private:
    std::shared_ptr<TSV_Catalogue> m_catalogue;
};

// The path of a file below the root, relative to it and with "/" separators; empty when the file
// is not below the root.
QString ArchiveRelativePathGet(const QString &root, const QString &path);
// The size shown for an estimate: "#,##0.0 MB" in the system's number format, "0 MB" for nothing.
QString ArchiveSizeTextGet(qint64 bytes);
// A time left: "1 hour 2 minutes 5 seconds " (each part that is not zero), "0 seconds" for none.
QString ArchiveTimeTextGet(int seconds);
// Seconds to write the bytes at the speed (multiples of the single CD speed); 0 without a speed.
int ArchiveBurnSecondsGet(qint64 bytes, int writeSpeed);

// Copies the footage of a period out of the store, with the player and the archive description
// when asked for.
class TSV_Archiver
{
public:
    // Answers whether to go on after a file of the given size.
    using TProgressEvent = std::function<bool(TSV_Archiver *sender, qint64 size)>;

    explicit TSV_Archiver(TSV_ArchiveCatalogue catalogue);
    virtual ~TSV_Archiver();

    TSV_Archiver(const TSV_Archiver &) = delete;
    TSV_Archiver &operator=(const TSV_Archiver &) = delete;

    const TSV_ArchiveCatalogue &Catalogue() const { return m_catalogue; }
    TDateTime DateFrom = -1;
    TDateTime DateTo = -1;
    bool WithPlayer = false;
    // The player program; the program folder's SV_PlayerProgramFile at first.
    QString PlayerPath;
    TProgressEvent OnProgress;

    // The text of SV_ArchiveDescriptionFile: the cameras of the settings store and the footage root.
    QString DescriptionGet() const;
    bool PlayerAvailable() const;
    bool DoProgress(qint64 size);

protected:
    // One folder or file of the period walk, archived as the walk reaches it; false ends the walk.
    virtual bool ImageArchive(const QString &path, bool folder, TImapiStorage *destination) = 0;
    virtual void TextFileWrite(const QString &name, const QString &text, TImapiStorage *destination) = 0;
    virtual void FileCopy(const QString &name, const QString &sourcePath, TImapiStorage *destination) = 0;
    virtual QString CatalogueRootGet() const = 0;

    void ImagesArchive(TImapiStorage *destination);
    void PlayerArchive(TImapiStorage *destination);
    // The file's path relative to the catalogue's root, or empty (with a warning) when the file is
    // no snapshot below the root.
    QString SnapshotRelativePathGet(const QString &path) const;

private:
    TSV_ArchiveCatalogue m_catalogue;
    // The catalogue's root, read once per walk.
    QString m_root;
};

// Archives into a folder. The period walk runs on a worker thread and copies each snapshot as it
// reaches it. OnProgress runs on the main thread with the bytes copied since its last call (at
// most one call waits at a time, so a busy main thread costs no memory); a false answer ends the
// walk at its next folder or file. The worker tells its waits for a disk in Silence: the footage
// root's while it walks, the destination's while it copies a file there.
class TSV_FolderArchiver : public TSV_Archiver
{
public:
    using TSV_Archiver::TSV_Archiver;

    QString DestinationFolder;

    // Any thread, while the archiver lives.
    const TSV_DiskSilence &Silence() const { return m_silence; }

    // Archives the period, then the player; waits for the worker (on the main thread serving the
    // pending calls meanwhile, elsewhere until the main thread has run its last progress call). A
    // failure is logged and raised in the user's words: what could not be copied or made, where,
    // why, and how many pictures were archived before. Files already copied stay; folders made for
    // the file that failed go again. Raises when no destination folder is set.
    void Execute();

protected:
    bool ImageArchive(const QString &path, bool folder, TImapiStorage *destination) override;
    void TextFileWrite(const QString &name, const QString &text, TImapiStorage *destination) override;
    void FileCopy(const QString &name, const QString &sourcePath, TImapiStorage *destination) override;
    QString CatalogueRootGet() const override;

private:
    class Worker;
    void Run();
    // Copies source to target, making its folders; what: the file as the user knows it. Raises
    // after removing the folders it made when the folder or the copy fails.
    void Copy(const QString &source, const QString &target, const QString &what);
    void ProgressReport(qint64 size);

    TThread *m_worker = nullptr;
    std::atomic<bool> m_stopped{false};
    TSV_DiskSilence m_silence;
    // The footage root of the walk; the worker's.
    QString m_footageRoot;
    // Pictures copied by the worker; read once it has ended.
    int m_copied = 0;
    std::mutex m_progressLock;
    qint64 m_progressBytes = 0;   // copied, not yet reported
    bool m_progressQueued = false; // a report waits for the main thread
};

// Archives onto a disc: builds the tree to stage, reading nothing but file sizes.
class TSV_CDArchiver : public TSV_Archiver
{
public:
    using TSV_Archiver::TSV_Archiver;

    // The player, its description and autorun.inf (when the player is available) at the top, and
    // the footage below the folder "Kivo Rizi Footage".
    std::unique_ptr<TImapiStorage> StorageBuild();

protected:
    bool ImageArchive(const QString &path, bool folder, TImapiStorage *destination) override;
    void TextFileWrite(const QString &name, const QString &text, TImapiStorage *destination) override;
    void FileCopy(const QString &name, const QString &sourcePath, TImapiStorage *destination) override;
    QString CatalogueRootGet() const override;
};

// Erases (when asked), stages and burns a disc archive on a thread of its own. Created suspended;
// its events run on the main thread. An owner keeps it until it has ended (TOwnedThreads), or
// frees it from one of its events, which ends the worker without touching it.
class TSV_DiscMaster : public TThread
{
public:
    enum TState { dmsIdle, dmsErasing, dmsStaging, dmsAdding, dmsPreparing, dmsWriting, dmsClosing, dmsCompleted };

    using TNotifyEvent = std::function<void(TSV_DiscMaster *sender)>;
    using TSizeEvent = std::function<void(TSV_DiscMaster *sender, qint64 expected, qint64 staged)>;
    using TProgressEvent = std::function<void(TSV_DiscMaster *sender, int done, int total)>;
    using TSecondsEvent = std::function<void(TSV_DiscMaster *sender, int seconds)>;
    using TQueryCancelEvent = std::function<void(TSV_DiscMaster *sender, bool &cancel)>;
    using TSuccessEvent = std::function<void(TSV_DiscMaster *sender, bool success)>;
    using TTextEvent = std::function<void(TSV_DiscMaster *sender, const QString &text)>;

    explicit TSV_DiscMaster(std::unique_ptr<TSV_CDArchiver> archiver);
    ~TSV_DiscMaster() override;

    TSV_CDArchiver &Archiver() const { return *m_archiver; }
    QString RecorderPath;
    bool Erase = false;
    qint64 ExpectedSize = 0;

    TState State() const { return m_state.load(); }
    qint64 StagedBytes() const { return m_staged.load(); }
    int EstimatedSeconds() const { return m_estimatedSeconds.load(); }
    bool Cancelled() const { return m_cancelled.load(); }
    bool Success() const { return m_success.load(); }
    QString ErrorText() const;

    TNotifyEvent OnErase;
    TSizeEvent OnStagingProgress;
    TProgressEvent OnAddProgress;
    TSecondsEvent OnPreparingBurn;
    TProgressEvent OnBlockProgress;
    TSecondsEvent OnClosingDisc;
    TQueryCancelEvent OnQueryCancel;
    TSuccessEvent OnBurnComplete;
    TTextEvent OnError;

protected:
    void Execute() override;

private:
    void Work(TImapiFileMaster &master);
    void StagingReport();
    // Runs the event on the main thread through a copy of the handler, which may free the master.
    template <typename Handler, typename... Args>
    void Fire(const Handler &handler, Args &&...args);
    bool Stopped() const { return Terminated() || m_cancelled.load(); }

    std::unique_ptr<TSV_CDArchiver> m_archiver;
    std::atomic<TState> m_state{dmsIdle};
    std::atomic<qint64> m_staged{0};
    std::atomic<int> m_estimatedSeconds{0};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_success{false};
    mutable std::mutex m_lock;
    QString m_errorText;
};
