#pragma once

// The footage browser's reads of the footage disk (the folders of the footage tree, the snapshots
// of a minute, the newest snapshot's time, a motion log), made on a worker (TBoundedWorker) so that
// the main thread never waits on the disk. A read answers at once with what the current pass
// already read; else it is posted (once per key) and raises ESV_FootageWaiting, and its answer
// comes on the main thread (OnAnswered), after which the caller runs again and finds it. A pass is
// what the browser reads for one action: PassBegin makes the answers so far stale, so that each
// action sees the disk as it is then; while reads are under way the pass goes on, so a caller that
// runs again finds what it waited for. A read under way for BoundMs or longer counts as the disk
// not answering.
//
// Names found on disk are outside input: only valid footage names count (day, hour and minute
// folders by `TSV_CatalogueBase::FolderNameIsValid`, snapshots by `IsImageFileName`), and anything
// reached through a symbolic link is left out. A read that fails raises its error to the caller.
//
// Main thread only; the catalogue owns it. The reads own what they touch: destroying the reader
// never waits for a read under way, whose worker is then given up and whose answer is dropped.

#include "Platform/Runtime/Exception.h"
#include "Platform/Threads/BoundedWorker.h"
#include "xuLib/Common/DateTimeExt.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A read of the footage disk is under way: the caller runs again when its answer comes.
KIVO_DECLARE_EXCEPTION(ESV_FootageWaiting, Exception);

// A file read whole: whether it is there (a regular file), its bytes, or why they could not be read.
struct TSV_FootageFile
{
    bool exists = false;
    QByteArray bytes;
    QString error;
};

class TSV_FootageReader
{
public:
    // Runs a read's work (on the worker in the program) and then its answered part on the main
    // thread; what: the read's key.
    using TRunner =
        std::function<void(const QString &what, std::function<void()> work, std::function<void()> answered)>;
    using TClock = TBoundedWorker::TClock;
    // Reads a regular file's bytes on the worker; may raise.
    using TFileRead = std::function<QByteArray(const QString &path)>;

    static constexpr qint64 BoundMs = 5000;

    TSV_FootageReader();
    ~TSV_FootageReader();
    TSV_FootageReader(const TSV_FootageReader &) = delete;
    TSV_FootageReader &operator=(const TSV_FootageReader &) = delete;

    // Tests: the reads posted from now on go to the runner (none: the reader's worker), and the
    // waiting is measured by the clock.
    void RunnerSet(TRunner runner);
    void ClockSet(TClock clock);

    // The answers of the current pass, or ESV_FootageWaiting (see above).
    // The valid folders of the level (0 day, 1 hour, 2 minute) in the folder, ascending.
    QStringList Folders(const QString &folder, int level);
    // The minute folders of an hour folder that hold a snapshot, ascending.
    QStringList Minutes(const QString &hourFolder);
    // The snapshot files of a folder (regular files with a snapshot name), ascending.
    QStringList Snapshots(const QString &folder);
    // Whether the folder holds a snapshot file.
    bool HoldsSnapshot(const QString &folder);
    // The time of the newest snapshot below the root up to two minutes from now; now without one.
    TDateTime LatestSnapshotTime(const QString &root);
    // The file read with read when it is a regular file; a read that raises gives its text.
    TSV_FootageFile File(const QString &path, const TFileRead &read);

    // What the worker runs for File; waits for the disk.
    static TSV_FootageFile FileRead(const QString &path, const TFileRead &read);

    // The answers so far are stale from now on; nothing while reads are under way.
    void PassBegin();
    // Forgets every read and answer (the root changed): a read the disk holds is given up with
    // its worker, so that the new root's reads do not queue behind it.
    void Reset();
    bool Waiting() const { return !m_pending.isEmpty(); }
    // How long the oldest read under way has waited; 0 while none is.
    qint64 WaitingMs() const;
    // Called on the main thread when an answer came that a caller waited for.
    void OnAnsweredSet(std::function<void()> handler) { m_onAnswered = std::move(handler); }

private:
    struct TAnswer
    {
        QStringList names;
        bool flag = false;
        TDateTime time = 0;
        TSV_FootageFile file;
        QString error;
    };
    struct TPending
    {
        quint64 pass = 0;
        qint64 since = 0;
    };
    struct TKept
    {
        quint64 pass = 0;
        std::shared_ptr<const TAnswer> answer;
    };
    using TRead = std::function<void(TAnswer &answer)>;

    // The key's answer of this pass, read with read when there is none yet (see above).
    std::shared_ptr<const TAnswer> Read(const QString &key, TRead read);
    void Answered(const QString &key, const std::shared_ptr<const TAnswer> &answer);

    TRunner m_runner;
    TClock m_clock;
    quint64 m_pass = 1;
    QHash<QString, TKept> m_answers;
    QHash<QString, TPending> m_pending;
    // Set while a read is asked: an answer that comes at once is no event.
    bool m_reading = false;
    std::function<void()> m_onAnswered;
    // Last: it goes first, so no answer comes once the members go.
    std::unique_ptr<TBoundedWorker> m_worker;
};
