/*
 * A USB camera that builds and owns its capture graph, settings, detectors, capture manager and
 * format lists, and runs its starts, stops and format changes. Operations that may connect the
 * camera hold the list's lock and then the camera's; others hold only the camera's lock, through
 * Lock and Unlock. Activation goes ActiveSet, StartFirst, ConnectAndStart, Start; a failure there
 * or in FormatSet leaves the graph stopped and disconnected, the camera inactive, and the failure
 * raised. The destructor frees the parts one by one, and several queries check for a part already
 * freed.
 */
#include "Source/Engine/SV_Camera.h"

#include "Source/Alerts/SV_Email.h"
#include "Source/Base/SV_Global.h"
#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Queue.h"

#include <limits>
#include <mutex>
#include <utility>

namespace {

// Clears the flag however the scope ends.
class FlagScope
{
public:
    // Used by ResolutionSet so the changing flag clears even when FormatSet raises.
    explicit FlagScope(bool &flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

private:
    bool &m_flag;
};

// The stored "Resolution" when it is a packed resolution.
std::optional<TSV_Resolution> StoredResolution(const QString &text)
{
    bool number = false;
    const qlonglong value = text.toLongLong(&number);
    // Text that is no number, is negative or is above the type's maximum gives nothing; "abc" or
    // "-1" therefore fall to the default in Load.
    if (!number || value < 0 || value > qlonglong(std::numeric_limits<TSV_Resolution>::max()))
        return std::nullopt;
    return TSV_Resolution(value);
}

} // namespace

TSV_Camera::TListThenCameraLock::TListThenCameraLock(TSV_Camera &camera) : m_camera(camera)
{
    if (m_camera.m_cameras)
        m_camera.m_cameras->Lock();
    m_camera.Lock();
}

TSV_Camera::TListThenCameraLock::~TListThenCameraLock()
{
    m_camera.Unlock();
    if (m_camera.m_cameras)
        m_camera.m_cameras->Unlock();
}

TSV_Camera::TSV_Camera(TSV_Cameras *cameras, TSV_Settings *settings, const TMoniker &moniker)
    : TDS_Camera(moniker), m_cameras(cameras)
{
    // The graph comes first because the detectors take its sample grabber; settings come before
    // every part that reads them; the stream formats come from the capture pin's capabilities and
    // fill the resolutions; Load runs last, as it reads every part and may start the camera.
    m_captureGraph = std::make_unique<TSV_CameraCaptureGraph>(*this);
    m_cameraSettings = std::make_unique<TSV_CameraSettings>(DisplayNameGet(), SV_Camera::TypeUSB, settings);
    m_wrapper = std::make_unique<TSV_CameraSettingsWrapper>(FriendlyNameGet(), m_cameraSettings.get());
    TDS_SampleGrabber &grabber = m_captureGraph->GrabberGet();
    m_recordingDetector = std::make_unique<TSV_MotionDetector>(&grabber, m_cameraSettings.get());
    // The handlers capture this; they stay valid because the destructor frees the detectors before
    // the parts they use.
    m_recordingDetector->CalibratingChangedHandlerSet(
        [this](TSV_MotionDetector *detector) { CalibratingChanged(*detector); });
    m_recordingDetector->MotionChangedHandlerSet([this](TSV_MotionDetector *, bool motion) { MotionChanged(motion); });
    m_emailAlertDetector = std::make_unique<TSV_MotionDetector_EA>(&grabber, m_cameraSettings.get());
    m_manager = std::make_unique<TSV_CameraCaptureManager>(*this, *m_cameraSettings);
    m_resolutions = std::make_unique<TSV_CameraImageResolutions>(*this);
    m_emailAlerts = std::make_unique<TSV_CameraEmailAlerts>(*this);
    m_streamFormats =
        std::make_unique<TSV_CameraStreamFormats>(&CapturePin()->StreamConfigGet().CapabilitiesGet(), false);
    m_resolutions->Fill(*m_streamFormats);
    m_captureGraph->Build();
    Load();
}

TSV_Camera::~TSV_Camera()
{
    // Nothing here may raise: the list frees cameras from its notifications.
    try {
        Stop();
    } catch (const std::exception &e) {
        Log(GlobalLogger(), QStringLiteral("%1: %2").arg(NameGet(), QString::fromUtf8(e.what())), lmtError);
    }
    // The frame skipper is stopped on its own, before any part is freed.
    m_captureGraph->FrameSkipperGet().Stop();
    m_emailAlerts.reset();
    m_resolutions.reset();
    m_streamFormats.reset();
    // The detectors' last lines are written; their threads, whose motion deliveries use the
    // manager, end before it goes.
    for (TSV_MotionDetector *detector :
         {static_cast<TSV_MotionDetector *>(m_emailAlertDetector.get()), m_recordingDetector.get()}) {
        try {
            detector->EnabledSet(false);
        } catch (const std::exception &e) {
            Log(GlobalLogger(), QStringLiteral("%1: %2").arg(NameGet(), QString::fromUtf8(e.what())), lmtError);
        }
    }
    m_emailAlertDetector.reset();
    m_recordingDetector.reset();
    m_manager.reset();
    m_wrapper.reset();
    m_cameraSettings.reset();
    m_captureGraph.reset();
}

void TSV_Camera::Load()
{
    const TListThenCameraLock lock(*this);
    m_cameraNumber = m_cameraSettings->IndexGet();
    m_recordingDetector->Load();
    m_emailAlertDetector->Load();
    m_manager->Load();
    m_emailAlerts->Load();
    m_captureGraph->FrameSkipperGet().Load();
    m_wrapper->Load();
    NameSet(m_wrapper->Name());
    const std::optional<TSV_Resolution> stored =
        StoredResolution(m_cameraSettings->ValuesGet().Value(SV_Camera::Resolution));
    // A stored value that is no number, or one the device does not support, gives
    // SV_ResolutionDefault; ResolutionSet then does nothing when it equals the current resolution.
    ResolutionSet(stored && m_resolutions->IsSupported(*stored) ? *stored : SV_ResolutionDefault);
    try {
        // With true this may raise what ConnectAndStart raised.
        ActiveSet(m_wrapper->Active());
    } catch (const std::exception &) {
        // Logged where it failed; the camera stays listed, inactive, for the user to start.
    }
}

void TSV_Camera::ActiveSet(bool on)
{
    const TListThenCameraLock lock(*this);
    if (on == m_active)
        return;
    // The flag is set before starting; on a failure StartFirst clears it and raises, so the
    // manager, wrapper and handler calls below are not reached.
    m_active = on;
    if (on)
        StartFirst();
    else if (!m_captureGraph->VideoWindowGet()) {
        Stop();
        m_captureGraph->Disconnect();
    }
    m_manager->Update();
    m_wrapper->ActiveSet(on);
    if (m_onActiveChanged)
        m_onActiveChanged(this, on);
}

void TSV_Camera::StartFirst()
{
    try {
        ConnectAndStart();
    } catch (...) {
        m_active = false;
        m_wrapper->ActiveSet(false);
        throw;
    }
}

void TSV_Camera::ConnectAndStart()
{
    // The inner handlers only log the Exception kind and raise it again; the outer one cleans up
    // after an exception of any type.
    try {
        try {
            m_captureGraph->Connect();
        } catch (const Exception &e) {
            Log(GlobalLogger(), QStringLiteral("CaptureGraph.Connect error: ") + e.message(), lmtError);
            throw;
        }
        try {
            Start();
        } catch (const Exception &e) {
            Log(GlobalLogger(), QStringLiteral("CaptureGraph.Run error: ") + e.message(), lmtError);
            throw;
        }
    } catch (...) {
        Stop();
        m_captureGraph->Disconnect();
        throw;
    }
}

void TSV_Camera::Start()
{
    // std::lock_guard takes the camera's own Lock and Unlock.
    std::lock_guard lock(*this);
    if (!m_captureGraph->Run())
        throw EDS_Error(m_captureGraph->GraphGet().ErrorText());
    // Reached only when Run succeeded.
    m_manager->CaptureTimerGet().EnabledSet(true);
}

void TSV_Camera::Stop()
{
    std::lock_guard lock(*this);
    m_manager->CaptureTimerGet().EnabledSet(false);
    m_captureGraph->Stop();
    // A stopped camera delivers no frames to be paced by.
    CaptureTimersArm();
}

void TSV_Camera::NameSet(const QString &name)
{
    std::lock_guard lock(*this);
    TDS_Camera::NameSet(name);
    m_wrapper->NameSet(name);
}

TDS_MediaType TSV_Camera::FormatGet()
{
    if (m_format)
        return *m_format;
    return CapturePin()->StreamConfigGet().FormatGet();
}

void TSV_Camera::FormatSet(const TDS_MediaType &mediaType)
{
    const TListThenCameraLock lock(*this);
    if (!mediaType.IsAssigned())
        return;
    try {
        if (FormatGet().Equals(*mediaType.Record()))
            return;
    } catch (const EDS_Error &) {
        // No format yet: this one is new.
    }
    TDS_StreamPin *capture = CapturePin();
    const bool connected = capture->IsConnected();
    // Only a connected pin is stopped and disconnected to take the format; an unconnected one
    // takes it and stays unconnected.
    if (connected) {
        Stop();
        m_captureGraph->Disconnect();
    }
    capture->StreamConfigGet().FormatSet(&mediaType);
    // Kept so FormatGet returns it instead of reading the pin.
    m_format = mediaType;
    if (!connected)
        return;
    try {
        ConnectAndStart();
    } catch (...) {
        // Stopped now: an active camera says so.
        if (m_active) {
            m_active = false;
            m_manager->Update();
            m_wrapper->ActiveSet(false);
            if (m_onActiveChanged)
                m_onActiveChanged(this, false);
        }
        // On failure the pin and m_format still hold the new format.
        throw;
    }
}

TSV_Resolution TSV_Camera::ResolutionGet()
{
    try {
        return ResolutionOf(FormatGet());
    } catch (const EDS_Error &) {
        // An EDS_Error from FormatGet means there is no format.
        return 0;
    }
}

void TSV_Camera::ResolutionSet(TSV_Resolution resolution)
{
    const TListThenCameraLock lock(*this);
    if (resolution == ResolutionGet() || !m_resolutions->IsSupported(resolution))
        return;
    const TDS_MediaType *format = m_streamFormats->MediaTypeOf(resolution);
    // A supported resolution without a matching media type changes nothing and is not stored.
    if (!format)
        return;
    const FlagScope changing(m_resolutionChanging);
    FormatSet(*format);
    // Reached only when FormatSet did not raise, so a failed change stores nothing.
    m_cameraSettings->IntegerWrite(SV_Camera::Resolution, resolution);
}

std::int64_t TSV_Camera::BandwidthGet()
{
    try {
        TDS_StreamPin *capture = CapturePin();
        if (!capture || !capture->IsConnected())
            return 0;
        TDS_SourceBin &source = SourceBinGet();
        // The rate measured, not held within the reported range: this is what the hub carries.
        const REFERENCE_TIME duration = source.FrameDurationGet();
        // Guards the division below.
        if (duration <= 0)
            return 0;
        // Frames per second, rounded, times bytes per frame; example: a duration that gives 30
        // frames a second with 100000-byte frames yields 3000000.
        return DS_DivRound(DS_UnitsPerSecond, duration) * source.AverageFrameSizeGet();
    } catch (const EDS_Error &) {
        return 0;
    }
}

TSV_BandwidthQuery TSV_Camera::BandwidthQueryGet()
{
    std::lock_guard lock(*this);
    TSV_CameraCaptureTimer &timer = m_manager->CaptureTimerGet();
    // The timer's interval in milliseconds is converted to the library's time units.
    return {ResolutionGet(), timer.IntervalGet(timer.Mode()) * DS_UnitsPerMs, m_resolutionChanging};
}

void TSV_Camera::SnapshotQueueSet(TSV_Queue *queue)
{
    std::lock_guard lock(*this);
    m_manager->CaptureTimerGet().QueueSet(queue);
}

void TSV_Camera::UploadQueueSet(TSV_Queue *queue)
{
    std::lock_guard lock(*this);
    m_manager->UploadTimerGet().QueueSet(queue);
}

TSV_MotionDetector &TSV_Camera::MotionDetectorGet()
{
    // The recording detector in every timer mode except continuous.
    if (m_manager->CaptureTimerGet().Mode() != TSV_CameraCaptureTimerBase::ModeContinuous)
        return *m_recordingDetector;
    return *m_emailAlertDetector;
}

void TSV_Camera::ActiveChangedHandlerSet(TActiveChangedEvent handler)
{
    ActiveChangedHandlerExchange(std::move(handler));
}

TSV_Camera::TActiveChangedEvent TSV_Camera::ActiveChangedHandlerExchange(TActiveChangedEvent handler)
{
    std::lock_guard lock(*this);
    return std::exchange(m_onActiveChanged, std::move(handler));
}

void TSV_Camera::CaptureTimersArm()
{
    std::lock_guard lock(*this);
    m_manager->CaptureTimerGet().TimerArm();
    m_manager->UploadTimerGet().TimerArm();
}

QString TSV_Camera::CapabilitiesDescriptionGet()
{
    try {
        return CapturePin()->StreamConfigGet().CapabilitiesGet().DescriptionGet();
    } catch (const EDS_Error &) {
        return QString();
    }
}

std::unique_ptr<TSV_Snapshot> TSV_Camera::SnapshotGet()
{
    return m_captureGraph->SnapshotGet();
}

bool TSV_Camera::GraphRunning()
{
    return m_captureGraph->IsRunning();
}

qint64 TSV_Camera::FrameDurationGet()
{
    try {
        const REFERENCE_TIME duration = SourceBinGet().FrameDurationGet();
        return duration > 0 ? FrameDurationClamp(duration) : 0;
    } catch (const EDS_Error &) {
        return 0;
    }
}

bool TSV_Camera::FrameSkipperPassed()
{
    return m_captureGraph->FrameSkipperGet().Passed();
}

bool TSV_Camera::EmailAlertsEnabled()
{
    // The null check covers the destructor's early reset of the e-mail alerts.
    return m_emailAlerts && m_emailAlerts->EnabledGet();
}

void TSV_Camera::EmailAlertsEnabledSet(bool value)
{
    if (m_emailAlerts)
        m_emailAlerts->EnabledSet(value);
}

bool TSV_Camera::EmailSenderEnabled()
{
    // False without a list or without a sender.
    TSV_EmailSender *sender = m_cameras ? m_cameras->EmailSenderFind() : nullptr;
    return sender && sender->Enabled();
}

void TSV_Camera::EmailSnapshotsBufferClear()
{
    if (TSV_EmailSender *sender = m_cameras ? m_cameras->EmailSenderFind() : nullptr)
        sender->SnapshotsBufferClear(CameraNumberToStr(unsigned(m_cameraNumber)));
}

bool TSV_Camera::MotionDetected()
{
    // Null only while the camera is being freed, when a pending tick may still ask.
    return m_recordingDetector && m_recordingDetector->MotionGet();
}

void TSV_Camera::MotionDetectorEnabledSet(bool value)
{
    if (m_recordingDetector)
        m_recordingDetector->EnabledSet(value);
}

bool TSV_Camera::EmailAlertMotionDetected()
{
    return m_emailAlertDetector && m_emailAlertDetector->MotionGet();
}

void TSV_Camera::EmailAlertDetectorUpdate()
{
    if (m_emailAlertDetector)
        m_emailAlertDetector->EnabledSet(m_active && EmailAlertsEnabled() && EmailSenderEnabled());
}

void TSV_Camera::MotionChanged(bool motion)
{
    std::lock_guard lock(*this);
    // Only a change is passed on to the manager.
    if (motion != m_manager->CapturingGet())
        m_manager->CapturingSet(motion);
}

void TSV_Camera::CalibratingChanged(TSV_MotionDetector &detector)
{
    std::lock_guard lock(*this);
    // Calibrating while capturing on motion stops the capture; nothing here starts it again, a
    // later motion change does so through MotionChanged.
    if (m_manager->CaptureTimerGet().Mode() == TSV_CameraCaptureTimerBase::ModeOnMotion && m_manager->CapturingGet()
        && detector.CalibratingGet())
        m_manager->CapturingSet(false);
}
