/*
 * Drives the archive copy window end to end against footage written to disk. Each test builds a
 * GatedCatalogue over a small footage tree and gives a folder archiver to TfrmSV_CopyProgress. It
 * then starts the window and waits until the window's QPointer goes null, which is how a finished
 * or cancelled copy is seen. The catalogue's step hook runs on the main thread after each file, so
 * tests use it to sample the caption or geometry, press Cancel, or make the destination stop
 * answering at a known point. Results are checked against the files that exist under the
 * destination.
 */
#include "Source/Forms/Archive/SV_CopyProgress.h"

#include "Source/Footage/SV_DiskAsk.h"
#include "Source/Forms/Archive/SV_ArchiveGuard.h"
#include "tests/Source/Forms/ArchiveFixtures.h"
#include "tests/support/DiskSilenceClock.h"
#include "tests/support/EventWait.h"
#include "tests/support/FatStick.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Wires one copy: footage of the given count and size, a fresh destination folder, a gated
// catalogue over the footage root, and the window that takes the archiver; every running state the
// window reports is appended to states.
struct CopyRun
{
    explicit CopyRun(int files, int size = 0) : footage(files, size), destination(TestEnvironment::newFolder(QStringLiteral("archive")))
    {
        catalogue = std::make_shared<GatedCatalogue>(footage.tree.root());
        auto archiver = std::make_unique<TSV_FolderArchiver>(catalogue);
        archiver->DestinationFolder = destination;
        // The lambda captures this, so a CopyRun must stay where it is while the window can still
        // call back.
        window = new TfrmSV_CopyProgress(std::move(archiver), [this](QWidget *, bool running) { states.append(running); });
        window->SizeSet(footage.total);
    }
    // Walks the footage keys, which are relative paths in the map's sorted order, and keeps those
    // that exist under the destination, so the result compares directly with files.keys() or a
    // prefix of it.
    QStringList Copied() const
    {
        QStringList copied;
        for (auto it = footage.files.begin(); it != footage.files.end(); ++it)
            if (QFileInfo::exists(destination + u'/' + it.key()))
                copied.append(it.key());
        return copied;
    }

    ArchiveFootage footage;
    QString destination;
    std::shared_ptr<GatedCatalogue> catalogue;
    QPointer<TfrmSV_CopyProgress> window;
    QList<bool> states;
};

} // namespace

// A copy whose destination stops answering says which disk does not answer once the disk's bound
// has passed; when the disk answers again the copy goes on to its end.
TEST(TfrmSV_CopyProgress, ADestinationThatDoesNotAnswerIsNamed)
{
    // Skipped where no FUSE FAT stick can be mounted; Unavailable() carries the reason.
    FatStick stick;
    if (!stick.Unavailable().isEmpty())
        GTEST_SKIP() << "no FUSE FAT stick: " << stick.Unavailable().toStdString();
    // Lives for the whole test so that clock.Pass below can move the disk-silence clock forward by
    // TSV_DiskAsk::BoundMs.
    ScopedDiskSilenceClock clock;
    ArchiveFootage footage(3);
    auto catalogue = std::make_shared<GatedCatalogue>(footage.tree.root());
    const QString destination = stick.Root() + QStringLiteral("/Archive");
    auto archiver = std::make_unique<TSV_FolderArchiver>(catalogue);
    archiver->DestinationFolder = destination;
    // An empty callback, because this test does not track running states.
    QPointer<TfrmSV_CopyProgress> window = new TfrmSV_CopyProgress(std::move(archiver), {});
    window->SizeSet(footage.total);
    // The stick stops answering once the first picture is there.
    std::optional<FatStickHold> hold;
    // After the first file has been handed out the stick is held, so the copying that follows
    // blocks on it.
    catalogue->step = [&](int handedOut) {
        if (handedOut == 1)
            hold.emplace(stick, 60);
    };
    window->Start();
    // Waits up to 30 seconds until the hold exists and a call is blocked on the stick, so the
    // silence is real before time is moved.
    ASSERT_TRUE(EventWait::Until([&] { return hold && FatStick::CallsWaiting() > 0; }, 30000));
    ASSERT_TRUE(hold->Held());
    // While a call is already waiting but the bound has not passed, the label stays empty.
    EXPECT_TRUE(window->lblDiskSilent->text().isEmpty());
    clock.Pass(TSV_DiskAsk::BoundMs);
    ASSERT_TRUE(EventWait::Until([&] { return !window->lblDiskSilent->text().isEmpty(); }, 30000));
    EXPECT_EQ(window->lblDiskSilent->text(),
              QStringLiteral("The disk of \"%1\" does not answer. Waiting for it...").arg(destination));
    // Releasing lets the waiting call finish; the copy then runs to its end and the window closes,
    // which the wait sees through the null QPointer.
    EXPECT_TRUE(hold->Release());
    ASSERT_TRUE(EventWait::Until([&] { return window.isNull(); }, 60000));
    for (auto it = footage.files.begin(); it != footage.files.end(); ++it)
        EXPECT_TRUE(QFileInfo::exists(destination + u'/' + it.key())) << it.key().toStdString();
}

TEST(TfrmSV_CopyProgress, CopiesThePeriodWithProgress)
{
    CopyRun run(5);
    run.window->Start();
    EXPECT_TRUE(ArchiveRunning());
    ASSERT_TRUE(EventWait::Until([&] { return run.window.isNull(); }));
    EXPECT_EQ(run.Copied(), run.footage.files.keys());
    // States must be exactly one true at the start and one false at the end, and ArchiveRunning
    // follows the same course.
    EXPECT_EQ(run.states, (QList<bool>{true, false}));
    EXPECT_FALSE(ArchiveRunning());
}

TEST(TfrmSV_CopyProgress, OpensCentredOnItsOwnerAndWideEnoughForItsCaption)
{
    QWidget owner;
    owner.setGeometry(100, 80, 900, 700);
    owner.show();
    CopyRun run(2);
    QRect placed;
    // Samples the window's geometry once, at the first file, while the copy is running and the
    // window is up.
    run.catalogue->step = [&](int) {
        if (placed.isNull())
            placed = run.window->geometry();
    };
    run.window->Start(&owner);
    ASSERT_TRUE(EventWait::Until([&] { return run.window.isNull(); }));
    ASSERT_FALSE(placed.isNull());
    // The centres may differ by at most 2 pixels in Manhattan distance, which leaves room for
    // rounding.
    EXPECT_LE((placed.center() - owner.frameGeometry().center()).manhattanLength(), 2);
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    // The caption's longest form, at 100%, measured in the MDI title bar font, must fit in the
    // window's width.
    EXPECT_GT(placed.width(), title.horizontalAdvance(QStringLiteral("Archiving footage (100% completed) ...")));
}

TEST(TfrmSV_CopyProgress, CancelledMidwayKeepsTheCopiedFiles)
{
    QStringList captions;
    // Six files of 10240 bytes each; the prompter answers Yes to the cancel confirmation and Ok to
    // the notice that follows.
    CopyRun run(6, 10240);
    TScriptedPrompter prompter({mrYes, mrOk});
    // Records the caption at each file and clicks Cancel from inside the hook after the second
    // file.
    run.catalogue->step = [&](int handedOut) {
        captions.append(run.window->windowTitle());
        if (handedOut == 2)
            run.window->btnCancel->click();
    };
    run.window->Start();
    ASSERT_TRUE(EventWait::Until([&] { return run.window.isNull(); }));
    ASSERT_EQ(prompter.Prompts().size(), 2);
    EXPECT_EQ(prompter.Prompts()[0].message, QStringLiteral("Are you sure you want to cancel archving?"));
    EXPECT_EQ(prompter.Prompts()[0].caption, QStringLiteral("Confirmation"));
    EXPECT_EQ(prompter.Prompts()[0].type, mtConfirmation);
    EXPECT_EQ(prompter.Prompts()[1].message, QStringLiteral("Operation canceled."));
    EXPECT_EQ(prompter.Prompts()[1].type, mtWarning);
    // The third file's progress answers stop; the walk ends at the fourth.
    EXPECT_EQ(run.Copied(), run.footage.files.keys().mid(0, 3));
    // After the first of six equal files the share is 1/6 = 16.67%, and the caption shows 16%, so
    // the percentage is truncated rather than rounded.
    EXPECT_EQ(captions.first(), QStringLiteral("Archiving footage (16% completed) ..."));
    // A cancelled copy still reports running once and stopped once.
    EXPECT_EQ(run.states, (QList<bool>{true, false}));
}
