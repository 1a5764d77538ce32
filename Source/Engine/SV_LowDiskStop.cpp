#include "Source/Engine/SV_LowDiskStop.h"

#include "Source/Base/SV_Logger.h"

#include <utility>

void TSV_LowDiskStop::Stopped(const QList<ISV_CaptureCamera *> &cameras, const QString &root, int minimumMB)
{
    for (const ISV_CaptureCamera *camera : cameras) {
        if (!m_cameras.contains(camera))
            m_cameras.append(camera);
    }
    if (m_active)
        return;
    m_active = true;
    m_root = root;
    m_minimumMB = minimumMB;
    Log(GlobalLogger(),
        QStringLiteral("Free space on the disk of \"%1\" is below %2 MB: recording stops until it is back (cameras stopped: %3)")
            .arg(root)
            .arg(minimumMB)
            .arg(cameras.size()),
        lmtWarning);
}

void TSV_LowDiskStop::Forget(const ISV_CaptureCamera *camera)
{
    m_cameras.removeAll(camera);
}

QList<const ISV_CaptureCamera *> TSV_LowDiskStop::Resume()
{
    if (!m_active)
        return {};
    m_active = false;
    Log(GlobalLogger(),
        QStringLiteral("Free space on the disk of \"%1\" is back above %2 MB: recording goes on (cameras started: %3)")
            .arg(m_root)
            .arg(m_minimumMB + ResumeMarginMB)
            .arg(m_cameras.size()),
        lmtMessage);
    return std::exchange(m_cameras, {});
}

QString TSV_LowDiskStop::ReasonGet() const
{
    return QStringLiteral("Recording stopped: less than %1 MB free on the footage disk").arg(m_minimumMB);
}
