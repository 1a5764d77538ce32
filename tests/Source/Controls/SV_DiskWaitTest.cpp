#include "Source/Controls/SV_DiskWait.h"

#include "tests/support/DiskAsks.h"
#include "tests/support/FootageReads.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

// While the disk holds the question, the event loop goes on (a queued call runs), the owner takes
// no input and, after a moment, shows that the disk is being asked; the answer ends the wait with
// the owner as it was.
TEST(DiskAnswerWait, TheWindowsAnswerWhileTheDiskIsAskedAndTheAnswerEndsTheWait)
{
    FootageReads::Held held;
    const ScopedDiskAsks seams(held.Runner());
    QWidget owner;
    owner.resize(500, 300);
    owner.show();
    bool queuedRan = false;
    bool ownerDisabled = false;
    QString noteText;
    QMetaObject::invokeMethod(
        &owner, [&] { queuedRan = true; }, Qt::QueuedConnection);
    // Answers the question once the note shows.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto *note = owner.findChild<QLabel *>(QString::fromLatin1(SV_DiskWait::NoteName));
        if (!note || !note->isVisible() || held.Count() == 0)
            return;
        ownerDisabled = !owner.isEnabled();
        noteText = note->text();
        watch.stop();
        held.AnswerAll();
    });
    watch.start(10);
    bool workRan = false;
    const int answer = DiskAnswerGet<int>(&owner, QStringLiteral("/media/stick/Snapshots"), [&workRan] {
        workRan = true;
        return 7;
    });
    EXPECT_EQ(answer, 7);
    EXPECT_TRUE(workRan);
    EXPECT_TRUE(queuedRan);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_EQ(noteText, QStringLiteral("Asking the disk of \"/media/stick/Snapshots\"..."));
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_EQ(owner.findChild<QLabel *>(QString::fromLatin1(SV_DiskWait::NoteName)), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A disk that does not answer within the bound, and a question that fails, end the command with a
// text that says so; an owner that was disabled stays so.
TEST(DiskAnswerWait, ADiskThatDoesNotAnswerOrAQuestionThatFailsRaisesItsText)
{
    FootageReads::Held held;
    const struct
    {
        const char *name;
        TSV_DiskAsk::TRunner runner;
        std::function<void()> work;
        QString text;
    } cases[] = {
        {"held", held.Runner(), [] {}, "The disk of \"/media/stick\" does not answer. Try again when it answers."},
        {"failed", &FootageReads::Inline, [] { throw Exception(QStringLiteral("Can not create folder \"/media/stick\"")); },
         "Can not create folder \"/media/stick\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedDiskAsks seams(c.runner, 0);
        QWidget owner;
        owner.setEnabled(false);
        QString text;
        try {
            DiskAnswerWait(&owner, QStringLiteral("/media/stick"), c.work);
        } catch (const Exception &e) {
            text = e.message();
        }
        EXPECT_EQ(text, c.text);
        EXPECT_FALSE(owner.isEnabled());
    }
}

// A command whose window is closed, rejected or destroyed while its disk is asked ends there with the
// silent abort, and its work, not yet started, never runs when the disk answers.
TEST(DiskAnswerWait, AWindowGoneDuringTheWaitEndsTheCommandWithNothingApplied)
{
    const struct
    {
        const char *name;
        std::function<void(QDialog *&)> go;
    } cases[] = {
        {"closed", [](QDialog *&dialog) { dialog->close(); }},
        {"rejected", [](QDialog *&dialog) { dialog->reject(); }},
        {"destroyed",
         [](QDialog *&dialog) {
             delete dialog;
             dialog = nullptr;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FootageReads::Held held;
        const ScopedDiskAsks seams(held.Runner());
        auto *dialog = new QDialog;
        dialog->resize(400, 300);
        dialog->show();
        // The window goes while the disk holds the question; the disk answers on the next turn.
        int stage = 0;
        QTimer disk;
        QObject::connect(&disk, &QTimer::timeout, [&] {
            if (stage == 0 && held.Count() > 0) {
                stage = 1;
                c.go(dialog);
            } else if (stage == 1) {
                stage = 2;
                held.AnswerAll();
            }
        });
        disk.start(1);
        bool workRan = false;
        QString ended = QStringLiteral("answered");
        try {
            DiskAnswerWait(dialog, QStringLiteral("/media/stick"), [&workRan] { workRan = true; });
        } catch (const EAbort &) {
            ended = QStringLiteral("aborted");
        } catch (const Exception &e) {
            ended = e.message();
        }
        disk.stop();
        held.AnswerAll();
        EXPECT_EQ(ended, QStringLiteral("aborted"));
        EXPECT_FALSE(workRan);
        delete dialog;
    }
}

// Once a question has passed its bound unanswered, the next command on that disk is told at once:
// no wait, no note, no event loop.
TEST(DiskAnswerWait, ADiskKnownNotToAnswerIsToldAtOnce)
{
    FootageReads::Held held;
    const ScopedDiskAsks seams(held.Runner(), 0);
    QWidget owner;
    owner.show();
    const auto raised = [&owner] {
        try {
            DiskAnswerWait(&owner, QStringLiteral("/media/stick/Snapshots"), [] {});
        } catch (const ESV_DiskNotAnswering &e) {
            return e.message();
        }
        return QString();
    };
    const QString text =
        QStringLiteral("The disk of \"/media/stick/Snapshots\" does not answer. Try again when it answers.");
    EXPECT_EQ(raised(), text);
    bool queuedRan = false;
    QMetaObject::invokeMethod(
        &owner, [&queuedRan] { queuedRan = true; }, Qt::QueuedConnection);
    EXPECT_EQ(raised(), text);
    EXPECT_FALSE(queuedRan);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_EQ(owner.findChild<QLabel *>(QString::fromLatin1(SV_DiskWait::NoteName)), nullptr);
}
