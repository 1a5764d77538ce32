#pragma once

// The footage browser without widgets: everything the "Camera &Logs" frame knows. It walks the
// footage tree from a calendar day to an hour, a minute, a camera and single frames, each level
// enabled only where footage exists, and plays, steps and jumps through the footage by the slide
// show's playback mode. The frame forwards the user's intents (the handlers below, named after the
// controls) and shows `View()` whenever `OnViewChange` fires; the timers of the minute bar's delay
// (`minuteDelay`) and of the picture's message stay with the frame.
//
// Main thread only. The frame owns the model; the catalogue and the calendar model are borrowed
// and outlive it (the model unhooks itself from the catalogue when it goes). Folder and file names
// found on disk are read through TSV_EnumPathFunctionsStub, which keeps only valid footage names.
// Intents run through the interface's error guard (an error shows an error box); the operations
// below them raise.
//
// The model never waits on the footage disk: every read goes through the catalogue's footage
// reader (SV_FootageReader), whose worker does it. An operation whose read has not come back stops
// there, keeping what it did so far; the view says it waits (`footageWaiting`, with the text of
// FootageWaitTextGet), and when the answer comes the operation runs again from its start (the
// latest of each kind; an action that moves from the selection, as a step past a minute's end does,
// goes on from the selection it had reached). Each action's reads see the disk as it is then.

#include "Source/Controls/QtCalendarModel.h"
#include "Source/Footage/SV_FootageReader.h"
#include "xuLib/Common/DateTimeExt.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TSV_Catalogue;
class TSV_Catalogue_Camera;
class TSV_Catalogue_Image;
class TSV_Catalogue_SlideShow;
class TSV_CameraLogsModel;

// The browser's three track bars.
enum TSV_CameraLogsTrackBar { cltMinute, cltFrame, cltFrameRate };

// What a track bar shows.
struct TSV_TrackBarView
{
    int min = 0;
    int max = 0;
    int position = 0;
    // Only the frame-rate bar is ever disabled; the others show a hint and the "no" cursor instead.
    bool enabled = true;
    QString hint;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    int lineSize = 1;
    int pageSize = 1;
    bool sliderVisible = true;
    // The frame bar's automatic ticks and labels while frames are shown.
    bool ticksAuto = false;
    bool labelsVisible = true;
    int labelInterval = 0;
    // The minute bar's footage marks, ascending.
    QList<int> marks;

    bool operator==(const TSV_TrackBarView &) const = default;
};

struct TSV_HourButtonView
{
    bool enabled = false;
    bool down = false;
    bool bold = false;

    bool operator==(const TSV_HourButtonView &) const = default;
};

// One cell of the camera grid; a cell without camera (number -1) is painted white.
struct TSV_CameraCellView
{
    int cameraNumber = -1;
    QString cameraName;
    // Snapshots of the camera in the selected minute.
    int snapshotCount = 0;
    // The camera's first snapshot of the minute.
    QString thumbnailFile;

    bool operator==(const TSV_CameraCellView &) const = default;
};

// Everything the frame shows. Counters ending in "Requests" grow by one for each one-off request.
struct TSV_CameraLogsView
{
    // The levels of the cascade ("Minutes:" and "Frames:" follow their levels).
    bool dayEnabled = false;
    bool hoursEnabled = false;
    bool minutesEnabled = false;
    bool cameraSelectorEnabled = false;
    bool framesEnabled = false;

    // Hour buttons by hour (captions "12", "1" ... "11" twice; AM first).
    std::array<TSV_HourButtonView, 24> hours{};
    int selectedHour = 0;

    TSV_TrackBarView minuteBar;
    TSV_TrackBarView frameBar;
    TSV_TrackBarView frameRateBar;
    // The minute bar's change delay (300 ms, 1 ms while playing); the frame (re)starts it for
    // every request and then calls trbMinuteSelectorDelayedChange.
    int minuteDelay = 300;
    int minuteDelayRequests = 0;
    // A track bar's hint changed on purpose: shown at once when the pointer is over that bar.
    TSV_CameraLogsTrackBar hintBar = cltMinute;
    int hintRequests = 0;

    // Camera grid: columns × 2 rows, the camera of cell (column, row) at index column × 2 + row.
    bool cameraGridEnabled = false;
    int cameraGridColumns = 0;
    int cameraGridRows = 2;
    QList<TSV_CameraCellView> cameraCells;
    int cameraSelectedIndex = 0;
    bool thumbnailsDrawable = false;
    bool cameraPrevEnabled = false;
    bool cameraNextEnabled = false;

    // Navigator and playback.
    bool snapshotFirstEnabled = false;
    bool snapshotPrevEnabled = false;
    bool snapshotNextEnabled = false;
    bool snapshotLastEnabled = false;
    QString snapshotFirstHint;
    QString snapshotLastHint;
    bool slideShowEnabled = false;
    bool slideShowDown = false;
    QString slideShowCaption;
    bool directionEnabled = false;
    bool directionForwardDown = true;
    bool repeatEnabled = false;
    bool repeatDown = false;

    // Picture: the shown snapshot ("" for none), its header, the date display.
    QString shownFile;
    QString pictureCaption;
    QDate dateDisplay;
    // A short message over the picture ("End of footage"), shown for 5 s from each request.
    QString message;
    int messageRequests = 0;

    // Motion graph: the camera whose motion log it shows, the log, its day and the hour of the
    // one-hour view.
    bool motionGraphVisible = false;
    int motionGraphCamera = -1;
    QString motionLogFile;
    QDate motionGraphDay;
    TDateTime motionGraphHour = 0;

    // A read of the footage disk is under way that what is shown waits for.
    bool footageWaiting = false;

    bool operator==(const TSV_CameraLogsView &) const = default;
};

// The levels of the cascade: day, hours, minutes, camera selector, frames. A setter acts when its
// value changes, or always while `Force` is on (frames always act). Switching a level off switches
// off every level below it, unless `UpdateLock` is on; switching a level on leaves the levels below
// to be switched on as their footage is read.
class TSV_PanelManager
{
public:
    explicit TSV_PanelManager(TSV_CameraLogsModel &frame) : m_frame(frame) {}

    bool DayEnabled() const { return m_day; }
    bool HoursEnabled() const { return m_hours; }
    bool MinutesEnabled() const { return m_minutes; }
    bool CameraSelectorEnabled() const { return m_cameraSelector; }
    bool FramesEnabled() const { return m_frames; }
    void DayEnabledSet(bool value);
    void HoursEnabledSet(bool value);
    void MinutesEnabledSet(bool value);
    void CameraSelectorEnabledSet(bool value);
    void FramesEnabledSet(bool value);

    bool UpdateLock() const { return m_updateLock; }
    void UpdateLockSet(bool value) { m_updateLock = value; }
    bool Force() const { return m_force; }
    void ForceSet(bool value) { m_force = value; }

private:
    // Stores the value; false when nothing is to be done.
    bool Take(bool &level, bool value);

    TSV_CameraLogsModel &m_frame;
    bool m_day = false;
    bool m_hours = false;
    bool m_minutes = false;
    bool m_cameraSelector = false;
    bool m_frames = false;
    bool m_updateLock = false;
    bool m_force = false;
};

// The 24 hour buttons as states: enabled and bold where the day has footage, one (or none) down.
class TSV_HourSelector
{
public:
    // Every button disabled, up and plain.
    void Clear();
    // Clears, then enables and bolds the hours of the list (two-digit names).
    void Refresh(const QStringList &hours);
    // False, doing nothing, when onlyIfChanged and the hour is already selected; else presses
    // that hour's button (the others go up) and selects the hour.
    bool Select(int hour, bool onlyIfChanged);
    int Selected() const { return m_selected; }
    const std::array<TSV_HourButtonView, 24> &Buttons() const { return m_buttons; }

private:
    std::array<TSV_HourButtonView, 24> m_buttons{};
    int m_selected = 0;
};

// Answers the catalogue's and the slide show's events for the browser.
class TSV_Catalogue_Feedback
{
public:
    explicit TSV_Catalogue_Feedback(TSV_CameraLogsModel &frame) : m_frame(frame) {}

    // The catalogue's OnListEnd: a step left the current minute's pictures (modes 1 and 2).
    void Catalogue_Camera_Minute_ImageIndexOutOfBounds(bool pastEnd);
    void ImageChange(TSV_Catalogue_Image *image);
    void RootChange(TSV_Catalogue *catalogue);
    void SlideShowActiveChange(TSV_Catalogue_SlideShow *show);
    void PlaybackModeChange(TSV_Catalogue_SlideShow *show);

private:
    TSV_CameraLogsModel &m_frame;
};

class TSV_CameraLogsModel
{
public:
    using TNotifyEvent = std::function<void()>;
    // Loads a motion log, as read, into the graph; true when it loaded.
    using TMotionGraphLoad = std::function<bool(const QString &fileName, const TSV_FootageFile &log, const QDate &day)>;

    static constexpr int MinuteDelay = 300;
    static constexpr int MinuteDelayPlaying = 1;
    // A read of the footage disk under way is told after this long.
    static constexpr qint64 FootageWaitQuietMs = 1000;

    // Wires the calendar's change, view change and information events (and switches its
    // information queries on).
    explicit TSV_CameraLogsModel(TQtCalendarModel &calendar);
    ~TSV_CameraLogsModel();
    TSV_CameraLogsModel(const TSV_CameraLogsModel &) = delete;
    TSV_CameraLogsModel &operator=(const TSV_CameraLogsModel &) = delete;

    // --- what the frame binds to ---
    const TSV_CameraLogsView &View() const { return m_view; }
    // Fires once after every intent, event or operation that changed the view.
    void OnViewChangeSet(TNotifyEvent handler) { m_onViewChange = std::move(handler); }
    // Without a loader a motion log counts as loaded when its file exists.
    void MotionGraphLoadSet(TMotionGraphLoad loader) { m_motionGraphLoad = std::move(loader); }
    // What the browser tells while the view waits for the footage disk (empty otherwise).
    QString FootageWaitTextGet() const;
    // Nothing for the first FootageWaitQuietMs of a wait, then that the disk is being read, and
    // from the reader's bound on that it does not answer.
    static QString FootageWaitText(qint64 waitingMs);
    // The frame bar's width in pixels, for its label interval.
    void FrameBarWidthSet(int width) { m_frameBarWidth = width; }
    TQtCalendarModel &Calendar() { return m_calendar; }
    TSV_PanelManager &PanelManager() { return m_panelManager; }
    const TSV_HourSelector &HourSelector() const { return m_hourSelector; }

    // --- owner's operations ---
    // Hooks the catalogue's and its slide show's events, reads its root and takes the slide
    // show's settings into the controls.
    void CatalogueSet(TSV_Catalogue *catalogue);
    bool CatalogueAssigned() const { return m_catalogue != nullptr; }
    // Raises "Catalogue is not assigned" while none is set.
    TSV_Catalogue &CatalogueGet() const;
    // Re-reads the browser: the newest footage while "GoToRecentFootage" is on, else the selected
    // time.
    void Refresh();
    void CameraCountSet(int count);

    // --- intents (through the error guard) ---
    void DayClick(const QDate &date);
    void miTodayClick();
    void Common_sbtnHourClick(int hour);
    // The user moved the minute bar; the minute is read after the delay.
    void trbMinuteSelectorChange(int position);
    void trbMinuteSelectorDelayedChange();
    void sgCameraSelectorClick(int column, int row);
    void sbtnCameraSelectorPrevClick();
    void sbtnCameraSelectorNextClick();
    // The user moved the frame bar.
    void trbSnapshotSelectorChange(int position);
    void actSnapshotNextExecute();
    void actSnapshotPrevExecute();
    void actSnapshotFirstExecute();
    void actSnapshotLastExecute();
    void sbtnSlideShowClick(bool down);
    // A click on the picture: plays or pauses while frames are shown.
    void PictureClick();
    // The wheel over the picture steps a frame (down: forward) while frames are shown.
    void PictureWheel(bool down);
    void Common_sbtnSlideShowDirectionBackClick(bool forwardDown);
    void sbtnSlideShowLoopClick(bool down);
    void trbFrameRateChange(int rate);
    void sbtnRefreshClick();
    // Drawing a camera cell failed: no thumbnails until the next minute is read.
    void ThumbnailsDrawFailed();
    // The motion graph's click.
    void MotionGraphTimeSelected(TDateTime time);
    // The message's time is up.
    void MessageHide();

    // --- operations (they raise) ---
    void DateShow(const QDate &date);
    void DayShow(const QDate &date);
    void DateTimeShow(TDateTime dateTime);
    void HourSelect(bool autoSelect, int hour, bool force);
    void MinuteSelect(bool autoSelect, int minute, bool force);
    bool FramesLoad();
    void FramesShow(bool reload);
    // The next or previous footage at the level, climbing to the levels above when it has none.
    void Catalogue_Next(int level, bool forward);
    void SnapshotFirstLastGo(bool last);
    void TrackBarPositionSet(TSV_CameraLogsTrackBar trackBar, int value, bool quiet);
    void TrackBarHintUpdate(TSV_CameraLogsTrackBar trackBar);
    void MotionGraphUpdate();
    void YearListRead();
    void MonthListRead(const QString &year);
    void CalendarDaysSet(int year, int month);
    void CalendarMonthsSet(int year);
    bool FramesEnabledGet() const { return m_panelManager.FramesEnabled(); }
    // The slide show's direction while it plays, else the direction of the user's last step.
    bool DirectionForwardGet() const;
    // The calendar date with the selected hour and the minute bar's minute.
    TDateTime SelectedTimeGet() const;
    // Every Max ÷ (Width ÷ (D × 18)) frames, D the digits of Max; a bar too narrow for one label
    // gets a label every Max frames.
    static int LabelsIntervalCompute(int width, int max);

private:
    friend class TSV_PanelManager;
    friend class TSV_Catalogue_Feedback;
    class TUpdateLock;
    class TViewBatch;

    // What the track bars' records hold: hints while disabled and enabled, line and page size.
    struct TTrackBarRecord
    {
        QString hintDisabled;
        QString hintEnabled;
        int lineSize = 1;
        int pageSize = 1;
    };

    void CatalogueUnhook();
    // Runs an intent through the error guard, as one view change. An action of the user's drops
    // what the earlier actions still wait for (see Resumable).
    void Intent(const std::function<void()> &handler, bool action = true);
    // Runs an operation that reads the footage disk. Outermost, it is kept to run again when its
    // read is under way (replacing the kept one of its kind); inside another, the waiting stops
    // that one.
    void Resumable(const char *kind, const std::function<void()> &operation);
    // The footage reader answered: the operations kept run again.
    void FootageAnswered();
    // Runs a calendar event: within the model's own work as part of it, else as an intent (an
    // action of the user's unless it is an information request).
    void CalendarEvent(const std::function<void()> &handler, bool action = true);
    void ViewChanged();

    // The cascade's actions.
    void HoursApply(bool enabled);
    void MinutesApply(bool enabled);
    void CameraSelectorApply(bool enabled);
    void FramesApply(bool enabled);
    void TrackBarStateSet(TSV_CameraLogsTrackBar trackBar, bool enabled);
    TSV_TrackBarView &Bar(TSV_CameraLogsTrackBar trackBar);
    void BarPositionSet(TSV_TrackBarView &bar, int position);
    void HourButtonsShow();
    void CellsShow();
    void CameraButtonsShow();
    void PlaybackControlsShow();

    // Calendar events.
    void qtcCalendarChange();
    void qtcCalendarViewChange();

    // Catalogue events (through the feedback object).
    void ListEnd();
    void ListEndAtGap(int current, bool forward);
    void ImageChange(TSV_Catalogue_Image *image);
    void RootChange();
    void SlideShowActiveChange();
    void PlaybackModeChange();

    // Handlers of the bars' changes, from the user or with no sender.
    void MinuteBarChanged();
    void FrameBarChanged();
    void FrameRateBarChanged();

    void YearSelect(const QString &year, bool forward);
    void MonthSelect(const QString &month, bool forward);
    // Selects the camera of the cell and shows its frames; an index without camera does nothing.
    void CameraIndexSelect(int index);
    TSV_Catalogue_Camera *SelectedCameraGet() const;
    void PictureShow(const QString &fileName);
    void MessageShow(const QString &text);
    void SnapshotStep(bool forward);

    TQtCalendarModel &m_calendar;
    TSV_Catalogue *m_catalogue = nullptr;
    TSV_CameraLogsView m_view;
    TNotifyEvent m_onViewChange;
    TMotionGraphLoad m_motionGraphLoad;

    int m_updateLock = 0;
    bool m_autoSelectLock = false;
    int m_motionGraphClickLock = 0;
    bool m_refreshMode = false;
    bool m_manualDirectionForward = true;
    int m_frameBarWidth = 0;
    int m_batchDepth = 0;
    // The operations waiting for the footage disk, by kind, and whether they run again now.
    struct TResumable
    {
        const char *kind;
        std::function<void()> operation;
    };
    std::vector<TResumable> m_resumables;
    int m_resumableDepth = 0;
    bool m_resuming = false;
    // An answer came inside an operation: the kept ones run again when it ends.
    bool m_footageAnswered = false;
    bool m_playbackOptionsEnabled = false;

    int m_cameraCount = 0;
    int m_frameCount = 0;
    // The cameras of the selected minute by cell index (borrowed from the catalogue), and their
    // first snapshots of the minute.
    std::vector<TSV_Catalogue_Camera *> m_cellCameras;
    QStringList m_cellThumbnails;
    // The year of the structure's month list and the month of its day list.
    QString m_monthListYear;
    int m_dayListYear = 0;
    int m_dayListMonth = 0;
    TTrackBarRecord m_minuteRecord;
    TTrackBarRecord m_frameRecord;

    TSV_HourSelector m_hourSelector;
    TSV_PanelManager m_panelManager{*this};
    TSV_Catalogue_Feedback m_feedback{*this};
};
