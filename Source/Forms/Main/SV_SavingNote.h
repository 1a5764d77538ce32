#pragma once

// The note of a close that takes more than a moment: once the main program's close has stored what
// was queued for ShowDelayMs and still goes on, a small window tells that Kivo is still saving its
// footage and how many pictures are left, so the user does not take the program for ended (its
// window and tray icon are gone by then). It goes with the note.
//
// The close holds the main thread outside the event loop (it serves only the workers' synchronised
// and queued calls), so the window paints itself without events: a ticker thread reads the count
// every TickMs and queues the repaint, which the close serves. Painting without events needs a
// window system that takes the pixels at once (X11; offscreen for tests): elsewhere the note stays
// hidden. Made and freed on the main thread; the count may be read from any thread while the note
// lives.

#include <functional>
#include <memory>

class TSV_SavingNoteTicker;
class TSV_SavingNoteWindow;

class TSV_SavingNote
{
public:
    static constexpr int ShowDelayMs = 1000;
    static constexpr int TickMs = 250;

    explicit TSV_SavingNote(std::function<int()> queuedCount);
    ~TSV_SavingNote();

    TSV_SavingNote(const TSV_SavingNote &) = delete;
    TSV_SavingNote &operator=(const TSV_SavingNote &) = delete;

    // Whether the window shows (after ShowDelayMs); main thread.
    bool Shown() const;

private:
    std::unique_ptr<TSV_SavingNoteWindow> m_window;
    std::unique_ptr<TSV_SavingNoteTicker> m_ticker;
};
