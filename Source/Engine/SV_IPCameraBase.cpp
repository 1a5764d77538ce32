#include "Source/Engine/SV_IPCameraBase.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Engine/SV_IPCameraAddress.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Engine/SV_Queue.h"
#include "xuLib/Common/StringStreamEx.h"

TSV_IPCameraBase::TSV_IPCameraBase(const QString &key, TSV_IPCameras &list, TSV_Settings &settings,
                                   const MjpegReader::Options &readerOptions)
    : m_list(list),
      m_key(key),
      m_cameraSettings(key, SV_Camera::TypeNetwork, &settings),
      m_cameraNumber(m_cameraSettings.IndexGet()),
      m_wrapper(SV_Camera::NameNetworkDefault, &m_cameraSettings),
      m_reader(readerOptions),
      m_manager(std::make_unique<TSV_IPCameraCaptureManager>(*this, m_cameraSettings))
{
    m_manager->CanCaptureHandlerSet([this](ISV_CaptureCamera &) { return StreamCapturingPossible(); });
    m_onGetSnapshot = [this](TSV_IPCameraBase &) { return StreamSnapshotGet(); };
    m_reader.setStatusHandler([this](int status) {
        const std::lock_guard lock(m_statusHandlerLock);
        if (m_onStreamStatus)
            m_onStreamStatus(status);
    });
    Load();
}

TSV_IPCameraBase::~TSV_IPCameraBase()
{
    // Waiting for the reader's and the receivers' threads serves main-thread calls, which may reach
    // this camera's manager: it goes last.
    m_reader.stop();
    m_detector.reset();
    m_manager.reset();
}

void TSV_IPCameraBase::Load()
{
    m_wrapper.Load();
    m_manager->Load();
}

QString TSV_IPCameraBase::ListKeyGet() const
{
    return m_wrapper.Name() + u'_' + m_key;
}

void TSV_IPCameraBase::ActiveSet(bool on)
{
    if (on == m_active)
        return;
    m_active = on;
    if (!m_onActiveChange || m_onActiveChange(*this, on)) {
        m_manager->Update();
        m_manager->CaptureTimerGet().EnabledSet(on);
        m_wrapper.ActiveSet(on);
    } else {
        m_active = false;
        m_onActiveChange(*this, false);
    }
    StreamUpdate();
    MotionDetectorUpdate();
}

void TSV_IPCameraBase::NameSet(const QString &name)
{
    m_list.Rename(*this, name);
}

TSV_MotionDetectorAxis &TSV_IPCameraBase::MotionDetectorGet()
{
    if (!m_detector) {
        m_detector = std::make_unique<TSV_MotionDetectorAxis>(m_wrapper.URL(), m_wrapper.Port());
        m_detector->CameraNumberSet(m_cameraNumber);
    }
    return *m_detector;
}

std::unique_ptr<TSV_Snapshot> TSV_IPCameraBase::SnapshotGet()
{
    return m_onGetSnapshot ? m_onGetSnapshot(*this) : nullptr;
}

void TSV_IPCameraBase::SnapshotQueueSet(TSV_Queue *queue)
{
    m_queue = queue;
    m_manager->CaptureTimerGet().QueueSet(queue);
}

TSV_Queue &TSV_IPCameraBase::SnapshotQueueGet()
{
    if (!m_queue)
        throw Exception(QStringLiteral("Network camera snapshot queue is not assigned"));
    return *m_queue;
}

QString TSV_IPCameraBase::VideoURLGet()
{
    const QString url = IPCameraURLMake(m_wrapper.URL(), m_wrapper.Port(), SV_IPCameraPath::Video);
    const QString parameters = m_list.AxisURLParamsGet();
    return parameters.isEmpty() ? url : url + u'?' + parameters;
}

QString TSV_IPCameraBase::PTZURLGet()
{
    return IPCameraURLMake(m_wrapper.URL(), m_wrapper.Port(), SV_IPCameraPath::PTZ);
}

QString TSV_IPCameraBase::SettingsPageURLGet()
{
    return IPCameraURLMake(m_wrapper.URL(), m_wrapper.Port(), SV_IPCameraPath::SettingsPage);
}

bool TSV_IPCameraBase::SameAddress(const QString &url1, int port1, const QString &url2, int port2)
{
    return url1.compare(url2, Qt::CaseInsensitive) == 0 && port1 == port2;
}

void TSV_IPCameraBase::StreamPlay()
{
    m_streamPlay = true;
    StreamUpdate();
}

void TSV_IPCameraBase::StreamStop()
{
    m_streamPlay = false;
    StreamUpdate();
}

void TSV_IPCameraBase::StreamStatusHandlerSet(MjpegReader::StatusHandler handler)
{
    const std::lock_guard lock(m_statusHandlerLock);
    m_onStreamStatus = std::move(handler);
}

bool TSV_IPCameraBase::StreamCapturingPossible() const
{
    const int status = m_reader.status();
    return (status & MjpegReader::StatusPictures) && !(status & MjpegReader::StatusConnecting);
}

std::unique_ptr<TSV_Snapshot> TSV_IPCameraBase::StreamSnapshotGet()
{
    const QByteArray jpeg = m_reader.currentPicture();
    if (jpeg.isEmpty())
        return nullptr;
    auto snapshot = std::make_unique<TSV_Snapshot>(m_cameraNumber, DateTimeNow());
    TStringStreamEx stream(jpeg);
    snapshot->LoadFromStream(stream);
    return snapshot;
}

void TSV_IPCameraBase::StreamUpdate()
{
    if (!m_active && !m_streamPlay) {
        m_reader.stop();
        return;
    }
    QByteArray url;
    try {
        url = VideoURLGet().toUtf8();
    } catch (const ESV_IPCameraAddress &error) {
        Log(GlobalLogger(), QStringLiteral("Network camera %1: %2").arg(m_wrapper.Name(), error.message()), lmtWarning);
    }
    m_reader.setSource(url, m_wrapper.UserName(), m_wrapper.Password());
    m_reader.play();
}

void TSV_IPCameraBase::MotionDetectorUpdate()
{
    const bool enabled = m_active && m_wrapper.MDL_Enabled();
    if (!enabled && !m_detector)
        return;
    TSV_MotionDetectorAxis &detector = MotionDetectorGet();
    if (enabled) {
        detector.AddressSet(m_wrapper.URL(), m_wrapper.Port());
        detector.CredentialsSet(m_wrapper.UserName(), m_wrapper.Password());
    }
    detector.EnabledSet(enabled);
}
