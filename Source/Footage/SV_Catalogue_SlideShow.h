#pragma once

#include "Platform/Runtime/Exception.h"
#include "xuLib/Common/Timers.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TSV_Catalogue;

// No more footage in the direction asked.
class ESlideShowEnd : public Exception
{
public:
    ESlideShowEnd() : Exception(QStringLiteral("End of footage")) {}
    QString className() const override { return QStringLiteral("ESlideShowEnd"); }
};

// The slide show's clock. The default one is a main-thread timer; tests put in one they tick.
class ISV_SlideShowTimer
{
public:
    using TTickEvent = std::function<void()>;

    virtual ~ISV_SlideShowTimer() = default;
    virtual bool Enabled() const = 0;
    virtual void EnabledSet(bool value) = 0;
    virtual int Interval() const = 0;
    virtual void IntervalSet(int milliseconds) = 0;
    virtual void OnTimerSet(TTickEvent handler) = 0;
};

// A main-thread timer as the slide show's clock.
class TSV_SlideShowWinTimer : public ISV_SlideShowTimer
{
public:
    bool Enabled() const override { return m_timer.Enabled(); }
    void EnabledSet(bool value) override { m_timer.EnabledSet(value); }
    int Interval() const override { return m_timer.Interval(); }
    void IntervalSet(int milliseconds) override { m_timer.IntervalSet(milliseconds); }
    void OnTimerSet(TTickEvent handler) override;

private:
    TWinTimer m_timer;
};

// Moves the catalogue's current picture forward or backward on a timer (section SlideShow).
class TSV_Catalogue_SlideShow
{
public:
    using TShowEvent = std::function<void(TSV_Catalogue_SlideShow *show)>;

    explicit TSV_Catalogue_SlideShow(TSV_Catalogue *catalogue);
    ~TSV_Catalogue_SlideShow();
    TSV_Catalogue_SlideShow(const TSV_Catalogue_SlideShow &) = delete;
    TSV_Catalogue_SlideShow &operator=(const TSV_Catalogue_SlideShow &) = delete;

    // Takes the clock's place; its interval becomes Delay and it runs while the show is active.
    void TimerSet(std::unique_ptr<ISV_SlideShowTimer> timer);
    ISV_SlideShowTimer &Timer() { return *m_timer; }

    // Reads Delay, DirectionForward, Repeat and PlaybackMode through their setters.
    void Load();
    void DefaultsLoad();

    bool Active() const { return m_active; }
    // When changed: switches the timer and fires OnActiveChange.
    void ActiveSet(bool value);
    void Start() { ActiveSet(true); }
    void Stop() { ActiveSet(false); }
    void Pause() { ActiveSet(false); }

    int Delay() const { return m_delay; }
    // Writes on every call; a negative delay raises a range error.
    void DelaySet(int milliseconds);
    bool DirectionForward() const { return m_directionForward; }
    void DirectionForwardSet(bool value);
    bool Repeat() const { return m_repeat; }
    void RepeatSet(bool value);
    // 0: the current list only; 1 and 2: the catalogue reports the list's end so the browser moves on.
    int PlaybackMode() const { return m_playbackMode; }
    void PlaybackModeSet(int mode);

    void OnActiveChangeSet(TShowEvent handler) { m_onActiveChange = std::move(handler); }
    // Also calls the handler once at once.
    void OnPlaybackModeChangeSet(TShowEvent handler);

    // Makes the next (or previous) picture current; false when the catalogue refuses its index.
    bool Next(bool forward);
    // One tick of the show.
    void DoOnTimer();

private:
    TSV_Catalogue *m_catalogue;
    std::unique_ptr<ISV_SlideShowTimer> m_timer;
    bool m_active = false;
    int m_delay = 0;
    bool m_directionForward = false;
    bool m_repeat = false;
    int m_playbackMode = 0;
    TShowEvent m_onActiveChange;
    TShowEvent m_onPlaybackModeChange;
};

// Levels of the browsing structure.
enum TSV_Catalogue_StructurePart { cspYear = 0, cspMonth = 1, cspDay = 2, cspHour = 3, cspMinute = 4 };

// The folder levels being browsed: for year, month, day, hour and minute the names found and the
// current value, and the paths of the current day, hour and minute folders (level 0, 1, 2), each
// ending in a separator.
class TSV_Catalogue_StructureInfo
{
public:
    static constexpr int LevelCount = 5;
    static constexpr int FolderCount = 3;

    explicit TSV_Catalogue_StructureInfo(TSV_Catalogue *catalogue) : m_catalogue(catalogue) {}

    // Adds a numeric name (once); false for any other name.
    bool ListAdd(int level, const QString &name);
    bool ListContains(int level, const QString &name) const;
    const QStringList &List(int level) const;
    void ListClear(int level);
    void ListsClear();

    QString ListValueGet(int level) const;
    // Not a number raises "Incorrect structure"; below the year the value is kept as two digits.
    void ListValueSet(int level, const QString &text);
    // The first or last name of the level; an empty level raises "Count = 0".
    void ListEdgeGet(int level, bool last, QString &name) const;

    // Empty raises "DIRGet internal error, index %d".
    QString DIRGet(int level) const;
    // The parent's path (the root for the day) + name + separator.
    void DIRSet(int level, const QString &name);

    // The neighbouring name in the direction at the level, or at the nearest level above that has
    // one; nothing even for the year stops the slide show and raises ESlideShowEnd.
    void NextGet(int level, bool forward, QString &name, int &foundLevel);
    // The far end of the run of consecutive minutes around the name, in the direction.
    void ListRangeEdgeGet(int level, bool forward, QString &name) const;

private:
    void LevelCheck(int level) const;
    // The neighbour of the level's current value; empty when there is none.
    QString ListNext(int level, bool forward) const;

    TSV_Catalogue *m_catalogue;
    QStringList m_lists[LevelCount];
    QString m_values[LevelCount];
    QString m_folders[FolderCount];
};
