/*
 * Builds the frame shared by every camera pane: the toolbar actions, the bottom bar of buttons,
 * the right-click menu and the painted header with its REC mark and warning badges, while the
 * virtual methods it calls supply the camera-specific work. Each action's trigger goes to one of
 * those virtuals; the buttons and menu items only copy their action's enabled, checked and visible
 * state and trigger it back. Commands that open modal dialogs run inside BusyRun, and ReleaseEnd
 * works with that. If a command is still running, the pane is deleted only when BusyRun's guard
 * runs after the command returns. Otherwise it is deleted through deleteLater. The header state
 * setters repaint only when a value really changes.
 */
#include "Source/Forms/Cameras/SV_VideoWindowCommon.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Controls/SV_ClickSound.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Footage/SV_AlbumGallery.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Snapshot.h"
#include "Source/Forms/Cameras/SV_TimeTableDialog.h"
#include "Source/Forms/Cameras/SV_VideoWindowRules.h"
#include "Source/Forms/Footage/SV_ManualSnapshotPreview.h"
#include "Source/Resources/SV_Resources.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/FormsExt.h"
#include "xuLib/GUI/Common/HintsExt.h"
#include "xuLib/GUI/Common/SkinExt.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QStatusTipEvent>
#include <QToolButton>

#include <array>
#include <utility>

namespace {

// The action is a child of parent, so Qt frees it with the parent. An empty hint leaves the action
// without one.
QAction *ActionMake(QObject *parent, const char *name, const QString &caption, const QString &hint,
                    bool checkable = false)
{
    auto *action = new QAction(caption, parent);
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(checkable);
    if (!hint.isEmpty())
        HintSet(action, hint);
    return action;
}

// A menu item that runs the action and follows its enabled, checked and visible state.
QAction *MenuItemMake(QMenu *menu, const char *name, const QString &caption, QAction *action)
{
    auto *item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    item->setCheckable(action->isCheckable());
    // Copies the action's state onto the item: once now so that the item starts in step, then
    // again on every changed signal of the action.
    const auto follow = [item, action] {
        item->setEnabled(action->isEnabled());
        item->setChecked(action->isChecked());
        item->setVisible(action->isVisible());
    };
    follow();
    QObject::connect(action, &QAction::changed, item, follow);
    // The action may delete the camera, and with it the pane, the menu and the item.
    QObject::connect(item, &QAction::triggered, action, [item = QPointer<QAction>(item), action] {
        // Triggering the item's own check toggles it apart from the action, so after the trigger
        // the item is checked again from the action. The QPointer stops this when the trigger
        // deleted the item.
        action->trigger();
        if (item)
            item->setChecked(action->isChecked());
    });
    return item;
}

// An index at or past the list's count gives an empty icon, not a read outside the list.
QIcon ImageIcon(const TImageList &images, int index)
{
    return index < images.Count() ? QIcon(QPixmap::fromImage(images.Image(index))) : QIcon();
}

// The names of the toolbar images, in image-list order; each is "<name>16" in the resources.
const char *const ActionImageNames[] = {"Configure", "Start",  "Start",     "Stop",     "Stop",     "Info",
                                        "CameraAdjust", "Preview", "Motion", "TimeTable", "Snapshot", "EmailAlert"};

constexpr int PaneDesignWidth = 328;
constexpr int PaneDesignHeight = 296;

} // namespace

TfrSV_VideoWindowCommon::TfrSV_VideoWindowCommon(QWidget *parent)
    : TfrSV_PreviewWindow(parent),
      alActionsImages(QSize(16, 16)),
      actAdjustments(ActionMake(this, "actAdjustments", QStringLiteral("actAdjustments"),
                                QStringLiteral("Adjust Camera Properties (Brightness, Contrast, etc.)"))),
      actDelete(ActionMake(this, "actDelete", QStringLiteral("Delete"), QString())),
      actRecStart(ActionMake(this, "actRecStart", QStringLiteral("&Start Rec"), QStringLiteral("Start Recording"))),
      actRecStop(ActionMake(this, "actRecStop", QStringLiteral("&Stop Rec"), QStringLiteral("Stop Recording"))),
      actInfo(ActionMake(this, "actInfo", QStringLiteral("actInfo"), QStringLiteral("Show Info|Show Information On-Screen"),
                         true)),
      actConfigure(ActionMake(this, "actConfigure", QStringLiteral("actConfigure"),
                              QStringLiteral("Configure|Configure camera recording parameters"))),
      actPreview(ActionMake(this, "actPreview", QStringLiteral("actPreview"),
                            QStringLiteral("Toggle Camera Preview On/Off"), true)),
      actSnapshot(ActionMake(this, "actSnapshot", QStringLiteral("actSnapshot"),
                             QStringLiteral("Grab a single snapshot from Camera and store for future reference"))),
      actRecordOnMotion(ActionMake(this, "actRecordOnMotion", QStringLiteral("actRecordOnMotion"),
                                   QStringLiteral("Record on Motion On/Off"), true)),
      actEmailAlert(ActionMake(this, "actEmailAlert", QStringLiteral("actEmailAlert"),
                               QStringLiteral("E-Mail Motion Alert"), true)),
      actTimeTable(ActionMake(this, "actTimeTable", QStringLiteral("actTimeTable"),
                              QStringLiteral("Timer|Set Default Times For Recordin")))
{
    // The designed size: the Preview/Capture page lays its grid out in cells of it.
    resize(320, 260);
    // The actions above are made in the initializer list, so they all exist before the connections
    // and buttons below use them.
    setObjectName(QStringLiteral("frSV_VideoWindowCommon"));
    // The preview cannot be switched off here.
    actPreview->setVisible(false);

    // Each action's trigger calls a virtual or flag setter, so a subclass decides what the command
    // does. Adjustments also runs under BusyRun.
    connect(actAdjustments, &QAction::triggered, this, GuardedSlot([this] { BusyRun([this] { AdjustmentsShow(); }); }));
    connect(actDelete, &QAction::triggered, this, GuardedSlot([this] { DeleteExecute(); }));
    connect(actRecStart, &QAction::triggered, this, GuardedSlot([this] { RecordingSet(true); }));
    connect(actRecStop, &QAction::triggered, this, GuardedSlot([this] { RecordingSet(false); }));
    connect(actInfo, &QAction::triggered, this, GuardedSlot([this] { InfoFlagSet(actInfo->isChecked()); }));
    connect(actConfigure, &QAction::triggered, this, GuardedSlot([this] { Configure(); }));
    connect(actPreview, &QAction::triggered, this, GuardedSlot([this] { PreviewFlagSet(actPreview->isChecked()); }));
    connect(actRecordOnMotion, &QAction::triggered, this, GuardedSlot([this] { RecordOnMotionToggle(); }));
    connect(actEmailAlert, &QAction::triggered, this, GuardedSlot([this] { EmailAlertToggle(); }));
    connect(actSnapshot, &QAction::triggered, this, GuardedSlot([this] { SnapshotTake(); }));
    connect(actTimeTable, &QAction::triggered, this, GuardedSlot([this] { TimeTableShow(); }));

    sbtnConfigure = SpeedButtonMake("sbtnConfigure", actConfigure, actConfigure->toolTip());
    sbtnPreview = SpeedButtonMake("sbtnPreview", actPreview, QStringLiteral("Preview On/Off"));
    sbtnSnapshot = SpeedButtonMake("sbtnSnapshot", actSnapshot, QString());
    sbtnRecordOnMotion = SpeedButtonMake("sbtnRecordOnMotion", actRecordOnMotion, QStringLiteral("Record on Motion On/Off"));
    sbtnEmailAlert = SpeedButtonMake("sbtnEmailAlert", actEmailAlert, QStringLiteral("E-Mail Motion Alert"));
    sbtnInfo = SpeedButtonMake("sbtnInfo", actInfo, QStringLiteral("Show Info|Show Information On-Screen"));
    sbtnAdjustments = SpeedButtonMake("sbtnAdjustments", actAdjustments, actAdjustments->toolTip());
    // Not made by SpeedButtonMake, because it has no fixed action: it follows m_startStopAction,
    // which StartStopControlSet switches between actRecStart and actRecStop.
    sbtnRecStart = new QToolButton(pnlBottom);
    sbtnRecStart->setObjectName(QStringLiteral("sbtnRecStart"));
    sbtnRecStart->setAutoRaise(true);
    sbtnRecStart->setCheckable(true);
    sbtnRecStart->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(sbtnRecStart, &QToolButton::clicked, this, [this] {
        // The trigger may release the pane, so the button is touched only while this pointer is
        // still alive.
        const QPointer<TfrSV_VideoWindowCommon> alive(this);
        m_startStopAction->trigger();
        if (alive)
            sbtnRecStart->setChecked(m_startStopAction == actRecStop);
    });
    sbtnTimeTable = SpeedButtonMake("sbtnTimeTable", actTimeTable, QStringLiteral("Timer|Set Default Times For Recording"));
    sbtnTimeTable->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The caption carries leading spaces only when no skin is active.
    sbtnTimeTable->setText(SkinActiveGet() ? QStringLiteral("&Timer...") : QStringLiteral("   &Timer..."));

    // Seven icon-only buttons sit on the left, then a stretch pushes the start/stop and timer
    // buttons to the right edge.
    auto *bar = new QHBoxLayout(pnlBottom);
    bar->setContentsMargins(2, 1, 2, 1);
    bar->setSpacing(1);
    for (QToolButton *button : {sbtnConfigure, sbtnPreview, sbtnSnapshot, sbtnRecordOnMotion, sbtnEmailAlert, sbtnInfo,
                                sbtnAdjustments})
        bar->addWidget(button);
    bar->addStretch(1);
    bar->addWidget(sbtnRecStart);
    bar->addWidget(sbtnTimeTable);

    pmnVideo = new QMenu(this);
    pmnVideo->setObjectName(QStringLiteral("pmnVideo"));
    // A plain item, not a mirror: it always triggers whichever start/stop action is current, and
    // StartStopControlSet rewrites its text.
    miRecStart = pmnVideo->addAction(QStringLiteral("&Start Camera"));
    miRecStart->setObjectName(QStringLiteral("miRecStart"));
    connect(miRecStart, &QAction::triggered, this, [this] { m_startStopAction->trigger(); });
    pmnVideo->setDefaultAction(miRecStart);
    miSnapshot = MenuItemMake(pmnVideo, "miSnapshot", QStringLiteral("Take Single &Snapshot"), actSnapshot);
    miTimeTable = MenuItemMake(pmnVideo, "miTimeTable", QStringLiteral("On/Off &Timer..."), actTimeTable);
    pmnVideo->addSeparator();
    miRecordOnMotion = MenuItemMake(pmnVideo, "miRecordOnMotion", QStringLiteral("Enable &Record On Motion"),
                                    actRecordOnMotion);
    miEmailAlert = MenuItemMake(pmnVideo, "miEmailAlert", QStringLiteral("Enable E-Mail Motion Alert"), actEmailAlert);
    HintSet(miEmailAlert, QStringLiteral("E-Mail Motion Alert for the camera"));
    miPreview = MenuItemMake(pmnVideo, "miPreview", QStringLiteral("&Preview Camera Image"), actPreview);
    miInfo = MenuItemMake(pmnVideo, "miInfo", QStringLiteral("Show &Info"), actInfo);
    pmnVideo->addSeparator();
    miAdjustments = MenuItemMake(pmnVideo, "miAdjustments", QStringLiteral("Camera &Adjustments..."), actAdjustments);
    miConfigure = MenuItemMake(pmnVideo, "miConfigure", QStringLiteral("&Configure..."), actConfigure);
    pmnVideo->addSeparator();
    miDelete = MenuItemMake(pmnVideo, "miDelete", actDelete->text(), actDelete);

    // A virtual call from the constructor runs this class's ImagesLoad, never a subclass override,
    // because C++ dispatches to the class under construction.
    ImagesLoad();
    SnapshotButtonModeSet(false);
    // Picks actRecStart as the start/stop action. It must be set before the button or menu item
    // can be clicked, since both trigger it unchecked.
    StartStopControlSet(false);
    RecStartImagesUpdate();
    // The designed size: room for a 320 x 240 picture under the header and over the button bar.
    // The thumbnails page takes it as its grid's cell.
    resize(PaneDesignWidth, PaneDesignHeight);
}

TfrSV_VideoWindowCommon::~TfrSV_VideoWindowCommon() = default;

// Makes a bottom-bar button that mirrors its action the same way MenuItemMake does. After its own
// click toggles it, the button is re-checked from the action, guarded by a QPointer.
QToolButton *TfrSV_VideoWindowCommon::SpeedButtonMake(const char *name, QAction *action, const QString &hint)
{
    auto *button = new QToolButton(pnlBottom);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setCheckable(action->isCheckable());
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    if (!hint.isEmpty())
        HintSet(button, hint);
    const auto follow = [button, action] {
        button->setEnabled(action->isEnabled());
        button->setChecked(action->isChecked());
        button->setVisible(action->isVisible());
    };
    follow();
    connect(action, &QAction::changed, button, follow);
    connect(button, &QToolButton::clicked, action, [button = QPointer<QToolButton>(button), action] {
        action->trigger();
        if (button)
            button->setChecked(action->isChecked());
    });
    return button;
}

void TfrSV_VideoWindowCommon::CatalogueSet(TSV_Catalogue *catalogue)
{
    m_catalogue = catalogue;
    // A null catalogue, or one that does not send snapshots to the gallery, puts the snapshot
    // button back in its plain mode.
    SnapshotButtonModeSet(catalogue && catalogue->SnapshotsUseGallery());
}

TSV_Catalogue *TfrSV_VideoWindowCommon::CatalogueGet() const
{
    // SnapshotTake relies on this throw when no catalogue was given.
    if (!m_catalogue)
        throw Exception(QString::fromLatin1(metaObject()->className()) + QStringLiteral(": not assigned FCatalogue"));
    return m_catalogue;
}

// Delete and the timer are left as they are. The start/stop button and menu item take the current
// start/stop action's state, which the loop above has just set to on.
void TfrSV_VideoWindowCommon::ActionsEnable(bool on)
{
    for (QAction *action : {actAdjustments, actInfo, actRecStart, actRecStop, actSnapshot, actPreview, actRecordOnMotion,
                            actEmailAlert, actConfigure})
        action->setEnabled(on);
    for (QToolButton *button : {sbtnPreview, sbtnRecordOnMotion, sbtnEmailAlert})
        button->setEnabled(on);
    sbtnRecStart->setEnabled(m_startStopAction->isEnabled());
    miRecStart->setEnabled(m_startStopAction->isEnabled());
}

bool TfrSV_VideoWindowCommon::CapturingGet()
{
    // Without a camera it logs a warning and answers false. With a camera but no manager it also
    // answers false.
    if (!CameraAssigned()) {
        Log(GlobalLogger(),
            QString::fromLatin1(metaObject()->className())
                + QStringLiteral(": Accessing CapturingGet property before camera is assigned"),
            lmtWarning);
        return false;
    }
    TSV_CameraCaptureManagerBase *manager = CaptureManagerGet();
    return manager && manager->CapturingGet();
}

QString TfrSV_VideoWindowCommon::TimeTableTextGet()
{
    // With no manager the text reads as empty.
    TSV_CameraCaptureManagerBase *manager = CaptureManagerGet();
    return manager ? manager->TimeTableGet().Data() : QString();
}

void TfrSV_VideoWindowCommon::TimeTableTextSet(const QString &text)
{
    // With no manager the text is dropped.
    if (TSV_CameraCaptureManagerBase *manager = CaptureManagerGet())
        manager->TimeTableGet().DataSet(text);
}

void TfrSV_VideoWindowCommon::TimeTableStateChanged(ISV_CaptureCamera &camera, bool blocked)
{
    // Refreshes the header's caption, then passes the event on through m_timeTableStateLink, which
    // CaptureManagerAttach joins to the manager.
    HeaderRefresh();
    m_timeTableStateLink.Next(camera, blocked);
}

void TfrSV_VideoWindowCommon::RecordingMarkSet(bool on)
{
    // Each of these header setters repaints only when its value changes, so repeated calls with
    // the same value cost nothing.
    if (on == m_recordingMark)
        return;
    m_recordingMark = on;
    HeaderRepaint();
}

void TfrSV_VideoWindowCommon::SaveFailingSet(bool failing, const QString &slowDisk)
{
    // The slow-disk text is kept only while saving fails. For example, SaveFailingSet(false, path)
    // stores an empty text and clears the tooltip.
    const QString slow = failing ? slowDisk : QString();
    if (failing == m_saveFailing && slow == m_slowDisk)
        return;
    m_saveFailing = failing;
    m_slowDisk = slow;
    pbHeader->setToolTip(m_slowDisk);
    HeaderRepaint();
}

QString TfrSV_VideoWindowCommon::SaveFailureBadgeGet() const
{
    if (!m_saveFailing)
        return QString();
    // Failing with no slow-disk text reads "Recording fails"; failing with one reads "Disk too
    // slow".
    return m_slowDisk.isEmpty() ? QStringLiteral("Recording fails") : QStringLiteral("Disk too slow");
}

void TfrSV_VideoWindowCommon::LowDiskStopSet(bool stopped)
{
    if (stopped == m_lowDiskStop)
        return;
    m_lowDiskStop = stopped;
    HeaderRepaint();
}

void TfrSV_VideoWindowCommon::MailFailingSet(bool failing)
{
    if (failing == m_mailFailing)
        return;
    m_mailFailing = failing;
    HeaderRepaint();
}

void TfrSV_VideoWindowCommon::StartStopControlSet(bool active)
{
    // The button's text, icon and hint are taken from the chosen action, so a new icon set by
    // RecStartImagesUpdate reaches it too.
    m_startStopAction = active ? actRecStop : actRecStart;
    sbtnRecStart->setText(m_startStopAction->text());
    sbtnRecStart->setIcon(m_startStopAction->icon());
    HintSet(sbtnRecStart, m_startStopAction->toolTip());
    // The status bar shows the new command's hint while the pointer stays on the button.
    if (sbtnRecStart->underMouse()) {
        // The status bar changes its tip only on hover, so the new hint is sent by hand.
        QStatusTipEvent tip(sbtnRecStart->statusTip());
        QCoreApplication::sendEvent(sbtnRecStart, &tip);
    }
    sbtnRecStart->setChecked(active);
    sbtnRecStart->setEnabled(m_startStopAction->isEnabled());
    miRecStart->setText(active ? QStringLiteral("&Stop Camera") : QStringLiteral("&Start Camera"));
    miRecStart->setEnabled(m_startStopAction->isEnabled());
}

void TfrSV_VideoWindowCommon::PreviewFlagSet(bool on)
{
    // The flag is saved as asked, but the check mark shows the outcome. When PreviewSet(true)
    // returns false, actPreview ends unchecked while the stored flag still says on.
    m_vwFlags = FlagSet(m_vwFlags, VWF_Preview, on);
    FlagsSave();
    const bool done = PreviewSet(on);
    actPreview->setChecked(done ? on : !on);
}

void TfrSV_VideoWindowCommon::InfoFlagSet(bool on)
{
    m_vwFlags = FlagSet(m_vwFlags, VWF_Info, on);
    FlagsSave();
    InfoSet(on);
    actInfo->setChecked(on);
}

void TfrSV_VideoWindowCommon::Settings_VisibleSave(bool on)
{
    // The visibility goes into the camera's settings. Without a wrapper it is only logged.
    if (TSV_CameraSettingsWrapper *wrapper = SettingsWrapperGet()) {
        wrapper->VisibleSet(on);
        return;
    }
    Log(GlobalLogger(),
        QString::fromLatin1(metaObject()->className())
            + QStringLiteral(".Settings_VisibleSave: CameraSettingsWrapper is not assigned"));
}

void TfrSV_VideoWindowCommon::ChangedNotify()
{
    HeaderRefresh();
    // The change callback is optional; without one only the header is refreshed.
    if (m_onChange)
        m_onChange(this);
}

void TfrSV_VideoWindowCommon::SnapshotTake()
{
    // A null snapshot ends the command before any click sound or preview.
    std::unique_ptr<TSV_Snapshot> snapshot = LiveSnapshotGet();
    if (!snapshot)
        return;
    // Throws when no catalogue was given.
    TSV_Catalogue *catalogue = CatalogueGet();
    ClickSoundPlay(catalogue->AlbumGallery().SoundDisable());
    // Busy while the preview is open: a pane released meanwhile stays until it closes, and a save
    // then finds no camera instead of a freed pane.
    BusyRun([&] {
        // The save callback takes no captures: the preview hands it back this pane and this queue,
        // and it calls SnapshotSave with them.
        ManualSnapshotPreviewShow(
            catalogue, CameraNameGet(), std::move(snapshot),
            [](TfrSV_VideoWindowCommon *pane, std::unique_ptr<TSV_Snapshot> taken, TSV_SnapshotQueue *queue,
               const QString &fileName) { pane->SnapshotSave(std::move(taken), queue, fileName); },
            this, &SnapshotQueueGet());
    });
}

void TfrSV_VideoWindowCommon::SnapshotSave(std::unique_ptr<TSV_Snapshot> snapshot, TSV_SnapshotQueue *queue,
                                           const QString &fileName)
{
    // Throws when the camera is not available, before the snapshot is touched.
    if (!CameraAvailable())
        throw Exception(QStringLiteral("Cannot save snapshot. Camera is not available"));
    snapshot->FileNameSet(fileName);
    snapshot->ManualSet(true);
    // The queue takes ownership of the snapshot, named and marked as manual.
    queue->SnapshotPush(std::move(snapshot));
}

void TfrSV_VideoWindowCommon::TimeTableShow()
{
    BusyRun([this] {
        // The dialog is made once, as the pane's child, and reused. Its data is written back only
        // when the user accepts.
        if (!m_timeTableDialog)
            m_timeTableDialog = new TfrmSV_TimeTableDialog(this);
        m_timeTableDialog->CameraNameSet(CameraNameGet());
        m_timeTableDialog->DataSet(TimeTableTextGet());
        if (m_timeTableDialog->exec() == QDialog::Accepted)
            TimeTableTextSet(m_timeTableDialog->DataGet());
    });
}

void TfrSV_VideoWindowCommon::DeleteExecute()
{
    // Busy while the box is open: a pane released meanwhile stays until it closes and deletes nothing.
    BusyRun([this] {
        // ClosingGet is checked after the box closes, so a pane released while the box was open
        // deletes nothing.
        if (MessageDlgEx(DeleteConfirmTextGet(), mtConfirmation, {mbYes, mbNo}, 0) == mrYes && !ClosingGet())
            CameraDelete();
    });
}

void TfrSV_VideoWindowCommon::CapturingChanged(ISV_CaptureCamera &camera, bool capturing)
{
    // Here the mark simply follows capturing; subclasses may narrow this, as RecordingMarkFilter
    // does.
    RecordingMarkSet(capturing);
    m_capturingChangedLink.Next(camera, capturing);
}

QString TfrSV_VideoWindowCommon::DeleteConfirmTextGet()
{
    return DeleteConfirmTextBuild(CameraNameGet());
}

bool TfrSV_VideoWindowCommon::EmailAlertsOnGet()
{
    // The header always gets false from here unless a subclass overrides this.
    return false;
}

void TfrSV_VideoWindowCommon::Configure()
{
    BusyRun([this] {
        // PropertiesDialogCreate is virtual, so each pane kind supplies its own dialog. The dialog
        // is made once and reloaded with the camera each time.
        if (!m_propertiesDialog)
            m_propertiesDialog = PropertiesDialogCreate();
        m_propertiesDialog->CameraSet(CameraObjectGet());
        m_propertiesDialog->Load();
        const bool accepted = m_propertiesDialog->DialogGet().exec() == QDialog::Accepted;
        if (accepted)
            m_propertiesDialog->Save();
        // A dialog cancelled after Apply still reports the change.
        if (accepted || m_propertiesDialog->AppliedGet())
            ChangedNotify();
    });
}

bool TfrSV_VideoWindowCommon::RecordingMarkFilter(bool value)
{
    // The mark shows only when it is asked for and the camera is capturing.
    return value && CapturingGet();
}

void TfrSV_VideoWindowCommon::HeaderRepaint()
{
    pbHeader->update();
}

void TfrSV_VideoWindowCommon::HeaderRefresh()
{
    // CaptureManagerGet is not called without a camera. Either case leaves an empty caption.
    TSV_CameraCaptureManagerBase *manager = CameraAssigned() ? CaptureManagerGet() : nullptr;
    if (!manager) {
        CaptionSet(QString());
        return;
    }
    CaptionSet(VideoWindowHeaderText(CameraNameGet(), manager->CaptureTimerGet().Mode(), EmailAlertsOnGet(),
                                     manager->TimeTableGet().IsOffNow()));
}

void TfrSV_VideoWindowCommon::ImagesLoad()
{
    TPngImageCollection pictures;
    // Images are added in ActionImageNames order, so each image's index in the list is the name's
    // position there. The list is rebuilt from scratch, so loading again does not append.
    for (const char *name : ActionImageNames)
        PngResourceToCollection(pictures, QString::fromLatin1(name) + QStringLiteral("16"));
    alActionsImages = TImageList(QSize(16, 16));
    for (const QImage &picture : std::as_const(pictures))
        alActionsImages.Add(picture);
    actConfigure->setIcon(ImageIcon(alActionsImages, aiConfigure));
    actInfo->setIcon(ImageIcon(alActionsImages, aiInfo));
    actAdjustments->setIcon(ImageIcon(alActionsImages, aiCameraAdjust));
    actPreview->setIcon(ImageIcon(alActionsImages, aiPreview));
    actRecordOnMotion->setIcon(ImageIcon(alActionsImages, aiMotion));
    actTimeTable->setIcon(ImageIcon(alActionsImages, aiTimeTable));
    actSnapshot->setIcon(ImageIcon(alActionsImages, aiSnapshot));
    actEmailAlert->setIcon(ImageIcon(alActionsImages, aiEmailAlert));
    sbtnConfigure->setIcon(actConfigure->icon());
    sbtnAdjustments->setIcon(actAdjustments->icon());
    sbtnPreview->setIcon(actPreview->icon());
    sbtnRecordOnMotion->setIcon(actRecordOnMotion->icon());
    sbtnTimeTable->setIcon(actTimeTable->icon());
    sbtnSnapshot->setIcon(actSnapshot->icon());
    sbtnEmailAlert->setIcon(actEmailAlert->icon());
    sbtnInfo->setIcon(actInfo->icon());
    RecStartImagesUpdate();
}

bool TfrSV_VideoWindowCommon::ActiveChanged(bool active)
{
    // Switches the start/stop control first, then lets ActiveChangedChained give the result.
    StartStopControlSet(active);
    return ActiveChangedChained(active);
}

void TfrSV_VideoWindowCommon::FlagsSave()
{
    // Without a settings wrapper the flags stay in memory only.
    if (TSV_CameraSettingsWrapper *wrapper = SettingsWrapperGet())
        wrapper->CameraSettings()->IntegerWrite(SV_Camera::VWFlags, m_vwFlags);
}

void TfrSV_VideoWindowCommon::FlagsLoad()
{
    TSV_CameraSettingsWrapper *wrapper = SettingsWrapperGet();
    const QString stored = wrapper ? wrapper->CameraSettings()->ValueRead(SV_Camera::VWFlags) : QString();
    const TSV_VWFlagsRead read = VWFlagsParse(stored);
    // A damaged stored value is logged, and the flags parsed from it are used anyway.
    if (read.damaged)
        Log(GlobalLogger(),
            QStringLiteral("%1: the stored VWFlags \"%2\" is no pane flags value; %3 is used")
                .arg(QString::fromLatin1(metaObject()->className()), stored, QString::number(read.flags)),
            lmtWarning);
    // The preview cannot be switched off: it always reads as set.
    m_vwFlags = FlagInclude(read.flags, VWF_Preview);
    // The check mark follows PreviewSet's result, just as in PreviewFlagSet.
    actPreview->setChecked(PreviewSet(true));
    const bool info = FlagIsSet(m_vwFlags, VWF_Info);
    InfoSet(info);
    actInfo->setChecked(info);
}

void TfrSV_VideoWindowCommon::CaptureManagerAttach(TSV_CameraCaptureManagerBase &manager)
{
    // Each link gets a function that swaps the manager's handler and the pane's own handler. These
    // functions hold the manager by reference, so the manager has to outlive them until
    // CaptureManagerDetach.
    m_capturingChangedLink.Attach(
        [&manager](TSV_CameraCaptureManagerBase::TCapturingChangedEvent handler) {
            return manager.CapturingChangedHandlerExchange(std::move(handler));
        },
        [this](ISV_CaptureCamera &camera, bool capturing) { CapturingChanged(camera, capturing); });
    m_timeTableStateLink.Attach(
        [&manager](TSV_CameraCaptureManagerBase::TTimeTableStateEvent handler) {
            return manager.TimeTableStateHandlerExchange(std::move(handler));
        },
        [this](ISV_CaptureCamera &camera, bool blocked) { TimeTableStateChanged(camera, blocked); });
}

void TfrSV_VideoWindowCommon::CaptureManagerDetach()
{
    m_capturingChangedLink.Detach();
    m_timeTableStateLink.Detach();
}

void TfrSV_VideoWindowCommon::HeaderTextDraw(QPainter &canvas, const QString &caption)
{
    const int right = pbHeader->width();
    QFont bold = canvas.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // Steady badges, not blinking, right to left; one that says nothing is being recorded takes
    // the REC mark's place. The caption stops short of them.
    const bool recordingMark = m_recordingMark && !m_saveFailing && !m_lowDiskStop;
    // Example: header 300 wide, recording, no failures. markLeft is 258, the dot covers x 258 to
    // 269, "REC" starts at 272, and the caption is cut at 254.
    int markLeft = recordingMark ? right - 42 : right;
    struct TBadge
    {
        QRect rect;
        QString text;
        QColor colour;
    };
    // Two slots are enough: at most one of the save-failure and low-disk badges is added, plus the
    // mail badge.
    std::array<TBadge, 2> badges;
    std::size_t badgeCount = 0;
    const auto badgeAdd = [&](const QString &text, const QColor &colour = Qt::red) {
        // Badges grow leftward. Example: save failing and mail failing on a 300 header, with text
        // advances of 80 and 90. The first badge is 88 wide at x 210, the second 98 wide at x 110,
        // and the caption stops at 106.
        const int width = metrics.horizontalAdvance(text) + 8;
        markLeft -= width + 2;
        badges[badgeCount++] = {QRect(markLeft, 1, width, pbHeader->height() - 2), text, colour};
    };
    // A slow disk stores most snapshots: amber, apart from a failing one.
    if (m_saveFailing)
        badgeAdd(SaveFailureBadgeGet(), m_slowDisk.isEmpty() ? QColor(Qt::red) : QColor(200, 110, 0));
    else if (m_lowDiskStop)
        badgeAdd(QStringLiteral("Low disk space"));
    if (m_mailFailing)
        badgeAdd(QStringLiteral("Alert mail fails"));
    HeaderCaptionDraw(canvas, caption, markLeft - 4);
    if (badgeCount > 0) {
        canvas.save();
        canvas.setFont(bold);
        canvas.setPen(Qt::white);
        for (std::size_t i = 0; i < badgeCount; ++i) {
            canvas.fillRect(badges[i].rect, badges[i].colour);
            canvas.drawText(badges[i].rect, Qt::AlignCenter, badges[i].text);
        }
        canvas.restore();
    }
    if (!recordingMark)
        return;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(Qt::red);
    canvas.drawEllipse(QRect(QPoint(right - 42, 2), QPoint(right - 31, 13)));
    canvas.setPen(Qt::red);
    canvas.setBackgroundMode(Qt::TransparentMode);
    canvas.setFont(bold);
    canvas.drawText(QRect(right - 28, 1, 28, pbHeader->height() - 1), Qt::AlignLeft | Qt::AlignTop,
                    QStringLiteral("REC"));
    canvas.restore();
}

void TfrSV_VideoWindowCommon::changeEvent(QEvent *event)
{
    // Lets the base handle the event first. Enabling or disabling the pane then swaps the start
    // and stop icons for their disabled images.
    TfrSV_PreviewWindow::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        RecStartImagesUpdate();
}

void TfrSV_VideoWindowCommon::contextMenuEvent(QContextMenuEvent *event)
{
    // Opens the menu at the pointer; the menu items carry the commands.
    pmnVideo->popup(event->globalPos());
}

void TfrSV_VideoWindowCommon::SnapshotButtonModeSet(bool gallery)
{
    if (gallery) {
        const QString text = QStringLiteral("Send To ") + GalleryCaptionGet();
        // Gallery mode only changes the snapshot button and menu item, not actSnapshot itself.
        sbtnSnapshot->setIcon(ResourcesGet()->imgCamvexGallery->pixmap());
        HintSet(sbtnSnapshot, text);
        miSnapshot->setText(text);
        HintSet(miSnapshot, text);
        return;
    }
    sbtnSnapshot->setIcon(actSnapshot->icon());
    HintSet(sbtnSnapshot, QStringLiteral("Take a Snapshot"));
    miSnapshot->setText(QStringLiteral("Take Single &Snapshot"));
    HintSet(miSnapshot, QStringLiteral("Grab a single snapshot from Camera and store for future reference"));
}

void TfrSV_VideoWindowCommon::RecStartImagesUpdate()
{
    const bool enabled = isEnabled();
    // The disabled image indexes are used while the pane is disabled. The null check keeps this
    // from touching the button before a start/stop action is chosen.
    actRecStart->setIcon(ImageIcon(alActionsImages, enabled ? aiStart : aiStartDisabled));
    actRecStop->setIcon(ImageIcon(alActionsImages, enabled ? aiStop : aiStopDisabled));
    if (m_startStopAction)
        sbtnRecStart->setIcon(m_startStopAction->icon());
}

void TfrSV_VideoWindowCommon::ReleaseEnd()
{
    // The pane is marked closing and hidden first, so that a running command sees ClosingGet and
    // skips its work.
    ClosingSet(true);
    setEnabled(false);
    hide();
    if (!BusyGet()) {
        // The command that released the pane may still run in it (its menu item, its button).
        deleteLater();
        return;
    }
    // While busy, the open modal dialog is rejected so its exec returns. BusyRun's guard then
    // deletes the pane. The properties dialog is checked before the timer dialog.
    if (ISV_CameraPropertiesDialog *dialog = PropertiesDialogFind(); dialog && dialog->DialogGet().isVisible()) {
        dialog->DialogGet().reject();
    } else if (TfrmSV_TimeTableDialog *dialog = TimeTableDialogFind(); dialog && dialog->isVisible()) {
        dialog->setEnabled(false);
        dialog->reject();
    }
}

void TfrSV_VideoWindowCommon::BusyRun(const std::function<void()> &work)
{
    m_busy = true;
    // A scope guard, so m_busy is cleared and the deferred delete still happens even when work
    // throws.
    const auto done = qScopeGuard([this] {
        m_busy = false;
        // Released meanwhile: freed once the command has returned to the event loop.
        if (m_closing)
            deleteLater();
    });
    work();
}
