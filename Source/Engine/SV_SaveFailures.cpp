/*
 * Tracks why snapshots cannot be saved and turns that into one shared state and a few log lines.
 * StateUpdate gathers three sources. The first is save failures per camera and kind, from Failed
 * and Succeeded. The second is disk calls, opened by DiskCallBegin and closed by DiskCallAnswered,
 * DiskCallEnd or DiskCallAbandon. The third is skipped snapshots, from SnapshotSkipped. A failure
 * counts once it is sustained, and a call once it has gone DiskAnswerMs unanswered, when it takes
 * an order number; the highest order supplies the text and cause shown. Skips made while a call is
 * pending are held and handed back if the disk answers first.
 */
#include "Source/Engine/SV_SaveFailures.h"

#include "Source/Base/SV_Logger.h"
#include "xuLib/Common/FileSystemExt.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <QStringList>

#include <algorithm>
#include <chrono>

namespace {

// Joins the numbers as "1, 3, 7".
QString CameraListText(const QList<int> &cameras)
{
    QStringList numbers;
    for (const int camera : cameras)
        numbers.append(QString::number(camera));
    return numbers.join(QStringLiteral(", "));
}

// Qt 6.4 compares two empty lists by a memcmp that may get a null pointer.
bool SameCameras(const QList<int> &a, const QList<int> &b)
{
    // The four-iterator std::equal also compares lengths, so {1,2} and {1,2,3} differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace

TSV_SaveFailures::TSV_SaveFailures(TClock clock)
{
    ClockSet(std::move(clock));
}

TSV_SaveFailures::~TSV_SaveFailures()
{
    // Every call that is still silent and was already shown gets its end logged as "no longer
    // written to".
    for (TDiskCall &call : m_calls) {
        if (call.used && call.order != 0 && call.shown)
            DiskSilenceEnd(call, m_clock(), true);
    }
}

void TSV_SaveFailures::ClockSet(TClock clock)
{
    // The default clock reads the steady clock in milliseconds, so wall-clock changes do not move
    // the timers.
    if (!clock)
        clock = [] {
            return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    std::lock_guard guard(m_lock);
    m_clock = std::move(clock);
}

void TSV_SaveFailures::Failed(int cameraNumber, const QString &folder, const QString &text, bool manual, int error)
{
    std::lock_guard guard(m_lock);
    // The total counts every failure, including those of a stopped camera.
    ++m_failures;
    if (m_stopped.count(cameraNumber) != 0)
        return;
    // The key is the camera and the kind, so manual and automatic saves of one camera fail and
    // recover separately. `since` is set only on the first failure, and SustainedMs counts from
    // there.
    const auto [entry, added] = m_failing.try_emplace({cameraNumber, manual});
    TFailure &failure = entry->second;
    if (added)
        failure.since = m_clock();
    // The user told the name: there is no later save of it to wait for.
    failure.sustained = failure.sustained || manual;
    failure.folder = folder;
    failure.text = text;
    failure.error = error;
    // Each failure takes a fresh order from the counter shared with silent calls, so the most
    // recent reason wins the shown text.
    failure.order = ++m_order;
    StateUpdate();
}

void TSV_SaveFailures::Succeeded(int cameraNumber, bool manual)
{
    std::lock_guard guard(m_lock);
    // Nothing changes when this kind of save was not failing.
    if (m_failing.erase({cameraNumber, manual}) == 0)
        return;
    StateUpdate();
}

void TSV_SaveFailures::CameraCapturingSet(int cameraNumber, bool capturing)
{
    std::lock_guard guard(m_lock);
    if (capturing) {
        m_stopped.erase(cameraNumber);
        m_recording.insert(cameraNumber);
        // Its skips are counted without allocating.
        m_skips.try_emplace(cameraNumber);
    } else {
        // A stopped camera loses its failures and recent skips, and later failures of it are
        // ignored until it captures again.
        m_stopped.insert(cameraNumber);
        m_recording.erase(cameraNumber);
        m_failing.erase({cameraNumber, false});
        m_failing.erase({cameraNumber, true});
        m_lastSkips.erase(cameraNumber);
        // No call holds it up any more.
        HeldHandBack(cameraNumber);
    }
    StateUpdate();
}

int TSV_SaveFailures::DiskCallBegin(const QString &folder, int cameraNumber)
{
    std::lock_guard guard(m_lock);
    // The first free slot is reused, so ids stay small and a returned id may be given to a later
    // call.
    auto call = std::find_if(m_calls.begin(), m_calls.end(), [](const TDiskCall &c) { return !c.used; });
    if (call == m_calls.end())
        call = m_calls.emplace(m_calls.end());
    call->used = true;
    call->folder = folder;
    call->camera = cameraNumber;
    call->since = m_clock();
    call->skipped = 0;
    call->order = 0;
    call->shown = false;
    // The slot index is the id. Callers keep the index, not a pointer, because emplace may move
    // the slots.
    return int(call - m_calls.begin());
}

void TSV_SaveFailures::DiskCallAnswered(int call)
{
    DiskCallReturned(call, TCallEnd::Answered);
}

void TSV_SaveFailures::DiskCallEnd(int call)
{
    DiskCallReturned(call, TCallEnd::Returned);
}

void TSV_SaveFailures::DiskCallAbandon(int call)
{
    DiskCallReturned(call, TCallEnd::Abandoned);
}

bool TSV_SaveFailures::DiskCallSilent(int call) const
{
    std::lock_guard guard(m_lock);
    // False for an id out of range, for a free slot and for a call not yet found silent.
    return call >= 0 && call < int(m_calls.size()) && m_calls[std::size_t(call)].used &&
        m_calls[std::size_t(call)].order != 0;
}

void TSV_SaveFailures::DiskCallFollow(const QString &folder, qint64 sinceMs, const QString &root)
{
    // sinceMs tells one start of the followed call apart from the next; a negative value means
    // that none is running.
    if (sinceMs == m_followedSinceMs)
        return;
    // Another start: the call seen before has returned, or was given up with its folder (the user
    // chose another root): that one is left to its disk.
    if (m_followedCall >= 0)
        DiskCallReturned(m_followedCall, PathBackslashRemove(m_followedFolder) == PathBackslashRemove(root)
                                             ? TCallEnd::Returned
                                             : TCallEnd::Abandoned);
    m_followedCall = sinceMs < 0 ? -1 : DiskCallBegin(folder);
    m_followedSinceMs = sinceMs;
    m_followedFolder = folder;
}

void TSV_SaveFailures::DiskCallReturned(int call, TCallEnd end)
{
    std::lock_guard guard(m_lock);
    if (call < 0 || call >= int(m_calls.size()))
        return;
    TDiskCall &returned = m_calls[std::size_t(call)];
    // Read before DiskSilenceEnd clears the order.
    const bool silent = returned.order != 0;
    DiskSilenceEnd(returned, m_clock(), end == TCallEnd::Abandoned);
    // The disk answered before the call was found silent: what it held up was a slow disk's.
    HeldHandBack(returned);
    // An answered call keeps its slot and restarts its silence timer at now, so it is flagged
    // again only after another DiskAnswerMs without an answer.
    if (end != TCallEnd::Answered) {
        returned.used = false;
        returned.folder = QString();
    }
    // Only a call that had been flagged silent can have changed the state.
    if (silent)
        StateUpdate();
}

void TSV_SaveFailures::DiskSilenceEnd(TDiskCall &call, qint64 now, bool abandoned)
{
    // Nothing is logged unless the call was flagged silent and StateUpdate showed it.
    if (call.order != 0 && call.shown) {
        // Another call to the same disk that is still silent tells the end for both.
        const auto other = std::find_if(m_calls.begin(), m_calls.end(), [&call](const TDiskCall &c) {
            return &c != &call && c.used && c.order != 0 &&
                PathBackslashRemove(c.folder) == PathBackslashRemove(call.folder);
        });
        const QString skipped = call.skipped == 1 ? QStringLiteral("1 snapshot was not taken")
                                                  : QStringLiteral("%1 snapshots were not taken").arg(call.skipped);
        // Example: since 10000 and now 73500 give "73".
        const QString seconds = QString::number((now - call.since) / 1000);
        // The other silent call takes the earlier start and the skip count and is marked shown, so
        // its own end logs the whole silence once.
        if (other != m_calls.end()) {
            other->since = std::min(other->since, call.since);
            other->skipped += call.skipped;
            other->shown = true;
        } else if (abandoned) {
            Log(GlobalLogger(),
                QStringLiteral("The disk of \"%1\" is no longer written to; it did not answer for %2 s, and %3 meanwhile")
                    .arg(PathBackslashRemove(call.folder), seconds, skipped),
                lmtWarning);
        } else {
            Log(GlobalLogger(),
                QStringLiteral("The disk of \"%1\" answers again after %2 s; %3 meanwhile")
                    .arg(PathBackslashRemove(call.folder), seconds, skipped),
                lmtWarning);
        }
    }
    call.since = now;
    call.skipped = 0;
    call.order = 0;
    call.shown = false;
}

bool TSV_SaveFailures::SnapshotSkipped(int cameraNumber)
{
    std::lock_guard guard(m_lock);
    if (m_stopped.count(cameraNumber) != 0)
        return false;
    // A silent disk explains it: its end counts it.
    if (TDiskCall *call = StallingCall(cameraNumber)) {
        ++call->skipped;
        return true;
    }
    // A pending call that is not yet silent holds the skip, and the result is true; the skip is
    // handed back if the disk answers before it is found silent.
    const bool held = std::any_of(m_calls.begin(), m_calls.end(),
                                  [&](const TDiskCall &call) { return call.used && Covers(call, cameraNumber); });
    if (held)
        ++m_skips[cameraNumber].held;
    const qint64 now = m_clock();
    const qint64 second = now / 1000;
    // A ring with one slot per second. If SkipSeconds were 60, second 125 would land in slot 5. A
    // slot holding another second is stale and restarts at zero.
    const std::size_t slot = std::size_t(second % qint64(SkipSeconds));
    if (m_skipSecond[slot] != second) {
        m_skipSecond[slot] = second;
        m_skipCount[slot] = 0;
    }
    ++m_skipCount[slot];
    // The count in the text follows at the next check.
    if (m_lastSkips.insert_or_assign(cameraNumber, now).second)
        StateUpdate();
    return held;
}

qint64 TSV_SaveFailures::SkipsHandBack(int cameraNumber, bool all)
{
    // Fast path without the lock: the atomic total shows whether any camera has skips handed back.
    if (!all && m_handedBack.load() == 0)
        return 0;
    std::lock_guard guard(m_lock);
    const auto skips = m_skips.find(cameraNumber);
    if (skips == m_skips.end())
        return 0;
    qint64 taken = skips->second.handedBack;
    m_handedBack -= taken;
    skips->second.handedBack = 0;
    // With `all`, the skips still held by pending calls are taken as well and are no longer handed
    // back later.
    if (all) {
        taken += skips->second.held;
        skips->second.held = 0;
    }
    return taken;
}

void TSV_SaveFailures::HeldHandBack(const TDiskCall &call)
{
    // Every camera the call covers gets its held skips back, because the disk answered before the
    // call was found silent.
    for (auto &[camera, skips] : m_skips) {
        if (Covers(call, camera))
            HeldHandBack(skips);
    }
}

void TSV_SaveFailures::HeldHandBack(int cameraNumber)
{
    const auto skips = m_skips.find(cameraNumber);
    if (skips != m_skips.end())
        HeldHandBack(skips->second);
}

void TSV_SaveFailures::HeldHandBack(TSkips &skips)
{
    skips.handedBack += skips.held;
    m_handedBack += skips.held;
    skips.held = 0;
}

bool TSV_SaveFailures::Covers(const TDiskCall &call, int cameraNumber) const
{
    // A call for AllCameras covers every recording camera; any other call covers only its own
    // camera.
    return call.camera == AllCameras ? m_recording.count(cameraNumber) != 0 : call.camera == cameraNumber;
}

TSV_SaveFailures::TDiskCall *TSV_SaveFailures::StallingCall(int cameraNumber)
{
    TDiskCall *first = nullptr;
    for (TDiskCall &call : m_calls) {
        // The lowest order marks the call found silent first.
        if (call.used && call.order != 0 && Covers(call, cameraNumber) && (!first || call.order < first->order))
            first = &call;
    }
    return first;
}

void TSV_SaveFailures::SkipsForget(TDiskCall &call)
{
    // When a call turns silent, it absorbs the skips held for its cameras. Their recent skips and
    // every camera's window counts since the call began are dropped, so the silence explains them
    // instead of "Disk too slow".
    for (auto &[camera, skips] : m_skips) {
        if (Covers(call, camera)) {
            call.skipped += skips.held;
            skips.held = 0;
        }
    }
    for (auto skip = m_lastSkips.begin(); skip != m_lastSkips.end();) {
        if (skip->second >= call.since && Covers(call, skip->first))
            skip = m_lastSkips.erase(skip);
        else
            ++skip;
    }
    for (std::size_t i = 0; i < SkipSeconds; ++i) {
        if (m_skipSecond[i] >= call.since / 1000)
            m_skipCount[i] = 0;
    }
}

qint64 TSV_SaveFailures::SkippedInWindow(qint64 now) const
{
    const qint64 second = now / 1000;
    qint64 count = 0;
    for (std::size_t i = 0; i < SkipSeconds; ++i) {
        // Only slots written within the last SkipSeconds count; a slot left from an older turn of
        // the ring is ignored.
        if (second - m_skipSecond[i] < qint64(SkipSeconds))
            count += m_skipCount[i];
    }
    return count;
}

void TSV_SaveFailures::Check()
{
    std::lock_guard guard(m_lock);
    StateUpdate();
}

TSV_SaveFailures::TState TSV_SaveFailures::StateGet() const
{
    std::lock_guard guard(m_lock);
    return m_state;
}

bool TSV_SaveFailures::FailedAny() const
{
    std::lock_guard guard(m_lock);
    return !m_failing.empty();
}

void TSV_SaveFailures::StateUpdate()
{
    const qint64 now = m_clock();
    QList<int> cameras;
    const auto add = [&cameras](int camera) {
        const auto at = std::lower_bound(cameras.begin(), cameras.end(), camera);
        if (at == cameras.end() || *at != camera)
            cameras.insert(at, camera);
    };
    // The latest reason; a skipped snapshot's only when there is none.
    quint64 latest = 0;
    QString folder = m_state.folder;
    QString text = m_state.text;
    QString cause = m_cause;
    for (auto &[key, failure] : m_failing) {
        // `sustained` latches: once true, it stays true until the entry is erased.
        failure.sustained = failure.sustained || now - failure.since >= SustainedMs;
        if (!failure.sustained)
            continue;
        add(key.first);
        if (failure.order > latest) {
            latest = failure.order;
            folder = failure.folder;
            text = failure.text;
            // With a system error, the cause names the folder and the system's message; without
            // one, the cause is the failure text.
            cause = failure.error == 0
                ? failure.text
                : QStringLiteral("%1: %2").arg(PathBackslashRemove(failure.folder), SystemErrorMessageGet(failure.error));
        }
    }
    for (TDiskCall &call : m_calls) {
        if (!call.used)
            continue;
        // A call unanswered for DiskAnswerMs turns silent: it takes an order and absorbs the skips
        // it held.
        if (call.order == 0 && now - call.since >= DiskAnswerMs) {
            call.order = ++m_order;
            SkipsForget(call);
        }
        // An AllCameras call matters only while some camera records; a camera's own call matters
        // only while that camera is not stopped.
        const bool fails = call.camera == AllCameras ? !m_recording.empty() : m_stopped.count(call.camera) == 0;
        if (call.order == 0 || !fails)
            continue;
        call.shown = true;
        if (call.camera == AllCameras) {
            for (const int camera : m_recording)
                add(camera);
        } else {
            add(call.camera);
        }
        if (call.order > latest) {
            latest = call.order;
            folder = call.folder;
            text = QStringLiteral("Snapshots cannot be saved in \"%1\": the disk does not answer")
                       .arg(PathBackslashRemove(call.folder));
            cause = text;
        }
    }
    for (auto skip = m_lastSkips.begin(); skip != m_lastSkips.end();) {
        if (now - skip->second >= SkipWindowMs) {
            skip = m_lastSkips.erase(skip);
            continue;
        }
        add(skip->first);
        ++skip;
    }
    const bool footageSilent = std::any_of(m_calls.begin(), m_calls.end(), [](const TDiskCall &call) {
        return call.used && call.order != 0 && call.camera == AllCameras;
    });
    // Nothing is stored while a footage call is silent, or while every recording camera has a
    // sustained automatic failure.
    const bool storedNone = !m_recording.empty() &&
        (footageSilent || std::all_of(m_recording.begin(), m_recording.end(), [this](int camera) {
             const auto failure = m_failing.find({camera, false});
             return failure != m_failing.end() && failure->second.sustained;
         }));
    // latest 0 means no failure or silent call gave a reason, so only then does the skip count
    // become the text.
    const bool skipping = latest == 0 && !m_lastSkips.empty();
    if (skipping) {
        const qint64 skipped = SkippedInWindow(now);
        text = skipped == 1 ? QStringLiteral("Disk too slow: 1 snapshot not stored in the last minute")
                            : QStringLiteral("Disk too slow: %1 snapshots not stored in the last minute").arg(skipped);
    }
    // Without a failing camera the last reason stays, unused.
    if (SameCameras(cameras, m_state.cameras) && folder == m_state.folder && text == m_state.text &&
        skipping == m_state.skipping && storedNone == m_state.storedNone)
        return;
    m_state.folder = std::move(folder);
    m_state.text = std::move(text);
    m_state.cameras = std::move(cameras);
    m_state.skipping = skipping;
    m_state.storedNone = storedNone;
    // The cause drives ChangeLog, so every skip-only state shares one cause and the changing count
    // does not log again.
    m_cause = skipping ? QStringLiteral("Disk too slow") : std::move(cause);
    ++m_changes;
    ChangeLog();
}

void TSV_SaveFailures::ChangeLog()
{
    // On recovery, "works again" is logged only if a failure was logged before.
    if (!m_state.Failing()) {
        if (!m_loggedCause.isEmpty())
            Log(GlobalLogger(), QStringLiteral("Saving snapshots works again"), lmtMessage);
        m_loggedCause.clear();
        m_loggedCameras.clear();
        return;
    }
    // A camera that saves again is told with the last one, by "works again".
    const bool joined = std::any_of(m_state.cameras.begin(), m_state.cameras.end(),
                                    [this](int camera) { return !m_loggedCameras.contains(camera); });
    // With the same cause and no new camera, only the remembered camera set is updated, so a
    // camera dropping out logs nothing.
    if (m_loggedCause == m_cause && !joined) {
        m_loggedCameras = m_state.cameras;
        return;
    }
    m_loggedCause = m_cause;
    m_loggedCameras = m_state.cameras;
    Log(GlobalLogger(),
        QStringLiteral("Saving snapshots fails (camera %1): %2").arg(CameraListText(m_state.cameras), m_state.text),
        lmtError);
}
