/*
 * Tests the folder-browse frame, whose edit reports a path through OnPathChange only when the path
 * differs from the last one reported. A path is reported on Return or keypad Enter (not
 * Ctrl+Enter), when focus leaves the edit, or when a folder is picked through the replaceable
 * FolderDialog. SetPath sets the path without reporting it. Letter case counts as a change, but
 * spaces around the path do not. TBrowseWindow puts the frame next to a second edit so focus has
 * somewhere to go, and records each report in order.
 */
#include "Source/Controls/SV_DirectoryBrowse.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Controls/ButtonEdit.h"
#include "Source/Controls/SV_ManualSnapshotsBrowse.h"
#include "Source/Resources/SV_Resources.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The resources module is one per process; each test frees it.
class TfrSV_DirectoryBrowseTest : public ::testing::Test
{
protected:
    // The skin test turns the skin on in this module, so freeing it keeps later frames starting
    // without the skin.
    void TearDown() override { ResourcesFree(); }
};

// A window with the frame and a second control the focus can move to.
struct TBrowseWindow
{
    // Each OnPathChange call adds the frame's GetPath here, so tests can check both how many
    // reports came and which paths.
    QStringList notified;
    QWidget window;
    TfrSV_DirectoryBrowse *frame;
    QLineEdit *other;

    TBrowseWindow() : frame(new TfrSV_DirectoryBrowse(&window)), other(new QLineEdit(&window))
    {
        frame->setGeometry(0, 0, 300, 50);
        other->setGeometry(0, 60, 100, 24);
        // The handler reads the path through the sender, so what is recorded is what the frame
        // reports, not the raw typed text.
        frame->OnPathChange = [this](TfrSV_DirectoryBrowse *sender) { notified.append(sender->GetPath()); };
        window.show();
        // The window must be active for setFocus, and the focus-out that triggers the leaving
        // report, to take effect.
        QApplication::setActiveWindow(&window);
    }

    // Focus comes first so the key clicks reach the edit, and selecting all makes the typed text
    // replace the old path instead of being added to it.
    void Type(const QString &text)
    {
        frame->bePath->setFocus();
        frame->bePath->selectAll();
        QTest::keyClicks(frame->bePath, text);
    }
};

} // namespace

TEST_F(TfrSV_DirectoryBrowseTest, PathIsNotifiedOnEnterOnLeavingAndOnAPick)
{
    TBrowseWindow browse;
    // This becomes the path the first cases compare against; setting it reports nothing.
    browse.frame->SetPath(QStringLiteral("/srv/footage"));
    EXPECT_TRUE(browse.notified.isEmpty());
    EXPECT_EQ(browse.frame->GetPath(), QStringLiteral("/srv/footage"));

    struct Case
    {
        const char *name;
        QString typed;
        std::function<void()> finish;
        QStringList notified;
    };
    TfrSV_DirectoryBrowse *frame = browse.frame;
    const auto enter = [frame] { QTest::keyClick(frame->bePath, Qt::Key_Return); };
    // Tab focus to the other edit is how the user leaves the field.
    const auto leave = [&browse] { browse.other->setFocus(Qt::TabFocusReason); };
    const Case cases[] = {
        {"unchanged, Enter", QStringLiteral("/srv/footage"), enter, {}},
        {"unchanged, leaving", QStringLiteral("/srv/footage"), leave, {}},
        {"typed, Enter", QStringLiteral("/srv/other"), enter, {QStringLiteral("/srv/other")}},
        {"Enter again", QStringLiteral("/srv/other"), enter, {}},
        {"letter case only, Enter", QStringLiteral("/srv/Other"), enter, {QStringLiteral("/srv/Other")}},
        {"typed, leaving", QStringLiteral("/tmp"), leave, {QStringLiteral("/tmp")}},
        {"spaces around are no change", QStringLiteral("  /tmp "), enter, {}},
        {"Ctrl+Enter is no confirmation",
         QStringLiteral("/var"),
         [frame] { QTest::keyClick(frame->bePath, Qt::Key_Return, Qt::ControlModifier); },
         {}},
        {"keypad Enter", QStringLiteral("/var"),
         [frame] { QTest::keyClick(frame->bePath, Qt::Key_Enter, Qt::KeypadModifier); }, {QStringLiteral("/var")}},
    };
    // The cases share one frame and run in order, so each is judged against the last reported
    // path: "/srv/other" is reported, then Enter on it again is silent. "/var" typed with
    // Ctrl+Enter stays unreported, so the keypad Enter case reports it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        browse.notified.clear();
        browse.Type(c.typed);
        c.finish();
        EXPECT_EQ(browse.notified, c.notified);
    }

    // The button opens the folder dialog at the edit's text; a picked folder replaces it.
    QStringList asked;
    QString answer = QStringLiteral("/srv/picked");
    // This stands in for the real dialog: it checks the parent is the frame, records the start
    // folder and returns answer. An empty answer acts as a cancel.
    frame->FolderDialog = [&](QWidget *parent, const QString &folder) {
        EXPECT_EQ(parent, frame);
        asked.append(folder);
        return answer;
    };
    browse.notified.clear();
    // The edit still holds "/var" from the last case, so the dialog opens there.
    QTest::mouseClick(frame->bePath->Button, Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{QStringLiteral("/var")});
    EXPECT_EQ(frame->bePath->text(), QStringLiteral("/srv/picked"));
    EXPECT_EQ(browse.notified, QStringList{QStringLiteral("/srv/picked")});
    // The same folder again, then one that differs in letter case only, then a cancelled dialog.
    browse.notified.clear();
    // The same "/srv/picked" again matches the reported path and is silent. "/srv/Picked" is
    // reported. The cancelled pick leaves both the text and the reports unchanged.
    QTest::mouseClick(frame->bePath->Button, Qt::LeftButton);
    answer = QStringLiteral("/srv/Picked");
    QTest::mouseClick(frame->bePath->Button, Qt::LeftButton);
    answer.clear();
    QTest::mouseClick(frame->bePath->Button, Qt::LeftButton);
    EXPECT_EQ(frame->bePath->text(), QStringLiteral("/srv/Picked"));
    EXPECT_EQ(browse.notified, QStringList{QStringLiteral("/srv/Picked")});
}

TEST_F(TfrSV_DirectoryBrowseTest, NothingIsNotifiedWithoutAHandlerNorForSetPath)
{
    TBrowseWindow browse;
    // With no handler, Enter on "/a" is not counted as reported, so the next Enter with a handler
    // still reports "/a".
    browse.frame->OnPathChange = nullptr;
    browse.Type(QStringLiteral("/a"));
    QTest::keyClick(browse.frame->bePath, Qt::Key_Return);
    // Without a handler the path is not taken as reported: a handler set later still hears of it.
    browse.frame->OnPathChange = [&](TfrSV_DirectoryBrowse *sender) { browse.notified.append(sender->GetPath()); };
    QTest::keyClick(browse.frame->bePath, Qt::Key_Return);
    EXPECT_EQ(browse.notified, QStringList{QStringLiteral("/a")});

    browse.notified.clear();
    // SetPath makes "/b" the reported path, so confirming it again is not a change.
    browse.frame->SetPath(QStringLiteral("/b"));
    browse.frame->bePath->setFocus();
    QTest::keyClick(browse.frame->bePath, Qt::Key_Return);
    EXPECT_TRUE(browse.notified.isEmpty());
}

TEST_F(TfrSV_DirectoryBrowseTest, SetEnabledSwitchesThePromptAndTheEdit)
{
    TfrSV_DirectoryBrowse frame;
    frame.lblPrompt->setText(QStringLiteral("&Folder:"));
    // The frame makes the edit the prompt's buddy, so the prompt's mnemonic moves focus to the
    // edit.
    EXPECT_EQ(frame.lblPrompt->buddy(), frame.bePath);
    frame.SetEnabled(false);
    EXPECT_FALSE(frame.lblPrompt->isEnabled());
    EXPECT_FALSE(frame.bePath->isEnabled());
    frame.SetEnabled(true);
    EXPECT_TRUE(frame.lblPrompt->isEnabled());
    EXPECT_TRUE(frame.bePath->isEnabled());
}

TEST_F(TfrSV_DirectoryBrowseTest, ButtonShowsTheEllipsisPictureOnlyWithTheSkin)
{
    {
        TfrSV_DirectoryBrowse frame;
        EXPECT_EQ(frame.bePath->Button->text(), QStringLiteral("..."));
        EXPECT_TRUE(frame.bePath->Button->icon().isNull());
        EXPECT_EQ(frame.bePath->Button->toolButtonStyle(), Qt::ToolButtonTextOnly);
    }
    // The skin applies only to frames created after this; the first frame is scoped so it is gone
    // before then.
    UseSkinWrite(true);
    ResourcesGet()->SkinApply();
    ASSERT_TRUE(ResourcesGet()->SkinData.Active());
    TfrSV_DirectoryBrowse frame;
    const QPixmap ellipsis = ResourcesGet()->imgEllipsis->pixmap();
    ASSERT_FALSE(ellipsis.isNull());
    EXPECT_EQ(frame.bePath->Button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // The icon is drawn at the picture's own size so the two images can be compared pixel for
    // pixel.
    EXPECT_EQ(frame.bePath->Button->icon().pixmap(ellipsis.size()).toImage(), ellipsis.toImage());
}

TEST_F(TfrSV_DirectoryBrowseTest, ManualSnapshotsFrameHasItsPromptAndAHiddenGalleryButton)
{
    QStringList notified;
    TfrSV_ManualSnapshotsBrowse frame;
    frame.show();
    EXPECT_EQ(QString::fromLatin1(frame.metaObject()->className()), QStringLiteral("TfrSV_ManualSnapshotsBrowse"));
    EXPECT_EQ(frame.lblPrompt->objectName(), QStringLiteral("lblPrompt"));
    EXPECT_EQ(frame.bePath->objectName(), QStringLiteral("bePath"));
    EXPECT_EQ(frame.lblPrompt->text(), QStringLiteral("Manual &Snapshots Folder:"));
    EXPECT_EQ(frame.sbtnCamvexGallery->objectName(), QStringLiteral("sbtnCamvexGallery"));
    EXPECT_EQ(frame.sbtnCamvexGallery->text(), QStringLiteral("Camvex"));
    // The gallery button is hidden even after the frame is shown.
    EXPECT_FALSE(frame.sbtnCamvexGallery->isVisible());
    frame.OnPathChange = [&](TfrSV_DirectoryBrowse *sender) { notified.append(sender->GetPath()); };
    // The subclass keeps the base frame's pick-and-report path.
    frame.FolderDialog = [](QWidget *, const QString &) { return QStringLiteral("/srv/manual"); };
    QTest::mouseClick(frame.bePath->Button, Qt::LeftButton);
    EXPECT_EQ(notified, QStringList{QStringLiteral("/srv/manual")});
}
