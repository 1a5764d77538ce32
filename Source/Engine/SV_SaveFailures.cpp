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

void TSV_SaveFailures::Failed(int cameraNumber, const QString &folder, const QString &text)
{
    std::lock_guard guard(m_lock);
    ++m_failures;
    const qint64 now = m_clock();
    const qint64 since = m_failingSince.try_emplace(cameraNumber, now).first->second;
    if (m_state.folder != folder || m_state.text != text) {
        m_state.folder = folder;
        m_state.text = text;
        if (m_state.Failing())
            ++m_changes;
    }
    if (now - since >= SustainedMs && !m_state.cameras.contains(cameraNumber)) {
        m_state.cameras.append(cameraNumber);
        std::sort(m_state.cameras.begin(), m_state.cameras.end());
        ++m_changes;
    }
    ChangeLog();
}

void TSV_SaveFailures::Succeeded(int cameraNumber)
{
    std::lock_guard guard(m_lock);
    if (m_failingSince.erase(cameraNumber) == 0)
        return;
    if (m_state.cameras.removeOne(cameraNumber))
        ++m_changes;
    ChangeLog();
}

TSV_SaveFailures::TState TSV_SaveFailures::StateGet() const
{
    std::lock_guard guard(m_lock);
    return m_state;
}

void TSV_SaveFailures::ChangeLog()
{
    if (!m_state.Failing()) {
        if (!m_loggedText.isEmpty())
            Log(GlobalLogger(), QStringLiteral("Saving snapshots works again"), lmtMessage);
        m_loggedText.clear();
        return;
    }
    if (m_loggedText == m_state.text)
        return;
    m_loggedText = m_state.text;
    Log(GlobalLogger(),
        QStringLiteral("Saving snapshots fails (camera %1): %2").arg(CameraListText(m_state.cameras), m_state.text),
        lmtError);
}
