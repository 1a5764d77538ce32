#pragma once

#include "Platform/Threads/Thread.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_DiskSilence.h"
#include "Source/Footage/SV_FreeSpaceQuery.h"
#include "xuLib/Common/DateTimeExt.h"
#include "xuLib/Common/Timers.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TSV_Purger;

// Unit of the purge age: a month counts 30 days, a week 7.
enum TSV_Purger_IntervalUnit { cpiuMonth = 0, cpiuWeek = 1, cpiuDay = 2 };

// The purge threads run at the lowest priority and wait for their own end when freed. A purger
// that goes, or a run stopped, while the disk holds one gives it up (TThread::GiveUp): from then on
// the thread touches nothing of the purger (TOutside, and its handlers run only while it is there)
// and ends once its call returns. Each tells its waits for the root's disk in its own silence,
// which lives as long as the thread.
class TSV_PurgerThread : public TThread
{
public:
    // Made on the main thread.
    explicit TSV_PurgerThread(TSV_Purger *purger);
    ~TSV_PurgerThread() override;

    const TSV_DiskSilence &Silence() const { return m_silence; }
    // The disk answered a call of the walk.
    void DiskAnswered() const { m_silence.Answered(); }

protected:
    void Execute() final;
    virtual void Work() = 0;
    // The walk asks the root's disk from now on.
    void DiskAsking(const QString &root) const { m_silence.Asking(root); }
    TSV_Purger *Purger() const { return m_purger; }
    // Whether the purger is gone (freed during one of its handlers, or after giving this up).
    bool PurgerGone() const;

private:
    TSV_Purger *m_purger;
    // Set when the purger goes; shared, so that it outlives it.
    const std::shared_ptr<std::atomic<bool>> m_freed;
    mutable TSV_DiskSilence m_silence;
};

// Lists the day folders before the cutoff's date and the hour folders of the cutoff's day before
// its hour, with the size of the footage in them, and deletes the snapshot writer's leftovers in
// the folders it keeps.
class TSV_PurgerPrepareThread final : public TSV_PurgerThread
{
public:
    explicit TSV_PurgerPrepareThread(TSV_Purger *purger);

protected:
    void Work() override;

private:
    QString m_root;
    QDate m_cutoffDate;
    int m_cutoffHour;
};

// Deletes the listed folders' footage in list order, reporting each folder.
class TSV_PurgerExecuteThread final : public TSV_PurgerThread
{
public:
    using TSV_PurgerThread::TSV_PurgerThread;

protected:
    void Work() override;

private:
    using TCatalogueEvent = std::function<void(TSV_CatalogueBase *catalogue)>;
    // Runs the purger's handler on the main thread while the purger is there; false once it is
    // gone (the handler may free it).
    bool Fire(TCatalogueEvent TSV_Purger::*event);
};

// Deletes out-of-date footage of its catalogue's root: every day folder, and every hour folder of
// the boundary day, older than the configured age. A check timer runs it at most once a day (after
// a run that found folders); `Run`(true) runs it at once. Only what matches the footage layout is
// deleted: snapshot files and motion logs in day, hour and minute folders of valid names, the
// snapshot writer's hidden temporary files of such snapshots once untouched for a minute (left by
// a crash), then the folders they leave empty. Such leftovers go from the kept footage too, on
// every run, whatever is out of date. Anything else, and anything reached through a symbolic link,
// stays.
// Settings live in the section Purge. Events are called on the main thread. The footage catalogue
// owns it: TSV_Catalogue catalogue(&settings, &TSV_Purger::Create).
class TSV_Purger : public ISV_CataloguePurger
{
public:
    using TCatalogueEvent = std::function<void(TSV_CatalogueBase *catalogue)>;
    // Asked before deleting when Confirm is on; manual is the force flag of the run. True deletes.
    using TConfirmEvent = std::function<bool(TSV_CatalogueBase *catalogue, bool manual)>;
    // Bytes free to the caller on the file system of a folder; minus the error number when it
    // cannot be queried. Runs on the free-space query's worker.
    using TFreeSpaceProvider = TSV_FreeSpaceQuery::TProvider;
    using TClock = std::function<QDateTime()>;

    static constexpr int StartTimerInterval = 900000;
    // How long the purger's end waits for a thread of its run before giving it up to the disk.
    static constexpr int ThreadsEndMs = 2000;

    // The catalogue gives the root; the settings store may be null (nothing is read or written).
    TSV_Purger(TSV_CatalogueBase *catalogue, TSV_Settings *settings);
    ~TSV_Purger() override;

    TSV_Purger(const TSV_Purger &) = delete;
    TSV_Purger &operator=(const TSV_Purger &) = delete;

    // The catalogue's purger factory, and the purger of a catalogue made with it (else null).
    static std::unique_ptr<ISV_CataloguePurger> Create(TSV_Catalogue &catalogue);
    static TSV_Purger *Of(const TSV_Catalogue &catalogue);

    TSV_CatalogueBase *Catalogue() const { return m_catalogue; }
    TSV_Settings *Settings() const { return m_settings; }

    void Load();
    void DefaultsLoad() override;

    int CheckInterval() const { return m_checkInterval; }
    bool Enabled() const { return m_enabled; }
    int IntervalValue() const { return m_interval; }
    TSV_Purger_IntervalUnit IntervalUnit() const { return m_intervalUnit; }
    bool Confirm() const { return m_confirm; }
    int DiskFreeSpaceMin() const { return m_diskFreeSpaceMin; }

    // Each writes its key when the value changed.
    void CheckIntervalSet(int milliseconds);
    void IntervalValueSet(int value);
    void IntervalUnitSet(TSV_Purger_IntervalUnit unit);
    void ConfirmSet(bool value);
    void EnabledSet(bool value);
    void IntervalSet(int value, TSV_Purger_IntervalUnit unit, bool enabled);

    TDateTime DateLastRunGet() const;
    void DateLastRunSet(TDateTime value);

    // Starts a run unless one is in progress, or, unless forced, when automatic purging is off or
    // a run already found folders today.
    void Run(bool force);
    // Ends a running scan; its findings are dropped and the run starts over later. The catalogue
    // calls it when its root changes (PrepareAbort).
    void Abort();
    void PrepareAbort() override { Abort(); }
    // The user ends the run at once, also one the disk holds: its threads are given up (each ends
    // once the disk lets its call return), nothing more is deleted, and the end event follows. The
    // folders already deleted stay deleted; the rest goes with a later run. Nothing while none runs.
    // Main thread.
    void Stop();
    // The root while a run waits for its disk and the disk has not answered for
    // TSV_DiskAsk::BoundMs; else empty. Logs each change once. Main thread.
    QString DiskWaitCheck();

    // Today's date and current hour less the age.
    TDateTime CutoffGet() const;
    // "2 days", "1 week".
    QString IntervalTextGet() const;
    // "mm/dd/yyyy hh:nn AM/PM".
    static QString DateToText(TDateTime time);

    // Starts a query of the root's free space on the query's worker (see TSV_FreeSpaceQuery) unless
    // DiskFreeSpaceMin is 0; returns the number of the answer that will tell it (0: none asked).
    // Never waits. Main thread.
    quint64 FreeSpaceAsk();
    // From the latest answer for the root, never waiting for one: true when DiskFreeSpaceMin is 0 or
    // the root's file system has at least that many whole megabytes, and marginMB more, free to the
    // caller. No answer for the root yet, or a root that cannot be queried (an unplugged disk, a
    // renamed folder), or a disk that does not answer, is no lack of space: the saves into it fail
    // and report that. Each change between "can be queried" and "cannot" (and a new reason) is
    // logged once, as the answers come. Main thread.
    bool DiskFreeSpaceEnough(int marginMB = 0) const;
    // The query: its latest answer and, for any thread, the query under way (UnderWay).
    const TSV_FreeSpaceQuery &FreeSpace() const { return m_freeSpaceQuery; }
    TSV_FreeSpaceQuery &FreeSpace() { return m_freeSpaceQuery; }
    // Called on the main thread with each answer of the free-space query.
    void OnFreeSpaceAnsweredSet(std::function<void()> handler) { m_onFreeSpaceAnswered = std::move(handler); }

    bool Running() const { return m_running.load(); }
    bool Force() const { return m_force; }
    int DeleteListCount() const;
    QStringList DeleteList() const;
    // Bytes of footage in the listed folders.
    qint64 TotalSize() const { return m_totalSize.load(); }

    void OnBeforePurgeSet(TCatalogueEvent handler) { m_onBeforePurge = std::move(handler); }
    void OnPreparedSet(TCatalogueEvent handler) { m_onPrepared = std::move(handler); }
    void OnStartSet(TCatalogueEvent handler) { m_onStart = std::move(handler); }
    void OnProgressSet(TCatalogueEvent handler) { m_onProgress = std::move(handler); }
    void OnEndSet(TCatalogueEvent handler) { m_onEnd = std::move(handler); }
    void OnErrorSet(TCatalogueEvent handler) { m_onError = std::move(handler); }
    void OnConfirmSet(TConfirmEvent handler) { m_onConfirm = std::move(handler); }

    // Replace the free-space query (default: statvfs of the root; for the queries started from now
    // on) and the clock (default: now).
    void FreeSpaceProviderSet(TFreeSpaceProvider provider);
    void ClockSet(TClock clock) { m_clock = std::move(clock); }

    // The timers, for the owner's inspection.
    const TWinTimer &CheckTimer() const { return m_checkTimer; }
    const TWinTimer &StartTimer() const { return m_startTimer; }

    // Bytes free to the caller on the file system of the folder; minus the error number when the
    // query fails. Waits for the disk: workers only.
    static qint64 FreeSpaceOfFolder(const QString &folder);

private:
    friend class TSV_PurgerThread;
    friend class TSV_PurgerPrepareThread;
    friend class TSV_PurgerExecuteThread;

    // A folder to delete: a day, or an hour of the boundary day.
    struct Item
    {
        QString day;
        QString hour;
    };

    QDateTime Now() const;
    // The cutoff in whole units: a date and an hour.
    void CutoffCompute(QDate &date, int &hour) const;
    void ItemAdd(const Item &item, qint64 bytes);
    void FreeSpaceAnswered();
    void PurgeTimer();
    void StartTimerTick();
    void PrepareDone();
    void ListClear();
    QString ItemPath(const Item &item) const;

    TSV_CatalogueBase *m_catalogue;
    TSV_Settings *m_settings;

    int m_checkInterval = 0;
    bool m_enabled = false;
    int m_interval = 0;
    TSV_Purger_IntervalUnit m_intervalUnit = cpiuMonth;
    bool m_confirm = false;
    int m_diskFreeSpaceMin = 0;
    // Why the root's free space could not be queried at the last answer; empty when it could.
    QString m_freeSpaceFailure;
    // The folder whose disk the run's wait was last logged for; empty while it answers.
    QString m_diskWaitLogged;

    std::atomic<bool> m_running{false};
    bool m_force = false;
    bool m_aborted = false;
    // Set when the purger goes; a handler that frees it leaves the flag to the code after it, and
    // a thread given up to the disk to its own.
    const std::shared_ptr<std::atomic<bool>> m_freed = std::make_shared<std::atomic<bool>>(false);

    // The list and the root it was made for; guarded by m_listLock.
    mutable std::mutex m_listLock;
    QString m_listRoot;
    QList<Item> m_items;
    std::atomic<qint64> m_totalSize{0};

    std::unique_ptr<TSV_PurgerPrepareThread> m_prepareThread;
    std::unique_ptr<TSV_PurgerExecuteThread> m_executeThread;
    // Threads of earlier runs that have not quite ended.
    TOwnedThreads m_retired;
    TWinTimer m_checkTimer;
    TWinTimer m_startTimer;

    TCatalogueEvent m_onBeforePurge;
    TCatalogueEvent m_onPrepared;
    TCatalogueEvent m_onStart;
    TCatalogueEvent m_onProgress;
    TCatalogueEvent m_onEnd;
    TCatalogueEvent m_onError;
    TConfirmEvent m_onConfirm;
    std::function<void()> m_onFreeSpaceAnswered;
    TClock m_clock;
    // After the handlers: it goes before them, so no answer comes once they start going.
    TSV_FreeSpaceQuery m_freeSpaceQuery{&FreeSpaceOfFolder};
};
