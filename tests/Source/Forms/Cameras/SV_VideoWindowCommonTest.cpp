/*
 * Exercises the pane behaviour that pane kinds share, through a test pane over a loopback network
 * camera that stays off until a test activates it, and through USB test cameras of a running
 * controller. It checks how the stored pane-flags value is read and written, and how the header
 * caption and REC mark follow capture and the time table, including eliding a long caption. It
 * also covers delete confirmation, the snapshot and timer commands, logging when the pane is used
 * before a camera is set, and that handlers other owners set on a camera stay chained around the
 * pane's. Modal dialogs and prompts are answered by scripted drivers and prompters, which must
 * exist before the command that opens them runs.
 */
#include "Source/Forms/Cameras/SV_VideoWindowCommon.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Cameras.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Footage/SV_AlbumGallery.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Snapshot.h"
#include "Source/Forms/Cameras/SV_TimeTableDialog.h"
#include "Source/Forms/Cameras/SV_TimeTableEditor.h"
#include "Source/Forms/Footage/SV_ManualSnapshotPreview.h"
#include "tests/Source/Engine/CameraTestSupport.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/Source/Forms/TestVideoWindow.h"
#include "tests/support/EventWait.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolButton>

namespace {

// A pane of the test kind over a network camera of the test's own store (switched off, so it
// captures only when a test says so).
class VideoWindowTest : public ::testing::Test
{
protected:
    VideoWindowTest()
    {
        // The camera starts off, so nothing captures until Capture() is called.
        camera.ActiveSet(false);
        pane->resize(320, 260);
    }
    // The destructor body runs before the members are destroyed, so the pane goes while its camera
    // and settings still exist.
    ~VideoWindowTest() override { delete pane; }

    // Capture comes on as soon as the camera is active: its picture is always there.
    void Capture()
    {
        // The can-capture handler always says yes, so capture starts without waiting for a
        // picture.
        camera.CaptureManagerGet().CanCaptureHandlerSet([](ISV_CaptureCamera &) { return true; });
        camera.ActiveSet(true);
    }
    QString Stored(const QString &name) { return camera.CameraSettingsGet().ValueRead(name); }
    // The header as painted: whether the red mark is there.
    bool RecPainted()
    {
        // Shown first, so the header has its real layout when grabbed.
        pane->show();
        const QImage header = pane->pbHeader->grab().toImage();
        const int right = header.width();
        // One pixel 36 px from the right edge, in row 7, tells whether the mark is painted.
        return header.pixelColor(right - 36, 7) == QColor(Qt::red);
    }

    // Declared first, so messages logged while the other members are built are caught too.
    ProgramLog log;
    TSV_Settings settings;
    TSV_IPCameras cameras{settings};
    // Empty user name and password, and the fixture keeps the camera in its own store.
    TSV_IPCameraBase &camera = *cameras.Add(QStringLiteral("127.0.0.1"), 9, QString(), QString()).Camera;
    TTestVideoWindow *pane = new TTestVideoWindow;
};

} // namespace

TEST_F(VideoWindowTest, PaneFlagsComeFromTheStoredValue)
{
    struct Case
    {
        const char *stored; // null: absent
        int flags;
        bool info;
        bool logged;
    };
    // Value 1 is the preview bit and value 2 the info bit, as FlagCommandsStoreTheirBit shows.
    // Reading adds the preview bit, so "2" gives 3 and "0" gives 1. A negative or non-numeric
    // value falls back to 3 with a warning, while an absent value gives 3 silently.
    const Case cases[] = {
        {nullptr, 3, true, false}, {"3", 3, true, false},  {"1", 1, false, false},
        // The preview always reads as set.
        {"2", 3, true, false},     {"0", 1, false, false}, {"-1", 3, true, true},  {"abc", 3, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        if (c.stored)
            camera.CameraSettingsGet().ValueWrite(SV_Camera::VWFlags, QLatin1String(c.stored));
        else
            settings.CameraValueWrite(camera.CameraNumberGet(), SV_Camera::VWFlags, QString());
        // The log persists across cases, so the warning is checked as a per-case increase.
        const int warnings = log.Count(QStringLiteral("WN: TfrSV_VideoWindowCommon: the stored VWFlags \"%1\" is no "
                                                      "pane flags value; 3 is used")
                                           .arg(QLatin1String(c.stored)));
        pane->IPCameraSet(&camera);
        EXPECT_EQ(pane->VWFlagsGet(), c.flags);
        EXPECT_EQ(pane->infoOn, c.info);
        EXPECT_EQ(pane->actInfo->isChecked(), c.info);
        EXPECT_TRUE(pane->previewOn);
        EXPECT_EQ(log.Count(QStringLiteral("WN: TfrSV_VideoWindowCommon: the stored VWFlags \"%1\" is no "
                                           "pane flags value; 3 is used")
                                .arg(QLatin1String(c.stored))),
                  warnings + (c.logged ? 1 : 0));
        // Detaching makes the next IPCameraSet read the stored value again.
        pane->IPCameraSet(nullptr);
    }
}

TEST_F(VideoWindowTest, FlagCommandsStoreTheirBit)
{
    pane->IPCameraSet(&camera);
    // Info goes off from the default 3, leaving only the preview bit stored.
    pane->actInfo->trigger();
    EXPECT_FALSE(pane->infoOn);
    EXPECT_EQ(Stored(SV_Camera::VWFlags), QStringLiteral("1"));
    // Stores 0 even though reading it back would give 1. The preview action is unchecked and
    // hidden.
    pane->PreviewFlagSet(false);
    EXPECT_EQ(Stored(SV_Camera::VWFlags), QStringLiteral("0"));
    EXPECT_FALSE(pane->actPreview->isChecked());
    EXPECT_FALSE(pane->actPreview->isVisible());
    pane->InfoFlagSet(true);
    EXPECT_EQ(Stored(SV_Camera::VWFlags), QStringLiteral("2"));
    EXPECT_TRUE(pane->actInfo->isChecked());
}

TEST_F(VideoWindowTest, HeaderFollowsModeCaptureAndTheTimeTable)
{
    pane->IPCameraSet(&camera);
    const QString name = camera.NameGet();
    EXPECT_EQ(pane->Caption(), name + QStringLiteral(" - Constant Capture"));
    EXPECT_FALSE(pane->RecordingMarkGet());
    EXPECT_FALSE(RecPainted());
    EXPECT_EQ(pane->sbtnRecStart->text(), QStringLiteral("&Start Rec"));
    EXPECT_EQ(pane->miRecStart->text(), QStringLiteral("&Start Camera"));

    // With capture on, the mark and the Stop captions appear.
    Capture();
    EXPECT_TRUE(pane->RecordingMarkGet());
    EXPECT_TRUE(RecPainted());
    EXPECT_EQ(pane->sbtnRecStart->text(), QStringLiteral("&Stop Rec"));
    EXPECT_TRUE(pane->sbtnRecStart->isChecked());
    EXPECT_EQ(pane->miRecStart->text(), QStringLiteral("&Stop Camera"));

    // Every hour of days 1 to 7 is marked off, so the caption gains " - OFF" and the mark goes
    // even though the camera is still active.
    camera.CaptureManagerGet().TimeTableGet().RangeSet(1, 7, 0, 23, true);
    EXPECT_EQ(pane->Caption(), name + QStringLiteral(" - Constant Capture - OFF"));
    EXPECT_FALSE(pane->RecordingMarkGet());
    EXPECT_FALSE(RecPainted());
}

TEST_F(VideoWindowTest, ALongCaptionEndsInAnEllipsisBeforeTheMark)
{
    pane->show();
    const QString longName = QStringLiteral("The camera over the back entrance of the warehouse by the river");
    struct Case
    {
        const char *name;
        bool recording, failing;
        // The existing comment says what markWidth is. For example, the REC mark leaves 46 px at
        // the right edge.
        int markWidth; // the part at the right that the caption leaves alone
    };
    const Case cases[] = {
        {"no mark", false, false, 0},
        {"REC", true, false, 46},
        {"recording fails", false, true, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pane->RecordingMarkSet(c.recording);
        pane->SaveFailingSet(c.failing);
        // A bare header for each mark state, to compare against.
        pane->CaptionSet(QString());
        const QImage bare = pane->pbHeader->grab().toImage();
        pane->CaptionSet(longName);
        const QImage captioned = pane->pbHeader->grab().toImage();
        // The name must be too wide for the header, or the test would prove nothing.
        ASSERT_GT(QFontMetrics(pane->font()).horizontalAdvance(longName), bare.width()) << "the name must not fit";
        // The rightmost markWidth + 2 columns must be the same with and without the caption.
        EXPECT_EQ(captioned.copy(bare.width() - c.markWidth - 2, 0, c.markWidth + 2, bare.height()),
                  bare.copy(bare.width() - c.markWidth - 2, 0, c.markWidth + 2, bare.height()))
            << "the caption stays clear of the mark and the edge";
        // What is shown is the start of the name and an ellipsis.
        bool shortened = false;
        // Searches for a prefix plus an ellipsis that renders exactly like the captioned header.
        for (qsizetype kept = 1; kept < longName.size() && !shortened; ++kept) {
            pane->CaptionSet(longName.left(kept) + QChar(0x2026));
            shortened = pane->pbHeader->grab().toImage() == captioned;
        }
        EXPECT_TRUE(shortened);
    }
}

TEST_F(VideoWindowTest, DeleteAsksAndOnlyYesDeletes)
{
    pane->IPCameraSet(&camera);
    // The first prompt is answered No and the second Yes.
    TScriptedPrompter prompter({mrNo, mrYes});
    pane->actDelete->trigger();
    EXPECT_EQ(pane->deleted, 0);
    const TPrompt prompt = prompter.Last();
    EXPECT_EQ(prompt.message, QStringLiteral("Are you sure you want to delete camera \"%1\"?").arg(camera.NameGet()));
    EXPECT_EQ(prompt.type, mtConfirmation);
    EXPECT_EQ(prompt.buttons, (TMsgDlgButtons{mbYes, mbNo}));
    // The menu item reaches the same confirmation, and only the Yes answer deletes.
    pane->miDelete->trigger();
    EXPECT_EQ(pane->deleted, 1);
}

TEST_F(VideoWindowTest, ManualSnapshotsGoToTheHeadOfTheQueueOnlyWithACamera)
{
    TSV_SnapshotQueue queue(&settings);
    queue.SnapshotPush(std::make_unique<TSV_Snapshot>(7, 1.0));
    // Without a camera, saving fails with this error, and the earlier timed snapshot stays alone
    // in the queue.
    EXPECT_EQ(ErrorOf([&] { pane->SnapshotSave(std::make_unique<TSV_Snapshot>(7, 2.0), &queue, "/tmp/a.jpg"); }),
              QStringLiteral("Cannot save snapshot. Camera is not available"));
    EXPECT_EQ(queue.Count(), 1);

    pane->IPCameraSet(&camera);
    pane->SnapshotSave(std::make_unique<TSV_Snapshot>(7, 3.0), &queue, QStringLiteral("/tmp/b.jpg"));
    ASSERT_EQ(queue.Count(), 2);
    // The manual snapshot comes out ahead of the timed one pushed earlier.
    const std::unique_ptr<TSV_Snapshot> head = queue.Pop();
    EXPECT_EQ(head->FileName(), QStringLiteral("/tmp/b.jpg"));
    EXPECT_TRUE(head->Manual());
}

TEST_F(VideoWindowTest, TheSnapshotCommandDoesNothingWithoutALiveSnapshot)
{
    FootageCatalogue footage;
    TSV_SnapshotQueue queue(&settings);
    pane->CatalogueSet(&footage.catalogue);
    pane->IPCameraSet(&camera);
    pane->QueueSet(&queue);
    ASSERT_EQ(camera.SnapshotGet(), nullptr);
    // Neither has any scripted answer, so the command must finish without a dialog or prompt.
    TModalDialogDriver driver;
    TScriptedPrompter prompter;
    pane->actSnapshot->trigger();
    // Lets queued work run before the queue and busy state are checked.
    QTest::qWait(50);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_FALSE(pane->BusyGet());
}

TEST_F(VideoWindowTest, TimerDialogStoresTheScheduleOnOkOnly)
{
    pane->IPCameraSet(&camera);
    TSV_TimeTable &table = camera.CaptureManagerGet().TimeTableGet();
    // One hour marked off, so the schedule differs from a fresh table.
    table.RangeSet(1, 1, 0, 0, true);
    const QString before = table.Data();
    // Clicks "record never" in the editor, then accepts or rejects the dialog.
    auto neverThen = [](int result) {
        return [result](QWidget *dialog) {
            auto *timer = qobject_cast<TfrmSV_TimeTableDialog *>(dialog);
            ASSERT_NE(timer, nullptr);
            QTest::mouseClick(timer->frSV_TimeTableEditor->btnRecordNever, Qt::LeftButton);
            result == QDialog::Accepted ? timer->accept() : timer->reject();
        };
    };
    {
        // Each driver is scoped in braces, so it is gone before the next command opens the dialog
        // again.
        TModalDialogDriver driver({neverThen(QDialog::Rejected)});
        pane->sbtnTimeTable->click();
    }
    EXPECT_EQ(table.Data(), before);
    EXPECT_FALSE(pane->BusyGet());
    // The dialog can still be found after it has closed, and its title carries the camera's name.
    EXPECT_EQ(pane->TimeTableDialogFind()->windowTitle(),
              camera.NameGet() + QStringLiteral(" - Set Default Times For Recording"));
    {
        // The cancelled edit does not come back: the dialog opens on the camera's schedule.
        TModalDialogDriver driver({[&](QWidget *dialog) {
            auto *timer = qobject_cast<TfrmSV_TimeTableDialog *>(dialog);
            EXPECT_EQ(timer->DataGet(), before);
            timer->reject();
        }});
        pane->actTimeTable->trigger();
    }
    {
        TModalDialogDriver driver({neverThen(QDialog::Accepted)});
        pane->miTimeTable->trigger();
    }
    // 168 = 7 days x 24 hours, all '1' after "record never". Accepting stores the result in the
    // camera's settings too.
    EXPECT_EQ(table.Data(), QString(168, u'1'));
    EXPECT_EQ(Stored(SV_Camera::TimeTable), QString(168, u'1'));
}

TEST_F(VideoWindowTest, CapturingAskedBeforeACameraIsLoggedAndFalse)
{
    // Asking before a camera is set returns false and logs one warning.
    EXPECT_FALSE(pane->CapturingGet());
    EXPECT_EQ(log.Count(QStringLiteral("WN: TfrSV_VideoWindowCommon: Accessing CapturingGet property before camera is assigned")),
              1);
    pane->Settings_VisibleSave(false);
    EXPECT_EQ(log.Count(QStringLiteral("TfrSV_VideoWindowCommon.Settings_VisibleSave: CameraSettingsWrapper is not assigned")),
              1);
}

TEST_F(VideoWindowTest, SnapshotButtonSendsToTheGalleryWhenTheCatalogueSaysSo)
{
    FootageCatalogue footage;
    // The gallery caption is global, so it is saved here and restored at the end.
    const QString saved = GalleryCaptionGet();
    GalleryCaptionSet(QStringLiteral("View Snapshots  "));
    pane->CatalogueSet(&footage.catalogue);
    EXPECT_EQ(pane->sbtnSnapshot->toolTip(), QStringLiteral("Take a Snapshot"));
    EXPECT_EQ(pane->miSnapshot->text(), QStringLiteral("Take Single &Snapshot"));
    EXPECT_EQ(pane->miSnapshot->toolTip(), QStringLiteral("Grab a single snapshot from Camera and store for future reference"));
    footage.catalogue.SnapshotsUseGallerySet(true);
    // Captions are read again only when the catalogue is set, so the flag change needs this second
    // call.
    pane->CatalogueSet(&footage.catalogue);
    EXPECT_EQ(pane->sbtnSnapshot->toolTip(), QStringLiteral("Send To View Snapshots  "));
    EXPECT_EQ(pane->miSnapshot->text(), QStringLiteral("Send To View Snapshots  "));
    EXPECT_EQ(pane->CatalogueGet(), &footage.catalogue);
    GalleryCaptionSet(saved);
}

// Watches the status-bar hints that reach the pane.
class TStatusTips : public QObject
{
public:
    QStringList tips;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returning false lets the hint go on. The filter only records.
        if (event->type() == QEvent::StatusTip)
            tips.append(static_cast<QStatusTipEvent *>(event)->tip());
        return false;
    }
};

TEST_F(VideoWindowTest, TheStatusBarHintFollowsTheStartStopButtonUnderThePointer)
{
    TStatusTips status;
    pane->installEventFilter(&status);
    pane->StartStopControlSet(true);
    // No hint is sent while the pointer is not over the button.
    EXPECT_TRUE(status.tips.isEmpty()) << "the pointer is elsewhere";
    // Marks the button as hovered, without moving any real pointer.
    pane->sbtnRecStart->setAttribute(Qt::WA_UnderMouse, true);
    pane->StartStopControlSet(false);
    pane->StartStopControlSet(true);
    // Switching to false and then true sends the start command's hint and then the stop command's,
    // once each.
    EXPECT_EQ(status.tips, (QStringList{pane->actRecStart->statusTip(), pane->actRecStop->statusTip()}));
    EXPECT_EQ(status.tips.first(), QStringLiteral("Start Recording"));
}

TEST_F(VideoWindowTest, ActionsCaptionsAndMenuAsDesigned)
{
    EXPECT_EQ(pane->actTimeTable->toolTip(), QStringLiteral("Timer"));
    EXPECT_EQ(pane->actTimeTable->statusTip(), QStringLiteral("Set Default Times For Recordin"));
    EXPECT_EQ(pane->sbtnTimeTable->statusTip(), QStringLiteral("Set Default Times For Recording"));
    EXPECT_EQ(pane->sbtnTimeTable->text(), QStringLiteral("   &Timer..."));
    EXPECT_EQ(pane->sbtnPreview->toolTip(), QStringLiteral("Preview On/Off"));
    EXPECT_TRUE(pane->sbtnConfigure->text().isEmpty());
    QStringList menu;
    for (QAction *item : pane->pmnVideo->actions())
        menu.append(item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(menu, (QStringList{"&Start Camera", "Take Single &Snapshot", "On/Off &Timer...", "-",
                                 "Enable &Record On Motion", "Enable E-Mail Motion Alert", "&Preview Camera Image",
                                 "Show &Info", "-", "Camera &Adjustments...", "&Configure...", "-", "Delete"}));
    // A double-click on the menu's owner runs this item.
    EXPECT_EQ(pane->pmnVideo->defaultAction(), pane->miRecStart);
    // Without a camera the camera commands are off.
    EXPECT_FALSE(pane->actSnapshot->isEnabled());
    EXPECT_FALSE(pane->miSnapshot->isEnabled());
    pane->IPCameraSet(&camera);
    EXPECT_TRUE(pane->miSnapshot->isEnabled());
    EXPECT_TRUE(pane->sbtnRecordOnMotion->isEnabled());
}

namespace {

// The test kind on a USB test camera of the controller (KIVO_TEST_CAMERAS=1).
class UsbVideoWindowTest : protected UsbTestCameraSetup, public ::testing::Test
{
};

} // namespace

TEST_F(UsbVideoWindowTest, ATestCameraShowsRecWhileCapturingAndOffWhenBlockedAndGetsItsHandlersBack)
{
    // Outlives the controller: the handlers below stay on its camera until it is freed, and a clock
    // change served while its threads are joined still calls them.
    QStringList calls;
    FootageCatalogue footage;
    TSV_Controller controller(&settings, &footage.catalogue);
    controller.Start();
    ASSERT_EQ(controller.CamerasGet().CountGet(), 1);
    TSV_Camera &camera = *controller.CamerasGet().ItemGet(0);
    ASSERT_TRUE(camera.ActiveGet());
    TSV_CameraCaptureManagerBase &manager = camera.ManagerGet();
    // What another owner set on the slots before the pane came.
    manager.CapturingChangedHandlerSet(
        [&calls](ISV_CaptureCamera &, bool capturing) { calls.append(QStringLiteral("capturing:%1").arg(capturing)); });
    manager.TimeTableStateHandlerSet(
        [&calls](ISV_CaptureCamera &, bool blocked) { calls.append(QStringLiteral("blocked:%1").arg(blocked)); });
    camera.ActiveChangedHandlerSet(
        [&calls](TSV_Camera *, bool active) { calls.append(QStringLiteral("active:%1").arg(active)); });

    auto *pane = new TTestVideoWindow;
    pane->UsbCameraSet(&camera);
    pane->show();
    EXPECT_TRUE(pane->RecordingMarkGet());
    EXPECT_EQ(pane->Caption(), QStringLiteral("Test Camera 1 - Constant Capture"));
    const QImage header = pane->pbHeader->grab().toImage();
    EXPECT_EQ(header.pixelColor(header.width() - 36, 7), QColor(Qt::red));
    // The chained handlers ran after the pane's.
    EXPECT_EQ(calls, (QStringList{"capturing:1", "blocked:0"}));

    calls.clear();
    // A whole week off blocks capture, and both chained handlers see it.
    manager.TimeTableGet().RangeSet(1, 7, 0, 23, true);
    EXPECT_FALSE(pane->RecordingMarkGet());
    EXPECT_EQ(pane->Caption(), QStringLiteral("Test Camera 1 - Constant Capture - OFF"));
    const QImage off = pane->pbHeader->grab().toImage();
    EXPECT_NE(off.pixelColor(off.width() - 36, 7), QColor(Qt::red));
    EXPECT_EQ(calls, (QStringList{"capturing:0", "blocked:1"}));

    // A later subscriber on the same slot keeps working when the pane detaches first.
    QStringList later;
    // A later subscriber that takes the slot through the exchange call and forwards to whatever it
    // replaced.
    TEventLink<void(ISV_CaptureCamera &, bool)> top;
    top.Attach(
        [&manager](TSV_CameraCaptureManagerBase::TTimeTableStateEvent handler) {
            return manager.TimeTableStateHandlerExchange(std::move(handler));
        },
        [&](ISV_CaptureCamera &sender, bool blocked) {
            later.append(QStringLiteral("top:%1").arg(blocked));
            top.Next(sender, blocked);
        });
    // The pane detaches while top sits above it in the chain. Afterwards the events must still
    // reach top and then the original handlers.
    pane->UsbCameraSet(nullptr);
    EXPECT_EQ(pane->Caption(), QString());
    calls.clear();
    manager.TimeTableGet().RangeSet(1, 7, 0, 23, false);
    EXPECT_EQ(later, QStringList{"top:0"});
    EXPECT_EQ(calls, (QStringList{"capturing:1", "blocked:0"}));
    // The detached pane no longer follows capture, so its mark stays off.
    EXPECT_FALSE(pane->RecordingMarkGet());
    top.Detach();
    calls.clear();
    // With top detached as well, switching the camera off reaches only the original handlers.
    camera.ActiveSet(false);
    EXPECT_EQ(calls, (QStringList{"capturing:0", "active:0"}));
    delete pane;
}

TEST_F(UsbVideoWindowTest, TheSnapshotCommandPreviewsTheLiveSnapshotAndOnlySaveQueuesItFirst)
{
    FootageCatalogue footage;
    const QString snapshots = TestEnvironment::newFolder(QStringLiteral("manual")) + QStringLiteral("/Snapshots");
    // A fresh snapshot folder that does not exist yet, so cancelling can be shown to create
    // nothing.
    footage.catalogue.SnapshotsSet(snapshots);
    footage.catalogue.AlbumGallery().SoundDisableSet(true);
    TSV_Controller controller(&settings, &footage.catalogue);
    controller.Start();
    ASSERT_EQ(controller.CamerasGet().CountGet(), 1);
    TSV_Camera &camera = *controller.CamerasGet().ItemGet(0);
    // The preview needs a live snapshot, so the wait is for the camera's first one.
    ASSERT_TRUE(EventWait::Until([&] { return camera.SnapshotGet() != nullptr; }));
    TTestVideoWindow pane;
    pane.CatalogueSet(&footage.catalogue);
    pane.UsbCameraSet(&camera);
    pane.show();

    const struct
    {
        const char *button;
        bool saved;
    } cases[] = {{"&Cancel", false}, {"&Save", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        // A timed snapshot waits in the queue already.
        TSV_SnapshotQueue queue(&settings);
        queue.SnapshotPush(std::make_unique<TSV_Snapshot>(1, 1.0));
        pane.QueueSet(&queue);
        QString expectedFile;
        bool busy = false;
        TModalDialogDriver driver({[&](QWidget *dialog) {
            auto *preview = qobject_cast<TfrmSV_ManualSnapshotPreview *>(dialog);
            ASSERT_NE(preview, nullptr);
            // Read while the preview dialog is open: the pane must be busy then.
            busy = pane.BusyGet();
            EXPECT_EQ(preview->CameraName(), QStringLiteral("Test Camera 1"));
            EXPECT_FALSE(preview->imgPreview->pixmap().isNull());
            // The path the saved file should get, built from the album and snapshot names the
            // dialog shows.
            expectedFile = snapshots + u'/' + preview->ledAlbumName->text() + u'/' + preview->ledSnapshotName->text() +
                           QStringLiteral(".jpg");
            for (QPushButton *button : preview->findChildren<QPushButton *>())
                if (button->text() == QString::fromLatin1(c.button))
                    button->click();
        }});
        TScriptedPrompter prompter;
        pane.actSnapshot->trigger();
        EXPECT_EQ(driver.ActionsLeft(), 0);
        EXPECT_TRUE(busy);
        EXPECT_FALSE(pane.BusyGet());
        if (!c.saved) {
            EXPECT_EQ(queue.Count(), 1);
            // Cancelling queues nothing and leaves the folder uncreated.
            EXPECT_FALSE(queue.Peek()->Manual());
            EXPECT_FALSE(QFileInfo::exists(snapshots));
            continue;
        }
        ASSERT_EQ(queue.Count(), 2);
        const std::unique_ptr<TSV_Snapshot> head = queue.Pop();
        EXPECT_TRUE(head->Manual());
        EXPECT_EQ(head->FileName(), expectedFile);
        // Saving puts the manual snapshot ahead of the timed one.
        EXPECT_FALSE(queue.Peek()->Manual());
    }
    // Detaches the pane from the camera before the pane, declared after the controller, is
    // destroyed.
    pane.UsbCameraSet(nullptr);
}
