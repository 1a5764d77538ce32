/*
 * Tests the camera thumbnails page: a tree of camera nodes beside a scroll box that lays the
 * cameras' video panes out in a grid. The fixture installs pane factories that build
 * TTestVideoWindow panes for USB and network cameras, counts full-screen exits, and shows the page
 * wide enough for two panes a row. Network cameras come from the fixture's own TSV_IPCameras
 * store, added switched off. Capture() makes one capture at once. Tests drive the page through
 * tree clicks, actions and calls. They then check pane places and visibility, node text and
 * images, stored settings, prompts and, outside the fixture, the splitter width kept in the bounds
 * store.
 */
#include "Source/Forms/Cameras/SV_CameraThumbnails.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Forms/Cameras/SV_CameraThumbnailsRules.h"
#include "Source/Forms/Cameras/SV_TimeTableDialog.h"
#include "tests/Source/Engine/CameraTestSupport.h"
#include "tests/Source/Forms/TestVideoWindow.h"
#include "tests/Source/Media/JpegFixtures.h"
#include "tests/support/EventWait.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/Common/ModulesExt.h"
#include "xuLib/GUI/Common/BoundsStore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QEventLoop>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// The page with panes of the test kind over network cameras of the test's own store (switched off
// unless a test captures), in a window wide enough for two panes a row.
class ThumbnailsTest : private GstTestFixture, public ::testing::Test
{
protected:
    ThumbnailsTest()
    {
        // The page builds its panes through these factories, which is why Pane() may cast what
        // PaneFind returns to TTestVideoWindow.
        page.USBPaneCreateSet([](QWidget *parent, TSV_Camera &camera) {
            auto *pane = new TTestVideoWindow(parent);
            pane->UsbCameraSet(&camera);
            return pane;
        });
        page.IPPaneCreateSet([](QWidget *parent, TSV_IPCameraBase &camera) {
            auto *pane = new TTestVideoWindow(parent);
            pane->IPCameraSet(&camera);
            return pane;
        });
        // Counts each time the page reports leaving full screen.
        page.OnFullScreenLeftSet([this] { ++fullScreenLeft; });
        page.resize(1000, 700);
        // 180 px for the list leaves 820 for the scroll box, enough for two 320-wide cells a row,
        // as the places the tests expect show.
        page.splitter->setSizes({180, 820});
        page.show();
    }

    TSV_IPCameraBase &NetworkCameraAdd(const QString &name, int port)
    {
        TSV_IPCameraBase &camera = *cameras.Add(QStringLiteral("127.0.0.1"), port, QString(), QString()).Camera;
        // The camera is switched off before the page sees it, so panes start without capture
        // unless a test calls Capture.
        camera.ActiveSet(false);
        camera.NameSet(name);
        page.IPCameraAdd(camera);
        return camera;
    }
    // Capture comes on as soon as the camera is active: its picture is always there.
    static void Capture(TSV_IPCameraBase &camera)
    {
        // A handler that always answers true lets capture start the moment the camera becomes
        // active.
        camera.CaptureManagerGet().CanCaptureHandlerSet([](ISV_CaptureCamera &) { return true; });
        camera.ActiveSet(true);
    }
    TTestVideoWindow *Pane(const ISV_CaptureCamera &camera)
    {
        return static_cast<TTestVideoWindow *>(page.PaneFind(camera));
    }
    // The node is found through the camera's pane, so a camera without a pane has no node.
    QTreeWidgetItem *Node(const ISV_CaptureCamera &camera) { return page.NodeFind(page.PaneFind(camera)); }
    // A click on the node's check box, as the user does it: select, then click the state image.
    void CheckBoxClick(QTreeWidgetItem *node)
    {
        page.tvCamerasList->setCurrentItem(node);
        const QRect row = page.tvCamerasList->visualItemRect(node);
        // A point 6 px in from the row's left edge falls on the node's state image, the check box.
        QTest::mouseClick(page.tvCamerasList->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 6, row.center().y()));
    }
    QPoint Place(const ISV_CaptureCamera &camera) { return page.PaneFind(camera)->pos(); }

    ProgramLog log;
    UsbCameraTree devices;
    // KIVO_TEST_CAMERAS is cleared for each test; the one test that sets it to 1 then expects
    // exactly one USB camera from the controller.
    ScopedEnvironment testCameras{"KIVO_TEST_CAMERAS", std::nullopt};
    TSV_Settings settings;
    // The store is declared before the page, so members are destroyed in reverse order and the
    // page goes before the cameras its panes show.
    TSV_IPCameras cameras{settings};
    TfrSV_CameraThumbnails page;
    int fullScreenLeft = 0;
};

} // namespace

TEST_F(ThumbnailsTest, TheListIsAsWideAsItsNamesWithinBoundsAndEachNodeHintsItsName)
{
    // The list starts at its default width and then widens to fit the names it holds.
    page.splitter->setSizes({CameraListWidthDefault, 820});
    TSV_IPCameraBase &first = NetworkCameraAdd(QStringLiteral("Test Camera 1"), 9);
    TSV_IPCameraBase &second = NetworkCameraAdd(QStringLiteral("Test Camera 2"), 10);
    TSV_IPCameraBase &network = NetworkCameraAdd(QStringLiteral("Network Camera 1"), 11);
    QCoreApplication::processEvents();
    // The viewport is at least as wide as the widest name, so no name is clipped.
    EXPECT_GE(page.tvCamerasList->viewport()->width(),
              static_cast<const QAbstractItemView *>(page.tvCamerasList)->sizeHintForColumn(0));
    EXPECT_LE(page.pnlCameraList->width(), CameraListWidthMax);
    for (TSV_IPCameraBase *camera : {&first, &second, &network})
        EXPECT_EQ(Node(*camera)->toolTip(0), camera->NameGet());

    // A name too long for the bounds: the list stops at its widest, the hint shows it whole.
    const QString longName = QStringLiteral("The camera over the garden gate beside the old apple tree");
    TSV_IPCameraBase &garden = NetworkCameraAdd(longName, 12);
    QCoreApplication::processEvents();
    // The width stops at CameraListWidthMax, while the tooltip still carries the whole name.
    EXPECT_EQ(page.pnlCameraList->width(), CameraListWidthMax);
    EXPECT_EQ(Node(garden)->toolTip(0), longName);
}

TEST_F(ThumbnailsTest, UncheckingACameraClosesTheGapInTreeOrder)
{
    // Cameras are added in the order C, A, B, but the tree sorts them by name. Panes are placed in
    // tree order, not in the order they were added.
    TSV_IPCameraBase &c = NetworkCameraAdd(QStringLiteral("Cam C"), 11);
    TSV_IPCameraBase &a = NetworkCameraAdd(QStringLiteral("Cam A"), 9);
    TSV_IPCameraBase &b = NetworkCameraAdd(QStringLiteral("Cam B"), 10);
    ASSERT_EQ(page.RootGet()->childCount(), 3);
    EXPECT_EQ(page.RootGet()->child(0)->text(0), QStringLiteral("Cam A"));
    EXPECT_EQ(Place(a), QPoint(2, 2));
    EXPECT_EQ(Place(b), QPoint(324, 2));
    EXPECT_EQ(Place(c), QPoint(2, 264));
    // The first node added was selected.
    EXPECT_EQ(page.tvCamerasList->currentItem(), Node(c));
    EXPECT_TRUE(Pane(c)->Active());

    // Unchecking hides B, stores Visible as "False", and moves C up into B's old slot.
    CheckBoxClick(Node(b));
    EXPECT_FALSE(Pane(b)->isVisible());
    EXPECT_EQ(Place(a), QPoint(2, 2));
    EXPECT_EQ(Place(c), QPoint(324, 2));
    EXPECT_EQ(b.CameraSettingsGet().ValueRead(SV_Camera::Visible), QStringLiteral("False"));
    // Selecting another node moves the active header.
    EXPECT_FALSE(Pane(c)->Active());
    EXPECT_TRUE(Pane(b)->isHidden());

    // Checking B again puts it back in its tree-order slot, which pushes C down to the second row.
    CheckBoxClick(Node(b));
    EXPECT_TRUE(Pane(b)->isVisible());
    EXPECT_EQ(Place(b), QPoint(324, 2));
    EXPECT_EQ(Place(c), QPoint(2, 264));
    EXPECT_EQ(b.CameraSettingsGet().ValueRead(SV_Camera::Visible), QStringLiteral("True"));
}

TEST_F(ThumbnailsTest, AStoredInvisibleCameraStartsUnchecked)
{
    // The camera is marked invisible in its settings before the page sees it, so its pane is
    // hidden from the start.
    TSV_IPCameraBase &a = *cameras.Add(QStringLiteral("127.0.0.1"), 9, QString(), QString()).Camera;
    a.ActiveSet(false);
    a.SettingsWrapperGet().VisibleSet(false);
    page.IPCameraAdd(a);
    EXPECT_TRUE(Pane(a)->isHidden());
}

TEST_F(ThumbnailsTest, FullScreenWithoutASelectionKeepsTheGrid)
{
    TSV_IPCameraBase &a = NetworkCameraAdd(QStringLiteral("Cam A"), 9);
    TSV_IPCameraBase &b = NetworkCameraAdd(QStringLiteral("Cam B"), 10);
    // With no node selected, the request for full screen is refused and the grid stays as it is.
    page.tvCamerasList->setCurrentItem(nullptr);
    page.FullScreenSet(true);
    EXPECT_FALSE(page.FullScreenGet());
    EXPECT_TRUE(page.pnlCameraList->isVisible());
    EXPECT_EQ(Place(a), QPoint(2, 2));
    EXPECT_EQ(Place(b), QPoint(324, 2));
    EXPECT_TRUE(Pane(b)->isVisible());
}

TEST_F(ThumbnailsTest, RemovingTheFullScreenCameraLeavesFullScreenAndGivesTheSlotsBack)
{
    TSV_IPCameraBase &a = NetworkCameraAdd(QStringLiteral("Cam A"), 9);
    // B is built by hand so that its own time-table handler is in place before the page takes the
    // camera.
    TSV_IPCameraBase &b = *cameras.Add(QStringLiteral("127.0.0.1"), 10, QString(), QString()).Camera;
    b.ActiveSet(false);
    b.NameSet(QStringLiteral("Cam B"));
    // The camera outlives the test and keeps its handler: the handler owns its count.
    const auto original = std::make_shared<int>(0);
    b.CaptureManagerGet().TimeTableStateHandlerSet([original](ISV_CaptureCamera &, bool) { ++*original; });
    page.IPCameraAdd(b);

    page.tvCamerasList->setCurrentItem(Node(b));
    page.FullScreenSet(true);
    ASSERT_TRUE(page.FullScreenGet());
    EXPECT_FALSE(page.pnlCameraList->isVisible());
    EXPECT_FALSE(Pane(a)->isVisible());
    // The full-screen geometry is derived from the scroll box viewport's size by the same rule the
    // rules test checks.
    const QSize client = page.sbxCameraThumbnails->viewport()->size();
    const QRect full = Pane(b)->geometry();
    EXPECT_EQ(full, FullScreenBounds(page.CellSizeGet(), client));
    EXPECT_GT(full.width(), page.CellSizeGet().width());

    // A camera added meanwhile leaves the full-screen pane as it is.
    NetworkCameraAdd(QStringLiteral("Cam C"), 11);
    EXPECT_EQ(Pane(b)->geometry(), full);

    *original = 0;
    page.IPCameraRemove(b);
    // Removing the full-screen camera leaves full screen, calls the exit handler once and shows
    // the list again.
    EXPECT_FALSE(page.FullScreenGet());
    EXPECT_EQ(fullScreenLeft, 1);
    EXPECT_TRUE(page.pnlCameraList->isVisible());
    EXPECT_EQ(page.PaneFind(b), nullptr);
    EXPECT_EQ(page.RootGet()->childCount(), 2);
    EXPECT_EQ(Place(a), QPoint(2, 2));
    // After removal, a time-table check reaches the handler B had before the page took it, and it
    // counts once.
    b.CaptureManagerGet().TimeTableCheck();
    EXPECT_EQ(*original, 1);
}

TEST_F(ThumbnailsTest, AHiddenCapturingNetworkPaneKeepsItsPreviewAndAUsbPaneLosesIt)
{
    ScopedEnvironment one("KIVO_TEST_CAMERAS", QByteArray("1"));
    // As the main window wires them: the controller's camera events add and remove panes.
    FootageCatalogue footage;
    TSV_Controller controller(&settings, &footage.catalogue);
    // These handlers tie the controller's camera events to the page, so the USB pane is added when
    // the controller starts.
    controller.CameraAddedHandlerSet([this](TSV_Camera *camera, int) { page.CameraAdd(*camera); });
    controller.CameraRemovedHandlerSet([this](TSV_Camera *camera, int) { page.CameraRemove(*camera); });
    controller.Start();
    ASSERT_EQ(controller.CamerasGet().CountGet(), 1);
    TSV_Camera &usb = *controller.CamerasGet().ItemGet(0);
    ASSERT_TRUE(usb.ManagerGet().CapturingGet());
    TSV_IPCameraBase &network = NetworkCameraAdd(QStringLiteral("Cam N"), 9);
    Capture(network);
    ASSERT_TRUE(network.CaptureManagerGet().CapturingGet());

    // With both nodes unchecked and both cameras capturing, the hidden USB pane drops its preview
    // and the network pane keeps it. The low bit of VWFlags goes with previewOn in each case.
    CheckBoxClick(Node(usb));
    CheckBoxClick(Node(network));
    EXPECT_TRUE(Pane(usb)->isHidden());
    EXPECT_TRUE(Pane(network)->isHidden());
    EXPECT_FALSE(Pane(usb)->VWFlagsGet() & 1);
    EXPECT_FALSE(Pane(usb)->previewOn);
    EXPECT_TRUE(Pane(network)->VWFlagsGet() & 1);
    EXPECT_TRUE(Pane(network)->previewOn);

    // Checking the USB node again brings its preview back.
    CheckBoxClick(Node(usb));
    EXPECT_TRUE(Pane(usb)->VWFlagsGet() & 1);
    EXPECT_TRUE(Pane(usb)->previewOn);
}

TEST_F(ThumbnailsTest, TheTreeFollowsCaptureAndTheTimeTable)
{
    QList<bool> changes;
    // Records every capturing change the page reports, in order.
    page.OnCapturingChangedSet([&changes](ISV_CaptureCamera &, bool capturing) { changes.append(capturing); });
    // The page outlives the list, and its cameras stop capturing as the fixture goes.
    const auto detach = qScopeGuard([this] { page.OnCapturingChangedSet(nullptr); });
    TSV_IPCameraBase &a = NetworkCameraAdd(QStringLiteral("Cam A"), 9);
    // The node keeps its image index in the UserRole + 2 data: 5 while idle, 6 while capturing.
    const auto image = [&] { return Node(a)->data(0, Qt::UserRole + 2).toInt(); };
    EXPECT_EQ(image(), 5);
    Capture(a);
    EXPECT_EQ(image(), 6);
    EXPECT_EQ(changes, QList<bool>{true});

    // The indicator's off phase shows the idle image and clears the pane's recording mark, even
    // while capture goes on.
    page.RecordingIndicatorSet(false);
    EXPECT_EQ(image(), 5);
    EXPECT_FALSE(Pane(a)->RecordingMarkGet());
    page.RecordingIndicatorSet(true);
    EXPECT_EQ(image(), 6);
    EXPECT_TRUE(Pane(a)->RecordingMarkGet());

    // The time table set here blocks the camera at once. The node and pane caption gain " - OFF",
    // the image goes back to 5, and capture stops, reported as false.
    a.CaptureManagerGet().TimeTableGet().RangeSet(1, 7, 0, 23, true);
    EXPECT_EQ(Node(a)->text(0), QStringLiteral("Cam A - OFF"));
    EXPECT_EQ(image(), 5);
    EXPECT_EQ(changes, (QList<bool>{true, false}));
    EXPECT_EQ(Pane(a)->Caption(), QStringLiteral("Cam A - Constant Capture - OFF"));
}

TEST_F(ThumbnailsTest, TheRecordingIndicatorBlinksWithTheSameTwoIcons)
{
    TSV_IPCameraBase &a = NetworkCameraAdd(QStringLiteral("Cam A"), 9);
    Capture(a);
    // Blinking draws no new icon: each state has its icon, made once.
    QSet<qint64> icons;
    for (int blink = 0; blink < 20; ++blink) {
        page.RecordingIndicatorSet(blink % 2 == 0);
        icons.insert(Node(a)->icon(0).cacheKey());
    }
    EXPECT_EQ(icons.size(), 2);
    EXPECT_FALSE(Node(a)->icon(0).isNull());
}

TEST_F(ThumbnailsTest, ARefusedStartQueryKeepsANetworkCameraStopped)
{
    TSV_IPCameraBase &a = NetworkCameraAdd(QStringLiteral("Cam A"), 9);
    QList<bool> asked;
    // The handler refuses every start, so ActiveSet(true) leaves the camera inactive. The query is
    // asked with start set to true.
    page.OnStartQuerySet([&asked](ISV_CaptureCamera &, bool start) {
        asked.append(start);
        return false;
    });
    a.ActiveSet(true);
    EXPECT_FALSE(a.ActiveGet());
    EXPECT_EQ(asked.value(0), true);
    // With no handler set, the start goes through and the pane's menu now offers to stop the
    // camera.
    page.OnStartQuerySet({});
    a.ActiveSet(true);
    EXPECT_TRUE(a.ActiveGet());
    EXPECT_EQ(Pane(a)->miRecStart->text(), QStringLiteral("&Stop Camera"));
}

TEST_F(ThumbnailsTest, RenamingANodeRenamesItsCamera)
{
    TSV_IPCameraBase &a = NetworkCameraAdd(QStringLiteral("Cam A"), 9);
    page.tvCamerasList->setCurrentItem(Node(a));
    // Rename opens an inline editor on the selected node, filled with the current name.
    page.miRename->trigger();
    auto *editor = page.tvCamerasList->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Cam A"));
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Porch"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The item view commits the edit from a queued call.
    QCoreApplication::processEvents();
    EXPECT_EQ(a.NameGet(), QStringLiteral("Porch"));
    EXPECT_EQ(Node(a)->text(0), QStringLiteral("Porch"));
    EXPECT_EQ(Pane(a)->Caption(), QStringLiteral("Porch - Constant Capture"));
}

TEST_F(ThumbnailsTest, RefreshWarnsAboutEachDeviceThatCouldNotBeAddedAfterTheEnumeration)
{
    const QString hub = devices.RootHubAdd(1, QStringLiteral("480"));
    // The device tree holds one camera whose device file does not exist, so adding it fails during
    // enumeration.
    devices.CameraAdd(hub, 1, 1, QStringLiteral("Broken"), QStringLiteral("/dev/kivo-no-such-video"));
    TSV_Cameras usbCameras(&settings);
    usbCameras.Start();
    page.CamerasSet(&usbCameras);
    TScriptedPrompter prompter({mrOk});
    // A box runs its own event loop: by then the enumeration has ended and may run again.
    prompter.WhileShownSet([&](const TPrompt &) { EXPECT_FALSE(usbCameras.IsForcedUpdate()); });
    page.miRefresh->trigger();
    ASSERT_EQ(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Last().type, mtWarning);
    // Only the start of the message is fixed; the rest comes from the system's own error text.
    EXPECT_TRUE(prompter.Last().message.startsWith(
        QStringLiteral("Could not add 'Broken' to the list of available Cameras.\r\n\r\nCheck if the camera is being "
                       "used by another application.\r\nThe Operation System error was: 'Opening \"/dev/kivo-no-such-video\" failed. ")))
        << prompter.Last().message.toStdString();
    // A page that has no camera list throws when asked for it, and ErrorOf returns that error's
    // message.
    EXPECT_EQ(ErrorOf([] { TfrSV_CameraThumbnails().CamerasGet(); }),
              QStringLiteral("TfrSV_CameraThumbnails: not assigned FCameras"));
}

TEST_F(ThumbnailsTest, ABannerThatIsNoPictureHidesTheBanner)
{
    // Pictures are decoded later than the call, so each result is waited for. A LOGO between the
    // failing inputs shows that every failure hides a banner that was visible.
    page.BannerShow(ResourceBytesGet(QStringLiteral("LOGO")));
    EXPECT_TRUE(EventWait::Until([&] { return page.imgBanner->isVisible(); }));
    page.BannerShow(QByteArray("\xFF\xD8 not a picture"));
    EXPECT_TRUE(EventWait::Until([&] { return !page.imgBanner->isVisible(); }));
    page.BannerShow(ResourceBytesGet(QStringLiteral("LOGO")));
    EXPECT_TRUE(EventWait::Until([&] { return page.imgBanner->isVisible(); }));
    // A JPEG of 320 × 240 with 1000 scans is also treated as no picture.
    page.BannerShow(JpegFixtures::ManyScans(320, 240, 1000));
    EXPECT_TRUE(EventWait::Until([&] { return !page.imgBanner->isVisible(); }));
    page.BannerShow(ResourceBytesGet(QStringLiteral("LOGO")));
    EXPECT_TRUE(EventWait::Until([&] { return page.imgBanner->isVisible(); }));
    // An empty array hides the banner at once, with no wait.
    page.BannerShow(QByteArray());
    EXPECT_FALSE(page.imgBanner->isVisible());
}

TEST_F(ThumbnailsTest, MinimisingHidesThePanesAndAPaneReleasedLaterIsFreedWhenIdle)
{
    QWidget window;
    // The page is put into a top-level window so that minimising the window reaches the page.
    page.setParent(&window);
    window.show();
    page.show();
    TSV_IPCameraBase &a = NetworkCameraAdd(QStringLiteral("Cam A"), 9);
    TSV_IPCameraBase &b = NetworkCameraAdd(QStringLiteral("Cam B"), 10);
    // Minimising hides every pane, and restoring shows them again.
    window.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(Pane(a)->isHidden());
    EXPECT_TRUE(Pane(b)->isHidden());
    window.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(Pane(a)->isVisible());

    QPointer<TTestVideoWindow> later = Pane(b);
    // With releaseLater set, removal only hides the pane. It is freed once the event loop goes
    // idle; the loop quits on its destruction or after 5 s.
    later->releaseLater = true;
    page.IPCameraRemove(b);
    ASSERT_FALSE(later.isNull());
    EXPECT_TRUE(later->isHidden());
    // An event loop that waits for events: it goes idle.
    QEventLoop loop;
    QObject::connect(later, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(later.isNull());
    // The window is destroyed at the end of this body and would delete its children, so the page,
    // which the fixture owns, is detached first.
    page.setParent(nullptr);
}

TEST(TfrSV_CameraThumbnails, TheCameraListKeepsItsWidthInTheBoundsStore)
{
    // The bounds store is registered and initializations run before any page is made;
    // FinalizationsProcess closes them at the end.
    BoundsStoreRegister();
    InitializationsProcess();
    const auto pageMake = [](QWidget &window) {
        // The window's object name becomes part of the store key,
        // "frmSV_Main_TfrSV_CameraThumbnails", under which the splitter's list width is kept.
        window.setObjectName(QStringLiteral("frmSV_Main"));
        auto *page = new TfrSV_CameraThumbnails(&window);
        window.resize(1000, 600);
        page->resize(1000, 600);
        window.show();
        return page;
    };
    {
        // The first window and its page are destroyed at the end of this scope, so the second page
        // can only get 260 from the store.
        QWidget window;
        TfrSV_CameraThumbnails *page = pageMake(window);
        page->splitter->setSizes({260, 740});
        page->BoundsSave();
        EXPECT_TRUE(GlobalBoundsStore().ValueGet(QStringLiteral("frmSV_Main_TfrSV_CameraThumbnails")).contains(
            QStringLiteral("splitter.pnlCameraList")));
    }
    QWidget window;
    TfrSV_CameraThumbnails *page = pageMake(window);
    page->BoundsRestore();
    EXPECT_EQ(page->splitter->sizes().value(0), 260);
    FinalizationsProcess();
}

// Screenshots of the page and the time-table dialog for the developer to look at, written only
// when KIVO_SHOTS_DIR names a folder.
TEST_F(ThumbnailsTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("KIVO_SHOTS_DIR");
    // Nothing is written unless the folder is named.
    if (folder.isEmpty())
        GTEST_SKIP() << "KIVO_SHOTS_DIR is not set";
    TSV_IPCameraBase &recording = NetworkCameraAdd(QStringLiteral("Front Door"), 9);
    TSV_IPCameraBase &off = NetworkCameraAdd(QStringLiteral("Garage"), 10);
    NetworkCameraAdd(QStringLiteral("Kitchen"), 11);
    Capture(recording);
    // Garage is blocked by its time table, so the page shows an OFF node beside a capturing one
    // and an idle one.
    off.CaptureManagerGet().TimeTableGet().RangeSet(1, 7, 0, 23, true);
    page.resize(1040, 620);
    // The wait lets layout and painting settle before the grab.
    QTest::qWait(200);
    ASSERT_TRUE(page.grab().save(QDir(folder).filePath(QStringLiteral("preview-capture-page.png"))));

    TfrmSV_TimeTableDialog dialog;
    TSV_TimeTable table;
    table.RangeSet(2, 6, 9, 16, true);
    dialog.CameraNameSet(QStringLiteral("Garage"));
    dialog.DataSet(table.Data());
    dialog.show();
    // Monday is clicked before the shot so that the dialog is captured with a day chosen.
    QTest::mouseClick(dialog.findChild<QWidget *>(QStringLiteral("btnMonday")), Qt::LeftButton);
    QTest::qWait(200);
    ASSERT_TRUE(dialog.grab().save(QDir(folder).filePath(QStringLiteral("time-table-dialog.png"))));
}
