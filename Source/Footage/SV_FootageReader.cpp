/*
 * Answers the browser's disk reads from answers kept per pass and keyed by kind and path, posting
 * a missing read once to the worker or the tests' runner and raising ESV_FootageWaiting meanwhile.
 * The work fills a shared TAnswer on the worker, catching errors into it; Answered keeps it under
 * its pass and, unless it came during the post, fires OnAnswered.
 */
#include "Source/Footage/SV_FootageReader.h"

#include "Platform/Threads/Thread.h"
#include "Source/Footage/SV_CatalogueCommon.h"
#include "Source/Footage/SV_RootCatalogue.h"
#include "xuLib/Common/FileSystemExt.h"

#include <QFileInfo>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

// The valid folders of the level in the folder, ascending; folders reached through a link are left
// out. Waits for the disk.
QStringList FoldersRead(const QString &folder, int level)
{
    QStringList names;
    FolderEnumerate(
        folder, QString(), 0, QStringLiteral("*"), false, true, nullptr,
        [&](const QString &, const TSearchRec &entry, QStringList *) {
            // Links are skipped before the name check, so a valid-looking name reached through a
            // link is never listed; returning true keeps enumerating.
            if (!(entry.Attr & faSymLink) && TSV_CatalogueBase::FolderNameIsValid(entry.Name, level))
                names.append(entry.Name);
            return true;
        },
        false);
    return names;
}

} // namespace

TSV_FootageReader::TSV_FootageReader() : m_clock(&TBoundedWorker::SteadyMs) {}

TSV_FootageReader::~TSV_FootageReader() = default;

void TSV_FootageReader::RunnerSet(TRunner runner)
{
    m_runner = std::move(runner);
}

void TSV_FootageReader::ClockSet(TClock clock)
{
    // An empty clock falls back to the steady clock, so WaitingMs can always call m_clock.
    m_clock = clock ? std::move(clock) : TClock(&TBoundedWorker::SteadyMs);
}

QStringList TSV_FootageReader::Folders(const QString &folder, int level)
{
    // The prefix names the kind of read and, here, the level, so one folder read at two levels
    // keeps two answers.
    return Read(QStringLiteral("F%1:").arg(level) + folder,
                [folder, level](TAnswer &answer) { answer.names = FoldersRead(folder, level); })
        ->names;
}

QStringList TSV_FootageReader::Minutes(const QString &hourFolder)
{
    return Read(QStringLiteral("M:") + hourFolder,
                [hourFolder](TAnswer &answer) {
                    const QString folder = PathBackslashAdd(hourFolder);
                    // A folder left with no snapshot (only a crashed write's temporary file, say) is
                    // a minute without footage.
                    for (const QString &name : FoldersRead(folder, 2)) {
                        if (TSV_CatalogueBase::FolderHoldsSnapshot(folder + name))
                            answer.names.append(name);
                    }
                })
        ->names;
}

QStringList TSV_FootageReader::Snapshots(const QString &folder)
{
    return Read(QStringLiteral("S:") + folder,
                [folder](TAnswer &answer) {
                    FolderEnumerate(
                        folder, QStringLiteral("*.jpg"), faAnyFile, QString(), true, false, nullptr,
                        [&](const QString &, const TSearchRec &entry, QStringList *) {
                            // Regular files only: a FIFO or a device named like a snapshot is no picture.
                            if (!(entry.Attr & faSymLink) && (entry.Attr & faArchive)
                                && TSV_CatalogueBase::IsImageFileName(entry.Name))
                                answer.names.append(entry.Name);
                            return true;
                        },
                        false);
                })
        ->names;
}

bool TSV_FootageReader::HoldsSnapshot(const QString &folder)
{
    return Read(QStringLiteral("H:") + folder,
                [folder](TAnswer &answer) { answer.flag = TSV_CatalogueBase::FolderHoldsSnapshot(folder); })
        ->flag;
}

TDateTime TSV_FootageReader::LatestSnapshotTime(const QString &root)
{
    return Read(QStringLiteral("L:") + root,
                [root](TAnswer &answer) { answer.time = TSV_RootCatalogue(root).LatestSnapshotTimeGet(); })
        ->time;
}

TSV_FootageFile TSV_FootageReader::File(const QString &path, const TFileRead &read)
{
    // Path and read are copied into the work, which runs on the worker after this call has raised
    // ESV_FootageWaiting.
    return Read(QStringLiteral("R:") + path, [path, read](TAnswer &answer) { answer.file = FileRead(path, read); })->file;
}

TSV_FootageFile TSV_FootageReader::FileRead(const QString &path, const TFileRead &read)
{
    TSV_FootageFile file;
    // A missing path, or one that is no regular file, answers without calling read; a raising read
    // leaves its message in error.
    file.exists = QFileInfo(path).isFile();
    if (!file.exists)
        return file;
    try {
        file.bytes = read(path);
    } catch (...) {
        file.error = TThread::ExceptionMessage(std::current_exception());
    }
    return file;
}

std::shared_ptr<const TSV_FootageReader::TAnswer> TSV_FootageReader::Read(const QString &key, TRead read)
{
    // Only an answer kept in the current pass counts; a kept error is raised again to every caller
    // of that pass.
    const auto answerOf = [this, &key]() -> std::shared_ptr<const TAnswer> {
        const auto kept = m_answers.constFind(key);
        if (kept == m_answers.cend() || kept->pass != m_pass)
            return nullptr;
        if (!kept->answer->error.isEmpty())
            throw Exception(kept->answer->error);
        return kept->answer;
    };
    if (std::shared_ptr<const TAnswer> answer = answerOf())
        return answer;
    // A key already pending is not posted again; the caller falls through to ESV_FootageWaiting.
    if (!m_pending.contains(key)) {
        m_pending.insert(key, {m_pass, m_clock()});
        auto answer = std::make_shared<TAnswer>();
        auto work = [answer, read = std::move(read)] {
            try {
                read(*answer);
            } catch (...) {
                answer->error = TThread::ExceptionMessage(std::current_exception());
            }
        };
        auto answered = [this, key, answer] { Answered(key, answer); };
        // Restored at scope end; while set, an answer the runner gives during the post is kept
        // without firing OnAnswered, and the check below returns it.
        const QScopedValueRollback<bool> reading(m_reading, true);
        if (m_runner) {
            m_runner(key, std::move(work), std::move(answered));
        } else {
            if (!m_worker)
                m_worker = std::make_unique<TBoundedWorker>("footage read");
            m_worker->Post(key, std::move(work), std::move(answered));
        }
        // A runner may answer at once.
        if (std::shared_ptr<const TAnswer> answer = answerOf())
            return answer;
    }
    throw ESV_FootageWaiting(QStringLiteral("Waiting for the footage disk"));
}

void TSV_FootageReader::Answered(const QString &key, const std::shared_ptr<const TAnswer> &answer)
{
    // A read forgotten since (Reset) is of no pass.
    if (!m_pending.contains(key))
        return;
    // The answer is kept under the pass its pending entry was asked in.
    const TPending pending = m_pending.take(key);
    m_answers.insert(key, {pending.pass, answer});
    if (m_reading)
        return;
    // Copied first, so calling it stays whole even if the handler replaces m_onAnswered.
    if (const std::function<void()> handler = m_onAnswered)
        handler();
}

void TSV_FootageReader::PassBegin()
{
    // While reads are pending the pass goes on, so a caller run again by OnAnswered finds what it
    // waited for.
    if (!m_pending.isEmpty())
        return;
    ++m_pass;
    m_answers.clear();
}

void TSV_FootageReader::Reset()
{
    // With m_pending cleared, an answer that still arrives finds no entry and is dropped in
    // Answered.
    m_worker.reset();
    m_pending.clear();
    m_answers.clear();
    ++m_pass;
}

qint64 TSV_FootageReader::WaitingMs() const
{
    if (m_pending.isEmpty())
        return 0;
    // With starts 1000 and 3000 and the clock at 7000 this gives 6000; max keeps it at 0 if the
    // clock reads before a start.
    qint64 oldest = m_pending.cbegin()->since;
    for (const TPending &pending : m_pending)
        oldest = std::min(oldest, pending.since);
    return std::max<qint64>(0, m_clock() - oldest);
}
