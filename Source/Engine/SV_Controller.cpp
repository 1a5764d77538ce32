/*
 * Builds and tears down the capture back end. It holds the snapshot, image and upload queues with
 * their worker threads, the USB and network camera lists, the e-mail sender and the recovery of
 * interrupted saves. The remote command listener and its data provider are made on demand. Each
 * added camera is wired to the queues, the shared save-failure state and the catalogue. Closing
 * runs in a fixed order: capture timers stop, the queues drain up to a deadline, then workers are
 * aborted and joined before what they use is freed. A process-wide record lets the close counts be
 * logged once.
 */
#include "Source/Engine/SV_Controller.h"

#include "Source/Alerts/SV_Email.h"
#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Engine/SV_CameraCaptureTimer.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_ControllerThread.h"
#include "Source/Engine/SV_DataProvider.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Engine/SV_QueueUploadProcessor.h"
#include "Source/Engine/SV_SaveFailures.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_RecoveryFolders.h"
#include "Source/Footage/SV_TemporaryRecovery.h"
#include "Source/PictoLink/PL_CommandListener.h"
#include "xuLib/Common/FileSystemExt.h"

#include <chrono>
#include <mutex>

namespace {

// What CloseCountsTell reads: the live controller's writer and queues (the writer outlives them
// when it is given up), until the counts are told.
struct TCloseCountsSource
{
    // Null before registration and once the counts were told; CloseCountsTell then returns false.
    const TSV_Controller *controller = nullptr;
    const TSV_QueueWriter *writer = nullptr;
    TSV_SnapshotQueue *snapshots = nullptr;
    TSV_SnapshotImageQueue *images = nullptr;
};
// Guards g_closeCounts. The constructor, HeldWriterCheck, CloseCountsTell and the destructor's
// drain callback all reach it.
std::mutex g_closeCountsLock;
TCloseCountsSource g_closeCounts;

// With g_closeCountsLock held.
void CloseCountsToldLocked(const TSV_CloseCounts &counts)
{
    CloseCountsLog(counts);
    // Clearing the record makes the counts be told at most once per registration.
    g_closeCounts = {};
}

// A camera's skips go to the failure state, which counts those of a silent disk in its end and
// hands the others back to the camera's own loss lines (the controller outlives its cameras).
TSV_CameraCaptureTimerBase::TSkipHandler SkipHandler(TSV_SaveFailures *failures, int cameraNumber)
{
    using TSkip = TSV_CameraCaptureTimerBase::TSkip;
    return [failures, cameraNumber](TSkip skip) {
        // Example: a Skipped event the failure state does not claim counts 1 of the camera's own,
        // plus what SkipsHandBack returns. An Ended event passes true to SkipsHandBack and adds
        // nothing of its own.
        const qint64 own = skip == TSkip::Skipped && !failures->SnapshotSkipped(cameraNumber) ? 1 : 0;
        return own + failures->SkipsHandBack(cameraNumber, skip == TSkip::Ended);
    };
}

} // namespace

TSV_Controller::TSV_Controller(TSV_Settings *settings, TSV_Catalogue *catalogue)
    : m_settings(settings), m_catalogue(catalogue)
{
    m_remoteAccessSettings = std::make_unique<TSV_RemoteAccessSettings>(m_settings);
    m_imageQueue = std::make_unique<TSV_SnapshotImageQueue>(m_settings);
    // A second image queue, worked on only by the upload processor; USB cameras get it as their
    // upload queue, network cameras get none.
    m_uploadQueue = std::make_unique<TSV_SnapshotImageQueue>(m_settings);
    m_uploadQueue->NameSet(QStringLiteral("Upload"));
    m_snapshotQueue = std::make_unique<TSV_SnapshotQueue>(m_settings);

    m_processor = std::make_unique<TSV_QueueProcessor>(*m_snapshotQueue, *m_imageQueue);
    m_processor->Start();
    // The failure state is made before the writer, which takes it by reference.
    m_saveFailures = std::make_unique<TSV_SaveFailures>();
    m_writer = std::make_unique<TSV_QueueWriter>(*m_imageQueue, *m_catalogue, *m_saveFailures);
    m_writer->Start();
    m_uploadProcessor = std::make_unique<TSV_QueueUploadProcessor>(*m_uploadQueue, *m_remoteAccessSettings);
    m_uploadProcessor->Start();

    // The handlers are set before Start enumerates, so no camera of the first enumeration misses
    // CameraAdded.
    m_cameras = std::make_unique<TSV_Cameras>(m_settings);
    m_cameras->CameraAddedHandlerSet([this](TSV_Camera *camera, int index) { CameraAdded(camera, index); });
    m_cameras->CameraRemovedHandlerSet([this](TSV_Camera *camera, int index) { CameraRemoved(camera, index); });
    m_ipCameras = std::make_unique<TSV_IPCameras>(*m_settings);
    m_ipCameras->AddedHandlerSet(
        [this](TSV_IPCameraBase &camera, int cameraNumber) { IPCameraAdded(camera, cameraNumber); });
    m_ipCameras->RemovedHandlerSet([this](TSV_IPCameraBase &camera, int index) { IPCameraRemoved(camera, index); });

    m_emailSender = std::make_unique<TSV_EmailSender>(m_settings);
    // The USB list only borrows the sender; the destructor frees the list before the sender.
    m_cameras->EmailSenderSet(m_emailSender.get());

    m_catalogue->Load();
    m_emailSender->Load();
    m_remoteAccessSettings->Load();

    // The folders in use first; those given up earlier are forgotten once it went through them.
    const TSV_RecoveryFolders earlier = RecoveryFoldersRead(*m_settings);
    m_recovery = std::make_unique<TSV_TemporaryRecovery>(QStringList{m_catalogue->Root()} + earlier.roots,
                                                         QStringList{m_catalogue->Snapshots()} + earlier.snapshots,
                                                         m_catalogue->WatermarkInsert());
    if (!earlier.Empty()) {
        // The earlier folders are forgotten only when the recovery completed, so an interrupted
        // pass leaves them for the next start.
        m_recovery->OnTerminateSet([settings = m_settings, earlier](TThread *recovery) {
            if (static_cast<TSV_TemporaryRecovery *>(recovery)->Completed())
                RecoveryFoldersForget(*settings, earlier);
        });
    }
    m_recovery->Start();

    const std::lock_guard lock(g_closeCountsLock);
    // Registered only once the writer and both queues exist, so CloseCountsTell never reads a null
    // pointer from a live record.
    g_closeCounts = {this, m_writer.get(), m_snapshotQueue.get(), m_imageQueue.get()};
}

void TSV_Controller::CloseBegin()
{
    // A second call, the destructor's included, keeps the first deadline.
    if (m_closeDeadline)
        return;
    m_closeDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CloseDrainMs);
    m_writer->CloseBegin();
}

void TSV_Controller::HeldWriterCheck()
{
    // While closing, the writer is not swapped, because the drain works on m_writer.
    if (m_closeDeadline)
        return;
    const QString root = PathBackslashRemove(m_catalogue->Root());
    const QString snapshots = m_catalogue->Snapshots().isEmpty() ? QString() : PathBackslashAdd(m_catalogue->Snapshots());
    // A manual snapshot's folder is an album of the manual-snapshots folder, or that folder itself.
    const auto gone = [&root, &snapshots](const QString &folder) {
        // A folder below the root but not equal to it counts as gone. Example: with root
        // D:\Footage and snapshots D:\Snaps\, D:\Snaps\Album is kept by the prefix test, while
        // E:\Old is gone.
        const QString below = PathBackslashRemove(folder);
        return below != root && (snapshots.isEmpty() || !PathBackslashAdd(below).startsWith(snapshots));
    };
    if (!m_writer->HeldOn(gone))
        return;
    // GiveUpHeld takes the writer, so m_writer stays empty until the replacement below is made and
    // started.
    const TSV_QueueWriter::TGivenUp held = TSV_QueueWriter::GiveUpHeld(std::move(m_writer));
    Log(GlobalLogger(),
        QStringLiteral("The disk of \"%1\" does not answer and is no footage folder any more: its snapshot writer is "
                       "given up, and snapshots are saved in \"%2\"; %3")
            .arg((held.roots + held.snapshots).join(QStringLiteral("\", \"")), root, held.counts.CountsText()),
        held.counts.LogType());
    m_writer = std::make_unique<TSV_QueueWriter>(*m_imageQueue, *m_catalogue, *m_saveFailures);
    m_writer->Start();
    {
        const std::lock_guard lock(g_closeCountsLock);
        // Updated only while this controller still owns the record, so a swap never brings back
        // counts that were already told.
        if (g_closeCounts.controller == this)
            g_closeCounts.writer = m_writer.get();
    }
    try {
        // A failure to store the folders is only logged; the new writer stays in place.
        RecoveryFoldersAdd(*m_settings, {held.roots, held.snapshots});
    } catch (const std::exception &error) {
        Log(GlobalLogger(), QStringLiteral("The folders to recover at the next start cannot be kept: ") +
                QString::fromUtf8(error.what()), lmtError);
    }
}

bool TSV_Controller::CloseCountsTell()
{
    const std::lock_guard lock(g_closeCountsLock);
    if (!g_closeCounts.controller)
        return false;
    // Reads through the registered pointers under the lock, then clears the record, so the
    // destructor's drain callback does not tell the counts again.
    CloseCountsToldLocked(SnapshotQueuesCloseCounts(*g_closeCounts.writer, *g_closeCounts.snapshots, *g_closeCounts.images));
    return true;
}

TSV_Controller::~TSV_Controller()
{
    // Sets the deadline that *m_closeDeadline below needs; if CloseBegin ran earlier, that earlier
    // deadline stands.
    CloseBegin();
    try {
        ListenerStop();
    } catch (const std::exception &error) {
        Log(GlobalLogger(), QStringLiteral("Command listener stop failed: ") + QString::fromUtf8(error.what()), lmtError);
    }
    // Capture stops first; then the processor and the writer store what is queued, up to the bound.
    {
        // The USB list's lock keeps cameras from being removed while their timers stop; the
        // network list has no lock.
        std::lock_guard lock(*m_cameras);
        for (int i = 0; i < m_cameras->CaptureManagerCount(); ++i)
            m_cameras->CaptureManagerGet(i).TimersStop();
    }
    for (int i = 0; i < m_ipCameras->CaptureManagerCount(); ++i)
        m_ipCameras->CaptureManagerGet(i).TimersStop();
    CloseDrainTell(true);
    // Told once: a process about to end may have told them already (CloseCountsTell).
    SnapshotQueuesDrain(*m_processor, m_writer, *m_snapshotQueue, *m_imageQueue,
                        [deadline = *m_closeDeadline] { return std::chrono::steady_clock::now() >= deadline; },
                        SnapshotQueuesGiveUpMs, [this](const TSV_CloseCounts &counts) {
                            const std::lock_guard lock(g_closeCountsLock);
                            if (g_closeCounts.controller == this)
                                CloseCountsToldLocked(counts);
                        });
    CloseDrainTell(false);
    // No worker may outlive what it touches: the other two are told at once, so the joins take one
    // wait on a queue's event at most, and the upload in flight is aborted.
    m_uploadProcessor->Abort();
    m_recovery->Terminate();
    m_uploadProcessor.reset();
    m_writer.reset();
    m_processor.reset();
    // The recovery stops between folders; a disk that holds it past the bound is not waited for.
    if (!m_recovery->WaitUntil(*m_closeDeadline + std::chrono::milliseconds(SnapshotQueuesGiveUpMs))) {
        Log(GlobalLogger(),
            QStringLiteral("Closing: the recovery of interrupted saves waits for the disk; the next start takes it up again"),
            lmtWarning);
        TThread::GiveUp(std::move(m_recovery));
    }
    m_recovery.reset();
    // The catalogue outlives the controller: it must not keep the sender about to be freed.
    if (m_catalogue->EmailSenderFind() == m_emailSender.get())
        m_catalogue->EmailSenderSet(nullptr);
    // The data provider, made over this controller, goes before the lists and the sender.
    m_dataProvider.reset();
    m_ipCameras.reset();
    // Freeing the USB list removes its cameras through CameraRemoved, which still uses
    // m_emailSender, so the sender is freed after it.
    m_cameras.reset();
    m_emailSender.reset();
    m_remoteAccessSettings.reset();
    // The queues go last, after every camera, worker and list that held pointers to them.
    m_snapshotQueue.reset();
    m_imageQueue.reset();
    m_uploadQueue.reset();
}

void TSV_Controller::CloseDrainTell(bool draining) noexcept
{
    if (!m_onCloseDrain)
        return;
    // The function is noexcept and runs in the destructor, so a failure of the owner's callback is
    // logged, not raised.
    try {
        m_onCloseDrain(draining);
    } catch (const std::exception &error) {
        Log(GlobalLogger(), QStringLiteral("Close: ") + QString::fromUtf8(error.what()), lmtError);
    }
}

void TSV_Controller::Start()
{
    m_cameras->Start();
    m_ipCameras->LoadOnce();
}

int TSV_Controller::CameraCountGet() const
{
    return m_cameras->CountGet() + m_ipCameras->CountGet();
}

TSV_Cameras &TSV_Controller::CamerasGet()
{
    return *m_cameras;
}

TSV_IPCameras &TSV_Controller::IPCamerasGet()
{
    return *m_ipCameras;
}

TSV_RemoteAccessSettings &TSV_Controller::RemoteAccessSettingsGet()
{
    return *m_remoteAccessSettings;
}

TSV_EmailSender &TSV_Controller::EmailSenderGet()
{
    if (!m_emailSender)
        throw Exception(QStringLiteral("Email sender is not assigned"));
    return *m_emailSender;
}

TSV_DataProvider &TSV_Controller::DataProviderGet()
{
    // Made on first use, also from the listener's request handlers.
    if (!m_dataProvider)
        m_dataProvider = std::make_unique<TSV_DataProvider>(*this);
    return *m_dataProvider;
}

TPL_CommandListener &TSV_Controller::ListenerGet()
{
    if (!m_listener) {
        // ServerHostNext runs each time a new listener is built, before the token, port and host
        // are read.
        m_remoteAccessSettings->ServerHostNext();
        auto listener = std::make_unique<TPL_CommandListener>(
            m_remoteAccessSettings->TokenGet(), m_remoteAccessSettings->ServerPort(),
            m_remoteAccessSettings->ServerHostGet());
        listener->OnCameraImageInfo = [this](TPL_CameraImageRequest &request, TPL_CameraImageResponse &response) {
            return DataProviderGet().CameraImageFill(request, response);
        };
        listener->OnCamerasInfo = [this](TPL_CamerasInfoResponse &response) {
            return DataProviderGet().CamerasInfoFill(response);
        };
        listener->OnEmailAlertImage = [this](TPL_EmailAlertImageRequest &request, TPL_CameraImageResponse &response) {
            return DataProviderGet().EmailAlertImageFill(request, response);
        };
        listener->OnEmailAlertSettingsLoad = [this](TPL_EmailAlertSettingsResponse &response) {
            DataProviderGet().EmailAlertSettingsFill(response);
        };
        listener->OnEmailAlertSettingsSave = [this](TPL_EmailAlertSettingsSaveRequest &request,
                                                    TPL_StatusResponse &response) {
            DataProviderGet().EmailAlertSettingsSave(request, response);
        };
        m_listener = std::move(listener);
    }
    return *m_listener;
}

void TSV_Controller::ListenerStart()
{
    ListenerGet().Start();
}

bool TSV_Controller::ListenerStop()
{
    // A listener that is not connected is freed without a disconnect or a wait; the result tells
    // which case it was.
    const bool connected = ListenerConnected();
    if (connected) {
        m_listener->Disconnect();
        m_listener->Terminate();
        m_listener->WaitFor();
    }
    // Freed as a thread: also safe from inside one of the listener's own event slots.
    TThread::Free(std::move(m_listener));
    return connected;
}

bool TSV_Controller::ListenerConnected() const
{
    return m_listener && m_listener->IsConnected();
}

void TSV_Controller::CameraAdded(TSV_Camera *camera, int index)
{
    camera->SnapshotQueueSet(m_snapshotQueue.get());
    camera->UploadQueueSet(m_uploadQueue.get());
    const int number = camera->CameraNumberGet();
    {
        // Its timer ticks on the main thread, under the camera's lock.
        std::lock_guard lock(*camera);
        camera->ManagerGet().CaptureTimerGet().SkippedHandlerSet(SkipHandler(m_saveFailures.get(), number));
    }
    // The sender gets the camera's stored last e-mail time under the camera's number text;
    // CameraRemoved writes the sender's value back.
    m_emailSender->LastEmailSentSet(TSV_CatalogueBase::CameraNumberToStr(number),
                                    camera->EmailAlertsGet().LastEmailSentGet());
    // The cast gives the initializer list a single element type for both detectors, recording and
    // e-mail alert.
    for (TSV_MotionDetector *detector :
         {&camera->RecordingDetectorGet(), static_cast<TSV_MotionDetector *>(&camera->EmailAlertDetectorGet())}) {
        detector->CatalogueSet(m_catalogue);
        detector->CameraNumberSet(number);
    }
    if (m_onCameraAdded)
        m_onCameraAdded(camera, index);
}

void TSV_Controller::CameraRemoved(TSV_Camera *camera, int index)
{
    if (m_onCameraRemoved)
        m_onCameraRemoved(camera, index);
    // The owner hears of the removal before the camera is stopped; the last e-mail time is saved
    // after.
    camera->Stop();
    camera->EmailAlertsGet().LastEmailSentWrite(
        m_emailSender->LastEmailSentGet(TSV_CatalogueBase::CameraNumberToStr(camera->CameraNumberGet())));
}

void TSV_Controller::IPCameraAdded(TSV_IPCameraBase &camera, int cameraNumber)
{
    camera.SnapshotQueueSet(m_snapshotQueue.get());
    // Before the camera is switched on: its timer does not tick yet.
    camera.CaptureManagerGet().CaptureTimerGet().SkippedHandlerSet(SkipHandler(m_saveFailures.get(), cameraNumber));
    TSV_MotionDetectorAxis &detector = camera.MotionDetectorGet();
    detector.CatalogueSet(m_catalogue);
    detector.CameraNumberSet(cameraNumber);
    // The owner's handler runs only after the camera is wired to the queue, the failure state and
    // the catalogue.
    if (m_onIPCameraAdded)
        m_onIPCameraAdded(camera, cameraNumber);
}

void TSV_Controller::IPCameraRemoved(TSV_IPCameraBase &camera, int index)
{
    if (m_onIPCameraRemoved)
        m_onIPCameraRemoved(camera, index);
}
