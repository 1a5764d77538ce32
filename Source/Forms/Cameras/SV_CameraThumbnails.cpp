/*
 * Runs the camera page: a tree of cameras under one "Cameras" root on the left and a scroll area
 * on the right. The scroll area holds one video pane per camera, laid out as a grid, or in full
 * screen as the selected pane alone. CameraAdd and IPCameraAdd create a pane through a replaceable
 * creator, keep a TPaneEntry for it and chain this page's handlers ahead of the camera's and
 * capture manager's own; PaneRemove drops them again. Each node stores its pane, its shown flag
 * and its image index as item data. PanesArrange places the shown panes in list order after adds,
 * removals and toggles, and Arrange does so on viewport resizes. Capture, time-table and rename
 * events keep node icons and text in step, and closed panes are deleted once the event loop goes
 * idle.
 */
#include "Source/Forms/Cameras/SV_CameraThumbnails.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Controls/SV_JpegPicture.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_IPCameraBase.h"
#include "Source/Forms/Cameras/SV_VideoWindow.h"
#include "Source/Forms/Cameras/SV_VideoWindowAxis.h"
#include "Source/Forms/Cameras/SV_VideoWindowCommon.h"
#include "Source/Resources/SV_Resources.h"
#include "xuLib/Common/ComObjExt.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/Common/StringExt.h"
#include "xuLib/GUI/Common/BoundsStore.h"
#include "xuLib/GUI/Common/FormsExt.h"
#include "xuLib/GUI/Common/HintsExt.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <algorithm>

namespace {

// Item data roles above Qt's own: the node's pane pointer, its shown flag and its camera image
// index.
constexpr int PaneRole = Qt::UserRole;
constexpr int CheckedRole = Qt::UserRole + 1;
constexpr int ImageRole = Qt::UserRole + 2;

// The hourglass while it lives, also when the work fails.
class THourglass
{
public:
    // Each object pushes one wait cursor and pops it in its destructor, so nested hourglasses
    // balance and an exception still restores the cursor.
    THourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~THourglass() { QApplication::restoreOverrideCursor(); }
    // A copy would pop the cursor twice.
    THourglass(const THourglass &) = delete;
    THourglass &operator=(const THourglass &) = delete;
};

// bounded(26) yields 0 to 25, so each character lies between 'a' and 'z'; for example, a count of
// 10 gives ten such letters.
QString RandomLetters(int count)
{
    QString letters;
    for (int i = 0; i < count; ++i)
        letters += QChar(u'a' + QRandomGenerator::global()->bounded(26));
    return letters;
}

} // namespace

// What the page keeps of one camera beside its node: the pane and the slots it took over.
struct TfrSV_CameraThumbnails::TPaneEntry
{
    QTreeWidgetItem *node = nullptr;
    TfrSV_VideoWindowCommon *pane = nullptr;
    TSV_CameraKind kind = TSV_CameraKind::USB;
    // Set for both kinds; of usbCamera and ipCamera, only the one that matches kind is set.
    ISV_CaptureCamera *camera = nullptr;
    // Stays null until PaneAdd fills it; NodeTextRefresh dereferences it.
    TSV_CameraCaptureManagerBase *manager = nullptr;
    TSV_Camera *usbCamera = nullptr;
    TSV_IPCameraBase *ipCamera = nullptr;
    // Each link puts this page's handler in front of the handler its source had, and Next passes
    // the event on to that earlier handler.
    TEventLink<void(ISV_CaptureCamera &, bool)> capturingLink;
    TEventLink<void(ISV_CaptureCamera &, bool)> timeTableLink;
    TEventLink<void(TSV_Camera *, bool)> usbActiveLink;
    TEventLink<bool(TSV_IPCameraBase &, bool)> ipActiveLink;
};

TfrSV_CameraThumbnails::TfrSV_CameraThumbnails(QWidget *parent)
    : QFrame(parent), imlCameraCapturing(QSize(16, 16))
{
    setObjectName(QStringLiteral("frSV_CameraThumbnails"));
    m_bannerLoader.OnLoaded = [this](const TSV_LoadedPicture &loaded) { BannerLoaded(loaded); };
    // Default creators: a USB camera gets a TfrSV_VideoWindow and a network camera a
    // TfrSV_VideoWindowAxis, each given its camera. The Add methods throw if a creator is empty.
    m_usbPaneCreate = [](QWidget *paneParent, TSV_Camera &camera) -> TfrSV_VideoWindowCommon * {
        auto *pane = new TfrSV_VideoWindow(paneParent);
        pane->CameraSet(&camera);
        return pane;
    };
    m_ipPaneCreate = [](QWidget *paneParent, TSV_IPCameraBase &camera) -> TfrSV_VideoWindowCommon * {
        auto *pane = new TfrSV_VideoWindowAxis(paneParent);
        pane->CameraSet(camera);
        return pane;
    };
    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(false);

    pnlCameraList = new QFrame(splitter);
    pnlCameraList->setObjectName(QStringLiteral("pnlCameraList"));
    pnlCameraList->setProperty("Align", int(alLeft));
    // The list panel is filled with the Base colour, so the area under the tree where the banner
    // and logo sit matches the tree's background.
    QPalette window = pnlCameraList->palette();
    window.setColor(QPalette::Window, window.color(QPalette::Base));
    pnlCameraList->setPalette(window);
    pnlCameraList->setAutoFillBackground(true);

    tvCamerasList = new QTreeWidget(pnlCameraList);
    tvCamerasList->setObjectName(QStringLiteral("tvCamerasList"));
    HintSet(tvCamerasList, QStringLiteral("List of cameras currently installed in the system"));
    tvCamerasList->setHeaderHidden(true);
    tvCamerasList->setColumnCount(1);
    // Icons are 32 by 16: a 16-pixel check-box image followed by a 16-pixel camera image, as
    // NodeImageSet draws them.
    tvCamerasList->setIndentation(27);
    tvCamerasList->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvCamerasList->setSelectionMode(QAbstractItemView::SingleSelection);
    tvCamerasList->setAllColumnsShowFocus(true);
    tvCamerasList->setIconSize(QSize(32, 16));
    tvCamerasList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvCamerasList->setContextMenuPolicy(Qt::CustomContextMenu);
    // Nodes sort by their shown text, and PanesArrange walks the root's children in that order, so
    // the pane grid follows the list order rather than the order of adding.
    tvCamerasList->setSortingEnabled(true);
    tvCamerasList->sortByColumn(0, Qt::AscendingOrder);
    // The viewport filter catches mouse releases for clicks on a node's state image; see
    // eventFilter.
    tvCamerasList->viewport()->installEventFilter(this);
    m_root = new QTreeWidgetItem(tvCamerasList, QStringList{QStringLiteral("Cameras")});
    // The root is enabled but not selectable; tvCamerasListChange also moves the selection off it.
    m_root->setFlags(Qt::ItemIsEnabled);
    m_root->setExpanded(true);

    imgBanner = new QLabel(pnlCameraList);
    imgBanner->setObjectName(QStringLiteral("imgBanner"));
    imgBanner->setAlignment(Qt::AlignCenter);
    imgBanner->hide();
    imgLogo = new QLabel(pnlCameraList);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->hide();
    auto *listColumn = new QVBoxLayout(pnlCameraList);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    listColumn->addWidget(tvCamerasList, 1);
    listColumn->addWidget(imgBanner);
    listColumn->addWidget(imgLogo);

    sbxCameraThumbnails = new QScrollArea(splitter);
    sbxCameraThumbnails->setObjectName(QStringLiteral("sbxCameraThumbnails"));
    sbxCameraThumbnails->setFrameShape(QFrame::NoFrame);
    sbxCameraThumbnails->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panes widget keeps the size that PanesArrange and FullScreenArrange give it, so the area
    // scrolls vertically once the panes outgrow the viewport.
    sbxCameraThumbnails->setWidgetResizable(false);
    auto *panes = new QWidget;
    panes->setObjectName(QStringLiteral("sbxCameraThumbnailsPanes"));
    sbxCameraThumbnails->setWidget(panes);
    // Resizes of this viewport rearrange the panes through eventFilter.
    sbxCameraThumbnails->viewport()->installEventFilter(this);
    splitter->addWidget(pnlCameraList);
    splitter->addWidget(sbxCameraThumbnails);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({CameraListWidthDefault, 600});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    pmnCameras = new QMenu(this);
    pmnCameras->setObjectName(QStringLiteral("pmnCameras"));
    miRename = pmnCameras->addAction(QStringLiteral("&Rename"));
    miRename->setObjectName(QStringLiteral("miRename"));
    miRename->setShortcut(Qt::Key_F2);
    miDelete = pmnCameras->addAction(QStringLiteral("&Delete"));
    miDelete->setObjectName(QStringLiteral("miDelete"));
    pmnCameras->addSeparator();
    // F5 only shows here: the owner's refresh command takes it wherever the focus is, so that
    // the key has one command.
    miRefresh = pmnCameras->addAction(QStringLiteral("Re&fresh\tF5"));
    miRefresh->setObjectName(QStringLiteral("miRefresh"));
    miRename->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    tvCamerasList->addAction(miRename);
    // While m_editing is set, NodeTextRefresh and TimeTableStateChanged leave node text alone, and
    // tvCamerasListEdited passes the edited text to the pane.
    connect(miRename, &QAction::triggered, this, GuardedSlot([this] {
                QTreeWidgetItem *node = SelectedNode();
                if (!node)
                    return;
                // The editor starts from the camera's name, without its state.
                if (TfrSV_VideoWindowCommon *pane = NodePane(node))
                    node->setText(0, pane->CameraNameGet());
                m_editing = true;
                tvCamerasList->editItem(node, 0);
            }));
    // Deletion goes through the pane's own action, which does the deleting.
    connect(miDelete, &QAction::triggered, this, GuardedSlot([this] {
                if (TfrSV_VideoWindowCommon *pane = NodePane(SelectedNode()))
                    pane->actDelete->trigger();
            }));
    connect(miRefresh, &QAction::triggered, this, GuardedSlot([this] { CamerasRefresh(); }));
    connect(tvCamerasList, &QWidget::customContextMenuRequested, this,
            GuardedSlot([this](const QPoint &position) { pmnCamerasPopup(position); }));
    connect(tvCamerasList, &QTreeWidget::currentItemChanged, this,
            GuardedSlot([this](QTreeWidgetItem *current, QTreeWidgetItem *previous) {
                tvCamerasListChange(current, previous);
            }));
    // itemChanged also fires on icon and data changes made from code; tvCamerasListEdited acts
    // only while m_editing is set.
    connect(tvCamerasList, &QTreeWidget::itemChanged, this,
            GuardedSlot([this](QTreeWidgetItem *node) { tvCamerasListEdited(node); }));
    connect(tvCamerasList->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        m_editing = false;
        // The node shows the camera's state again.
        for (const auto &entry : m_entries)
            NodeTextRefresh(*entry);
    });
    // aboutToBlock fires each time the loop is about to wait, so IdleFree runs whenever the
    // application goes idle. Without a dispatcher, nothing is connected.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { IdleFree(); });
    ImagesLoad();
}

TfrSV_CameraThumbnails::~TfrSV_CameraThumbnails()
{
    // From here on PanesArrange returns at once.
    m_destroying = true;
    // The slots go back to the cameras, which outlive the page.
    m_entries.clear();
}

TSV_Cameras &TfrSV_CameraThumbnails::CamerasGet() const
{
    if (!m_cameras)
        throw Exception(QStringLiteral("TfrSV_CameraThumbnails: not assigned FCameras"));
    return *m_cameras;
}

TSV_Catalogue &TfrSV_CameraThumbnails::CatalogueGet() const
{
    if (!m_catalogue)
        throw Exception(QStringLiteral("TfrSV_CameraThumbnails: not assigned FCatalogue"));
    return *m_catalogue;
}

void TfrSV_CameraThumbnails::CameraAdd(TSV_Camera &camera)
{
    // The hourglass covers pane creation and the whole of PaneAdd.
    const THourglass hourglass;
    if (!m_usbPaneCreate)
        throw Exception(QStringLiteral("TfrSV_CameraThumbnails: not assigned FUSBPaneCreate"));
    auto entry = std::make_unique<TPaneEntry>();
    entry->kind = TSV_CameraKind::USB;
    entry->camera = &camera;
    entry->usbCamera = &camera;
    // The link's address is captured: the entry lives on the heap through its unique_ptr, so the
    // address stays valid after the entry moves into m_entries.
    entry->usbActiveLink.Attach(
        [&camera](TSV_Camera::TActiveChangedEvent handler) {
            return camera.ActiveChangedHandlerExchange(std::move(handler));
        },
        [this, link = &entry->usbActiveLink](TSV_Camera *sender, bool active) {
            // A USB camera reports its start afterwards: the answer is not used.
            CameraActiveChangeQuery(*sender, active);
            link->Next(sender, active);
        });
    // Replaces rather than chains the detector's handler; each path that drops the camera clears
    // it again, the failed creation below and CameraRemove.
    camera.RecordingDetectorGet().MotionBlastHandlerSet([this](TSV_MotionDetector *detector) {
        if (m_onMotion)
            m_onMotion(detector);
    });
    TfrSV_VideoWindowCommon *pane = nullptr;
    // If creation throws, the local entry is destroyed on the way out, its link with it, and the
    // camera is left without the motion handler.
    try {
        pane = m_usbPaneCreate(sbxCameraThumbnails->widget(), camera);
    } catch (...) {
        camera.RecordingDetectorGet().MotionBlastHandlerSet({});
        throw;
    }
    // The entry is stored and given its pane before PaneAdd, which finds it by pane and uses the
    // result without a null check.
    m_entries.push_back(std::move(entry));
    m_entries.back()->pane = pane;
    PaneAdd(pane, camera.ManagerGet(), camera.SettingsWrapperGet().Name(), camera.CameraSettingsGet());
}

void TfrSV_CameraThumbnails::IPCameraAdd(TSV_IPCameraBase &camera)
{
    const THourglass hourglass;
    if (!m_ipPaneCreate)
        throw Exception(QStringLiteral("TfrSV_CameraThumbnails: not assigned FIPPaneCreate"));
    auto entry = std::make_unique<TPaneEntry>();
    entry->kind = TSV_CameraKind::IP;
    entry->camera = &camera;
    entry->ipCamera = &camera;
    entry->ipActiveLink.Attach(
        [&camera](TSV_IPCameraBase::TActiveChangeEvent handler) {
            return camera.ActiveChangeHandlerExchange(std::move(handler));
        },
        [this, link = &entry->ipActiveLink](TSV_IPCameraBase &sender, bool active) {
            // Both must agree: if the page's query refuses, the earlier handler is never asked,
            // and the start is refused.
            return CameraActiveChangeQuery(sender, active) && link->Next(sender, active);
        },
        true);
    TfrSV_VideoWindowCommon *pane = nullptr;
    try {
        pane = m_ipPaneCreate(sbxCameraThumbnails->widget(), camera);
    } catch (const EOleSysError &e) {
        Log(GlobalLogger(), QStringLiteral("EOleSysError creating AMC: ") + e.message(), lmtError);
        throw Exception(QStringLiteral("Cannot display ") + camera.NameGet()
                        + QStringLiteral(" camera. Axis Media Control is missing. Please run setup file to repair "
                                         "the program"));
    } catch (const std::exception &e) {
        Log(GlobalLogger(), QStringLiteral("Error creating AMC: ") + QString::fromUtf8(e.what()), lmtError);
        throw;
    }
    m_entries.push_back(std::move(entry));
    m_entries.back()->pane = pane;
    PaneAdd(pane, camera.CaptureManagerGet(), camera.NameGet(), camera.CameraSettingsGet());
}

QTreeWidgetItem *TfrSV_CameraThumbnails::PaneAdd(TfrSV_VideoWindowCommon *pane, TSV_CameraCaptureManagerBase &manager,
                                                 const QString &name, TSV_CameraSettings &cameraSettings)
{
    TPaneEntry &entry = *EntryFind(pane);
    entry.manager = &manager;
    // Before the node's text fits the list: the splitter's move arranges the panes, this one too.
    m_cellSize = pane->size();
    auto *node = new QTreeWidgetItem;
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    // NodePane reads this pointer back; PaneRemove clears it first.
    node->setData(0, PaneRole, QVariant::fromValue(static_cast<void *>(pane)));
    entry.node = node;
    const QString visible = cameraSettings.ValueRead(SV_Camera::Visible);
    // An empty stored value counts as visible. In full screen a new pane starts hidden, so the
    // single full-screen pane stays alone.
    node->setData(0, CheckedRole, !m_fullScreen && (visible.isEmpty() || StrToBoolean(visible)));
    NodeImageSet(node, NodeImageGet(entry, manager.CapturingGet()));
    m_root->addChild(node);
    m_root->setExpanded(true);
    NodeTextSet(node, CameraNodeTextGet(name, manager.TimeTableGet().IsOffNow()));

    // The name is "frVW_" with the pane's class name and ten random letters, so two panes of one
    // class get distinct names unless their random letters happen to match.
    pane->setObjectName(QStringLiteral("frVW_%1_%2")
                            .arg(QString::fromLatin1(pane->metaObject()->className()), RandomLetters(10)));
    // A click on a pane selects its node, except in full screen, where the selected pane is the
    // only one showing.
    pane->ClickHandlerSet([this, pane](QObject *) {
        if (m_fullScreen)
            return;
        if (QTreeWidgetItem *own = NodeFind(pane))
            tvCamerasList->setCurrentItem(own);
    });
    pane->OnChangeSet([this](TfrSV_VideoWindowCommon *changed) {
        if (TPaneEntry *own = EntryFind(changed))
            NodeTextRefresh(*own);
    });
    pane->CatalogueSet(m_catalogue);

    entry.capturingLink.Attach(
        [&manager](TSV_CameraCaptureManagerBase::TCapturingChangedEvent handler) {
            return manager.CapturingChangedHandlerExchange(std::move(handler));
        },
        [this, link = &entry.capturingLink](ISV_CaptureCamera &camera, bool capturing) {
            CapturingChanged(camera, capturing);
            link->Next(camera, capturing);
        });
    entry.timeTableLink.Attach(
        [&manager](TSV_CameraCaptureManagerBase::TTimeTableStateEvent handler) {
            return manager.TimeTableStateHandlerExchange(std::move(handler));
        },
        [this, link = &entry.timeTableLink](ISV_CaptureCamera &camera, bool blocked) {
            TimeTableStateChanged(camera, blocked);
            link->Next(camera, blocked);
        });

    // Only the first camera added, or one added while nothing is selected, becomes current.
    QTreeWidgetItem *selected = SelectedNode();
    if (!selected)
        tvCamerasList->setCurrentItem(node);
    PanesArrange(true);
    return node;
}

void TfrSV_CameraThumbnails::CameraRemove(TSV_Camera &camera)
{
    const THourglass hourglass;
    if (TPaneEntry *entry = EntryFind(camera)) {
        // Cleared before the entry goes, so no motion report reaches the page for a camera that is
        // no longer listed.
        camera.RecordingDetectorGet().MotionBlastHandlerSet({});
        PaneRemove(*entry);
    }
    // Arranges even if the camera was not found.
    PanesArrange(true);
}

void TfrSV_CameraThumbnails::IPCameraRemove(TSV_IPCameraBase &camera)
{
    const THourglass hourglass;
    if (TPaneEntry *entry = EntryFind(camera))
        PaneRemove(*entry);
    PanesArrange(true);
}

void TfrSV_CameraThumbnails::PaneRemove(TPaneEntry &entry)
{
    // Node and pane are copied out first because erasing the entry below destroys the entry they
    // come from.
    QTreeWidgetItem *node = entry.node;
    TfrSV_VideoWindowCommon *pane = entry.pane;
    // Cleared first, so NodePane returns null for this node during the rest of the teardown.
    node->setData(0, PaneRole, QVariant());
    // Tested before the erase, while the node is still current.
    const bool fullScreenPane = m_fullScreen && tvCamerasList->currentItem() == node;
    // The slots go back before the pane lets go of its own.
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&entry](const std::unique_ptr<TPaneEntry> &item) { return item.get() == &entry; });
    m_entries.erase(found);
    // The pane is released but not deleted here; IdleFree deletes it later, once it is closing,
    // idle and no longer in m_entries.
    pane->Release();
    // If the full-screen pane goes, full screen ends, the list comes back and the owner is told.
    if (fullScreenPane) {
        m_fullScreen = false;
        pnlCameraList->show();
        if (m_onFullScreenLeft)
            m_onFullScreenLeft();
    }
    delete node;
    tvCamerasList->viewport()->update();
}

void TfrSV_CameraThumbnails::CamerasRefresh()
{
    TSV_Cameras &cameras = CamerasGet();
    QList<QPair<QString, QString>> failed;
    // The handler collects failures during enumeration instead of showing them at once.
    cameras.ErrorHandlerSet([&failed](TDS_SysDevEnum *, const QString &deviceName, const Exception &error) {
        failed.append({deviceName, error.message()});
    });
    try {
        cameras.Reenumerate(true);
    } catch (...) {
        // The handler captures the local list by reference, so it is removed on both the failing
        // and the normal path before that list goes away.
        cameras.ErrorHandlerSet({});
        throw;
    }
    cameras.ErrorHandlerSet({});
    // Shown after the enumeration: a device change handled inside a message box may enumerate again.
    for (const auto &[deviceName, text] : std::as_const(failed))
        MessageDlgEx(QStringLiteral("Could not add '%1' to the list of available Cameras.\r\n\r\nCheck if the camera "
                                    "is being used by another application.\r\nThe Operation System error was: '%2'")
                         .arg(deviceName, text),
                     mtWarning, {mbOK}, 0);
}

void TfrSV_CameraThumbnails::FullScreenSet(bool value)
{
    if (value == m_fullScreen)
        return;
    // While the lock is up, viewport resizes caused by hiding or showing the list do not call
    // Arrange from eventFilter.
    ++m_arrangeLock;
    m_fullScreen = value;
    // With no selected camera, FullScreenArrange fails: FullScreenSet(true) then restores
    // m_fullScreen to false and the list stays visible.
    if (Arrange())
        pnlCameraList->setVisible(!value);
    else
        m_fullScreen = !value;
    --m_arrangeLock;
}

void TfrSV_CameraThumbnails::PanesHide(bool hide)
{
    // Showing goes through PanesArrange, so only checked panes reappear.
    if (!hide) {
        PanesArrange(true);
        return;
    }
    for (const auto &entry : m_entries)
        entry->pane->hide();
}

void TfrSV_CameraThumbnails::RecordingIndicatorSet(bool state)
{
    // Every child must have an entry; a node without one throws.
    for (int i = 0; i < m_root->childCount(); ++i) {
        QTreeWidgetItem *node = m_root->child(i);
        TPaneEntry *entry = EntryFind(NodePane(node));
        if (!entry)
            throw Exception(QStringLiteral("Unable to show recording indicator"));
        // The capturing image shows only when the pane captures and state is true, so alternating
        // state makes it blink.
        const int image = NodeImageGet(*entry, entry->pane->CapturingGet() && state);
        if (image != node->data(0, ImageRole).toInt()) {
            // A blink changes one icon of one size: the model's signals would have the tree measure
            // its rows again, so only the node's rectangle is repainted.
            {
                const QSignalBlocker quiet(tvCamerasList->model());
                NodeImageSet(node, image);
            }
            tvCamerasList->viewport()->update(tvCamerasList->visualItemRect(node));
        }
        // The pane's mark is set on every call, whether or not the icon changed.
        entry->pane->RecordingMarkSet(entry->pane->RecordingMarkFilter(state));
    }
}

void TfrSV_CameraThumbnails::BannerShow(const QByteArray &data)
{
    // Empty data retains no key and hides the banner at once.
    if (data.isEmpty()) {
        m_bannerLoader.Retain({});
        imgBanner->hide();
        return;
    }
    // Each call takes a fresh key (1, 2, 3 and so on) and retains only that one.
    const QString key = QString::number(++m_bannerSerial);
    m_bannerLoader.Retain({key});
    // The data is captured by value, so the decoding function does not depend on the caller's
    // buffer.
    m_bannerLoader.Load(key, [data](const QString &) {
        TSV_LoadedPicture loaded;
        loaded.picture = JpegDecode(data);
        return loaded;
    });
}

void TfrSV_CameraThumbnails::BannerLoaded(const TSV_LoadedPicture &loaded)
{
    // A failed decode is logged and hides the banner instead of showing a broken picture.
    if (!loaded.error.isEmpty()) {
        Log(GlobalLogger(), QStringLiteral("The banner is no picture: ") + loaded.error, lmtWarning);
        imgBanner->hide();
        return;
    }
    imgBanner->setPixmap(QPixmap::fromImage(loaded.picture));
    imgBanner->show();
}

void TfrSV_CameraThumbnails::ImagesLoad()
{
    imlCameraCapturing = TImageList(QSize(16, 16));
    // The cached icons are drawn from the old images, so they go with them.
    m_nodeIcons.clear();
    for (const QString &name : CameraNodeImageNamesGet())
        BitmapResourceToImageListMasked(imlCameraCapturing, name, Qt::white);
    // Stored image indexes are applied again so that every node draws from the new images.
    NodeImageSet(m_root, cniCameras);
    for (int i = 0; i < m_root->childCount(); ++i)
        NodeImageSet(m_root->child(i), m_root->child(i)->data(0, ImageRole).toInt());
}

QString TfrSV_CameraThumbnails::BoundsGroupName() const
{
    // Named after the window, so pages in different windows keep separate bounds.
    return window()->objectName() + QStringLiteral("_TfrSV_CameraThumbnails");
}

TBoundsControlItems TfrSV_CameraThumbnails::BoundsItemsGet() const
{
    TBoundsControlItem listWidth;
    BoundsControlItemMake(pnlCameraList, {bsiWidth}, listWidth);
    return {listWidth};
}

void TfrSV_CameraThumbnails::BoundsSave()
{
    GlobalBoundsStore().BoundsGroupAdd(BoundsGroupName(), this, BoundsItemsGet());
    GlobalBoundsStore().BoundsSave(BoundsGroupName(), this);
}

void TfrSV_CameraThumbnails::BoundsRestore()
{
    if (!GlobalBoundsStore().BoundsGroupAddAndRestore(BoundsGroupName(), this, BoundsItemsGet()))
        return;
    // Set so that CameraListFit no longer changes the restored width.
    m_listWidthChosen = true;
    // The splitter keeps the list's width only through its sizes.
    const int total = splitter->width() > 0 ? splitter->width() : width();
    splitter->setSizes({pnlCameraList->width(), std::max(0, total - pnlCameraList->width())});
}

void TfrSV_CameraThumbnails::PanesArrange(bool updatePreviews)
{
    if (m_destroying)
        return;
    // index counts checked panes only: with A shown, B hidden and C shown, A takes cell 0 and C
    // takes cell 1.
    int index = -1;
    QRect used;
    for (int i = 0; i < m_root->childCount(); ++i) {
        QTreeWidgetItem *node = m_root->child(i);
        TPaneEntry *entry = EntryFind(NodePane(node));
        if (!entry)
            continue;
        TfrSV_VideoWindowCommon *pane = entry->pane;
        try {
            if (NodeChecked(node)) {
                PanePlace(pane, ++index);
                used |= pane->geometry();
                // Previews change only when updatePreviews is true; Arrange passes false, so a
                // resize only moves panes.
                if (updatePreviews && pane->CameraAssigned())
                    pane->PreviewFlagSet(true);
            } else {
                pane->hide();
                // A network camera's picture stream supplies its snapshots: it keeps playing.
                if (updatePreviews && pane->CameraAssigned()
                    && !(entry->kind == TSV_CameraKind::IP && pane->CapturingGet()))
                    pane->PreviewFlagSet(false);
            }
        } catch (const std::exception &e) {
            // Logged with the pane's class name and then rethrown, so one failing pane stops the
            // arrangement.
            Log(GlobalLogger(),
                QStringLiteral("LVideoWindowVisibleSet:") + QString::fromLatin1(pane->metaObject()->className())
                    + QStringLiteral("\r\n") + QString::fromUtf8(e.what()),
                lmtError);
            throw;
        }
    }
    // In full screen the grid placement above is overridden by hiding all but the selected pane.
    if (m_fullScreen) {
        // New or removed panes leave the full-screen pane as it was.
        FullScreenArrange();
    } else {
        // The panes widget is sized to the union of the placed panes plus 3 pixels, which sets the
        // scroll range.
        sbxCameraThumbnails->widget()->resize(used.right() + 3, used.bottom() + 3);
    }
    // The current node's pane is active only while it is shown.
    if (QTreeWidgetItem *selected = SelectedNode())
        PaneActivate(selected, NodeChecked(selected));
}

TfrSV_VideoWindowCommon *TfrSV_CameraThumbnails::PaneFind(const ISV_CaptureCamera &camera) const
{
    const TPaneEntry *entry = EntryFind(camera);
    return entry ? entry->pane : nullptr;
}

QTreeWidgetItem *TfrSV_CameraThumbnails::NodeFind(const TfrSV_VideoWindowCommon *pane) const
{
    const TPaneEntry *entry = EntryFind(pane);
    return entry ? entry->node : nullptr;
}

void TfrSV_CameraThumbnails::NodeCheckToggle(QTreeWidgetItem *node)
{
    // The root and nodes without a pane are ignored.
    TfrSV_VideoWindowCommon *pane = NodePane(node);
    if (!pane)
        return;
    const bool checked = !NodeChecked(node);
    NodeCheckedSet(node, checked);
    // The new visibility is stored through the pane before rearranging, so it holds for later
    // sessions.
    pane->Settings_VisibleSave(checked);
    PanesArrange(true);
}

bool TfrSV_CameraThumbnails::eventFilter(QObject *watched, QEvent *event)
{
    // Each branch hands the event on to the base class afterwards, so no event is consumed here.
    if (tvCamerasList && watched == tvCamerasList->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const QPoint position = static_cast<QMouseEvent *>(event)->position().toPoint();
        GuardedCall([this, position] { tvCamerasListClick(position); });
    } else if (sbxCameraThumbnails && watched == sbxCameraThumbnails->viewport() && event->type() == QEvent::Resize) {
        // Skipped while FullScreenSet holds the lock.
        if (m_arrangeLock == 0)
            GuardedCall([this] { Arrange(); });
    } else if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange) {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        // Panes hide on minimize; on a restore from minimized, PanesArrange shows the checked ones
        // again.
        if (m_watchedWindow->isMinimized())
            GuardedCall([this] { PanesHide(true); });
        else if (change->oldState() & Qt::WindowMinimized)
            GuardedCall([this] { PanesHide(false); });
    }
    return QFrame::eventFilter(watched, event);
}

void TfrSV_CameraThumbnails::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // The window is tracked again each time the page is shown, so moving the page to another
    // window moves the filter with it.
    if (window() != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
}

TfrSV_CameraThumbnails::TPaneEntry *TfrSV_CameraThumbnails::EntryFind(const ISV_CaptureCamera &camera) const
{
    for (const auto &entry : m_entries)
        if (entry->camera == &camera)
            return entry.get();
    return nullptr;
}

TfrSV_CameraThumbnails::TPaneEntry *TfrSV_CameraThumbnails::EntryFind(const TfrSV_VideoWindowCommon *pane) const
{
    if (!pane)
        return nullptr;
    for (const auto &entry : m_entries)
        if (entry->pane == pane)
            return entry.get();
    return nullptr;
}

TfrSV_VideoWindowCommon *TfrSV_CameraThumbnails::NodePane(const QTreeWidgetItem *node) const
{
    if (!node || node == m_root)
        return nullptr;
    // Null once PaneRemove has cleared the role.
    return static_cast<TfrSV_VideoWindowCommon *>(node->data(0, PaneRole).value<void *>());
}

bool TfrSV_CameraThumbnails::NodeChecked(const QTreeWidgetItem *node) const
{
    return node->data(0, CheckedRole).toBool();
}

void TfrSV_CameraThumbnails::NodeCheckedSet(QTreeWidgetItem *node, bool checked)
{
    node->setData(0, CheckedRole, checked);
    NodeImageSet(node, node->data(0, ImageRole).toInt());
}

QTreeWidgetItem *TfrSV_CameraThumbnails::SelectedNode() const
{
    QTreeWidgetItem *node = tvCamerasList->currentItem();
    return node == m_root ? nullptr : node;
}

int TfrSV_CameraThumbnails::NodeImageGet(const TPaneEntry &entry, bool capturing) const
{
    // Only a capturing network camera with its motion detector on gets the motion image; a USB
    // camera never does.
    const bool motionLog =
        entry.kind == TSV_CameraKind::IP && capturing && entry.ipCamera->MotionDetectorGet().EnabledGet();
    return CameraImageIndexGet(entry.kind, capturing, motionLog);
}

void TfrSV_CameraThumbnails::NodeImageSet(QTreeWidgetItem *node, int image)
{
    node->setData(0, ImageRole, image);
    // The index is stored even when it is out of range; the icon is then left as it was.
    if (image < 0 || image >= imlCameraCapturing.Count())
        return;
    // The recording indicator blinks each node once a second: each combination is drawn once.
    const int state = node == m_root ? 0 : NodeChecked(node) ? 1 : 2;
    // Three states per image: for example, image 4 gives key 12 for the root, 13 checked and 14
    // unchecked, so each combination is drawn once and then reused.
    const int key = image * 3 + state;
    auto found = m_nodeIcons.constFind(key);
    if (found == m_nodeIcons.constEnd()) {
        // The state image (the check box) beside the camera image, as one icon.
        QPixmap icon(32, 16);
        icon.fill(Qt::transparent);
        QPainter canvas(&icon);
        // The root has no check box and its image sits at x 0; a camera node has its check box at
        // x 0 and its image at x 16.
        if (state != 0)
            canvas.drawImage(0, 0, imlCameraCapturing.Image(state == 1 ? cniCheckboxChecked : cniCheckboxUnchecked));
        canvas.drawImage(state == 0 ? 0 : 16, 0, imlCameraCapturing.Image(image));
        canvas.end();
        found = m_nodeIcons.insert(key, QIcon(icon));
    }
    node->setIcon(0, *found);
}

void TfrSV_CameraThumbnails::NodeTextRefresh(TPaneEntry &entry)
{
    // While a rename is open, the editor's text is left alone.
    if (m_editing)
        return;
    NodeTextSet(entry.node, CameraNodeTextGet(entry.pane->CameraNameGet(), entry.manager->TimeTableGet().IsOffNow()));
}

void TfrSV_CameraThumbnails::NodeTextSet(QTreeWidgetItem *node, const QString &text)
{
    node->setText(0, text);
    node->setToolTip(0, text);
    CameraListFit();
}

void TfrSV_CameraThumbnails::CameraListFit()
{
    if (m_listWidthChosen)
        return;
    // Frame, scroll bar and widest node together give the width the list needs without clipping.
    const int frame = 2 * tvCamerasList->frameWidth();
    const int scrollBar = tvCamerasList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tvCamerasList);
    // The tree's own measure of its widest node, indent and images included.
    const int nodes = static_cast<const QAbstractItemView *>(tvCamerasList)->sizeHintForColumn(0);
    // For example, nodes 150, frame 2 and scroll bar 17 pass 169 to CameraListWidthGet.
    const int width = CameraListWidthGet(nodes + frame + scrollBar);
    const QList<int> sizes = splitter->sizes();
    if (sizes.size() != 2 || sizes.first() == width)
        return;
    // The total is kept: sizes {200, 600} with a width of 169 become {169, 631}, and the panes
    // side keeps at least 1.
    splitter->setSizes({width, std::max(sizes.first() + sizes.last() - width, 1)});
}

void TfrSV_CameraThumbnails::CapturingChanged(ISV_CaptureCamera &camera, bool capturing)
{
    // The icon is updated before the owner hears of the change.
    if (TPaneEntry *entry = EntryFind(camera))
        NodeImageSet(entry->node, NodeImageGet(*entry, capturing));
    if (m_onCapturingChanged)
        m_onCapturingChanged(camera, capturing);
}

void TfrSV_CameraThumbnails::TimeTableStateChanged(ISV_CaptureCamera &camera, bool blocked)
{
    TPaneEntry *entry = EntryFind(camera);
    // Uses the blocked flag from the event rather than asking the time table again.
    if (entry && !m_editing)
        entry->node->setText(0, CameraNodeTextGet(entry->pane->CameraNameGet(), blocked));
}

bool TfrSV_CameraThumbnails::CameraActiveChangeQuery(ISV_CaptureCamera &camera, bool start)
{
    // With no query handler, every start and stop is allowed.
    return !m_onStartQuery || m_onStartQuery(camera, start);
}

void TfrSV_CameraThumbnails::PanePlace(TfrSV_VideoWindowCommon *pane, int index)
{
    // The place comes from the pane's index, the shared cell size, the viewport's width and size,
    // and the full-screen flag.
    pane->setGeometry(PanePlaceBounds(index, m_cellSize, sbxCameraThumbnails->viewport()->width(),
                                      sbxCameraThumbnails->viewport()->size(), m_fullScreen));
    pane->show();
}

bool TfrSV_CameraThumbnails::FullScreenArrange()
{
    // With nothing selected, nothing changes and false tells the caller that full screen cannot be
    // entered.
    TfrSV_VideoWindowCommon *selected = NodePane(SelectedNode());
    if (!selected)
        return false;
    for (const auto &entry : m_entries)
        entry->pane->hide();
    // The panes widget matches the viewport, so nothing scrolls in full screen.
    const QSize client = sbxCameraThumbnails->viewport()->size();
    sbxCameraThumbnails->widget()->resize(client);
    selected->setGeometry(FullScreenBounds(m_cellSize, client));
    selected->show();
    // Raised above its hidden siblings so that it draws on top.
    selected->raise();
    return true;
}

bool TfrSV_CameraThumbnails::Arrange()
{
    if (m_fullScreen)
        return FullScreenArrange();
    PanesArrange(false);
    return true;
}

void TfrSV_CameraThumbnails::PaneActivate(QTreeWidgetItem *node, bool active)
{
    TfrSV_VideoWindowCommon *pane = NodePane(node);
    if (!pane)
        return;
    pane->ActiveSet(active);
    if (m_onActivePaneChanged)
        m_onActivePaneChanged(pane, active);
}

void TfrSV_CameraThumbnails::tvCamerasListClick(const QPoint &position)
{
    // Only a click on the node that is already selected counts, so the first click selects and a
    // later one toggles.
    QTreeWidgetItem *node = tvCamerasList->itemAt(position);
    if (!node || node != SelectedNode())
        return;
    // With a 16-pixel image list, x from the row's left edge up to 20 pixels past it hits the
    // check box.
    const QRect row = tvCamerasList->visualItemRect(node);
    // The state image is the first half of the node's icon.
    if (position.x() >= row.left() && position.x() < row.left() + imlCameraCapturing.Size().width() + 4)
        NodeCheckToggle(node);
}

void TfrSV_CameraThumbnails::tvCamerasListChange(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    // The blocker keeps the correction from re-entering this handler.
    if (current == m_root) {
        // The root cannot be selected.
        const QSignalBlocker blocker(tvCamerasList);
        // The selection goes back to the previous node, or to none if that was the root too.
        tvCamerasList->setCurrentItem(previous == m_root ? nullptr : previous);
        return;
    }
    // The old pane is deactivated; the new one is active only if its node is shown.
    if (previous && previous != m_root)
        PaneActivate(previous, false);
    if (current)
        PaneActivate(current, NodeChecked(current));
}

void TfrSV_CameraThumbnails::tvCamerasListEdited(QTreeWidgetItem *node)
{
    // Text changes made from code, outside a rename, are ignored.
    if (!m_editing)
        return;
    if (TfrSV_VideoWindowCommon *pane = NodePane(node))
        pane->CameraNameSet(node->text(0));
}

void TfrSV_CameraThumbnails::pmnCamerasPopup(const QPoint &position)
{
    // Rename and Delete need a selected camera node.
    const bool selected = SelectedNode() != nullptr;
    miRename->setEnabled(selected);
    miDelete->setEnabled(selected);
    pmnCameras->popup(tvCamerasList->viewport()->mapToGlobal(position));
}

void TfrSV_CameraThumbnails::IdleFree()
{
    // Only direct children of the panes widget are checked; a pane removed by PaneRemove is
    // deleted once it reports closing, is not busy and has no entry.
    for (TfrSV_VideoWindowCommon *pane :
         sbxCameraThumbnails->widget()->findChildren<TfrSV_VideoWindowCommon *>(Qt::FindDirectChildrenOnly))
        if (pane->ClosingGet() && !pane->BusyGet() && !EntryFind(pane))
            pane->deleteLater();
}
