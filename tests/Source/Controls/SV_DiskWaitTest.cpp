#include "Source/Controls/SV_DiskWait.h"

#include "tests/support/DiskAsks.h"
#include "tests/support/FootageReads.h"

#include <QApplication>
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
