/*
 * Tests that drive the archive dialog and the burn progress window through their widgets, with
 * scripted message boxes, a settings store shared across tests, and fake disks that can be held
 * silent. `DialogRun` builds the usual case: a catalogue is rooted on generated footage and handed
 * to the dialog, which is shown and left to finish its first size estimate. Estimates run in the
 * background, so nearly every step that changes a date, an hour or the folder waits on
 * `Estimating()` before it reads the size or `OK`. Values written with `TSV_Settings` before a
 * dialog is made are what that dialog shows, and `SettingsSave` writes back to the same store. The
 * FUSE stick, `FootageReads` and the disk-silence clock make disk calls block or time out on
 * demand, and tests needing the stick skip where it is unavailable.
 */
#include "Source/Forms/Archive/SV_ArchiveDialog.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Controls/SV_DirectoryBrowse.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_DiskAsk.h"
#include "Source/Forms/Archive/SV_ArchiveGuard.h"
#include "Source/Forms/Archive/SV_BurnProgress.h"
#include "tests/Source/Forms/ArchiveFixtures.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/DiskAsks.h"
#include "tests/support/DiskSilenceClock.h"
#include "tests/support/EventWait.h"
#include "tests/support/FatStick.h"
#include "tests/support/FootageReads.h"
#include "tests/support/FootageTree.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A dialog on a catalogue of the footage, shown, with its first estimate done.
struct DialogRun
{
    // The catalogue is rooted before the dialog gets it, and the player box is unchecked so that
    // the shown size can be compared with `footage.total` alone.
    explicit DialogRun(const ArchiveFootage &footage) : catalogue(nullptr)
    {
        catalogue.RootSet(footage.tree.root());
        dialog.CatalogueSet(&catalogue);
        dialog.chbWithPlayer->setChecked(false);
        dialog.show();
        // Waiting here means every test starts with a finished size and `OK` enabled, not with the
        // estimate that `show()` started.
        EXPECT_TRUE(EventWait::Until([this] { return !dialog.Estimating(); }));
    }

    // Declared before the dialog so it is built first and destroyed last; the dialog keeps a
    // pointer to it until the dialog itself is destroyed.
    TSV_Catalogue catalogue;
    TfrmSV_ArchiveDialog dialog;
};

} // namespace

TEST(TfrmSV_ArchiveDialog, WithoutRecordersFolderIsSelectedAndDiscDisabled)
{
    // The store is written before the dialog exists, so the choices below are checked against a
    // stored destination type rather than the defaults.
    TSV_Settings().WriteInteger(SV_ArchiveSection, QStringLiteral("DestType"), 1);
    TSV_Catalogue catalogue(nullptr);
    TfrmSV_ArchiveDialog dialog;
    // Filling with an empty name still lists any real recorder; the assert stops the test on such
    // a machine instead of failing the disc checks below.
    dialog.RecorderListFill(QString());
    ASSERT_EQ(dialog.cbDevice->count(), 0) << "this machine has a disc recorder";
    dialog.CatalogueSet(&catalogue);
    EXPECT_FALSE(dialog.rbCD->isEnabled());
    EXPECT_TRUE(dialog.rbFolder->isChecked());
    EXPECT_FALSE(dialog.cbDevice->isEnabled());
    EXPECT_FALSE(dialog.chbDiscErase->isEnabled());
    EXPECT_TRUE(dialog.frDestFolder->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Archive Footage"));
    // An empty catalogue yields a finished size of 0 MB.
    EXPECT_EQ(dialog.lblSize->text(), QStringLiteral("0 MB"));
}

TEST(TfrmSV_ArchiveDialog, LoadsAndSavesTheChoices)
{
    // The pseudo-drive lists a recorder, which is why the CD choice is enabled below, unlike the
    // previous test.
    PseudoDisc drive;
    TSV_Settings settings;
    settings.WriteString(SV_ArchiveSection, QStringLiteral("DateFrom"),
                         ArchiveDateTimeText(DateTimeEncode(QDate(2024, 1, 31), QTime(7, 30))));
    // Unreadable text must fall back to the empty date, and saving then leaves `DateTo` unset.
    settings.WriteString(SV_ArchiveSection, QStringLiteral("DateTo"), QStringLiteral("not a date"));
    settings.WriteString(SV_ArchiveSection, QStringLiteral("DestFolder"), QStringLiteral("/tmp/archive"));
    settings.WriteInteger(SV_ArchiveSection, QStringLiteral("DestType"), 0);
    TSV_Catalogue catalogue(nullptr);
    TfrmSV_ArchiveDialog dialog;
    dialog.CatalogueSet(&catalogue);
    EXPECT_EQ(dialog.deDateFrom->date(), QDate(2024, 1, 31));
    EXPECT_EQ(dialog.dtpHourFrom->time(), QTime(7, 30));
    // The hour picker shows 12-hour time with an AM/PM mark.
    EXPECT_EQ(dialog.dtpHourFrom->text(), QStringLiteral("07:30 AM"));
    EXPECT_EQ(dialog.deDateTo->date(), ArchiveEmptyDate) << "a text that is no number leaves the date empty";
    EXPECT_TRUE(dialog.rbFolder->isChecked());
    EXPECT_TRUE(dialog.rbCD->isEnabled());
    EXPECT_EQ(dialog.frDestFolder->GetPath(), QStringLiteral("/tmp/archive"));
    EXPECT_TRUE(dialog.chbWithPlayer->isChecked());

    dialog.rbCD->setChecked(true);
    EXPECT_TRUE(dialog.chbDiscErase->isEnabled()) << "the pseudo-drive writes rewritable discs";
    dialog.chbWithPlayer->setChecked(false);
    // `SettingsSave` writes into the same store, which a fresh `TSV_ArchiveSettings` then loads to
    // check what was saved.
    dialog.SettingsSave();
    TSV_ArchiveSettings saved;
    saved.Load(settings, 5);
    EXPECT_EQ(saved.DestType, TSV_ArchiveSettings::DestTypeDisc);
    EXPECT_FALSE(saved.WithPlayer);
    EXPECT_EQ(saved.DateFrom, DateTimeEncode(QDate(2024, 1, 31), QTime(7, 30)));
    EXPECT_FALSE(saved.DateTo) << "an empty To date leaves the period open";
}

TEST(TfrmSV_ArchiveDialog, EstimateFollowsThePeriodAndNotAnUnchangedHourPicker)
{
    // Six minutes of footage starting at 07:00 on 2024-01-31, so a From time of 07:03 keeps half
    // of it: `total / 2`.
    ArchiveFootage footage(6);
    DialogRun run(footage);
    TfrmSV_ArchiveDialog &dialog = run.dialog;
    EXPECT_EQ(dialog.ShownSize(), footage.total);
    EXPECT_TRUE(dialog.lblSize->font().bold());
    EXPECT_TRUE(dialog.btnOk->isEnabled());

    // From 07:03 on the day: three of the six minutes.
    dialog.deDateFrom->setDate(QDate(2024, 1, 31));
    // The date change starts an estimate at once; until it ends `OK` is disabled and its tooltip
    // explains why.
    EXPECT_TRUE(dialog.Estimating());
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    EXPECT_EQ(dialog.btnOk->toolTip(), QStringLiteral("Please wait, while archive size is being calculated..."));
    EXPECT_TRUE(EventWait::Until([&] { return !dialog.Estimating(); }));
    // `dtpHourEnter` and `dtpHourChange` bracket an edit as focus in and out do; the time set
    // between them restarts the estimate.
    dialog.dtpHourEnter(dialog.dtpHourFrom);
    dialog.dtpHourFrom->setTime(QTime(7, 3));
    dialog.dtpHourChange(dialog.dtpHourFrom);
    EXPECT_TRUE(dialog.Estimating());
    EXPECT_TRUE(EventWait::Until([&] { return !dialog.Estimating(); }));
    EXPECT_EQ(dialog.ShownSize(), footage.total / 2);

    // Entered and left unchanged: nothing restarts.
    dialog.dtpHourEnter(dialog.dtpHourFrom);
    // Entering and leaving without a change must not start a new estimate, so `OK` stays usable.
    dialog.dtpHourChange(dialog.dtpHourFrom);
    EXPECT_FALSE(dialog.Estimating());
    EXPECT_TRUE(dialog.btnOk->isEnabled());

    // Each change of the time restarts at once, before the picker is left: no stale size stays.
    dialog.dtpHourEnter(dialog.dtpHourFrom);
    dialog.dtpHourFrom->setTime(QTime(9, 0));
    EXPECT_TRUE(dialog.Estimating());
    // A bold size marks a finished estimate; while counting, the label is not bold.
    EXPECT_FALSE(dialog.lblSize->font().bold());
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    dialog.dtpHourFrom->setTime(QTime(7, 3));
    EXPECT_TRUE(dialog.Estimating());
    EXPECT_TRUE(EventWait::Until([&] { return !dialog.Estimating(); }));
    // Going back to 07:03 after 09:00 yields half the footage again, so the size from the 09:00
    // estimate that was started and dropped does not remain.
    EXPECT_EQ(dialog.ShownSize(), footage.total / 2);
    EXPECT_TRUE(dialog.lblSize->font().bold());

    // A period without snapshots: OK says so.
    dialog.deDateFrom->setDate(QDate(2024, 2, 1));
    EXPECT_TRUE(EventWait::Until([&] { return !dialog.Estimating(); }));
    EXPECT_EQ(dialog.lblSize->text(), QStringLiteral("0 MB"));
    // The scripted prompter answers the next box with `OK` and records its text and type.
    TScriptedPrompter prompter({mrOk});
    // With a size of zero, `OkCheck` refuses and shows an error box.
    EXPECT_FALSE(dialog.OkCheck());
    EXPECT_EQ(prompter.Last().message, QStringLiteral("No footage recorded for selected period."));
    EXPECT_EQ(prompter.Last().type, mtError);
}

TEST(TfrmSV_ArchiveDialog, OkDuringAnEstimateWaitsForItsEnd)
{
    ArchiveFootage footage(6);
    DialogRun run(footage);
    TfrmSV_ArchiveDialog &dialog = run.dialog;
    dialog.rbFolder->setChecked(true);
    dialog.frDestFolder->SetPath(TestEnvironment::newFolder(QStringLiteral("archive")));
    TScriptedPrompter prompter({mrOk});
    // The click that made the hour picker lose the focus, and so restarted the estimate.
    dialog.dtpHourFrom->setTime(QTime(7, 3));
    ASSERT_TRUE(dialog.Estimating());
    // The click cannot accept yet; acceptance follows only when the estimate ends, and no box is
    // shown.
    emit dialog.btnOk->clicked();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(EventWait::Until([&] { return !dialog.Estimating(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // On failure, the text of the box that appeared is printed.
    EXPECT_TRUE(prompter.Prompts().isEmpty()) << qPrintable(prompter.Last().message);
}

// A dialog whose estimate the disk holds (a stick whose FUSE daemon stopped) goes when it closes
// without waiting for the disk: the walk is given up, and calls nothing of the dialog when the
// disk answers again.
TEST(TfrmSV_ArchiveDialog, AnEstimateTheDiskHoldsDoesNotHoldTheDialogsEnd)
{
    FatStick stick;
    // The test cannot run without a FUSE FAT stick, so it is skipped with the reason the stick
    // reports.
    if (!stick.Unavailable().isEmpty())
        GTEST_SKIP() << "no FUSE FAT stick: " << stick.Unavailable().toStdString();
    FootageTree tree(stick.Root() + QStringLiteral("/Footage"));
    tree.fill({1, 2}, FootageTree::at(2024, 1, 31, 7, 0), FootageTree::at(2024, 1, 31, 7, 5), 20000);
    TSV_Catalogue catalogue(nullptr);
    catalogue.RootSet(tree.root());
    auto dialog = std::make_unique<TfrmSV_ArchiveDialog>();
    {
        // While the hold lasts, disk calls to the stick wait instead of answering.
        FatStickHold hold(stick, 60);
        ASSERT_TRUE(hold.Held());
        dialog->CatalogueSet(&catalogue);
        dialog->show();
        // Waits until the estimate's walk is actually blocked in a call to the stick, bounded at
        // 30 seconds.
        ASSERT_TRUE(EventWait::Until([] { return FatStick::CallsWaiting() > 0; }, 30000));
        EXPECT_TRUE(dialog->Estimating());
        // The dialog is destroyed while its walk is still blocked; a failing `Release` afterwards
        // is reported as the dialog having waited for the disk.
        dialog.reset();
        EXPECT_TRUE(hold.Release()) << "the dialog waited for the disk";
    }
    // Lets the blocked calls drain after the release, so the test ends with none still pending on
    // the stick.
    EXPECT_TRUE(EventWait::Until([] { return FatStick::CallsWaiting() == 0; }, 30000));
}

// An estimate the footage disk holds says so once the disk's bound has passed, and no more once
// the disk answered and the estimate ended.
TEST(TfrmSV_ArchiveDialog, AnEstimateTheDiskHoldsSaysThatTheDiskDoesNotAnswer)
{
    FatStick stick;
    if (!stick.Unavailable().isEmpty())
        GTEST_SKIP() << "no FUSE FAT stick: " << stick.Unavailable().toStdString();
    // The scoped clock lets the test advance the disk-silence time by hand, so the bound passes
    // without a real wait.
    ScopedDiskSilenceClock clock;
    FootageTree tree(stick.Root() + QStringLiteral("/Footage"));
    tree.fill({1, 2}, FootageTree::at(2024, 1, 31, 7, 0), FootageTree::at(2024, 1, 31, 7, 5), 20000);
    TSV_Catalogue catalogue(nullptr);
    catalogue.RootSet(tree.root());
    TfrmSV_ArchiveDialog dialog;
    {
        FatStickHold hold(stick, 60);
        ASSERT_TRUE(hold.Held());
        dialog.CatalogueSet(&catalogue);
        dialog.show();
        ASSERT_TRUE(EventWait::Until([] { return FatStick::CallsWaiting() > 0; }, 30000));
        EXPECT_TRUE(dialog.Estimating());
        // The note stays empty until the bound passes, even though the estimate is already
        // blocked.
        EXPECT_TRUE(dialog.lblDiskSilent->text().isEmpty());
        // The folder frame's height is taken before the note appears, to show later that the note
        // added space instead of taking it.
        const int folderHeight = dialog.frDestFolder->height();
        // Advancing by exactly `BoundMs` is enough to make the note appear.
        clock.Pass(TSV_DiskAsk::BoundMs);
        ASSERT_TRUE(EventWait::Until([&] { return !dialog.lblDiskSilent->text().isEmpty(); }, 30000));
        EXPECT_EQ(dialog.lblDiskSilent->text(),
                  QStringLiteral("The disk of \"%1\" does not answer. Waiting for it...").arg(tree.root()));
        EXPECT_FALSE(dialog.btnOk->isEnabled());
        // The dialog grew to hold the note: nothing else was squeezed.
        EXPECT_EQ(dialog.frDestFolder->height(), folderHeight);
        EXPECT_TRUE(hold.Release());
    }
    ASSERT_TRUE(EventWait::Until([&] { return !dialog.Estimating(); }, 30000));
    // Once the disk answers and the estimate ends, the note is cleared and `OK` is usable again.
    EXPECT_TRUE(dialog.lblDiskSilent->text().isEmpty());
    EXPECT_TRUE(dialog.btnOk->isEnabled());
}

TEST(TfrmSV_ArchiveDialog, AnEmptyDateOpensItsCalendarOnTodayAndBothCalendarsStartOnSunday)
{
    TSV_Catalogue catalogue(nullptr);
    TfrmSV_ArchiveDialog dialog;
    dialog.CatalogueSet(&catalogue);
    dialog.show();
    const QDate today = QDate::currentDate();
    struct Case
    {
        QDate date;
        int year, month;
    };
    // The last case repeats the empty date after a dated one, so the calendar must return to
    // today's month rather than keep January 2024.
    const Case cases[] = {
        {ArchiveEmptyDate, today.year(), today.month()},
        {QDate(2024, 1, 31), 2024, 1},
        {ArchiveEmptyDate, today.year(), today.month()},
    };
    for (QDateEdit *edit : {dialog.deDateFrom, dialog.deDateTo}) {
        EXPECT_EQ(edit->calendarWidget()->firstDayOfWeek(), Qt::Sunday);
        for (const Case &c : cases) {
            SCOPED_TRACE(edit->objectName().toStdString() + ' ' + c.date.toString(Qt::ISODate).toStdString());
            edit->setDate(c.date);
            // A click on the edit's arrow.
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 6, edit->height() / 2));
            QCalendarWidget *calendar = edit->calendarWidget();
            ASSERT_TRUE(EventWait::Until([&] { return calendar->isVisible(); }));
            EXPECT_EQ(calendar->yearShown(), c.year);
            EXPECT_EQ(calendar->monthShown(), c.month);
            // For an empty date the calendar marks today, not the empty date itself.
            EXPECT_EQ(calendar->selectedDate(), c.date == ArchiveEmptyDate ? today : c.date)
                << "the day marked in the calendar";
            // Hiding the popup's window closes it without choosing a day, so the edit's date
            // should stay as set.
            calendar->window()->hide();
            EXPECT_EQ(edit->date(), c.date) << "opening the calendar changes no date";
        }
    }
}

namespace {

// The dialog shown and active, its From edit clicked into as a user does.
QDateEdit *DateEditClick(TfrmSV_ArchiveDialog &dialog, QDateEdit *edit)
{
    // The window must be active for the click to give the edit keyboard focus, which the typing
    // helpers rely on.
    dialog.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QLineEdit *line = edit->findChild<QLineEdit *>();
    // Clicks four pixels into the inner line edit, at the left end of the text, as a user would.
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(4, line->height() / 2));
    EXPECT_TRUE(EventWait::Until([&] { return edit->hasFocus(); }));
    return edit;
}

// Types the text one key at a time into the focused widget, the event loop running between keys;
// returns the texts the edit showed after each key.
QStringList KeysType(QDateEdit *edit, const QString &text)
{
    QStringList shown;
    for (const QChar key : text) {
        // Each key goes to whatever widget has focus, and the events run before the text is read,
        // so each entry reflects that key fully handled.
        QTest::keyClicks(QApplication::focusWidget(), QString(key));
        QCoreApplication::processEvents();
        shown.append(edit->findChild<QLineEdit *>()->displayText());
    }
    return shown;
}

// What a user sees of the text typed so far, key by key.
QStringList Prefixes(const QString &text)
{
    QStringList prefixes;
    // For "ab" this gives {"a", "ab"}, the list `KeysType` should return when no key is rejected
    // or reformatted.
    for (qsizetype i = 1; i <= text.size(); ++i)
        prefixes.append(text.left(i));
    return prefixes;
}

} // namespace

TEST(TfrmSV_ArchiveDialog, TypedDatesAreReadOnlyWhenTheFieldIsLeft)
{
    ArchiveFootage footage(6);
    const QDate held(2024, 1, 31);
    const QDate day(2026, 12, 24);
    // The dialog's own form (12/24/2026 in the C locale), with a two-digit and a six-digit year.
    const QString format = TfrmSV_ArchiveDialog().deDateFrom->displayFormat();
    const QString shown = QLocale::system().toString(day, format);
    const QString shortYear = QLocale::system().toString(day, QString(format).replace(QStringLiteral("yyyy"), QStringLiteral("yy")));
    const QString longYear = QString(shown).replace(QStringLiteral("2026"), QStringLiteral("202026"));
    struct Case
    {
        const char *name;
        QDate start; // the empty date, or a date that the typing replaces
        QString typed;
        // An invalid `read` marks a refused case: after Tab the start date must remain.
        QDate read; // invalid: refused, the start stays
    };
    const Case cases[] = {
        {"the dialog's own form from empty", ArchiveEmptyDate, shown, day},
        {"ISO from empty", ArchiveEmptyDate, QStringLiteral("2026-12-24"), day},
        {"two-digit year from empty", ArchiveEmptyDate, shortYear, day},
        {"over a date", held, shown, day},
        {"ISO over a date", held, QStringLiteral("2026-12-24"), day},
        {"too long a year over a date", held, longYear, QDate()},
        {"no date from empty", ArchiveEmptyDate, QStringLiteral("12/24/x"), QDate()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DialogRun run(footage);
        TfrmSV_ArchiveDialog &dialog = run.dialog;
        dialog.deDateFrom->setDate(c.start);
        ASSERT_TRUE(EventWait::Until([&] { return !dialog.Estimating(); }));
        const qint64 startSize = dialog.ShownSize();
        QDateEdit *edit = DateEditClick(dialog, dialog.deDateFrom);
        // Ctrl+A selects the date already shown so the typed text replaces it.
        if (c.start != ArchiveEmptyDate)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        TScriptedPrompter prompter({mrOk});

        EXPECT_EQ(KeysType(edit, c.typed), Prefixes(c.typed)) << "the text stays as typed";
        // While typing, the date and the size stay as they were; the text is read only when the
        // field is left.
        EXPECT_EQ(edit->date(), c.start) << "nothing is read while typing";
        EXPECT_FALSE(dialog.Estimating());

        // Tab leaves the field, which is when the typed text is read or refused.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), dialog.deDateTo) << "Tab moves on";
        if (c.read.isValid()) {
            EXPECT_EQ(edit->date(), c.read);
            EXPECT_EQ(edit->text(), QLocale::system().toString(c.read, edit->displayFormat()));
            ASSERT_TRUE(EventWait::Until([&] { return !dialog.Estimating(); }));
            // The footage lies on 2024-01-31, so counting from 2026-12-24 finds none: zero.
            EXPECT_EQ(dialog.ShownSize(), 0) << "counted for the date typed";
            EXPECT_TRUE(prompter.Prompts().isEmpty());
        } else {
            ASSERT_TRUE(EventWait::Until([&] { return !prompter.Prompts().isEmpty(); })) << "the refusal is told";
            EXPECT_EQ(prompter.Last().message,
                      ArchiveDateRefusedText(c.typed, edit->displayFormat(), edit->locale(), QDate::currentDate()));
            EXPECT_EQ(edit->date(), c.start) << "a refused text leaves no other date";
            EXPECT_EQ(QApplication::focusWidget(), dialog.deDateTo);
            EXPECT_FALSE(dialog.Estimating());
            // A refused text starts no estimate, so the size counted for the start date remains.
            EXPECT_EQ(dialog.ShownSize(), startSize);
        }
    }
}

TEST(TfrmSV_ArchiveDialog, OkReadsTheDateBeingTyped)
{
    ArchiveFootage footage(6);
    const QString shown =
        QLocale::system().toString(QDate(2024, 1, 31), TfrmSV_ArchiveDialog().deDateFrom->displayFormat());
    struct Case
    {
        const char *name;
        QString typed;
        bool accepted;
    };
    const Case cases[] = {
        {"a date", shown, true},
        {"no date", shown + u'5', false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Erasing the section means no choice saved by an earlier case or test carries into this
        // dialog, so the From date starts empty.
        TSV_Settings().EraseSection(SV_ArchiveSection);
        DialogRun run(footage);
        TfrmSV_ArchiveDialog &dialog = run.dialog;
        dialog.frDestFolder->SetPath(TestEnvironment::newFolder(QStringLiteral("archive")));
        QDateEdit *edit = DateEditClick(dialog, dialog.deDateFrom);
        TScriptedPrompter prompter({mrOk});
        KeysType(edit, c.typed);
        // `OK` is clicked while the edit still has focus, so `OK` itself must read the typed text.
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        if (c.accepted) {
            ASSERT_TRUE(EventWait::Until([&] { return dialog.result() == QDialog::Accepted; }));
            EXPECT_EQ(edit->date(), QDate(2024, 1, 31));
            EXPECT_TRUE(prompter.Prompts().isEmpty()) << qPrintable(prompter.Last().message);
        } else {
            ASSERT_EQ(prompter.Prompts().size(), 1);
            EXPECT_TRUE(prompter.Last().message.contains(QStringLiteral("is not a date")));
            EXPECT_EQ(edit->date(), ArchiveEmptyDate);
            // Runs any queued work, such as a second box or a late accept, before the checks that
            // none happened.
            QCoreApplication::processEvents();
            EXPECT_NE(dialog.result(), QDialog::Accepted) << "no archive of a period not asked for";
            EXPECT_EQ(prompter.Prompts().size(), 1) << "one box for one refusal";
        }
    }
}

TEST(TfrmSV_ArchiveDialog, DatesReadAsTheOtherDatesOfTheProgram)
{
    TfrmSV_ArchiveDialog dialog;
    dialog.deDateFrom->setDate(QDate(2026, 12, 14));
    // The stamp must begin with the edit's date text followed by a space, so both show dates in
    // the same format.
    const QString stamp = DateTimeToStr(DateTimeEncode(QDate(2026, 12, 14), QTime(22, 44, 31)));
    EXPECT_TRUE(stamp.startsWith(dialog.deDateFrom->text() + u' ')) << qPrintable(stamp + " / " + dialog.deDateFrom->text());
}

TEST(TfrmSV_ArchiveDialog, EmptyFolderIsRefused)
{
    ArchiveFootage footage(2);
    DialogRun run(footage);
    run.dialog.rbFolder->setChecked(true);
    run.dialog.frDestFolder->SetPath(QString());
    TScriptedPrompter prompter({mrOk});
    EXPECT_FALSE(run.dialog.OkCheck());
    // With a folder destination and an empty path, `OkCheck` refuses with this text.
    EXPECT_EQ(prompter.Last().message, QStringLiteral("Archive Folder must be specified."));
}

// The destination is checked and made on a worker: one on a disk that does not answer is refused
// with its own text, and nothing is made.
TEST(TfrmSV_ArchiveDialog, ADestinationOnADiskThatDoesNotAnswerIsRefused)
{
    ArchiveFootage footage(2);
    DialogRun run(footage);
    const QString destination = TestEnvironment::newFolder(QStringLiteral("stick")) + QStringLiteral("/Archive");
    run.dialog.rbFolder->setChecked(true);
    run.dialog.frDestFolder->SetPath(destination);
    // Disk reads go through the held runner and never answer, so the destination check on the
    // worker cannot finish.
    FootageReads::Held held;
    const ScopedDiskAsks seams(held.Runner(), 0);
    TScriptedPrompter prompter({mrOk});
    EXPECT_FALSE(run.dialog.OkCheck());
    EXPECT_EQ(prompter.Last().message,
              QStringLiteral("The disk of \"%1\" does not answer. Try again when it answers.").arg(destination));
    // The one key asked about is the destination, and the check being refused leaves it uncreated.
    EXPECT_EQ(held.Keys(), QStringList{destination});
    EXPECT_FALSE(QFileInfo::exists(destination));
}

TEST(TfrmSV_ArchiveDialog, ShowCopiesToANewFolderOnOkAndNothingOnCancel)
{
    ArchiveFootage footage(3);
    TSV_Catalogue catalogue(nullptr);
    catalogue.RootSet(footage.tree.root());
    // Two levels below a fresh folder, so `OK` has to create the destination.
    const QString destination = TestEnvironment::newFolder(QStringLiteral("dest")) + QStringLiteral("/new/archive");
    TSV_ArchiveSettings settings;
    settings.DestFolder = destination;
    settings.WithPlayer = false;
    TSV_Settings store;
    // The saved settings make the shown dialog open on this destination with the player left out.
    settings.Save(store);
    QList<bool> states;
    // Records each running flag the archive reports, in order.
    const auto onRunState = [&](QWidget *, bool running) { states.append(running); };

    {
        // The driver rejects the modal dialog, so `ArchiveDialogShow` returns false and nothing
        // starts or gets created.
        TModalDialogDriver cancel({[](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); }});
        EXPECT_FALSE(ArchiveDialogShow(&catalogue, onRunState, nullptr));
    }
    EXPECT_TRUE(states.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(destination));

    // OK once the estimate is done.
    TModalDialogDriver ok({[](QWidget *dialog) {
        auto *archive = static_cast<TfrmSV_ArchiveDialog *>(dialog);
        // The poll timer is parented to the dialog and goes with it; it clicks `OK` only once the
        // estimate has ended, since `OK` is disabled until then.
        auto *poll = new QTimer(archive);
        QObject::connect(poll, &QTimer::timeout, archive, [archive, poll] {
            if (archive->Estimating())
                return;
            poll->stop();
            archive->btnOk->click();
        });
        poll->start(10);
    }});
    EXPECT_TRUE(ArchiveDialogShow(&catalogue, onRunState, nullptr));
    // `ArchiveDialogShow` returns while the archive still runs, so the test waits for the run to
    // end before comparing.
    ASSERT_TRUE(EventWait::Until([&] { return !ArchiveRunning(); }));
    EXPECT_EQ(states, (QList<bool>{true, false}));
    // The copied tree must equal the footage files exactly.
    EXPECT_EQ(DiscImageReader::Tree(destination), footage.files);
}

TEST(TfrmSV_BurnProgress, BurnToAnImageRunsToTheEnd)
{
    ArchiveFootage footage(4);
    // With the pseudo-drive as the only recorder, the dialog lists exactly one device.
    PseudoDisc drive;
    DialogRun run(footage);
    ASSERT_EQ(run.dialog.cbDevice->count(), 1);
    run.dialog.rbCD->setChecked(true);
    ASSERT_TRUE(run.dialog.OkCheck());

    QList<bool> states;
    // The guarded pointer becomes null when the window is deleted, which the test waits for after
    // Close.
    QPointer<QWidget> window = run.dialog.ArchiveStart([&](QWidget *, bool burning) { states.append(burning); });
    auto *burn = qobject_cast<TfrmSV_BurnProgress *>(window.data());
    ASSERT_NE(burn, nullptr);
    EXPECT_TRUE(ArchiveRunning());
    // The master's events run on the main thread, where the test listens after the window.
    QStringList titles;
    const auto record = [&] {
        // A title is appended only when it differs from the previous one, so `titles` lists the
        // label's successive changes.
        if (titles.isEmpty() || titles.last() != burn->lblAction->text())
            titles.append(burn->lblAction->text());
    };
    TSV_DiscMaster *master = burn->Master();
    for (auto *slot : {&master->OnBlockProgress, &master->OnAddProgress}) {
        // Each handler keeps the one the window installed and calls it first, so the label is read
        // after the window has updated it.
        auto previous = *slot;
        *slot = [previous, record](TSV_DiscMaster *sender, int done, int total) {
            previous(sender, done, total);
            record();
        };
    }
    for (auto *slot : {&master->OnPreparingBurn, &master->OnClosingDisc}) {
        auto previous = *slot;
        *slot = [previous, record](TSV_DiscMaster *sender, int seconds) {
            previous(sender, seconds);
            record();
        };
    }
    auto staging = master->OnStagingProgress;
    master->OnStagingProgress = [staging, record](TSV_DiscMaster *sender, qint64 expected, qint64 staged) {
        staging(sender, expected, staged);
        record();
    };
    auto complete = master->OnBurnComplete;
    master->OnBurnComplete = [complete, record](TSV_DiscMaster *sender, bool success) {
        complete(sender, success);
        record();
    };

    // A full burn to the pseudo-disc is allowed up to 60 seconds.
    ASSERT_TRUE(EventWait::Until([&] { return burn->Model().View().Completed; }, 60000));
    EXPECT_EQ(titles.first(), QStringLiteral("Copying files to the CD..."));
    EXPECT_EQ(titles.last(), QStringLiteral("CD was written successfully"));
    EXPECT_TRUE(titles.contains(QStringLiteral("Writing the data files to the CD..."))) << titles.join(u'|').toStdString();
    EXPECT_LT(titles.indexOf(QStringLiteral("Adding data to the CD image...")),
              titles.indexOf(QStringLiteral("Writing the data files to the CD...")));
    EXPECT_EQ(burn->btnCancel->text(), QStringLiteral("&Close"));
    EXPECT_EQ(burn->windowTitle(), QStringLiteral("Archiving footage completed"));
    EXPECT_FALSE(burn->pbBurn->isVisible());

    burn->btnCancel->click();
    ASSERT_TRUE(EventWait::Until([&] { return window.isNull(); }));
    EXPECT_EQ(states, (QList<bool>{true, false}));
    EXPECT_FALSE(ArchiveRunning());

    QMap<QString, QByteArray> expected;
    // On the disc, the footage sits under one top folder, so the expected tree prefixes each file
    // with that folder.
    for (auto it = footage.files.begin(); it != footage.files.end(); ++it)
        expected.insert(QStringLiteral("Kivo Rizi Footage/") + it.key(), it.value());
    EXPECT_EQ(drive.Tree(), expected);
}

TEST(TfrmSV_BurnProgress, CancelWhileWritingAsksAndStops)
{
    ArchiveFootage footage(8, 200000);
    PseudoDisc drive(0, 2000);
    TSV_Catalogue catalogue(nullptr);
    catalogue.RootSet(footage.tree.root());
    auto archiver = std::make_unique<TSV_CDArchiver>(
        std::make_shared<TSV_ArchiveCatalogueAdapter>(std::shared_ptr<TSV_Catalogue>(std::shared_ptr<void>(), &catalogue)));
    auto master = std::make_unique<TSV_DiscMaster>(std::move(archiver));
    master->RecorderPath = drive.Path();
    master->ExpectedSize = footage.total;
    QList<bool> states;
    // The window is created with `new` and tracked by a guarded pointer; the test expects it to
    // delete itself once cancelled.
    QPointer<TfrmSV_BurnProgress> window = new TfrmSV_BurnProgress(std::move(master), [&](QWidget *, bool burning) {
        states.append(burning);
    });
    window->Start();

    // The first box, the confirmation, is answered Yes and the canceled notice is answered OK.
    TScriptedPrompter prompter({mrYes, mrOk});
    // Cancel is clicked only once writing has begun, so the confirmation box is the one asked
    // while writing.
    ASSERT_TRUE(EventWait::Until([&] { return window->Master()->State() == TSV_DiscMaster::dmsWriting; }, 30000));
    window->btnCancel->click();
    ASSERT_TRUE(EventWait::Until([&] { return window.isNull(); }, 30000));
    ASSERT_EQ(prompter.Prompts().size(), 2);
    EXPECT_EQ(prompter.Prompts()[0].message, ArchiveBurnCancelQuestion);
    EXPECT_EQ(prompter.Prompts()[0].caption, QStringLiteral("Confirmation"));
    EXPECT_EQ(prompter.Prompts()[0].buttons, (TMsgDlgButtons{mbYes, mbNo}));
    EXPECT_EQ(prompter.Prompts()[1].message, QStringLiteral("Operation canceled."));
    EXPECT_EQ(prompter.Prompts()[1].type, mtWarning);
    EXPECT_EQ(states, (QList<bool>{true, false}));
    EXPECT_FALSE(ArchiveRunning());
}
