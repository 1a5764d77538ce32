/*
 * Tests the preview dialog shown before a manual snapshot is saved. TfrmSV_ManualSnapshotPreview
 * previews a live snapshot, and TfrmSV_ManualSnapshotPreviewExt a frame opened from recorded
 * footage, with Save/Preview Next stepping through it. The fixture's save routine records its
 * arguments and pushes the snapshot into the queue, so a test can check what the form handed over
 * and what the saved picture looks like. Footage frames are grey JPEGs; the form decodes them
 * asynchronously and Loaded waits for that. A TModalDialogDriver answers the modal dialogs the
 * form opens, and a TScriptedPrompter its message prompts.
 */
#include "Source/Forms/Footage/SV_ManualSnapshotPreview.h"

#include "Source/Controls/SV_JpegPicture.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Footage/SV_AlbumGallery.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Forms/Footage/SV_ManualSnapshotNotFound.h"
#include "Source/Resources/SV_Resources.h"
#include "tests/Source/Forms/Footage/SnapshotFixtures.h"
#include "tests/Source/Media/JpegFixtures.h"
#include "tests/support/DiskAsks.h"
#include "tests/support/EventWait.h"
#include "tests/support/FootageReads.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace SnapshotFixtures;

namespace {

// 10:00:20.500 on 2024-03-05. The half second is part of the capture time; At always has whole
// seconds.
const QDateTime Captured = FootageTree::at(2024, 3, 5, 10, 0, 20, 500);

QDateTime At(int hour, int minute, int second)
{
    return FootageTree::at(2024, 3, 5, hour, minute, second);
}

// Converts to the TDateTime that naming, time stamps and ImageTime use.
TDateTime Time(const QDateTime &time)
{
    return DateTimeEncode(time.date(), time.time());
}

// The number of pixels brighter than the dark test picture inside the rectangle.
int Lit(const QImage &picture, const QRect &area)
{
    int lit = 0;
    const QRect inside = area & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            lit += qGray(picture.pixel(x, y)) > 128;
    return lit;
}

// A snapshot that counts its destruction.
struct CountedSnapshot : TSV_Snapshot
{
    // Camera 1 at the capture time. Every byte is 0x20, so the picture is an even dark grey.
    CountedSnapshot(int *destroyed, QSize size) : TSV_Snapshot(1, Time(Captured)), m_destroyed(destroyed)
    {
        Bitmap().SizeSet(size.width(), size.height());
        // Fills Stride × height bytes, so any padding at the row ends is covered too.
        std::fill(Bitmap().Pixels(), Bitmap().Pixels() + Bitmap().Stride() * size.height(), 0x20);
    }
    // Counts destruction, so a test can tell whether the form freed the snapshot or handed it on.
    ~CountedSnapshot() override { ++*m_destroyed; }
    int *m_destroyed;
};

// What the save routine was handed.
struct Handed
{
    int calls = 0;
    TfrSV_VideoWindowCommon *pane = nullptr;
    TSV_Snapshot *snapshot = nullptr;
    TSV_SnapshotQueue *queue = nullptr;
    QString fileName;
};

// A catalogue over a footage tree with camera 1 "Front door", the album "Pets" for every picture,
// sound off, and a snapshot queue that already holds a timed snapshot.
class PreviewTest : public ::testing::Test
{
protected:
    TNamedFootage footage;
    TSV_Catalogue &catalogue = footage.catalogue;
    TSV_AlbumGallery &gallery = catalogue.AlbumGallery();
    const QString snapshots = TestEnvironment::newFolder(QStringLiteral("manual")) + QStringLiteral("/Snapshots");
    TSV_SnapshotQueue queue{nullptr};
    int paneMarker = 0;
    // The pane is only compared by address, so the address of a local int marks it.
    TfrSV_VideoWindowCommon *const pane = reinterpret_cast<TfrSV_VideoWindowCommon *>(&paneMarker);
    Handed handed;
    int destroyed = 0;

    void SetUp() override
    {
        catalogue.RootSet(footage.tree.root());
        catalogue.SnapshotsSet(snapshots);
        gallery.AlbumOrganizationSet(TSV_AlbumGallery::aoSingle);
        gallery.SingleAlbumNameSet(QStringLiteral("Pets"));
        gallery.SoundDisableSet(true);
        // The time stamp is off by default so most saved pictures stay dark; the time stamp test
        // turns it on.
        gallery.AutoTimeStampDisableSet(true);
        // The queue already holds one snapshot, so a test can check the manual one comes out ahead
        // of it.
        queue.SnapshotPush(std::make_unique<TSV_Snapshot>(1, Time(Captured)));
    }
    void TearDown() override
    {
        // Clears the caption one test sets, so later tests see the default button text.
        GalleryCaptionSet(QString());
        ResourcesFree();
    }

    TSV_ManualSnapshotSaveEvent SaveRoutine()
    {
        // Takes ownership of the snapshot, names it, marks it manual and queues it. The form must
        // let go of it in return.
        return [this](TfrSV_VideoWindowCommon *p, std::unique_ptr<TSV_Snapshot> snapshot, TSV_SnapshotQueue *q,
                      const QString &fileName) {
            ++handed.calls;
            // The count is raised first and carried into the new aggregate; otherwise the
            // assignment would reset it.
            handed = {handed.calls, p, snapshot.get(), q, fileName};
            snapshot->FileNameSet(fileName);
            snapshot->ManualSet(true);
            q->SnapshotPush(std::move(snapshot));
        };
    }

    // A live preview of a dark snapshot of the size.
    void Live(TfrmSV_ManualSnapshotPreview &form, QSize size = PictureSize)
    {
        auto snapshot = std::make_unique<CountedSnapshot>(&destroyed, size);
        // The picture is made from the bitmap before the snapshot is moved, since the moved
        // pointer is then empty.
        const QImage picture = FramePicture(snapshot->Bitmap());
        // The catalogue comes first because the names are drawn from its gallery. NamesSet then
        // fills the name edits from the capture time, and PictureSet shows the picture.
        form.CatalogueSet(&catalogue);
        form.SnapshotSet(QStringLiteral("Front door"), std::move(snapshot), SaveRoutine(), pane, &queue);
        form.NamesSet(Time(Captured));
        form.PictureSet(picture);
    }

    // The picture the save routine received.
    QImage Saved() const { return FramePicture(handed.snapshot->Bitmap()); }

    TSV_TextFont WhiteFont() const
    {
        QFont font = QApplication::font();
        // Bold 24-pixel white text covers well over the 20 lit pixels the checks require.
        font.setPixelSize(24);
        font.setBold(true);
        return {font, Qt::white};
    }

    // Frames of camera 1 as grey 320 x 240 pictures; the first is the current camera's.
    QString Frame(const QDateTime &time)
    {
        const QString path = footage.tree.add(1, time, GreyJpeg());
        // The first frame's folder and file select the current camera; later frames of camera 1
        // reuse it.
        if (!catalogue.CurrentCamera())
            catalogue.CameraSelect(catalogue.Cameras().ImageFileAdd(QFileInfo(path).path(), QFileInfo(path).fileName()));
        return path;
    }

    void FromFootage(TfrmSV_ManualSnapshotPreviewExt &form, const QString &file)
    {
        form.CatalogueSet(&catalogue);
        form.CameraSet(QStringLiteral("Front door"), QStringLiteral("001"));
        // LoadFile only starts decoding, so Loaded waits for the picture.
        form.LoadFile(file);
        Loaded(form);
    }

    // Waits until the file asked for last is decoded and shown or refused.
    static void Loaded(const TfrmSV_ManualSnapshotPreview &form)
    {
        // Fails the test if the form is still loading when the wait ends.
        EXPECT_TRUE(EventWait::Until([&form] { return !form.ImageLoading(); }));
    }

    QStringList AlbumFiles() const
    {
        // Sorted by name. " (2).jpg" sorts before ".jpg" because a space comes before a dot.
        return QDir(snapshots + QStringLiteral("/Pets")).entryList(QDir::Files, QDir::Name);
    }
};

} // namespace

TEST_F(PreviewTest, KeepsItsCaptionsHintsAndNames)
{
    GalleryCaptionSet(QStringLiteral("View Snapshots  "));
    TfrmSV_ManualSnapshotPreview form;
    // Before CatalogueSet the button keeps its designed text. The gallery caption, trailing spaces
    // included, is applied by CatalogueSet.
    EXPECT_EQ(form.btnSaveAndView->text(), QStringLiteral("Save/&View Snapshots"));
    form.CatalogueSet(&catalogue);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Picture Preview"));
    EXPECT_EQ(form.minimumWidth(), 426);
    EXPECT_EQ(form.lblSnapshotName->text(), QStringLiteral("&Picture Name"));
    EXPECT_EQ(form.lblSnapshotName->buddy(), form.ledSnapshotName);
    EXPECT_EQ(form.lblAlbumName->text(), QStringLiteral("A&lbum Name"));
    EXPECT_EQ(form.lblAlbumName->buddy(), form.ledAlbumName);
    EXPECT_EQ(form.lblTimeStamp->text(), QStringLiteral("Time Stamp"));
    EXPECT_EQ(form.btnSave->text(), QStringLiteral("&Save"));
    EXPECT_EQ(form.btnCancel->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(form.btnSaveAndView->text(), QStringLiteral("Save/&View Snapshots  "));
    EXPECT_EQ(form.btnAddText->text(), QStringLiteral("Add &Text"));
    EXPECT_EQ(form.btnAddText->toolTip(), QStringLiteral("Embed text"));
    EXPECT_EQ(form.btnAccept->text(), QStringLiteral("&Accept"));
    EXPECT_EQ(form.btnAccept->toolTip(), QStringLiteral("Accept Text(Alt + A)"));
    EXPECT_TRUE(form.btnAccept->isDefault());
    EXPECT_EQ(form.btnDecline->text(), QStringLiteral("&Decline"));
    EXPECT_EQ(form.btnDecline->toolTip(), QStringLiteral("Decline Text(Alt + D)"));
    EXPECT_TRUE(form.pnlAccept->isHidden());
    EXPECT_EQ(form.lblImageText->cursor().shape(), Qt::OpenHandCursor);

    TfrmSV_ManualSnapshotPreviewExt ext;
    ext.CatalogueSet(&catalogue);
    EXPECT_EQ(ext.minimumWidth(), 533);
    EXPECT_EQ(ext.btnSaveAndNext->text(), QStringLiteral("Save/Preview &Next"));
    const std::tuple<int, int, const char *> hints[] = {
        {niiuFrame, 1, "1 Frame(s)"}, {niiuMinute, 5, "5 Minute(s)"}, {niiuHour, 0, "1 Hour(s)"}, {niiuDay, 2, "2 Day(s)"}};
    for (const auto &[unit, value, hint] : hints) {
        gallery.NextOptionUnitSet(unit);
        gallery.NextOptionValueSet(value);
        // Reads the gallery's current unit and value each time it is called.
        ext.NextHintSet();
        EXPECT_EQ(ext.btnSaveAndNext->toolTip(), QString::fromLatin1(hint));
    }
}

TEST_F(PreviewTest, WithoutCatalogueOrSnapshotItSaysWhatIsMissing)
{
    TfrmSV_ManualSnapshotPreview form;
    EXPECT_EQ(ErrorOf([&] { form.CatalogueGet(); }),
              QStringLiteral("TfrmSV_ManualSnapshotPreview: FCatalogue is not assigned"));
    TfrmSV_ManualSnapshotPreviewExt ext;
    EXPECT_EQ(ErrorOf([&] { ext.CatalogueGet(); }),
              QStringLiteral("TfrmSV_ManualSnapshotPreviewExt: FCatalogue is not assigned"));
    form.CatalogueSet(&catalogue);
    // A catalogue is set but no snapshot, so saving fails inside the save step.
    EXPECT_EQ(ErrorOf([&] { form.DoSave(); }), QStringLiteral("TfrmSV_ManualSnapshotPreview.DoSaveInternal"));
    // The empty save routine trips an assertion whose text names the source.
    EXPECT_EQ(ErrorOf([&] { ManualSnapshotPreviewShow(&catalogue, QStringLiteral("Front door"),
                                                      std::make_unique<TSV_Snapshot>(1, 0.0), {}, pane, &queue); }),
              QStringLiteral("Assertion failure (SV_ManualSnapshotPreview, line 117)"));
    // No frame has been added, so no camera is current and the footage preview is refused.
    EXPECT_EQ(ErrorOf([&] { ManualSnapshotFromFootageShow(&catalogue, footage.tree.pathOf(1, Captured)); }),
              QStringLiteral("Camera.Name is empty"));
}

TEST_F(PreviewTest, RefusedNamesShowTheirMessageAndKeepTheDialogOpen)
{
    const QByteArray pictureChars = "The name of Picture is incorrect.\r\n"
                                    "Please don't use the following characters: / \\ * ? | : \" < >";
    const QByteArray albumChars = "The name of Album is incorrect.\r\n"
                                  "Please don't use the following characters: / \\ * ? | : \" < >";
    struct Case {
        const char *picture;
        const char *album;
        QByteArray message;
    } cases[] = {
        {"", "Pets", "Please specify Picture name"},
        {"Rex", "", "Please specify Album name"},
        {"Rex|1", "Pets", pictureChars},
        {"Rex", "a\"b", albumChars},
        {"Rex", "..", albumChars},
        {"..", "Pets", pictureChars},
        {"Rex", "../../outside", albumChars},
        {"Rex ", "Pets", pictureChars},
    };
    // A new form for each case, since a refused save leaves the previous one open with its
    // snapshot.
    for (const Case &c : cases) {
        TfrmSV_ManualSnapshotPreview form;
        Live(form);
        form.ledSnapshotName->setText(QString::fromLatin1(c.picture));
        form.ledAlbumName->setText(QString::fromLatin1(c.album));
        TScriptedPrompter prompter({mrOk});
        form.btnSave->click();
        ASSERT_EQ(prompter.Prompts().size(), 1) << c.picture << " / " << c.album;
        EXPECT_EQ(prompter.Last().type, mtWarning);
        EXPECT_EQ(prompter.Last().message.toLatin1(), c.message) << c.picture << " / " << c.album;
        // A result of 0 means the dialog was not accepted.
        EXPECT_EQ(form.result(), 0) << c.picture << " / " << c.album;
        EXPECT_NE(form.Snapshot(), nullptr);
    }
    EXPECT_EQ(handed.calls, 0);
    // The routine was never called and not even the snapshots folder was made: names are checked
    // before any folder is created.
    EXPECT_FALSE(QFileInfo::exists(snapshots));
}

// A keystroke or a paste that would make a name too long to store is refused at once, and a tip
// beside the edit says why; a name too long that got in otherwise is refused at the save with the
// same text, and the dialog stays open with its snapshot.
TEST_F(PreviewTest, ANameTooLongToStoreIsRefusedAsItIsTyped)
{
    const QString euro(u'\u20ac');
    const int longest = TSV_AlbumGallery::PictureFileNameBytesMax - 4;
    const struct
    {
        const char *what;
        QLineEdit *TfrmSV_ManualSnapshotPreview::*edit;
        QString name;
    } cases[] = {
        {"Picture", &TfrmSV_ManualSnapshotPreview::ledSnapshotName,
         euro.repeated(longest / 3) + QStringLiteral("a").repeated(longest % 3)},
        {"Album", &TfrmSV_ManualSnapshotPreview::ledAlbumName, euro.repeated(TSV_AlbumGallery::AlbumNameBytesMax / 3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString tooLong = TSV_AlbumGallery::NameTooLongText(QString::fromLatin1(c.what));
        TfrmSV_ManualSnapshotPreview form;
        Live(form);
        form.show();
        // The pointer to member picks the picture or album edit for this case.
        QLineEdit *edit = form.*c.edit;
        // Pasted whole, then typed: a key, and a paste of a few letters.
        edit->clear();
        edit->insert(c.name);
        EXPECT_EQ(edit->text(), c.name);
        EXPECT_TRUE(QToolTip::text().isEmpty());
        // One more key would pass the limit, so the text stays as it was and the tip gives the
        // reason.
        QTest::keyClicks(edit, QStringLiteral("b"));
        EXPECT_EQ(edit->text(), c.name);
        EXPECT_EQ(QToolTip::text(), tooLong);
        QToolTip::hideText();
        // The hidden tip may need events to go away. Waiting ensures the next check sees a new
        // tip, not the old one.
        ASSERT_TRUE(EventWait::Until([] { return QToolTip::text().isEmpty(); }));
        // A two-letter paste is refused whole; it does not fill up to the limit.
        edit->insert(euro + euro);
        EXPECT_EQ(edit->text(), c.name);
        EXPECT_EQ(QToolTip::text(), tooLong);
        QToolTip::hideText();

        // A name set too long is shortened key by key until it fits.
        edit->setText(c.name + QStringLiteral("bc"));
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_EQ(edit->text(), c.name + u'b');
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_EQ(edit->text(), c.name);
        // Once short enough, the edit reports its input acceptable again.
        EXPECT_TRUE(edit->hasAcceptableInput());

        // Back to one byte over, to show that Save refuses it with the same text.
        edit->setText(c.name + u'b');
        TScriptedPrompter prompter({mrOk});
        form.btnSave->click();
        ASSERT_EQ(prompter.Prompts().size(), 1);
        EXPECT_EQ(prompter.Last().message, tooLong);
        EXPECT_EQ(form.result(), 0);
        EXPECT_NE(form.Snapshot(), nullptr);
    }
    EXPECT_EQ(handed.calls, 0);
}

TEST_F(PreviewTest, SaveHandsPaneSnapshotQueueAndFileNameToTheRoutine)
{
    TfrmSV_ManualSnapshotPreview form;
    Live(form);
    // The pointer is kept to compare it with what the routine receives after the form gives the
    // snapshot up.
    TSV_Snapshot *const snapshot = form.Snapshot();
    EXPECT_EQ(form.ledAlbumName->text(), QStringLiteral("Pets"));
    EXPECT_EQ(form.ledSnapshotName->text(), TSV_AlbumGallery::PictureNameGet(Time(Captured)));
    form.btnSave->click();
    EXPECT_EQ(form.result(), mrOk);
    ASSERT_EQ(handed.calls, 1);
    EXPECT_EQ(handed.pane, pane);
    EXPECT_EQ(handed.snapshot, snapshot);
    EXPECT_EQ(handed.queue, &queue);
    EXPECT_EQ(handed.fileName, snapshots + QStringLiteral("/Pets/") + TSV_AlbumGallery::PictureNameGet(Time(Captured)) +
                                   QStringLiteral(".jpg"));
    EXPECT_TRUE(QFileInfo(snapshots + QStringLiteral("/Pets")).isDir());
    // The form has handed the snapshot on and holds none.
    EXPECT_EQ(form.Snapshot(), nullptr);
    // The manual snapshot comes out of the queue first, with the previewed picture as its JPEG.
    EXPECT_EQ(queue.Count(), 2);
    EXPECT_EQ(queue.Peek(), snapshot);
    // The JPEG is encoded from the previewed picture at its full size.
    EXPECT_EQ(snapshot->JpegGet().Width(), PictureSize.width());
    EXPECT_EQ(JpegDecode(snapshot->JpegGet().Data()).size(), PictureSize);
    // Handed on, not freed: the queue still owns it.
    EXPECT_EQ(destroyed, 0);
}

// The album folder is made and the name found on a worker while the dialog's loop goes on; a disk
// that does not answer keeps the dialog open with the snapshot, and says so.
TEST_F(PreviewTest, TheAlbumFolderIsMadeOnAWorkerAndADiskThatDoesNotAnswerKeepsTheSnapshot)
{
    const QString album = snapshots + QStringLiteral("/Pets");
    {
        FootageReads::Held held;
        // The dialog's disk checks go to a held runner that answers only when the test tells it
        // to.
        const ScopedDiskAsks seams(held.Runner());
        TfrmSV_ManualSnapshotPreview form;
        Live(form);
        QStringList asked;
        bool madeBeforeAnswer = true;
        QTimer disk;
        // Fires inside the dialog's event loop during the click. It notes what was asked and
        // whether the album existed yet, then answers.
        QObject::connect(&disk, &QTimer::timeout, [&] {
            if (held.Count() == 0)
                return;
            asked = held.Keys();
            madeBeforeAnswer = QFileInfo::exists(album);
            held.AnswerAll();
        });
        disk.start(1);
        form.btnSave->click();
        // Only the snapshots folder was asked about.
        EXPECT_EQ(asked, QStringList{snapshots});
        // The album did not exist when the disk was asked, so the folder is made only after the
        // answer.
        EXPECT_FALSE(madeBeforeAnswer);
        EXPECT_EQ(form.result(), mrOk);
        EXPECT_EQ(handed.calls, 1);
        EXPECT_TRUE(QFileInfo(album).isDir());
    }
    FootageReads::Held held;
    // Nothing answers the held ask in this block.
    const ScopedDiskAsks seams(held.Runner(), 0);
    TScriptedPrompter prompter({mrOk});
    TfrmSV_ManualSnapshotPreview form;
    Live(form);
    form.btnSave->click();
    ASSERT_EQ(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Prompts().first().message,
              QStringLiteral("The disk of \"%1\" does not answer. Try again when it answers.").arg(snapshots));
    EXPECT_NE(form.result(), mrOk);
    // Still the single call from the first block; the unanswered save called nothing.
    EXPECT_EQ(handed.calls, 1);
    EXPECT_NE(form.Snapshot(), nullptr);
}

TEST_F(PreviewTest, ShowIsTrueWhenSavedAndCancelFreesTheSnapshot)
{
    TModalDialogDriver driver({[](QWidget *dialog) {
        auto *form = qobject_cast<TfrmSV_ManualSnapshotPreview *>(dialog);
        ASSERT_NE(form, nullptr);
        // The live picture is shown at its own 200 × 150 size.
        EXPECT_EQ(form->imgPreview->pixmap().size(), QSize(200, 150));
        form->btnSave->click();
    }});
    EXPECT_TRUE(ManualSnapshotPreviewShow(&catalogue, QStringLiteral("Front door"),
                                          std::make_unique<CountedSnapshot>(&destroyed, QSize(200, 150)), SaveRoutine(),
                                          pane, &queue));
    EXPECT_EQ(handed.calls, 1);
    // Saved and queued, so not destroyed.
    EXPECT_EQ(destroyed, 0);

    // The next dialog shown gets Cancel.
    driver.Then([](QWidget *dialog) { qobject_cast<TfrmSV_ManualSnapshotPreview *>(dialog)->btnCancel->click(); });
    EXPECT_FALSE(ManualSnapshotPreviewShow(&catalogue, QStringLiteral("Front door"),
                                           std::make_unique<CountedSnapshot>(&destroyed, QSize(200, 150)), SaveRoutine(),
                                           pane, &queue));
    EXPECT_EQ(handed.calls, 1);
    // Cancel freed that second snapshot exactly once.
    EXPECT_EQ(destroyed, 1);
}

TEST_F(PreviewTest, APendingTextIsDrawnInOnSaveWhereItStands)
{
    TfrmSV_ManualSnapshotPreview form;
    Live(form);
    // Placed but not accepted: the label and the Accept/Decline panel show, and nothing is drawn
    // yet.
    form.TextPlace(QStringLiteral("REX"), WhiteFont());
    EXPECT_TRUE(form.lblImageText->isVisibleTo(&form));
    EXPECT_TRUE(form.pnlAccept->isVisibleTo(&form));
    // The text is drawn where its label stands when Save is pressed, not where it was placed.
    form.lblImageText->move(150, 100);
    const QRect where = form.lblImageText->geometry();
    EXPECT_EQ(Lit(form.Picture().Shown(), QRect(0, 0, 320, 240)), 0);
    form.btnSave->click();
    ASSERT_EQ(handed.calls, 1);
    const QImage saved = Saved();
    EXPECT_GT(Lit(saved, where), 20);
    // Every lit pixel lies inside the label's rectangle.
    EXPECT_EQ(Lit(saved, QRect(0, 0, 320, 240)), Lit(saved, where));
}

TEST_F(PreviewTest, AcceptDrawsTheTextDeclineDropsIt)
{
    TfrmSV_ManualSnapshotPreview form;
    Live(form);
    form.TextPlace(QStringLiteral("REX"), WhiteFont());
    form.btnDecline->click();
    EXPECT_TRUE(form.lblImageText->isHidden());
    EXPECT_TRUE(form.pnlAccept->isHidden());
    EXPECT_TRUE(form.ImageText().isEmpty());
    EXPECT_EQ(Lit(form.Picture().Shown(), QRect(0, 0, 320, 240)), 0);

    // Escape declines a shown text and leaves the dialog open.
    form.show();
    form.TextPlace(QStringLiteral("REX"), WhiteFont());
    // Escape goes to the pending text and declines it instead of closing the dialog.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.lblImageText->isHidden());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Lit(form.Picture().Shown(), QRect(0, 0, 320, 240)), 0);

    form.TextPlace(QStringLiteral("REX"), WhiteFont());
    form.btnAccept->click();
    EXPECT_TRUE(form.lblImageText->isHidden());
    // Accept draws the text into the shown picture and keeps it as the image text.
    EXPECT_GT(Lit(form.Picture().Shown(), QRect(0, 0, 320, 240)), 20);
    EXPECT_EQ(form.ImageText(), QStringLiteral("REX"));
}

TEST_F(PreviewTest, AddTextEditsTheTextAndKeepsItsFontInTheAlbumSettings)
{
    TfrmSV_ManualSnapshotPreview form;
    Live(form);
    // The editor is answered with 20 point, white and a new text, then OK.
    TModalDialogDriver driver({[](QWidget *dialog) {
        auto *editor = qobject_cast<TfrmSV_TextEditor *>(dialog);
        ASSERT_NE(editor, nullptr);
        QFont font = editor->FontGet();
        font.setPointSize(20);
        editor->FontShow(font, Qt::white);
        editor->mmImageText->setPlainText(QStringLiteral("Rex at the door"));
        editor->btnOK->click();
    }});
    form.btnAddText->click();
    EXPECT_EQ(form.lblImageText->text(), QStringLiteral("Rex at the door"));
    EXPECT_TRUE(form.pnlAccept->isVisibleTo(&form));
    EXPECT_EQ(footage.settings.ReadInteger(SV_Gallery::Section, SV_Gallery::TextEditorFontSize, 0), 20);
    // White is 0xFFFFFF in either byte order.
    EXPECT_EQ(footage.settings.ReadInteger(SV_Gallery::Section, SV_Gallery::TextEditorFontColor, 0), 0xFFFFFF);
    // The label fits within the 320-pixel picture less 10.
    EXPECT_LE(form.lblImageText->width(), 320 - 10);
}

TEST_F(PreviewTest, ADraggedTextStopsAtThePictureEdges)
{
    TfrmSV_ManualSnapshotPreview form;
    Live(form);
    form.show();
    form.TextPlace(QStringLiteral("REX"), WhiteFont());
    QLabel *label = form.lblImageText;
    const auto send = [label](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(label->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(label, &event);
    };
    const struct {
        QPoint by;
        // Each drag starts where the last one left off. The label starts at (5, 5), as the first
        // case, (30, 20) to (35, 25), shows.
        QPoint expected; // -1: the far edge
    } cases[] = {{{30, 20}, {35, 25}}, {{1000, 0}, {-1, 25}}, {{0, 1000}, {-1, -1}}, {{-2000, -2000}, {0, 0}}};
    for (const auto &c : cases) {
        send(QEvent::MouseButtonPress, {3, 3}, Qt::LeftButton, Qt::LeftButton);
        EXPECT_EQ(label->cursor().shape(), Qt::ClosedHandCursor);
        // A move with the left button held drags the label. It is clamped so the whole label stays
        // inside the 320 × 240 picture.
        send(QEvent::MouseMove, QPoint(3, 3) + c.by, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, QPoint(3, 3) + c.by, Qt::LeftButton, Qt::NoButton);
        // A -1 stands for the far edge: picture size less label size.
        const QPoint expected(c.expected.x() < 0 ? 320 - label->width() : c.expected.x(),
                              c.expected.y() < 0 ? 240 - label->height() : c.expected.y());
        EXPECT_EQ(label->pos(), expected) << c.by.x() << "," << c.by.y();
    }
    // Moving without the button does not drag.
    send(QEvent::MouseMove, {50, 50}, Qt::NoButton, Qt::NoButton);
    // Still at (0, 0), where the last case left it.
    EXPECT_EQ(label->pos(), QPoint(0, 0));
    // Dropped at the right edge, the text is saved there, whole.
    send(QEvent::MouseButtonPress, {3, 3}, Qt::LeftButton, Qt::LeftButton);
    // A move of 1000 right and 50 down from (0, 0), with no release: x is clamped to the right
    // edge and y becomes 50.
    send(QEvent::MouseMove, {1003, 53}, Qt::NoButton, Qt::LeftButton);
    form.btnSave->click();
    ASSERT_EQ(handed.calls, 1);
    // Saved at the clamped place, the whole text lies inside the picture.
    EXPECT_GT(Lit(Saved(), QRect(320 - label->width(), 50, label->width(), label->height())), 20);
}

TEST_F(PreviewTest, TheTimeStampIsAShownLayerDrawnOnlyOnSaveAndNeverWhenSwitchedOff)
{
    for (const bool off : {true, false}) {
        gallery.AutoTimeStampDisableSet(off);
        handed = {};
        TfrmSV_ManualSnapshotPreview form;
        Live(form);
        // The stamp label shows only when the time stamp is on. Either way the shown picture stays
        // dark.
        EXPECT_EQ(form.lblTimeStamp->isVisibleTo(&form), !off);
        EXPECT_EQ(Lit(form.Picture().Shown(), QRect(0, 0, 320, 240)), 0);
        form.btnSave->click();
        ASSERT_EQ(handed.calls, 1);
        const QImage saved = Saved();
        if (off) {
            EXPECT_EQ(Lit(saved, QRect(0, 0, 320, 240)), 0);
            continue;
        }
        // The stamp text is DateTimeToStr of the capture time.
        EXPECT_EQ(form.lblTimeStamp->text(), DateTimeToStr(Time(Captured)));
        const QRect stamp = form.lblTimeStamp->geometry();
        EXPECT_EQ(stamp.left(), TfrmSV_ManualSnapshotPreview::TimeStampMargin);
        // The stamp sits TimeStampMargin from the left edge and from the bottom row, row 239.
        EXPECT_EQ(stamp.bottom(), 240 - 1 - TfrmSV_ManualSnapshotPreview::TimeStampMargin);
        EXPECT_GT(Lit(saved, stamp), 20);
        // Nothing is lit above the stamp, with two rows to spare.
        EXPECT_EQ(Lit(saved, QRect(0, 0, 320, stamp.top() - 2)), 0);
    }
}

// Up to 320 pixels wide both forms keep their designed size. Beyond that the live form is the
// picture plus 106 wide and plus 250 high, so 640 × 480 gives 746 × 730. The footage form is the
// picture plus 213 wide and at least 533 high, so 400 × 100 gives 613 × 533.
TEST_F(PreviewTest, FormSizeFitKeepsTheDesignedSizeUpTo320Pixels)
{
    const struct {
        QSize picture;
        QSize live;
        QSize footage;
    } cases[] = {
        {{160, 120}, {426, 490}, {533, 533}},
        {{320, 240}, {426, 490}, {533, 533}},
        {{321, 240}, {427, 490}, {534, 533}},
        {{400, 100}, {506, 350}, {613, 533}},
        {{640, 480}, {746, 730}, {853, 730}},
    };
    for (const auto &c : cases) {
        TfrmSV_ManualSnapshotPreview live;
        live.CatalogueSet(&catalogue);
        live.PictureSet(QImage(c.picture, QImage::Format_RGB32));
        EXPECT_EQ(live.size(), c.live) << c.picture.width();
        TfrmSV_ManualSnapshotPreviewExt ext;
        ext.CatalogueSet(&catalogue);
        ext.PictureSet(QImage(c.picture, QImage::Format_RGB32));
        EXPECT_EQ(ext.size(), c.footage) << c.picture.width();
    }
}

TEST_F(PreviewTest, AFootageFrameIsSavedAsAJpegInTheAlbumAndASecondSaveGetsANumber)
{
    const QString file = Frame(Captured);
    // Only the button hint is checked here; nothing steps on.
    gallery.NextOptionUnitSet(niiuMinute);
    gallery.NextOptionValueSet(1);
    TModalDialogDriver driver;
    for (int round = 0; round < 2; ++round) {
        // One Save per round. ManualSnapshotFromFootageShow opens the dialog modally, so the
        // driver answers it.
        driver.Then([this](QWidget *dialog) {
            auto *form = qobject_cast<TfrmSV_ManualSnapshotPreviewExt *>(dialog);
            ASSERT_NE(form, nullptr);
            Loaded(*form);
            EXPECT_EQ(form->CameraName(), QStringLiteral("Front door"));
            EXPECT_EQ(form->CameraNumber(), QStringLiteral("001"));
            EXPECT_EQ(form->ImageTime(), Time(Captured));
            EXPECT_EQ(form->ledSnapshotName->text(), TSV_AlbumGallery::PictureNameGet(Time(Captured)));
            EXPECT_EQ(form->btnSaveAndNext->toolTip(), QStringLiteral("1 Minute(s)"));
            form->btnSave->click();
        });
        ManualSnapshotFromFootageShow(&catalogue, file);
    }
    const QString name = TSV_AlbumGallery::PictureNameGet(Time(Captured));
    // The second save of the same frame was numbered " (2)"; sorting puts that name first.
    EXPECT_EQ(AlbumFiles(), QStringList({name + QStringLiteral(" (2).jpg"), name + QStringLiteral(".jpg")}));
    const QByteArray saved = FileRead(snapshots + QStringLiteral("/Pets/") + name + QStringLiteral(".jpg"));
    EXPECT_EQ(JpegDecode(saved).size(), PictureSize);
    // The centre pixel is still within 6 of the frame's grey after JPEG coding.
    EXPECT_NEAR(qGray(JpegDecode(saved).pixel(160, 120)), Grey, 6);
}

TEST_F(PreviewTest, OneFrameOnSavesThisFrameAndShowsTheNextInALaterMinuteWithTheTextAgain)
{
    // Frames at 10:00:05, at the capture time and at 10:07:45. One frame on from the capture lands
    // in a later minute.
    Frame(At(10, 0, 5));
    const QString current = Frame(Captured);
    Frame(At(10, 7, 45));
    gallery.NextOptionUnitSet(niiuFrame);
    gallery.NextOptionValueSet(1);
    TfrmSV_ManualSnapshotPreviewExt form;
    FromFootage(form, current);
    form.TextPlace(QStringLiteral("REX"), WhiteFont());
    form.btnAccept->click();
    // Saves the current frame and loads the next one; the accepted text is placed on it again,
    // waiting to be accepted.
    form.btnSaveAndNext->click();
    Loaded(form);
    EXPECT_EQ(form.ImageTime(), Time(At(10, 7, 45)));
    EXPECT_EQ(form.ledSnapshotName->text(), TSV_AlbumGallery::PictureNameGet(Time(At(10, 7, 45))));
    EXPECT_EQ(form.lblImageText->text(), QStringLiteral("REX"));
    EXPECT_TRUE(form.pnlAccept->isVisibleTo(&form));
    EXPECT_EQ(AlbumFiles(), QStringList{TSV_AlbumGallery::PictureNameGet(Time(Captured)) + QStringLiteral(".jpg")});
    const QImage saved = JpegDecode(FileRead(snapshots + QStringLiteral("/Pets/") + AlbumFiles().first()));
    // The saved frame carries the accepted text.
    EXPECT_GT(Lit(saved, QRect(0, 0, 320, 240)), 20);
}

TEST_F(PreviewTest, EmptyMinutesAskAndNextGoesOnWhileCancelStops)
{
    const QString current = Frame(Captured);
    // With one-minute steps, 10:01 and 10:02 hold no frame, so each is asked about.
    Frame(At(10, 3, 10));
    gallery.NextOptionUnitSet(niiuMinute);
    gallery.NextOptionValueSet(1);
    TfrmSV_ManualSnapshotPreviewExt form;
    FromFootage(form, current);
    QStringList asked;
    const auto answer = [&asked](bool goOn) {
        return [&asked, goOn](QWidget *dialog) {
            auto *ask = qobject_cast<TfrmSV_ManualSnapshotNotFound *>(dialog);
            ASSERT_NE(ask, nullptr);
            asked.append(ask->lblMessage->text());
            (goOn ? ask->btnNext : ask->btnCancel)->click();
        };
    };
    {
        TModalDialogDriver driver({answer(true), answer(false)});
        // Next passes 10:01 and goes on to 10:02; Cancel there stops. Nothing is saved and the
        // frame shown stays.
        form.btnSaveAndNext->click();
    }
    EXPECT_EQ(asked, QStringList({QStringLiteral("No images of current camera for 03/05/2024 10:01 am are found"),
                                  QStringLiteral("No images of current camera for 03/05/2024 10:02 am are found")}));
    EXPECT_EQ(form.ImageTime(), Time(Captured));
    EXPECT_TRUE(AlbumFiles().isEmpty());
    // The next press goes on after the minute asked about last.
    form.btnSaveAndNext->click();
    Loaded(form);
    // The frame at 10:03:10 is shown, and the frame before it was saved on the way.
    EXPECT_EQ(form.ImageTime(), Time(At(10, 3, 10)));
    EXPECT_EQ(AlbumFiles().size(), 1);
}

TEST_F(PreviewTest, PastTheLastFrameItSaysEndOfFootage)
{
    const QString last = Frame(Captured);
    // Frame unit at the gallery's default value. The only frame is also the last.
    gallery.NextOptionUnitSet(niiuFrame);
    TfrmSV_ManualSnapshotPreviewExt form;
    FromFootage(form, last);
    TScriptedPrompter prompter({mrOk});
    form.btnSaveAndNext->click();
    ASSERT_EQ(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Last().message, QStringLiteral("End of footage"));
    EXPECT_EQ(prompter.Last().type, mtInformation);
    EXPECT_EQ(form.ImageTime(), Time(Captured));
    // Nothing is saved and the frame shown stays.
    EXPECT_TRUE(AlbumFiles().isEmpty());
}

TEST_F(PreviewTest, FramesAreDecodedOffTheMainThreadAndARefusedOneNeverShows)
{
    const QString grey = Frame(Captured);
    const QString later = Frame(At(10, 7, 45));
    // Costs seconds to decode in full; the decoder refuses it after its first scans.
    const QString hostile = footage.tree.add(1, At(10, 3, 10), JpegFixtures::ManyScans(1600, 1200, 1000));
    // Each refusal says why, once.
    const QString refused = QStringLiteral("JPEG decoder: the picture has more than 100 scans; at most 100 are accepted");
    // Three answers for the three refusals expected below.
    TScriptedPrompter prompter({mrOk, mrOk, mrOk});
    const auto saidOnce = [&prompter, &refused](int prompts) {
        ASSERT_EQ(prompter.Prompts().size(), prompts);
        EXPECT_EQ(prompter.Last().type, mtError);
        EXPECT_EQ(prompter.Last().message, refused);
    };

    // The first frame refused: nothing shows and nothing can be saved.
    {
        TfrmSV_ManualSnapshotPreviewExt form;
        form.CatalogueSet(&catalogue);
        form.CameraSet(QStringLiteral("Front door"), QStringLiteral("001"));
        form.LoadFile(hostile);
        // Right after LoadFile the frame is still decoding. The calling thread goes on, and Save
        // is disabled meanwhile.
        EXPECT_TRUE(form.ImageLoading());
        EXPECT_FALSE(form.btnSave->isEnabled());
        Loaded(form);
        saidOnce(1);
        EXPECT_TRUE(form.Picture().Empty());
        // With nothing shown, there is no image time either.
        EXPECT_EQ(form.ImageTime(), 0.0);
        for (const QPushButton *button : {form.btnSave, form.btnSaveAndView, form.btnAddText, form.btnSaveAndNext})
            EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    }

    // A shown frame stays while another is decoded, and when that one is refused.
    TfrmSV_ManualSnapshotPreviewExt form;
    FromFootage(form, grey);
    ASSERT_EQ(form.Picture().Size(), PictureSize);
    const QImage shown = form.Picture().Shown();
    form.LoadFile(hostile);
    EXPECT_TRUE(form.ImageLoading());
    EXPECT_EQ(form.Picture().Shown(), shown);
    // Stepping on is blocked while a frame decodes.
    EXPECT_FALSE(form.btnSaveAndNext->isEnabled());
    Loaded(form);
    saidOnce(2);
    EXPECT_EQ(form.Picture().Shown(), shown);
    EXPECT_EQ(form.ImageTime(), Time(Captured));
    EXPECT_EQ(form.ledSnapshotName->text(), TSV_AlbumGallery::PictureNameGet(Time(Captured)));
    for (const QPushButton *button : {form.btnSave, form.btnSaveAndView, form.btnAddText, form.btnSaveAndNext})
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();

    // A frame asked for before the last one never shows, even when the last one is refused.
    form.LoadFile(later);
    // The later frame is overtaken by the hostile one. It never shows, and only the hostile one's
    // refusal is reported.
    form.LoadFile(hostile);
    Loaded(form);
    saidOnce(3);
    EXPECT_EQ(form.Picture().Shown(), shown);
    EXPECT_EQ(form.ImageTime(), Time(Captured));
    form.LoadFile(hostile);
    // This time the hostile frame is overtaken. Its refusal is never reported, the prompt count
    // stays at 3, and the later frame shows.
    form.LoadFile(later);
    Loaded(form);
    EXPECT_EQ(form.ImageTime(), Time(At(10, 7, 45)));
    EXPECT_EQ(prompter.Prompts().size(), 3);
}
