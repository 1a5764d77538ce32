#pragma once

// The "&Preview/Capture" page: on the left the tree of cameras, whose check boxes decide which
// live panes show; on the right a scroll box with one live pane per camera, in a grid or one of
// them full screen. It keeps the tree's images and texts in step with each camera's capture and
// time-table state and passes start queries, motion blasts and capture changes on to its owner.
//
// Panes are made through one creation function per camera kind (USBPaneCreateSet and
// IPPaneCreateSet; USB cameras get TfrSV_VideoWindow and network cameras TfrSV_VideoWindowAxis unless another is set): it makes the kind's
// pane with the given parent and gives it its camera; the page then adds the pane (PaneAdd) and,
// when the camera goes, releases it. The page takes over the camera's activation slot and its
// manager's capturing and time-table slots with TEventLink, beside the pane's, and gives them back
// when the camera is removed. The tree's menu shows F5 beside Refresh, but the key is the owner's:
// its own refresh command takes it in the whole window.
//
// Main thread only; owned by the main window, which gives it the cameras, the catalogue and the
// store (none owned) and calls CameraAdd/CameraRemove from the controller's camera events. The
// banner comes from the remote-access service: it is decoded on a worker within the JPEG size and
// scan limits, and one that does not decode hides the banner.

#include "Source/Controls/SV_PictureLoader.h"
#include "Source/Forms/Cameras/SV_CameraThumbnailsRules.h"
#include "xuLib/Common/EventLink.h"
#include "xuLib/GUI/Common/BoundsStore.h"
#include "xuLib/GUI/Common/ImgListExt.h"

#include <QByteArray>
#include <QFrame>
#include <QHash>
#include <QIcon>

#include <functional>
#include <memory>
#include <vector>

class ISV_CaptureCamera;
class QLabel;
class QMenu;
class QAction;
class QScrollArea;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TfrSV_VideoWindowCommon;
class TSV_Camera;
class TSV_CameraCaptureManagerBase;
class TSV_CameraSettings;
class TSV_Cameras;
class TSV_Catalogue;
class TSV_IPCameraBase;
class TSV_MotionDetector;
class TSV_Settings;

class TfrSV_CameraThumbnails : public QFrame
{
    Q_OBJECT

public:
    using TCapturingChangedEvent = std::function<void(ISV_CaptureCamera &camera, bool capturing)>;
    using TStartQueryEvent = std::function<bool(ISV_CaptureCamera &camera, bool start)>;
    using TMotionEvent = std::function<void(TSV_MotionDetector *detector)>;
    using TActivePaneChangedEvent = std::function<void(TfrSV_VideoWindowCommon *pane, bool shown)>;
    using TFullScreenLeftEvent = std::function<void()>;
    // The creation functions of the pane kinds: a pane with the given parent, given its camera.
    using TUSBPaneCreate = std::function<TfrSV_VideoWindowCommon *(QWidget *parent, TSV_Camera &camera)>;
    using TIPPaneCreate = std::function<TfrSV_VideoWindowCommon *(QWidget *parent, TSV_IPCameraBase &camera)>;

    explicit TfrSV_CameraThumbnails(QWidget *parent = nullptr);
    ~TfrSV_CameraThumbnails() override;

    void USBPaneCreateSet(TUSBPaneCreate create) { m_usbPaneCreate = std::move(create); }
    void IPPaneCreateSet(TIPPaneCreate create) { m_ipPaneCreate = std::move(create); }

    void CamerasSet(TSV_Cameras *cameras) { m_cameras = cameras; }
    // Each raises "TfrSV_CameraThumbnails: not assigned F..." while unset.
    TSV_Cameras &CamerasGet() const;
    void CatalogueSet(TSV_Catalogue *catalogue) { m_catalogue = catalogue; }
    TSV_Catalogue &CatalogueGet() const;
    void SettingsSet(TSV_Settings *settings) { m_settings = settings; }

    void CameraAdd(TSV_Camera &camera);
    // "Cannot display <name> camera. ..." when the kind cannot make its picture control.
    void IPCameraAdd(TSV_IPCameraBase &camera);
    void CameraRemove(TSV_Camera &camera);
    void IPCameraRemove(TSV_IPCameraBase &camera);
    // The USB cameras enumerated again, forced; a warning per device that could not be added,
    // shown after the enumeration.
    void CamerasRefresh();

    bool FullScreenGet() const { return m_fullScreen; }
    // Falls back when there is no selected pane to show.
    void FullScreenSet(bool value);
    // Every pane hidden, or the grid again.
    void PanesHide(bool hide);
    // The blinking recording indicator's state: repaints the rows and headers whose mark changes.
    void RecordingIndicatorSet(bool state);
    // The banner's JPEG (the service's, outside input): decoded on a worker and shown when ready;
    // one that is no picture hides the banner, and so does an empty one at once.
    void BannerShow(const QByteArray &data);
    void ImagesLoad();
    void BoundsSave();
    void BoundsRestore();
    void PanesArrange(bool updatePreviews);

    // The pane of the camera's node, or none.
    TfrSV_VideoWindowCommon *PaneFind(const ISV_CaptureCamera &camera) const;
    QTreeWidgetItem *NodeFind(const TfrSV_VideoWindowCommon *pane) const;
    QTreeWidgetItem *RootGet() const { return m_root; }
    QSize CellSizeGet() const { return m_cellSize; }
    // Toggles the node's check box as a click on its state image does, and stores it.
    void NodeCheckToggle(QTreeWidgetItem *node);

    void OnCapturingChangedSet(TCapturingChangedEvent handler) { m_onCapturingChanged = std::move(handler); }
    void OnStartQuerySet(TStartQueryEvent handler) { m_onStartQuery = std::move(handler); }
    void OnMotionSet(TMotionEvent handler) { m_onMotion = std::move(handler); }
    void OnActivePaneChangedSet(TActivePaneChangedEvent handler) { m_onActivePaneChanged = std::move(handler); }
    // Full screen was left because its camera went: the owner raises its "Full Scree&n" button.
    void OnFullScreenLeftSet(TFullScreenLeftEvent handler) { m_onFullScreenLeft = std::move(handler); }

    QScrollArea *sbxCameraThumbnails = nullptr;
    QSplitter *splitter = nullptr;
    QFrame *pnlCameraList = nullptr;
    QTreeWidget *tvCamerasList = nullptr;
    QLabel *imgBanner = nullptr;
    QLabel *imgLogo = nullptr;
    QMenu *pmnCameras = nullptr;
    QAction *miRename = nullptr;
    QAction *miDelete = nullptr;
    QAction *miRefresh = nullptr;
    TImageList imlCameraCapturing;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void BannerLoaded(const TSV_LoadedPicture &loaded);
    struct TPaneEntry;

    QTreeWidgetItem *PaneAdd(TfrSV_VideoWindowCommon *pane, TSV_CameraCaptureManagerBase &manager,
                             const QString &name, TSV_CameraSettings &cameraSettings);
    void PaneRemove(TPaneEntry &entry);
    void NodeTextRefresh(TPaneEntry &entry);
    // The node's text, with the same text as its hint.
    void NodeTextSet(QTreeWidgetItem *node, const QString &text);
    // Unless the user chose the list's width, gives the list the width its node texts need.
    void CameraListFit();
    TPaneEntry *EntryFind(const ISV_CaptureCamera &camera) const;
    TPaneEntry *EntryFind(const TfrSV_VideoWindowCommon *pane) const;
    TfrSV_VideoWindowCommon *NodePane(const QTreeWidgetItem *node) const;
    bool NodeChecked(const QTreeWidgetItem *node) const;
    void NodeCheckedSet(QTreeWidgetItem *node, bool checked);
    QTreeWidgetItem *SelectedNode() const;
    int NodeImageGet(const TPaneEntry &entry, bool capturing) const;
    void NodeImageSet(QTreeWidgetItem *node, int image);

    void CapturingChanged(ISV_CaptureCamera &camera, bool capturing);
    void TimeTableStateChanged(ISV_CaptureCamera &camera, bool blocked);
    bool CameraActiveChangeQuery(ISV_CaptureCamera &camera, bool start);
    void PanePlace(TfrSV_VideoWindowCommon *pane, int index);
    bool FullScreenArrange();
    bool Arrange();
    void PaneActivate(QTreeWidgetItem *node, bool active);
    void tvCamerasListClick(const QPoint &position);
    void tvCamerasListChange(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void tvCamerasListEdited(QTreeWidgetItem *node);
    void pmnCamerasPopup(const QPoint &position);
    void IdleFree();
    QString BoundsGroupName() const;
    // The camera list panel's width.
    TBoundsControlItems BoundsItemsGet() const;

    TSV_Cameras *m_cameras = nullptr;
    TSV_Catalogue *m_catalogue = nullptr;
    TSV_Settings *m_settings = nullptr;
    TUSBPaneCreate m_usbPaneCreate;
    TIPPaneCreate m_ipPaneCreate;
    QTreeWidgetItem *m_root;
    // The nodes' icons by image and check state, drawn once from imlCameraCapturing.
    QHash<int, QIcon> m_nodeIcons;
    std::vector<std::unique_ptr<TPaneEntry>> m_entries;
    bool m_fullScreen = false;
    bool m_destroying = false;
    bool m_editing = false;
    // The list's width came from the stored bounds; else it follows the node texts.
    bool m_listWidthChosen = false;
    int m_arrangeLock = 0;
    QSize m_cellSize;
    QWidget *m_watchedWindow = nullptr;
    TCapturingChangedEvent m_onCapturingChanged;
    TStartQueryEvent m_onStartQuery;
    TMotionEvent m_onMotion;
    TActivePaneChangedEvent m_onActivePaneChanged;
    TFullScreenLeftEvent m_onFullScreenLeft;
    // The service's banner is decoded on a worker; each banner gets the next key.
    TSV_PictureLoader m_bannerLoader;
    int m_bannerSerial = 0;
};
