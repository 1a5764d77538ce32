#pragma once

// The note of a close that takes more than a moment: once the main program's close has stored what
// was queued for ShowDelayMs and still goes on, a small window tells that Kivo is still saving its
// footage, how many pictures are left and in how many seconds the close's bound ends it at most
// (counted down from the note's making, when the store begins), so the user does not take the
// program for ended (its window and tray icon are gone by then). It goes with the note.
//
// The close holds the main thread outside the event loop (it serves only the workers' synchronised
// and queued calls), so the window paints itself without events: a ticker thread reads the count
// every TickMs and queues the repaint, which the close serves. Painting without events needs a
// window system that takes the pixels at once (X11; offscreen for tests): elsewhere the note stays
// hidden. Made and freed on the main thread; the count may be read from any thread while the note
// lives.

#include <QString>

#include <functional>
#include <memory>

class TSV_SavingNoteTicker;
class TSV_SavingNoteWindow;

class TSV_SavingNote
{
public:
    static constexpr int ShowDelayMs = 1000;
    static constexpr int TickMs = 250;

    // Milliseconds of a monotonic clock; read on the ticker's thread.
    using TClock = std::function<qint64()>;

    // clock none: the steady clock.
    explicit TSV_SavingNote(std::function<int()> queuedCount, TClock clock = TClock());
    ~TSV_SavingNote();

    TSV_SavingNote(const TSV_SavingNote &) = delete;
    TSV_SavingNote &operator=(const TSV_SavingNote &) = delete;

    // Whether the window shows (after ShowDelayMs); main thread.
    bool Shown() const;
    // What the window says, empty before it shows; main thread.
    QString Text() const;

private:
    std::unique_ptr<TSV_SavingNoteWindow> m_window;
    std::unique_ptr<TSV_SavingNoteTicker> m_ticker;
};
