#pragma once

// The capture engine's owner. Made by the main window for the program's life with its settings
// store and footage catalogue (both outlive the controller), it owns the USB and network camera
// lists, the snapshot, image and upload queues with their three workers, the e-mail sender, the
// remote-access settings, the command listener (made on first use), the data provider that
// answers the listener's data requests, and the start-up recovery of what a crash left of
// snapshots being saved (it runs once, beside the workers, over the footage folders loaded and those a
// writer was given up on earlier). Every camera that comes is wired to the queues, the
// catalogue and the e-mail sender (its capture timer's skips to the save failure state), and
// reported through the camera slots.
//
// Main thread only; the workers run on their own threads and never wait on it. Destruction (every
// orderly close ends here) stops the listener, stops every camera's timers, lets the processor and
// the writer store what the snapshot and image queues hold until CloseDrainMs after the close began
// (CloseBegin) while it serves their synchronised calls (past that no sync starts, and a writer still
// held by the disk SnapshotQueuesGiveUpMs later is given up), logs what was stored, left for the
// next start and never written, terminates and joins the other workers (aborting an upload in
// flight; a start-up recovery still held by the disk at the same time is given up and logged),
// takes the e-mail sender back from the catalogue, and then frees the rest. Outside input:
// none of its own (the listener's requests reach the data provider).

#include "Source/Engine/SV_Queue.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class TPL_CommandListener;
class TSV_Camera;
struct TSV_CloseCounts;
class TSV_Cameras;
class TSV_Catalogue;
class TSV_DataProvider;
class TSV_EmailSender;
class TSV_IPCameraBase;
class TSV_IPCameras;
class TSV_QueueProcessor;
class TSV_QueueUploadProcessor;
class TSV_QueueWriter;
class TSV_RemoteAccessSettings;
class TSV_SaveFailures;
class TSV_Settings;
class TSV_TemporaryRecovery;

class TSV_Controller
{
public:
    using TCameraEvent = std::function<void(TSV_Camera *camera, int index)>;
    using TIPCameraEvent = std::function<void(TSV_IPCameraBase &camera, int numberOrIndex)>;

    // How long a close lets the workers store what is queued: a session's end gives a program tens of
    // seconds, and a disk that keeps up needs far less.
    static constexpr int CloseDrainMs = 15000;

    // Makes the queues and starts their workers, makes the camera lists (no camera yet) and the
    // e-mail sender, loads the catalogue's, the sender's and the remote-access settings, then starts
    // the recovery of the footage folders' temporaries.
    TSV_Controller(TSV_Settings *settings, TSV_Catalogue *catalogue);
    ~TSV_Controller();

    TSV_Controller(const TSV_Controller &) = delete;
    TSV_Controller &operator=(const TSV_Controller &) = delete;

    // The close has begun (the main window goes): the bound of the save of what is queued counts from
    // the first call, and from then on the writer gets its batches' files to their names a round at a
    // time (TSV_QueueWriter::CloseBegin). The destructor calls it too.
    void CloseBegin();
    // Logs what the close did with the snapshots it had to store, as the counts stand, in the one
    // line the close logs (TSV_CloseCounts: stored since the save began, left for the next start,
    // never written; before the save began, the batch under way counts as left, but for its files
    // stored so far, and what is queued as never written). From any thread, for a process about to
    // end before the close has told them; false when no controller lives, or the counts were told
    // already (by the close, or an earlier call): the log holds them once. It takes a lock that the
    // close holds only while it tells them, never while it waits on a disk.
    static bool CloseCountsTell();

    // Main thread, once a second after the failure state's Check (the main window's tick): a writer
    // held by a disk that the failure state found silent, for a batch that writes to a folder that
    // is no footage folder any more (the user chose others), is given up
    // (TSV_QueueWriter::GiveUpHeld) and a new one takes the image queue over, so that snapshots
    // for the new folders never wait behind a call held on the old disk. One line logs what the
    // old one held (stored, left for the next start to recover, never written); its folders are
    // kept for the next start's recovery (TSV_RecoveryFolders). Nothing once the close began.
    void HeldWriterCheck();

    // Enumerates the USB cameras (again on later calls) and loads the network cameras once.
    void Start();
    // USB cameras plus network cameras.
    int CameraCountGet() const;
    TSV_Cameras &CamerasGet();
    TSV_IPCameras &IPCamerasGet();
    TSV_Catalogue *CatalogueGet() const { return m_catalogue; }
    TSV_Settings *SettingsGet() const { return m_settings; }
    TSV_RemoteAccessSettings &RemoteAccessSettingsGet();
    // Raises "Email sender is not assigned" when there is none.
    TSV_EmailSender &EmailSenderGet();
    // Made on first use.
    TSV_DataProvider &DataProviderGet();

    // Made on first use, suspended, for the remote-access settings' next command-channel host, their
    // port and client token, with its data requests routed to the data provider.
    TPL_CommandListener &ListenerGet();
    // Starts the listener's thread (making the listener first when needed).
    void ListenerStart();
    // Whether the listener was connected. A connected one is asked for a user disconnect (the close
    // request) and waited for; then the listener, connected or not, is freed.
    bool ListenerStop();
    bool ListenerAssigned() const { return bool(m_listener); }
    bool ListenerConnected() const;

    // Told on the main thread as the close starts storing what the queues hold (true) and as that
    // ends (false); in between any thread may read QueuedCount.
    void CloseDrainHandlerSet(std::function<void(bool draining)> handler) { m_onCloseDrain = std::move(handler); }
    // The snapshots waiting in the snapshot and image queues; any thread.
    int QueuedCount() const { return m_snapshotQueue->Count() + m_imageQueue->Count(); }

    TSV_SnapshotQueue &SnapshotQueueGet() { return *m_snapshotQueue; }
    // Whether snapshots can be saved, as the writer finds (read by the main window's timer).
    TSV_SaveFailures &SaveFailuresGet() { return *m_saveFailures; }
    TSV_SnapshotImageQueue &ImageQueueGet() { return *m_imageQueue; }
    TSV_SnapshotImageQueue &UploadQueueGet() { return *m_uploadQueue; }
    // The footage upload worker (its URL maker is replaced in tests).
    TSV_QueueUploadProcessor &UploadProcessorGet() { return *m_uploadProcessor; }

    void CameraAddedHandlerSet(TCameraEvent handler) { m_onCameraAdded = std::move(handler); }
    void CameraRemovedHandlerSet(TCameraEvent handler) { m_onCameraRemoved = std::move(handler); }
    // With the camera's number.
    void IPCameraAddedHandlerSet(TIPCameraEvent handler) { m_onIPCameraAdded = std::move(handler); }
    // With the index the list passes (-1).
    void IPCameraRemovedHandlerSet(TIPCameraEvent handler) { m_onIPCameraRemoved = std::move(handler); }

private:
    void CloseDrainTell(bool draining) noexcept;
    void CameraAdded(TSV_Camera *camera, int index);
    void CameraRemoved(TSV_Camera *camera, int index);
    void IPCameraAdded(TSV_IPCameraBase &camera, int cameraNumber);
    void IPCameraRemoved(TSV_IPCameraBase &camera, int index);

    std::optional<std::chrono::steady_clock::time_point> m_closeDeadline;
    TSV_Settings *m_settings;    // not owned
    TSV_Catalogue *m_catalogue;  // not owned
    std::unique_ptr<TSV_RemoteAccessSettings> m_remoteAccessSettings;
    std::unique_ptr<TSV_SnapshotImageQueue> m_imageQueue;
    std::unique_ptr<TSV_SnapshotImageQueue> m_uploadQueue;
    std::unique_ptr<TSV_SnapshotQueue> m_snapshotQueue;
    std::unique_ptr<TSV_SaveFailures> m_saveFailures;
    std::unique_ptr<TSV_QueueProcessor> m_processor;
    std::unique_ptr<TSV_QueueWriter> m_writer;
    std::unique_ptr<TSV_QueueUploadProcessor> m_uploadProcessor;
    std::unique_ptr<TSV_TemporaryRecovery> m_recovery;
    std::unique_ptr<TSV_Cameras> m_cameras;
    std::unique_ptr<TSV_IPCameras> m_ipCameras;
    std::unique_ptr<TSV_EmailSender> m_emailSender;
    std::unique_ptr<TPL_CommandListener> m_listener;
    std::unique_ptr<TSV_DataProvider> m_dataProvider;
    TCameraEvent m_onCameraAdded;
    TCameraEvent m_onCameraRemoved;
    TIPCameraEvent m_onIPCameraAdded;
    TIPCameraEvent m_onIPCameraRemoved;
    std::function<void(bool draining)> m_onCloseDrain;
};
