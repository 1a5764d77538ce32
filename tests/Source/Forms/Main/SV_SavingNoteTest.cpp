#include "Source/Forms/Main/SV_SavingNote.h"

#include "Platform/Threads/Thread.h"
#include "Source/Forms/Dialogs/SV_InstanceWait.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

const QWindow *NoteWindow()
{
    for (const QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("SavingNote") && window->isVisible())
            return window;
    }
    return nullptr;
}

bool NoteWindowShown()
{
    return NoteWindow() != nullptr;
}

// Stands for the close's workers: the main thread waits for it outside the event loop, serving only
// its synchronised calls, as the close does. It ends once a synchronised look finds what it waits for
// (by default the note shown), or after a bound.
class TCloseWorker : public TThread
{
public:
    explicit TCloseWorker(std::function<bool()> awaited = NoteWindowShown) : m_awaited(std::move(awaited)) {}

    std::atomic<bool> shown{false};

protected:
    void Execute() override
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!shown && std::chrono::steady_clock::now() < end) {
            Synchronize([this] { shown = m_awaited(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    std::function<bool()> m_awaited;
};

} // namespace

TEST(TSV_SavingNote, ShowsWhileTheCloseHoldsTheMainThreadAndGoesWithTheNote)
{
    std::atomic<int> queued{7};
    auto note = std::make_unique<TSV_SavingNote>([&] { return queued.load(); });
    EXPECT_FALSE(note->Shown()) << "not before its delay";
    TCloseWorker worker;
    worker.Start();
    worker.WaitFor();
    EXPECT_TRUE(worker.shown);
    EXPECT_TRUE(note->Shown());
    note.reset();
    EXPECT_FALSE(NoteWindowShown());
}

// The bound the note tells counts down from the moment the store began, one second at the least.
TEST(TSV_SavingNote, TellsTheSecondsLeftOfTheClosesBound)
{
    const struct
    {
        qint64 elapsedMs;
        const char *says;
    } cases[] = {
        {0, "in 16 seconds at most."},
        {10000, "in 6 seconds at most."},
        {14500, "in 2 seconds at most."},
        {15500, "in 1 second at most."},
        {40000, "in 1 second at most."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.elapsedMs);
        std::atomic<qint64> now{5000};
        TSV_SavingNote note([] { return 3; }, [&] { return now.load(); });
        now += c.elapsedMs;
        QString text;
        TCloseWorker worker([&] {
            text = note.Text();
            return text.contains(QLatin1String("at most"));
        });
        worker.Start();
        worker.WaitFor();
        EXPECT_EQ(text.toStdString(), std::string("3 pictures left to store.\nIt ends as soon as that is done, ") + c.says);
    }
}

// A start while this Kivo closes shows its wait at the screen's centre, above the note: the note
// stays in sight beside it.
TEST(TSV_SavingNote, StaysClearOfTheBoxOfAStartThatWaitsForTheClose)
{
    TSV_SavingNote note([] { return 5; });
    TCloseWorker worker;
    worker.Start();
    worker.WaitFor();
    const QWindow *window = NoteWindow();
    ASSERT_NE(window, nullptr);
    TfrmSV_InstanceWait wait;
    wait.show();
    const QRect box = wait.frameGeometry();
    EXPECT_FALSE(window->frameGeometry().intersects(box))
        << "note " << window->frameGeometry().y() << "+" << window->frameGeometry().height() << ", wait " << box.y() << "+"
        << box.height();
    EXPECT_TRUE(window->screen()->availableGeometry().contains(window->frameGeometry()));
}
