#include "Source/Forms/Main/SV_SavingNote.h"

#include "Platform/Threads/Thread.h"

#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

bool NoteWindowShown()
{
    for (const QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("SavingNote") && window->isVisible())
            return true;
    }
    return false;
}

// Stands for the close's workers: the main thread waits for it outside the event loop, serving only
// its synchronised calls, as the close does. It ends once a synchronised look finds the note shown,
// or after a bound.
class TCloseWorker : public TThread
{
public:
    std::atomic<bool> shown{false};

protected:
    void Execute() override
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!shown && std::chrono::steady_clock::now() < end) {
            Synchronize([this] { shown = NoteWindowShown(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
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
