#pragma once

// The live pane of one camera on the Preview/Capture page, as far as USB and network cameras share
// it: the header with the camera's name, capture mode and a red "REC" mark while the camera
// captures; the toolbar and popup menu over one set of actions (start and stop, snapshot, on/off
// timer, record on motion, e-mail alert, information overlay, adjustments, configure, delete); the
// pane flags stored as the camera value "VWFlags"; the manual snapshot; the camera settings and
// time-table dialogs. What depends on the camera kind is reached through the virtual operations
// that each kind implements.
//
// A kind attaches its camera by taking over the camera's single-subscriber slots with TEventLink
// (the manager's two through CaptureManagerAttach, the camera's activation slot with a link of its
// own) and gives them back when it detaches, in any order. Main thread only; the thumbnails page
// makes each pane (its parent) and frees it through Release. It trusts no stored value: "VWFlags"
// is checked when read.

#include "Source/Controls/SV_PreviewWindow.h"
#include "Source/Engine/SV_CameraCaptureManager.h"
#include "xuLib/Common/EventLink.h"
#include "xuLib/GUI/Common/ImgListExt.h"

#include <QAction>
#include <QString>

#include <functional>
#include <memory>

class QDialog;
class QMenu;
class QToolButton;
class TfrmSV_TimeTableDialog;
class TSV_Catalogue;
class TSV_CameraSettingsWrapper;
class TSV_Snapshot;
class TSV_SnapshotQueue;

// A camera settings dialog as Configure uses it; each kind's dialog implements it.
class ISV_CameraPropertiesDialog
{
public:
    virtual ~ISV_CameraPropertiesDialog() = default;
    // The dialog window (shown modally; closed with Cancel when its pane goes).
    virtual QDialog &DialogGet() = 0;
    virtual void CameraSet(ISV_CaptureCamera *camera) = 0;
    // Fills the controls from the camera; stores them into it.
    virtual void Load() = 0;
    virtual void Save() = 0;
    // The dialog stored edits itself (Apply) since Load: the pane shows them however it closes.
    virtual bool AppliedGet() const = 0;
};

class TfrSV_VideoWindowCommon : public TfrSV_PreviewWindow
{
    Q_OBJECT

public:
    using TChangeEvent = std::function<void(TfrSV_VideoWindowCommon *pane)>;

    // Indices of the action image list.
    enum TActionImage {
        aiConfigure = 0,
        aiStart = 1,
        aiStartDisabled = 2,
        aiStop = 3,
        aiStopDisabled = 4,
        aiInfo = 5,
        aiCameraAdjust = 6,
        aiPreview = 7,
        aiMotion = 8,
        aiTimeTable = 9,
        aiSnapshot = 10,
        aiEmailAlert = 11,
    };

    explicit TfrSV_VideoWindowCommon(QWidget *parent = nullptr);
    ~TfrSV_VideoWindowCommon() override;

    // Stores the catalogue (not owned) and takes the snapshot button's mode from its gallery switch.
    void CatalogueSet(TSV_Catalogue *catalogue);
    // Raises when none was set.
    TSV_Catalogue *CatalogueGet() const;

    void ActionsEnable(bool on);
    // The manager's capturing state; false without a camera or manager (logged before a camera
    // is assigned).
    bool CapturingGet();
    QString TimeTableTextGet();
    void TimeTableTextSet(const QString &text);
    // The manager's OnTimeTableState while attached: the header, then the handler taken over.
    void TimeTableStateChanged(ISV_CaptureCamera &camera, bool blocked);
    bool RecordingMarkGet() const { return m_recordingMark; }
    void RecordingMarkSet(bool on);
    // The camera's snapshots cannot be saved: the header says so in place of the REC mark. slowDisk,
    // when not empty, tells that they are only skipped for a disk slower than the cameras (the
    // failure state's text, with its count): the badge then says so apart from a failing disk, and
    // the header's hint gives the text.
    bool SaveFailingGet() const { return m_saveFailing; }
    void SaveFailingSet(bool failing, const QString &slowDisk = QString());
    // What the header's badge says of the failure: "Recording fails", "Disk too slow", or nothing.
    QString SaveFailureBadgeGet() const;
    // The camera was stopped for lack of free space on the footage drive.
    bool LowDiskStopGet() const { return m_lowDiskStop; }
    void LowDiskStopSet(bool stopped);
    // The camera's alert mails cannot be sent: a badge beside the others.
    bool MailFailingGet() const { return m_mailFailing; }
    void MailFailingSet(bool failing);
    // The start/stop button and menu item become the stop command ("&Stop Camera") while active,
    // the start command ("&Start Camera") otherwise; the button is down while active.
    void StartStopControlSet(bool active);
    // Set or clear the bit, store the flags, then apply it.
    void PreviewFlagSet(bool on);
    void InfoFlagSet(bool on);
    int VWFlagsGet() const { return m_vwFlags; }
    // The camera value "Visible" through the settings wrapper.
    void Settings_VisibleSave(bool on);
    // The header again, then OnChange.
    void ChangedNotify();
    void OnChangeSet(TChangeEvent handler) { m_onChange = std::move(handler); }
    // A dialog of the pane is open (Release then waits for it).
    bool BusyGet() const { return m_busy; }
    // Set by Release: the pane is freed from the event loop once no command or dialog of it runs.
    bool ClosingGet() const { return m_closing; }
    void ClosingSet(bool value) { m_closing = value; }
    // The dialogs, or none before first use.
    ISV_CameraPropertiesDialog *PropertiesDialogFind() const { return m_propertiesDialog.get(); }
    TfrmSV_TimeTableDialog *TimeTableDialogFind() const { return m_timeTableDialog; }

    // The manual snapshot command: with a live snapshot, the click and the snapshot preview, which
    // saves through SnapshotSave.
    void SnapshotTake();
    // The preview's save routine: raises "Cannot save snapshot. Camera is not available" without a
    // camera; else the snapshot gets the file name, is marked manual and goes to the head of the
    // queue.
    void SnapshotSave(std::unique_ptr<TSV_Snapshot> snapshot, TSV_SnapshotQueue *queue, const QString &fileName);
    // The on/off timer command: the time-table dialog with the camera's schedule; OK stores it.
    void TimeTableShow();
    // The delete command: asks, and Yes deletes the camera.
    void DeleteExecute();

    // Virtual operations of the kinds.
    virtual void AdjustmentsShow() = 0;
    virtual TSV_CameraCaptureManagerBase *CaptureManagerGet() = 0;
    // The manager's OnCapturingChanged while attached: the recording mark, then the handler taken over.
    virtual void CapturingChanged(ISV_CaptureCamera &camera, bool capturing);
    virtual void CameraDelete() = 0;
    virtual QString DeleteConfirmTextGet();
    virtual bool EmailAlertsOnGet();
    virtual bool CameraAssigned() = 0;
    virtual QString CameraNameGet() = 0;
    virtual void CameraNameSet(const QString &name) = 0;
    virtual ISV_CaptureCamera *CameraObjectGet() = 0;
    virtual TSV_CameraSettingsWrapper *SettingsWrapperGet() = 0;
    // Shows the camera settings dialog; OK saves it; OK, or edits applied meanwhile, ChangedNotify.
    virtual void Configure();
    virtual void EmailAlertToggle() = 0;
    virtual bool RecordingMarkFilter(bool value);
    virtual void HeaderRepaint();
    // The kind's camera settings dialog, made once with the pane as parent.
    virtual std::unique_ptr<ISV_CameraPropertiesDialog> PropertiesDialogCreate() = 0;
    virtual void RecordingSet(bool on) = 0;
    virtual void RecordOnMotionToggle() = 0;
    virtual bool CameraAvailable() = 0;
    virtual TSV_SnapshotQueue &SnapshotQueueGet() = 0;
    // The header text of the camera's state.
    virtual void HeaderRefresh();
    virtual void ImagesLoad();
    // The camera's activation changes (or asks to): switches the start/stop control, then answers
    // what the handler the kind took over from the camera answers (ActiveChangedChained).
    virtual bool ActiveChanged(bool active);
    // Switches the picture on or off; false when that could not be done.
    virtual bool PreviewSet(bool on) = 0;
    virtual void InfoSet(bool on) = 0;
    virtual void FlagsSave();
    virtual void FlagsLoad();
    // Lets go of the camera and frees the pane later (ReleaseEnd): never while a command of the
    // pane, or a dialog of it, still runs.
    virtual void Release() = 0;
    virtual std::unique_ptr<TSV_Snapshot> LiveSnapshotGet() = 0;

    TImageList alActionsImages;
    QAction *actAdjustments;
    QAction *actDelete;
    QAction *actRecStart;
    QAction *actRecStop;
    QAction *actInfo;
    QAction *actConfigure;
    QAction *actPreview;
    QAction *actSnapshot;
    QAction *actRecordOnMotion;
    QAction *actEmailAlert;
    QAction *actTimeTable;

    QToolButton *sbtnConfigure;
    QToolButton *sbtnPreview;
    QToolButton *sbtnSnapshot;
    QToolButton *sbtnRecordOnMotion;
    QToolButton *sbtnEmailAlert;
    QToolButton *sbtnInfo;
    QToolButton *sbtnAdjustments;
    QToolButton *sbtnRecStart;
    QToolButton *sbtnTimeTable;

    QMenu *pmnVideo;
    QAction *miRecStart;
    QAction *miSnapshot;
    QAction *miTimeTable;
    QAction *miRecordOnMotion;
    QAction *miEmailAlert;
    QAction *miPreview;
    QAction *miInfo;
    QAction *miAdjustments;
    QAction *miConfigure;
    QAction *miDelete;

protected:
    // Takes the manager's OnCapturingChanged and OnTimeTableState over (CapturingChanged and
    // TimeTableStateChanged run first, then the handlers taken over); Detach gives them back.
    void CaptureManagerAttach(TSV_CameraCaptureManagerBase &manager);
    void CaptureManagerDetach();
    // The answer of the handler the kind took over from the camera's activation slot; true
    // without one.
    virtual bool ActiveChangedChained(bool active) = 0;
    // The REC mark (or that recording fails) after the base's caption.
    void HeaderTextDraw(QPainter &canvas, const QString &caption) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // The end of a kind's Release, the camera let go: closing and hidden; freed from the event loop,
    // or, with a dialog open, that dialog cancelled and the pane freed once it has returned.
    void ReleaseEnd();
    // A button that runs the action and follows its enabled and checked state, with its own hint.
    QToolButton *SpeedButtonMake(const char *name, QAction *action, const QString &hint);

private:
    void SnapshotButtonModeSet(bool gallery);
    void RecStartImagesUpdate();
    // Runs with the busy flag set, clearing it whatever happens; a pane released meanwhile is then
    // freed from the event loop.
    void BusyRun(const std::function<void()> &work);

    TSV_Catalogue *m_catalogue = nullptr;
    TChangeEvent m_onChange;
    bool m_recordingMark = false;
    bool m_saveFailing = false;
    QString m_slowDisk;
    bool m_lowDiskStop = false;
    bool m_mailFailing = false;
    bool m_busy = false;
    bool m_closing = false;
    int m_vwFlags = 3;
    // The start/stop control's current action.
    QAction *m_startStopAction = nullptr;
    TEventLink<void(ISV_CaptureCamera &, bool)> m_capturingChangedLink;
    TEventLink<void(ISV_CaptureCamera &, bool)> m_timeTableStateLink;
    std::unique_ptr<ISV_CameraPropertiesDialog> m_propertiesDialog;
    TfrmSV_TimeTableDialog *m_timeTableDialog = nullptr;
};
