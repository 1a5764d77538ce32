#pragma once

// What a crash left of snapshots being saved, dealt with at start-up: the snapshot writer's hidden
// temporaries (DurableFiles) of runs that have ended, in the minute folders of the footage root and
// in the albums (the folders right below) of the manual-snapshots folder. A temporary whose picture
// decodes whole, and carries a valid trailer when footage is saved with one, is a picture and is
// never deleted: it takes the name it stands for when that name is free (its data synced first,
// then its folder, renamed without replacing anything); when the name holds another file, a
// footage picture moves on to its camera's next free millisecond (as the writer does, folders made
// as needed) and an album picture to the first free "name (2).jpg", "name (3).jpg" ... beside it.
// Its temporary name alone is removed when its name already holds the very same file (same device
// and inode: a rename that fell back to a link was cut before its unlink). A temporary that is no
// whole picture is removed. A placeholder an ended run left at a picture name (DurableRename, on a
// file system without renames that never replace or links) is removed first, so that the picture
// its run was saving can take the name. An empty regular file at the name of such a whole picture
// (a placeholder cut before its content) is removed too, and the picture takes its name: an empty
// file is never a picture. Anything else at the name stays: a file with any byte in it, a link, a
// folder, and an empty file with no whole picture of an ended run to take its name. Nothing is
// shown, counted or archived meanwhile: the footage walks list snapshot names only.
//
// Which files are the writer's and whose run has ended is told by the temporary's name alone
// (TemporaryNameParse, TemporaryRunEnded), never by a clock: a running Kivo's temporaries, this
// one's or another user's on the same root, stay whatever the clock does, and so do those of
// another machine recording onto a shared root, and of a run whose machine or boot is unknown.
// Left alone too: names without the writer's mark (another program's, or an early version's
// unmarked ones), symbolic links (never followed either), other hidden files, the
// manual-snapshots folder itself and anything below its albums, and anything outside the layout
// of the root.
// Outside input: the names and bytes found on disk; pictures are read through the snapshot file
// reader and decoded with the decoder's limits.
//
// TSV_TemporaryRecovery runs it once on a thread of its own, over the footage folders in use first
// and then those given up earlier (TSV_RecoveryFolders). The controller makes and starts it with
// the footage folders it loaded, owns it and terminates and joins it at destruction, or gives
// it up when a disk holds it past the close's bound; the recovery touches nothing of the
// controller. Terminated or given up, it stops as soon as the call to the disk under way returns:
// it takes up no other file and renames nothing more, and what it has not done is left for the
// next start. What it did is logged once, as counts, unless it was given up.

#include "Platform/Threads/Thread.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

struct TSV_RecoveryCounts
{
    // Temporaries that took a name: their own, or a free one after it.
    int recovered = 0;
    // Of those, the ones that took a free name after their own.
    int moved = 0;
    // Temporaries removed: an incomplete picture, or a second name of a picture stored under its own.
    int removed = 0;
    // Placeholders of ended runs removed (DurableRename's, at picture names), with the empty files
    // removed from the names of whole pictures (placeholders cut before their content).
    int placeholders = 0;
};

// Recovers the temporaries of ended runs below both folders (either may be empty or missing). stop
// is asked before each folder and each file, and after each call to the disk that may hold the walk
// before anything is renamed or removed; once it holds, the walk ends there, leaving the rest (and
// its folder's sync) for the next start.
TSV_RecoveryCounts TemporariesRecover(const QString &root, const QString &snapshots, bool trailerRequired,
                                      const std::function<bool()> &stop = {});

class TSV_TemporaryRecovery final : public TThread
{
public:
    // Pairs of a root and a manual-snapshots folder by index (either may be empty, or missing at
    // the end of its list); trailerRequired: footage is saved with its trailer (the watermark
    // setting).
    TSV_TemporaryRecovery(const QStringList &roots, const QStringList &snapshots, bool trailerRequired);
    ~TSV_TemporaryRecovery() override;

    // What the recovery did; read once the thread has ended.
    TSV_RecoveryCounts Counts() const { return m_counts; }
    // It went through every folder, neither terminated nor given up (any thread, once it ended).
    bool Completed() const { return m_completed.load(std::memory_order_acquire); }

protected:
    void Execute() override;

private:
    void CountsLog() const;

    const QStringList m_roots;
    const QStringList m_snapshots;
    const bool m_trailerRequired;
    TSV_RecoveryCounts m_counts;
    std::atomic<bool> m_completed{false};
};
