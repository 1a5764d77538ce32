#include "Source/Engine/SV_SaveFailures.h"

#include "Source/Base/SV_Logger.h"

#include <QStringList>

#include <algorithm>
#include <chrono>

namespace {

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
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace

TSV_SaveFailures::TSV_SaveFailures(TClock clock)
{
    ClockSet(std::move(clock));
}

void TSV_SaveFailures::ClockSet(TClock clock)
{
    if (!clock)
        clock = [] {
            return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    std::lock_guard guard(m_lock);
    m_clock = std::move(clock);
}

void TSV_SaveFailures::Failed(int cameraNumber, const QString &folder, const QString &text, bool manual)
{
    std::lock_guard guard(m_lock);
    ++m_failures;
    if (m_stopped.count(cameraNumber) != 0)
        return;
    const auto [entry, added] = m_failing.try_emplace({cameraNumber, manual});
    TFailure &failure = entry->second;
    if (added)
        failure.since = m_clock();
    // The user told the name: there is no later save of it to wait for.
    failure.sustained = failure.sustained || manual;
    failure.folder = folder;
    failure.text = text;
    failure.order = ++m_order;
    StateUpdate();
}

void TSV_SaveFailures::Succeeded(int cameraNumber, bool manual)
{
    std::lock_guard guard(m_lock);
    if (m_failing.erase({cameraNumber, manual}) == 0)
        return;
    StateUpdate();
}

void TSV_SaveFailures::CameraCapturingSet(int cameraNumber, bool capturing)
{
    std::lock_guard guard(m_lock);
    if (capturing) {
        m_stopped.erase(cameraNumber);
        return;
    }
    m_stopped.insert(cameraNumber);
    const std::size_t erased = m_failing.erase({cameraNumber, false}) + m_failing.erase({cameraNumber, true});
    if (erased != 0)
        StateUpdate();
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
    const TFailure *latest = nullptr;
    for (auto &[key, failure] : m_failing) {
        failure.sustained = failure.sustained || now - failure.since >= SustainedMs;
        if (!failure.sustained)
            continue;
        // Ascending by camera: the timed and the manual failure of a camera are neighbours.
        if (cameras.isEmpty() || cameras.last() != key.first)
            cameras.append(key.first);
        if (!latest || failure.order > latest->order)
            latest = &failure;
    }
    // Without a failing camera the last reason stays, unused.
    const QString &folder = latest ? latest->folder : m_state.folder;
    const QString &text = latest ? latest->text : m_state.text;
    if (SameCameras(cameras, m_state.cameras) && folder == m_state.folder && text == m_state.text)
        return;
    m_state.folder = folder;
    m_state.text = text;
    m_state.cameras = std::move(cameras);
    ++m_changes;
    ChangeLog();
}

void TSV_SaveFailures::ChangeLog()
{
    if (!m_state.Failing()) {
        if (!m_loggedText.isEmpty())
            Log(GlobalLogger(), QStringLiteral("Saving snapshots works again"), lmtMessage);
        m_loggedText.clear();
        m_loggedCameras.clear();
        return;
    }
    // A camera that saves again is told with the last one, by "works again".
    const bool joined = std::any_of(m_state.cameras.begin(), m_state.cameras.end(),
                                    [this](int camera) { return !m_loggedCameras.contains(camera); });
    if (m_loggedText == m_state.text && !joined) {
        m_loggedCameras = m_state.cameras;
        return;
    }
    m_loggedText = m_state.text;
    m_loggedCameras = m_state.cameras;
    Log(GlobalLogger(),
        QStringLiteral("Saving snapshots fails (camera %1): %2").arg(CameraListText(m_state.cameras), m_state.text),
        lmtError);
}
