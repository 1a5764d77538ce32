/*
 * The browser's model: it keeps the view struct that the frame shows and turns the user's intents
 * and the catalogue's events into changes of it. Intents and events open a TViewBatch; the
 * outermost one begins a reader pass, reruns operations whose footage answer came, sets
 * footageWaiting and calls the view-change handler once. Steps that read folders run through
 * Resumable: a read that throws ESV_FootageWaiting leaves its operation kept by kind, and
 * FootageAnswered runs it again from the start. The cascade goes date, day, hour, minute, camera,
 * frames, each level switched through TSV_PanelManager. TUpdateLock keeps the bar, grid and
 * calendar handlers from acting on changes the model makes itself.
 */
#include "Source/Forms/Footage/SV_CameraLogsModel.h"

#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Catalogue_SlideShow.h"
#include "Source/Forms/Footage/SV_EnumPathFunctionsStub.h"
#include "Source/Forms/Footage/SV_MotionLog.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QHash>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// The picture caption while no file is shown, both at creation and after PictureShow with an empty
// name.
const QString NoSnapshotText = QStringLiteral("No Snapshot Selected.");
// The minute bar's maximum and the upper bound ListEnd steps within before it moves to another
// hour.
constexpr int MinuteLast = 59;

QString TwoDigits(int value)
{
    // "%2.2u" pads with zeros to at least two digits, so 7 gives "07", the form of the month, day,
    // hour and minute names compared with the structure's lists.
    return QString::asprintf("%2.2u", unsigned(value));
}

QString YearText(int year)
{
    // Pads to four digits: 987 gives "0987".
    return QString::asprintf("%4.4u", unsigned(year));
}

// "h:mm AM/PM" of a time of day.
QString PeriodTimeText(const QTime &time)
{
    // The C locale keeps the AM/PM markers in English whatever the system language; 13:05 gives
    // "1:05 PM".
    return QLocale::c().toString(time, QStringLiteral("h:mm AP"));
}

// Restores a flag when the scope ends, also on an exception.
class TFlagRestore
{
public:
    // The old value is kept, so nested uses restore the outer scope's value rather than false.
    TFlagRestore(bool &flag, bool value) : m_flag(flag), m_old(flag) { m_flag = value; }
    ~TFlagRestore() { m_flag = m_old; }
    TFlagRestore(const TFlagRestore &) = delete;
    TFlagRestore &operator=(const TFlagRestore &) = delete;

private:
    bool &m_flag;
    bool m_old;
};

} // namespace

// Holds the browser's update lock for a scope: the change handlers of the bars, the grid and the
// calendar do nothing meanwhile.
class TSV_CameraLogsModel::TUpdateLock
{
public:
    // A counter, not a flag: nested locks unwind correctly and handlers stay quiet until the
    // outermost lock ends.
    explicit TUpdateLock(TSV_CameraLogsModel &model) : m_model(model) { ++m_model.m_updateLock; }
    ~TUpdateLock() { --m_model.m_updateLock; }
    TUpdateLock(const TUpdateLock &) = delete;
    TUpdateLock &operator=(const TUpdateLock &) = delete;

private:
    TSV_CameraLogsModel &m_model;
};

// Collects the changes of a scope: the outermost one tells the frame once, also on an exception.
// The outermost one of an action begins a pass of the footage reader (the operations that run
// again go on with theirs), and runs the operations whose answer came meanwhile.
class TSV_CameraLogsModel::TViewBatch
{
public:
    explicit TViewBatch(TSV_CameraLogsModel &model) : m_model(model)
    {
        // The pass begins only when the depth goes from 0 to 1, never while FootageAnswered reruns
        // kept operations, and only with a catalogue set.
        if (m_model.m_batchDepth++ == 0 && !m_model.m_resuming && m_model.m_catalogue)
            m_model.m_catalogue->Reader().PassBegin();
    }
    ~TViewBatch()
    {
        // Inner batches only unwind; the view is told once, by the outermost.
        if (m_model.m_batchDepth > 1) {
            --m_model.m_batchDepth;
            return;
        }
        // std::exchange clears the flag before each run, so an answer that arrives while
        // FootageAnswered runs (for example during an error box) makes the loop go round again.
        while (std::exchange(m_model.m_footageAnswered, false))
            GuardedCall([this] { m_model.FootageAnswered(); });
        // The frame shows the busy state exactly while some operation is still kept for a later
        // answer.
        m_model.m_view.footageWaiting = !m_model.m_resumables.empty();
        // The depth drops to zero before the view-change handler runs, so a batch opened from that
        // handler counts as a new outermost one.
        --m_model.m_batchDepth;
        m_model.ViewChanged();
    }
    TViewBatch(const TViewBatch &) = delete;
    TViewBatch &operator=(const TViewBatch &) = delete;

private:
    TSV_CameraLogsModel &m_model;
};

// ---------------------------------------------------------------------------------------------
// TSV_PanelManager

bool TSV_PanelManager::Take(bool &level, bool value)
{
    // Unchanged values are ignored unless force is on; force makes every level act, which the
    // constructor and RootChange use to reset levels that already hold the value.
    if (level == value && !m_force)
        return false;
    level = value;
    return true;
}

void TSV_PanelManager::DayEnabledSet(bool value)
{
    // Disabling cascades down through hours, minutes, camera selector and frames unless the
    // panel's update lock is held; enabling never enables the levels below.
    if (!Take(m_day, value))
        return;
    // The day level has no apply method of its own: only the view's flag follows it.
    m_frame.m_view.dayEnabled = value;
    if (!value && !m_updateLock)
        HoursEnabledSet(false);
}

void TSV_PanelManager::HoursEnabledSet(bool value)
{
    if (!Take(m_hours, value))
        return;
    m_frame.HoursApply(value);
    if (!value && !m_updateLock)
        MinutesEnabledSet(false);
}

void TSV_PanelManager::MinutesEnabledSet(bool value)
{
    if (!Take(m_minutes, value))
        return;
    m_frame.MinutesApply(value);
    if (!value && !m_updateLock)
        CameraSelectorEnabledSet(false);
}

void TSV_PanelManager::CameraSelectorEnabledSet(bool value)
{
    if (!Take(m_cameraSelector, value))
        return;
    m_frame.CameraSelectorApply(value);
    if (!value && !m_updateLock)
        FramesEnabledSet(false);
}

void TSV_PanelManager::FramesEnabledSet(bool value)
{
    // The lowest level has no Take check, so FramesApply runs on every call, also with an
    // unchanged value.
    m_frames = value;
    m_frame.FramesApply(value);
}

// ---------------------------------------------------------------------------------------------
// TSV_HourSelector

void TSV_HourSelector::Clear()
{
    // Every button goes back to a default-constructed view; the selected hour is kept.
    m_buttons.fill(TSV_HourButtonView());
}

void TSV_HourSelector::Refresh(const QStringList &hours)
{
    // The list holds two-digit folder names; each name within the button range marks that hour as
    // having footage, and other numbers are skipped.
    Clear();
    for (const QString &name : hours) {
        const int hour = name.toInt();
        if (hour >= 0 && hour < int(m_buttons.size())) {
            m_buttons[size_t(hour)].enabled = true;
            m_buttons[size_t(hour)].bold = true;
        }
    }
}

bool TSV_HourSelector::Select(int hour, bool onlyIfChanged)
{
    // Returns whether the selection was taken; only one button is down afterwards.
    if (hour < 0 || hour >= int(m_buttons.size()))
        return false;
    // With onlyIfChanged, clicking the hour already selected and down changes nothing, so its
    // folders are not read again.
    if (onlyIfChanged && hour == m_selected && m_buttons[size_t(hour)].down)
        return false;
    for (TSV_HourButtonView &button : m_buttons)
        button.down = false;
    m_buttons[size_t(hour)].down = true;
    m_selected = hour;
    return true;
}

// ---------------------------------------------------------------------------------------------
// TSV_Catalogue_Feedback

void TSV_Catalogue_Feedback::Catalogue_Camera_Minute_ImageIndexOutOfBounds(bool)
{
    // The direction of the step is the browser's, not the side the list was left on.
    m_frame.ListEnd();
}

void TSV_Catalogue_Feedback::ImageChange(TSV_Catalogue_Image *image)
{
    // The feedback object only forwards the catalogue's and slide show's events to the model's
    // handlers of the same names.
    m_frame.ImageChange(image);
}

void TSV_Catalogue_Feedback::RootChange(TSV_Catalogue *)
{
    m_frame.RootChange();
}

void TSV_Catalogue_Feedback::SlideShowActiveChange(TSV_Catalogue_SlideShow *)
{
    m_frame.SlideShowActiveChange();
}

void TSV_Catalogue_Feedback::PlaybackModeChange(TSV_Catalogue_SlideShow *)
{
    m_frame.PlaybackModeChange();
}

// ---------------------------------------------------------------------------------------------
// Creation

TSV_CameraLogsModel::TSV_CameraLogsModel(TQtCalendarModel &calendar) : m_calendar(calendar)
{
    // Each record holds the hint with the bar disabled, the hint with it enabled, and the line and
    // page sizes TrackBarStateSet applies when the bar is enabled; the frame record's page size is
    // recomputed by FramesApply.
    m_minuteRecord = {QStringLiteral("First select hour with frames"), QStringLiteral("Select minute"), 1, 5};
    m_frameRecord = {QStringLiteral("First select minute with frames"), QStringLiteral("Select frame"), 1, 1};

    // Minutes run 0 to 59 with a label every five; frames start at 1 to 1 until a minute is
    // loaded; the rate bar is in frames per second, 1 to 40.
    m_view.minuteBar.min = 0;
    m_view.minuteBar.max = MinuteLast;
    m_view.minuteBar.labelInterval = 5;
    m_view.frameBar.min = 1;
    m_view.frameBar.max = 1;
    m_view.frameBar.position = 1;
    m_view.frameBar.labelInterval = 4;
    m_view.frameRateBar.min = 1;
    m_view.frameRateBar.max = 40;
    m_view.frameRateBar.position = 1;
    m_view.frameRateBar.hint = QStringLiteral("Footage Frame Rate");
    m_view.frameRateBar.labelsVisible = false;
    m_view.slideShowCaption = QStringLiteral("Start Footage");
    m_view.pictureCaption = NoSnapshotText;
    m_view.dateDisplay = m_calendar.Today();

    // The day list follows the calendar only through its information queries.
    m_calendar.UseDaysEnabledSet(true);
    // Calendar callbacks go through CalendarEvent, so they act as the user's action when nothing
    // runs, or as part of the operation that moved the calendar.
    m_calendar.OnChangeSet([this](TQtCalendarModel *) { CalendarEvent([this] { qtcCalendarChange(); }); });
    m_calendar.OnViewChangeSet([this](TQtCalendarModel *) { CalendarEvent([this] { qtcCalendarViewChange(); }); });
    // The information requests come with the calendar's painting: no action of the user's.
    m_calendar.OnMonthInfoGetSet([this](TQtCalendarModel *, int year, int month, TMonthInfo_MonthType, bool &) {
        // Passed as no action: painting asks for month and year information, and that must not
        // drop what the user's earlier actions wait for.
        CalendarEvent([&] { CalendarDaysSet(year, month); }, false);
    });
    m_calendar.OnYearInfoGetSet(
        [this](TQtCalendarModel *, int year, bool &) { CalendarEvent([&] { CalendarMonthsSet(year); }, false); });

    // Every level acts once, so the view starts as a browser without footage.
    m_panelManager.ForceSet(true);
    m_panelManager.DayEnabledSet(false);
    m_panelManager.ForceSet(false);
    // Without a catalogue this sets the frame-mode hints of the first and last buttons.
    PlaybackModeChange();
}

TSV_CameraLogsModel::~TSV_CameraLogsModel()
{
    // The calendar is borrowed; its callbacks capture this, so they are cleared before the model
    // goes.
    m_calendar.OnChangeSet(nullptr);
    m_calendar.OnViewChangeSet(nullptr);
    m_calendar.OnMonthInfoGetSet(nullptr);
    m_calendar.OnYearInfoGetSet(nullptr);
    CatalogueUnhook();
}

void TSV_CameraLogsModel::CatalogueUnhook()
{
    // What waited for the old catalogue's footage is no longer wanted.
    m_resumables.clear();
    if (!m_catalogue)
        return;
    // All six handlers capture this; an old catalogue must not call into the model once it is
    // replaced.
    m_catalogue->Reader().OnAnsweredSet(nullptr);
    m_catalogue->OnListEndSet(nullptr);
    m_catalogue->OnImageChangeSet(nullptr);
    m_catalogue->OnRootChangeSet(nullptr);
    m_catalogue->SlideShow().OnActiveChangeSet(nullptr);
    m_catalogue->SlideShow().OnPlaybackModeChangeSet(nullptr);
}

void TSV_CameraLogsModel::ViewChanged()
{
    // The handler goes through the error guard, so an error of the frame's showing does not reach
    // the operation that changed the view.
    if (m_onViewChange)
        GuardedCall(m_onViewChange);
}

void TSV_CameraLogsModel::Intent(const std::function<void()> &handler, bool action)
{
    // The user's newest action replaces what the earlier ones waited for; reading the root or
    // refreshing goes on underneath.
    if (action && m_batchDepth == 0 && !m_resuming) {
        // Only "root" and "refresh" are kept: for example, a minute read waiting for the disk is
        // dropped when the user clicks another hour.
        std::erase_if(m_resumables, [](const TResumable &kept) {
            return std::strcmp(kept.kind, "root") != 0 && std::strcmp(kept.kind, "refresh") != 0;
        });
    }
    TViewBatch batch(*this);
    GuardedCall(handler);
}

// The calendar's handlers call back while an operation sets the date, and then must run within
// that operation so its errors raise there.
void TSV_CameraLogsModel::CalendarEvent(const std::function<void()> &handler, bool action)
{
    // Inside an operation the event is part of it and raises to it; else the user moved the
    // calendar.
    if (m_batchDepth > 0)
        handler();
    else
        Intent(handler, action);
}

void TSV_CameraLogsModel::Resumable(const char *kind, const std::function<void()> &operation)
{
    // Nested calls run the operation plainly, so a wait propagates to the outermost Resumable,
    // which keeps the whole outer operation: a wait inside HourSelect called from DateTimeShow
    // keeps only the "time" operation, rerun from its start.
    if (m_resumableDepth > 0) {
        operation();
        return;
    }
    const auto sameKind = [kind](const TResumable &kept) { return std::strcmp(kept.kind, kind) == 0; };
    ++m_resumableDepth;
    try {
        operation();
    } catch (const ESV_FootageWaiting &) {
        --m_resumableDepth;
        const auto kept = std::find_if(m_resumables.begin(), m_resumables.end(), sameKind);
        if (kept != m_resumables.end())
            kept->operation = operation;
        else
            m_resumables.push_back({kind, operation});
        return;
    } catch (...) {
        --m_resumableDepth;
        throw;
    }
    --m_resumableDepth;
    // Done: an older one of its kind would undo it.
    std::erase_if(m_resumables, sameKind);
}

// Reruns the kept operations after the footage reader answered. The list is taken out first, so an
// operation that has to wait again re-adds itself to a fresh list.
void TSV_CameraLogsModel::FootageAnswered()
{
    if (m_resumables.empty())
        return;
    // Resuming keeps the batch from starting a new reader pass and Intent from dropping the kept
    // operations.
    TFlagRestore resuming(m_resuming, true);
    TViewBatch batch(*this);
    const std::vector<TResumable> kept = std::exchange(m_resumables, {});
    for (const TResumable &resumable : kept)
        GuardedCall([&] { Resumable(resumable.kind, resumable.operation); });
}

QString TSV_CameraLogsModel::FootageWaitTextGet() const
{
    // Empty while nothing waits or no catalogue is set.
    if (!m_view.footageWaiting || !m_catalogue)
        return QString();
    return FootageWaitText(m_catalogue->Reader().WaitingMs());
}

QString TSV_CameraLogsModel::FootageWaitText(qint64 waitingMs)
{
    // A short wait shows no text; until BoundMs the disk is reported as being read, beyond it as
    // not answering.
    if (waitingMs < FootageWaitQuietMs)
        return QString();
    if (waitingMs < TSV_FootageReader::BoundMs)
        return QStringLiteral("Reading the footage disk...");
    return QStringLiteral("The footage disk does not answer. Waiting for it...");
}

// ---------------------------------------------------------------------------------------------
// Owner's operations

void TSV_CameraLogsModel::CatalogueSet(TSV_Catalogue *catalogue)
{
    // Order matters: the old catalogue's handlers go first, and the cells, which point into its
    // cameras, are cleared before the pointer changes; with no cell cameras CellsShow never calls
    // CatalogueGet, so this works while none is set.
    TViewBatch batch(*this);
    CatalogueUnhook();
    // The cells point into the catalogue's cameras.
    m_cellCameras.clear();
    m_cellThumbnails.clear();
    CellsShow();
    m_catalogue = catalogue;
    if (!catalogue)
        return;
    // Answers come through the reader; inside a batch they are only noted and run when the
    // outermost batch ends.
    catalogue->Reader().OnAnsweredSet([this] {
        // Inside an operation (an error box's event loop): when it ends.
        if (m_batchDepth > 0)
            m_footageAnswered = true;
        else
            FootageAnswered();
    });
    catalogue->OnListEndSet(
        [this](bool pastEnd) { m_feedback.Catalogue_Camera_Minute_ImageIndexOutOfBounds(pastEnd); });
    catalogue->OnImageChangeSet([this](TSV_Catalogue_Image *image) { m_feedback.ImageChange(image); });
    catalogue->OnRootChangeSet([this](TSV_Catalogue *changed) { m_feedback.RootChange(changed); });
    TSV_Catalogue_SlideShow &show = catalogue->SlideShow();
    show.OnActiveChangeSet([this](TSV_Catalogue_SlideShow *sender) { m_feedback.SlideShowActiveChange(sender); });
    show.OnPlaybackModeChangeSet([this](TSV_Catalogue_SlideShow *sender) { m_feedback.PlaybackModeChange(sender); });
    SlideShowActiveChange();

    // Under the lock RootChange leaves the date to the owner's refresh when GoToRecentFootage is
    // set, and calendar changes made meanwhile do not show the day.
    TUpdateLock lock(*this);
    m_feedback.RootChange(catalogue);
    // The controls take the slide show's settings.
    const int delay = show.Delay();
    // The slide show's delay per frame in milliseconds becomes frames per second: 250 gives 4; 10
    // gives 100, clamped to 40; a delay below 1 gives 1.
    BarPositionSet(m_view.frameRateBar, delay < 1 ? 1 : 1000 / delay);
    TrackBarHintUpdate(cltFrameRate);
    m_view.directionForwardDown = show.DirectionForward();
    m_view.repeatDown = show.Repeat();
}

TSV_Catalogue &TSV_CameraLogsModel::CatalogueGet() const
{
    if (!m_catalogue)
        throw Exception(QStringLiteral("Catalogue is not assigned"));
    return *m_catalogue;
}

void TSV_CameraLogsModel::Refresh()
{
    TViewBatch batch(*this);
    // Decided outside the resumable operation, so a rerun uses the same choice and selected time
    // even if the hour or minute changed meanwhile.
    const bool recent = CatalogueGet().CameraLogsSettings().GoToRecentFootage();
    // The newest footage is shown down to its minute also when no hour was shown before.
    const bool toTime = recent || m_panelManager.HoursEnabled();
    const TDateTime selected = SelectedTimeGet();
    // Decided once: running again, the refresh goes on where it stopped.
    Resumable("refresh", [this, recent, toTime, selected] {
        TSV_Catalogue &catalogue = CatalogueGet();
        const TDateTime time = recent ? catalogue.Reader().LatestSnapshotTime(catalogue.Root()) : selected;
        if (toTime) {
            TFlagRestore refresh(m_refreshMode, true);
            // Refresh mode makes FramesShow keep the frame position, or go to the middle frame for
            // the newest footage, instead of the first or last frame.
            DateTimeShow(time);
        } else {
            DateShow(DateTimeDate(time));
        }
    });
}

void TSV_CameraLogsModel::CameraCountSet(int count)
{
    TViewBatch batch(*this);
    TUpdateLock lock(*this);
    // Cells fill two rows column by column, camera index being column * 2 + row: 5 cameras give 3
    // columns, camera 4 at column 2, row 0.
    m_cameraCount = std::max(0, count);
    m_view.cameraGridEnabled = m_cameraCount > 0;
    m_view.cameraGridColumns = (m_cameraCount + 1) / 2;
    CellsShow();
}

// ---------------------------------------------------------------------------------------------
// Intents

void TSV_CameraLogsModel::DayClick(const QDate &date)
{
    // Setting the date makes the calendar's change callback run inside this batch, so
    // qtcCalendarChange does the reading.
    Intent([&] { m_calendar.DateSet(date); });
}

void TSV_CameraLogsModel::miTodayClick()
{
    Intent([&] { DateShow(m_calendar.Today()); });
}

void TSV_CameraLogsModel::Common_sbtnHourClick(int hour)
{
    Intent([&] {
        // An hour is taken only while the hour level is on, within 0 to 23 and with footage.
        if (!m_panelManager.HoursEnabled() || hour < 0 || hour > 23 || !m_hourSelector.Buttons()[size_t(hour)].enabled)
            return;
        // Clicking the hour already shown redraws the buttons without reading its minutes again.
        const bool changed = m_hourSelector.Select(hour, true);
        HourButtonsShow();
        if (changed)
            HourSelect(false, hour, false);
    });
}

void TSV_CameraLogsModel::trbMinuteSelectorChange(int position)
{
    // Only the position and hint change now; MinuteBarChanged asks the frame for its delay, and
    // the minute is read by trbMinuteSelectorDelayedChange afterwards.
    Intent([&] {
        BarPositionSet(m_view.minuteBar, position);
        MinuteBarChanged();
    });
}

void TSV_CameraLogsModel::trbMinuteSelectorDelayedChange()
{
    Intent([&] { MinuteSelect(false, m_view.minuteBar.position, false); });
}

void TSV_CameraLogsModel::sgCameraSelectorClick(int column, int row)
{
    Intent([&] {
        // Ignored while the model itself changes the grid; only rows 0 and 1 exist.
        if (m_updateLock > 0 || column < 0 || row < 0 || row > 1)
            return;
        CameraIndexSelect(column * 2 + row);
    });
}

void TSV_CameraLogsModel::sbtnCameraSelectorPrevClick()
{
    // CameraIndexSelect ignores an index outside the cameras, so Prev at the first camera does
    // nothing.
    Intent([&] { CameraIndexSelect(m_view.cameraSelectedIndex - 1); });
}

void TSV_CameraLogsModel::sbtnCameraSelectorNextClick()
{
    Intent([&] { CameraIndexSelect(m_view.cameraSelectedIndex + 1); });
}

void TSV_CameraLogsModel::trbSnapshotSelectorChange(int position)
{
    Intent([&] {
        // Changes that come from showing the view must not move the catalogue again.
        if (m_updateLock > 0)
            return;
        BarPositionSet(m_view.frameBar, position);
        FrameBarChanged();
    });
}

void TSV_CameraLogsModel::actSnapshotNextExecute()
{
    Intent([&] { SnapshotStep(true); });
}

void TSV_CameraLogsModel::actSnapshotPrevExecute()
{
    Intent([&] { SnapshotStep(false); });
}

void TSV_CameraLogsModel::actSnapshotFirstExecute()
{
    Intent([&] { SnapshotFirstLastGo(false); });
}

void TSV_CameraLogsModel::actSnapshotLastExecute()
{
    Intent([&] { SnapshotFirstLastGo(true); });
}

void TSV_CameraLogsModel::sbtnSlideShowClick(bool down)
{
    Intent([&] {
        // Starting or pausing hides a message such as the end of the footage.
        m_view.message.clear();
        CatalogueGet().SlideShow().ActiveSet(down);
    });
}

void TSV_CameraLogsModel::PictureClick()
{
    Intent([&] {
        // Clicking the picture toggles playback only while the frames level is on.
        if (!FramesEnabledGet())
            return;
        TSV_Catalogue_SlideShow &show = CatalogueGet().SlideShow();
        show.ActiveSet(!show.Active());
    });
}

void TSV_CameraLogsModel::PictureWheel(bool down)
{
    // A wheel step down moves forward, as the next-frame button does.
    Intent([&] { SnapshotStep(down); });
}

void TSV_CameraLogsModel::Common_sbtnSlideShowDirectionBackClick(bool forwardDown)
{
    Intent([&] {
        if (m_updateLock > 0)
            return;
        CatalogueGet().SlideShow().DirectionForwardSet(forwardDown);
        m_view.directionForwardDown = forwardDown;
    });
}

void TSV_CameraLogsModel::sbtnSlideShowLoopClick(bool down)
{
    Intent([&] {
        if (m_updateLock > 0)
            return;
        CatalogueGet().SlideShow().RepeatSet(down);
        m_view.repeatDown = down;
    });
}

void TSV_CameraLogsModel::trbFrameRateChange(int rate)
{
    Intent([&] {
        BarPositionSet(m_view.frameRateBar, rate);
        FrameRateBarChanged();
    });
}

void TSV_CameraLogsModel::sbtnRefreshClick()
{
    Intent([&] { Refresh(); });
}

// Not an Intent, so kept operations stay; thumbnails are drawn again only when MinuteSelect finds
// cameras in a minute.
void TSV_CameraLogsModel::ThumbnailsDrawFailed()
{
    TViewBatch batch(*this);
    m_view.thumbnailsDrawable = false;
}

void TSV_CameraLogsModel::MotionGraphTimeSelected(TDateTime time)
{
    Intent([&] {
        // The click lock keeps MotionGraphUpdate from reloading the graph while the clicked time
        // is shown; the counter is restored on errors too.
        ++m_motionGraphClickLock;
        try {
            DateTimeShow(time);
            if (m_view.motionGraphVisible) {
                // With the graph shown, the cell of the graph's camera is selected, if that camera
                // has footage in the minute.
                for (size_t i = 0; i < m_cellCameras.size(); ++i) {
                    if (m_cellCameras[i]->Number().toInt() == m_view.motionGraphCamera) {
                        CameraIndexSelect(int(i));
                        break;
                    }
                }
            }
        } catch (...) {
            --m_motionGraphClickLock;
            throw;
        }
        --m_motionGraphClickLock;
    });
}

void TSV_CameraLogsModel::MessageHide()
{
    TViewBatch batch(*this);
    m_view.message.clear();
}

// ---------------------------------------------------------------------------------------------
// The cascade's actions

void TSV_CameraLogsModel::HoursApply(bool enabled)
{
    // Only disabling acts: the buttons are cleared and the catalogue's hour list goes with them.
    m_view.hoursEnabled = enabled;
    if (enabled)
        return;
    m_hourSelector.Clear();
    HourButtonsShow();
    // An hour list never outlives its day.
    if (m_catalogue)
        m_catalogue->StructureInfo().ListClear(cspHour);
}

void TSV_CameraLogsModel::MinutesApply(bool enabled)
{
    m_view.minutesEnabled = enabled;
    // The minute bar follows the level's state; disabling also removes the marks and the
    // catalogue's minute list.
    TrackBarStateSet(cltMinute, enabled);
    if (enabled)
        return;
    m_view.minuteBar.marks.clear();
    // The minute list is the marks: neither outlives its hour.
    if (m_catalogue)
        m_catalogue->StructureInfo().ListClear(cspMinute);
}

void TSV_CameraLogsModel::CameraSelectorApply(bool enabled)
{
    // The cells go on disabling; the prev and next buttons are recomputed both ways.
    m_view.cameraSelectorEnabled = enabled;
    if (!enabled) {
        m_cellCameras.clear();
        m_cellThumbnails.clear();
        CellsShow();
    }
    CameraButtonsShow();
}

void TSV_CameraLogsModel::FramesApply(bool enabled)
{
    m_view.framesEnabled = enabled;
    TSV_TrackBarView &bar = m_view.frameBar;
    if (enabled) {
        // The bar's range becomes 1 to the frame count and the kept position is clamped in; the
        // page is a tenth of the frames, 25 frames giving 2.
        bar.max = std::max(bar.min, m_frameCount);
        bar.position = std::clamp(bar.position, bar.min, bar.max);
        m_frameRecord.pageSize = m_frameCount / 10;
        bar.labelInterval = LabelsIntervalCompute(m_frameBarWidth, m_frameCount);
    }
    TrackBarStateSet(cltFrame, enabled);
    bar.ticksAuto = enabled;
    bar.labelsVisible = enabled;
    m_view.snapshotFirstEnabled = enabled;
    m_view.snapshotPrevEnabled = enabled;
    m_view.snapshotNextEnabled = enabled;
    m_view.snapshotLastEnabled = enabled;
    // Not while the panel's update lock is held: playback options follow the level, playback stops
    // when frames go, and the selected hour and minute are written to the structure's list values.
    if (!m_panelManager.UpdateLock() && m_catalogue) {
        m_playbackOptionsEnabled = enabled;
        if (!enabled)
            m_catalogue->SlideShow().Stop();
        TSV_Catalogue_StructureInfo &structure = m_catalogue->StructureInfo();
        structure.ListValueSet(cspHour, TwoDigits(m_hourSelector.Selected()));
        structure.ListValueSet(cspMinute, TwoDigits(m_view.minuteBar.position));
    }
    PlaybackControlsShow();
}

void TSV_CameraLogsModel::TrackBarStateSet(TSV_CameraLogsTrackBar trackBar, bool enabled)
{
    // Only the minute and frame bars have records; any other bar gets the frame record.
    const TTrackBarRecord &record = trackBar == cltMinute ? m_minuteRecord : m_frameRecord;
    TSV_TrackBarView &bar = Bar(trackBar);
    if (enabled) {
        bar.hint = record.hintEnabled;
        bar.cursor = Qt::ArrowCursor;
        bar.lineSize = record.lineSize;
        bar.pageSize = record.pageSize;
        bar.sliderVisible = true;
    } else {
        // A disabled bar goes to 0, clamped to its minimum, so the frame bar shows 1.
        BarPositionSet(bar, 0);
        bar.hint = record.hintDisabled;
        bar.cursor = Qt::ForbiddenCursor;
        bar.lineSize = 0;
        bar.pageSize = 0;
        bar.sliderVisible = false;
    }
}

TSV_TrackBarView &TSV_CameraLogsModel::Bar(TSV_CameraLogsTrackBar trackBar)
{
    switch (trackBar) {
    case cltMinute: return m_view.minuteBar;
    case cltFrame: return m_view.frameBar;
    case cltFrameRate: break;
    }
    return m_view.frameRateBar;
}

void TSV_CameraLogsModel::BarPositionSet(TSV_TrackBarView &bar, int position)
{
    // As a track bar does, the position stays in the range.
    bar.position = std::clamp(position, bar.min, std::max(bar.min, bar.max));
}

void TSV_CameraLogsModel::HourButtonsShow()
{
    m_view.hours = m_hourSelector.Buttons();
    m_view.selectedHour = m_hourSelector.Selected();
}

void TSV_CameraLogsModel::CellsShow()
{
    // The grid always has columns times rows cells; those beyond the cameras or the cell list stay
    // empty, and a cell without a thumbnail gets an empty file name.
    QList<TSV_CameraCellView> cells;
    const int cellCount = m_view.cameraGridColumns * m_view.cameraGridRows;
    for (int i = 0; i < cellCount; ++i) {
        TSV_CameraCellView cell;
        if (i < m_cameraCount && size_t(i) < m_cellCameras.size()) {
            const TSV_Catalogue_Camera *camera = m_cellCameras[size_t(i)];
            cell.cameraNumber = camera->Number().toInt();
            // Named now, not when the camera was first found: a renamed camera shows its new name.
            cell.cameraName = CatalogueGet().CameraName(cell.cameraNumber);
            cell.snapshotCount = camera->FileCount();
            cell.thumbnailFile = m_cellThumbnails.value(i);
        }
        cells.append(cell);
    }
    m_view.cameraCells = cells;
}

void TSV_CameraLogsModel::CameraButtonsShow()
{
    const bool shown = m_view.cameraSelectorEnabled;
    // Prev is enabled above the first camera and Next below the last, only while the selector is
    // on.
    m_view.cameraPrevEnabled = shown && m_view.cameraSelectedIndex > 0;
    m_view.cameraNextEnabled = shown && m_view.cameraSelectedIndex < m_cameraCount - 1;
}

void TSV_CameraLogsModel::PlaybackControlsShow()
{
    // Without a catalogue there is no playback and mode 0.
    const TSV_Catalogue_SlideShow *show = m_catalogue ? &m_catalogue->SlideShow() : nullptr;
    const bool playing = show && show->Active();
    const int mode = show ? show->PlaybackMode() : 0;
    m_view.slideShowEnabled = m_playbackOptionsEnabled;
    m_view.directionEnabled = m_playbackOptionsEnabled;
    // Repeat is no option of continuous playback.
    m_view.repeatEnabled = m_playbackOptionsEnabled && mode != 2;
    // The rate cannot be changed while playing.
    m_view.frameRateBar.enabled = !playing;
}

// ---------------------------------------------------------------------------------------------
// Calendar

void TSV_CameraLogsModel::qtcCalendarChange()
{
    TViewBatch batch(*this);
    // Under the update lock the change is part of the operation that made it.
    const bool show = m_updateLock == 0;
    Resumable("calendar", [this, show] {
        TSV_Catalogue &catalogue = CatalogueGet();
        TSV_Catalogue_StructureInfo &structure = catalogue.StructureInfo();
        const QString year = YearText(m_calendar.Year());
        // Month and day lists are read again only when the year or month differs from the cached
        // one.
        if (m_monthListYear != year)
            MonthListRead(year);
        // A key press or a trailing day can change the month without asking for its days.
        if (m_dayListYear != m_calendar.Year() || m_dayListMonth != m_calendar.Month())
            CalendarDaysSet(m_calendar.Year(), m_calendar.Month());
        // The structure holds the calendar's date as its year, month and day values.
        structure.ListValueSet(cspYear, year);
        structure.ListValueSet(cspMonth, TwoDigits(m_calendar.Month()));
        structure.ListValueSet(cspDay, TwoDigits(m_calendar.Day()));
        if (!show)
            return;
        DayShow(m_calendar.Date());
        MotionGraphUpdate();
    });
}

void TSV_CameraLogsModel::qtcCalendarViewChange()
{
    TViewBatch batch(*this);
    // In year view no day is shown, so the hours and every level below go off.
    if (m_calendar.CalendarView() == cvYearView)
        m_panelManager.HoursEnabledSet(false);
    else
        DayShow(m_calendar.Date());
}

void TSV_CameraLogsModel::YearListRead()
{
    TSV_EnumPathFunctionsStub::YearListRead(CatalogueGet());
}

void TSV_CameraLogsModel::MonthListRead(const QString &year)
{
    TSV_EnumPathFunctionsStub::MonthListRead(CatalogueGet(), year);
    // The cache is set only after the read returns, so a read left waiting is tried again.
    m_monthListYear = year;
}

void TSV_CameraLogsModel::CalendarDaysSet(int year, int month)
{
    TViewBatch batch(*this);
    Resumable("days", [this, year, month] {
        const QList<int> days = TSV_EnumPathFunctionsStub::DayListRead(CatalogueGet(), year, month);
        // As with the month list, the cached year and month are set only once the read succeeded.
        m_dayListYear = year;
        m_dayListMonth = month;
        m_calendar.EnabledDaysSet(days, mimtCurrent);
    });
}

void TSV_CameraLogsModel::CalendarMonthsSet(int year)
{
    TViewBatch batch(*this);
    Resumable("months", [this, year] {
        MonthListRead(YearText(year));
        QList<int> months;
        // The month names come from the structure's month list that MonthListRead filled.
        for (const QString &name : CatalogueGet().StructureInfo().List(cspMonth))
            months.append(name.toInt());
        try {
            m_calendar.EnabledMonthsSet(months);
        } catch (const EEnabledDates &) {
            throw Exception(QStringLiteral("Incorrect Catalogue structure"));
        }
    });
}

// ---------------------------------------------------------------------------------------------
// The selection cascade

void TSV_CameraLogsModel::DateShow(const QDate &date)
{
    TViewBatch batch(*this);
    Resumable("date", [this, date] {
        // The lock keeps the calendar's change callback from showing the day itself; it is shown
        // here once.
        TUpdateLock lock(*this);
        m_calendar.DateSet(date);
        if (m_calendar.CalendarView() == cvYearView) {
            CalendarMonthsSet(m_calendar.Year());
        } else {
            CalendarDaysSet(m_calendar.Year(), m_calendar.Month());
            DayShow(m_calendar.Date());
        }
        MotionGraphUpdate();
    });
}

void TSV_CameraLogsModel::DayShow(const QDate &date)
{
    TViewBatch batch(*this);
    // Days are shown only in month view.
    if (m_calendar.CalendarView() != cvMonthView)
        return;
    // The lock of the operation that asked.
    const bool autoSelect = !m_autoSelectLock;
    Resumable("day", [this, date, autoSelect] {
        m_view.dateDisplay = date;
        TSV_Catalogue &catalogue = CatalogueGet();
        TSV_Catalogue_StructureInfo &structure = catalogue.StructureInfo();
        // A day has footage when the structure's day list, filled by CalendarDaysSet, contains its
        // two-digit name.
        const bool enabled = structure.ListContains(cspDay, TwoDigits(date.day()));
        m_panelManager.HoursEnabledSet(enabled);
        if (!enabled) {
            PictureShow(QString());
            return;
        }
        // The day's directory name is its four-digit year, two-digit month and two-digit day run
        // together, eight characters.
        structure.DIRSet(0, YearText(date.year()) + TwoDigits(date.month()) + TwoDigits(date.day()));
        TSV_EnumPathFunctionsStub::HourListRead(catalogue);
        m_hourSelector.Refresh(structure.List(cspHour));
        HourButtonsShow();
        // The stored time is what RootChange shows again after the root changes.
        catalogue.CameraLogsSettings().DateTimeSet(SelectedTimeGet());
        if (autoSelect)
            HourSelect(true, m_hourSelector.Selected(), false);
    });
}

void TSV_CameraLogsModel::DateTimeShow(TDateTime dateTime)
{
    TViewBatch batch(*this);
    Resumable("time", [this, dateTime] {
        // The lock keeps DateShow, DayShow and HourSelect from auto-selecting; this operation
        // selects the given hour and minute itself and loads the frames.
        TFlagRestore autoSelectLock(m_autoSelectLock, true);
        DateShow(DateTimeDate(dateTime));
        if (!m_panelManager.HoursEnabled())
            return;
        const QTime time = DateTimeTime(dateTime);
        HourSelect(false, time.hour(), true);
        MinuteSelect(false, time.minute(), true);
        FramesShow(true);
    });
}

void TSV_CameraLogsModel::HourSelect(bool autoSelect, int hour, bool force)
{
    TViewBatch batch(*this);
    // The lock of the operation that asked.
    const bool minuteSelect = !m_autoSelectLock;
    Resumable("hour", [this, autoSelect, hour, force, minuteSelect] {
        TSV_Catalogue &catalogue = CatalogueGet();
        TSV_Catalogue_StructureInfo &structure = catalogue.StructureInfo();
        const QStringList &hours = structure.List(cspHour);
        QString name = TwoDigits(hour);
        // Auto-selection takes the first hour going forward and the last going backward; force
        // selects the given hour only when it has footage.
        if (autoSelect && !hours.isEmpty()) {
            name = DirectionForwardGet() ? hours.first() : hours.last();
            m_hourSelector.Select(name.toInt(), false);
        }
        if (force && structure.ListContains(cspHour, name))
            m_hourSelector.Select(name.toInt(), false);
        HourButtonsShow();
        const bool enabled = structure.ListContains(cspHour, name);
        m_panelManager.MinutesEnabledSet(enabled);
        if (!enabled) {
            catalogue.SlideShow().Pause();
            return;
        }
        // The hour's folder becomes directory level 1 and its minute list becomes the bar's marks.
        structure.DIRSet(1, name);
        m_view.minuteBar.marks = TSV_EnumPathFunctionsStub::MinuteListRead(catalogue);
        if (minuteSelect)
            MinuteSelect(true, DirectionForwardGet() ? m_view.minuteBar.min : m_view.minuteBar.max, false);
        // The hour the motion graph marks follows the selected hour and minute.
        m_view.motionGraphHour = SelectedTimeGet();
    });
}

void TSV_CameraLogsModel::MinuteSelect(bool autoSelect, int minute, bool force)
{
    TViewBatch batch(*this);
    // The lock of the operation that asked.
    const bool framesShow = !m_autoSelectLock;
    Resumable("minute", [this, autoSelect, minute, force, framesShow] {
        TSV_Catalogue &catalogue = CatalogueGet();
        TSV_Catalogue_StructureInfo &structure = catalogue.StructureInfo();
        const QStringList &minutes = structure.List(cspMinute);
        QString name = TwoDigits(minute);
        if (autoSelect && !minutes.isEmpty()) {
            // A listed minute is kept; otherwise the first or last by direction.
            if (!structure.ListContains(cspMinute, name))
                name = DirectionForwardGet() ? minutes.first() : minutes.last();
            // Also when the name stays: the bar may still show the minute of another hour.
            TrackBarPositionSet(cltMinute, name.toInt(), true);
        }
        if (force)
            TrackBarPositionSet(cltMinute, name.toInt(), true);
        const bool enabled = structure.ListContains(cspMinute, name);
        m_panelManager.CameraSelectorEnabledSet(enabled);
        if (!enabled) {
            catalogue.SlideShow().Pause();
            return;
        }

        // The minute's folder under the hour's directory.
        const QString folder = structure.DIRGet(1) + name + u'/';
        // Read before anything is cleared: a read under way leaves the minute shown before.
        const QStringList files = TSV_EnumPathFunctionsStub::SnapshotFilesRead(catalogue, folder);
        catalogue.Clear();
        structure.DIRSet(2, name);
        QHash<TSV_Catalogue_Camera *, QString> thumbnails;
        for (const QString &file : files) {
            TSV_Catalogue_Camera *camera = catalogue.Cameras().ImageFileAdd(folder, file);
            catalogue.Images().ImageAdd(folder + file);
            // Entries stay from earlier minutes: the thumbnail is the first snapshot of this one.
            if (camera->FileCount() == 1)
                thumbnails.insert(camera, folder + file);
        }
        m_cellCameras.clear();
        m_cellThumbnails.clear();
        // Cells are only the cameras with files in this minute, in the catalogue's order.
        for (int i = 0; i < catalogue.Cameras().Count(); ++i) {
            TSV_Catalogue_Camera *camera = catalogue.Cameras().ItemGet(i);
            if (camera->FileCount() > 0) {
                m_cellCameras.push_back(camera);
                m_cellThumbnails.append(thumbnails.value(camera));
            }
        }
        CameraCountSet(int(m_cellCameras.size()));
        // The only place where thumbnails are switched back on after a drawing failure.
        m_view.thumbnailsDrawable = m_cameraCount > 0;
        if (m_cameraCount == 0) {
            // The minute's snapshots went since the hour was read: a minute without footage.
            m_panelManager.CameraSelectorEnabledSet(false);
            catalogue.SlideShow().Pause();
            return;
        }
        // The selected camera is kept across minutes while its index is within the count;
        // otherwise the first camera.
        if (m_view.cameraSelectedIndex >= m_cameraCount)
            m_view.cameraSelectedIndex = 0;
        CameraButtonsShow();
        const TSV_Catalogue_Camera *selected = SelectedCameraGet();
        // The motion log is read again only when the selected camera's number differs from the
        // graph's.
        if (selected && selected->Number().toInt() != m_view.motionGraphCamera)
            MotionGraphUpdate();
        m_view.minuteBar.hint = m_minuteRecord.hintEnabled;
        // Not under the auto-select lock, where the caller shows the frames itself.
        if (framesShow && FramesLoad())
            FramesShow(false);
    });
}

bool TSV_CameraLogsModel::FramesLoad()
{
    TViewBatch batch(*this);
    TSV_Catalogue &catalogue = CatalogueGet();
    bool result = false;
    // Selecting the camera in the catalogue makes its frames the current list.
    if (TSV_Catalogue_Camera *camera = SelectedCameraGet()) {
        catalogue.CameraSelect(camera);
        m_frameCount = catalogue.CurrentListCount();
        result = m_frameCount > 0;
    }
    const TSV_Catalogue_SlideShow &show = catalogue.SlideShow();
    // The frames level stays on for a camera without frames while playback runs in a non-zero
    // mode, so playing goes on.
    m_panelManager.FramesEnabledSet(result || (show.Active() && show.PlaybackMode() != 0));
    return result;
}

void TSV_CameraLogsModel::FramesShow(bool reload)
{
    TViewBatch batch(*this);
    TSV_Catalogue &catalogue = CatalogueGet();
    // Read before reloading, since FramesApply clamps the position to the new frame count.
    const int position = m_view.frameBar.position;
    if (reload)
        FramesLoad();
    if (FramesEnabledGet()) {
        if (catalogue.SlideShow().PlaybackMode() == 0) {
            // The bar counts from 1 and GoTo from 0; a kept position beyond the frames goes to the
            // first: position 12 with 8 frames gives GoTo(0).
            catalogue.GoTo(position <= m_frameCount ? position - 1 : 0);
        } else if (m_frameCount > 0) {
            int target;
            // In refresh mode the newest footage goes to the middle frame (max 9 gives 4), a plain
            // refresh keeps the position, and otherwise the edge follows the direction; the bar's
            // change moves the catalogue.
            if (m_refreshMode && catalogue.CameraLogsSettings().GoToRecentFootage())
                target = m_view.frameBar.max / 2;
            else if (m_refreshMode)
                target = position;
            else
                target = DirectionForwardGet() ? m_view.frameBar.min : m_view.frameBar.max;
            // A one-frame minute has no middle frame below 1, and a kept position may lie beyond the
            // new minute's frames.
            TrackBarPositionSet(cltFrame, std::clamp(target, 1, m_frameCount), false);
        }
    }
    CameraButtonsShow();
}

void TSV_CameraLogsModel::CameraIndexSelect(int index)
{
    // An index outside the cameras changes nothing.
    if (index < 0 || index >= m_cameraCount)
        return;
    m_view.cameraSelectedIndex = index;
    FramesShow(true);
    MotionGraphUpdate();
}

TSV_Catalogue_Camera *TSV_CameraLogsModel::SelectedCameraGet() const
{
    const int index = m_view.cameraSelectedIndex;
    // Null when the index is outside the count or the cell list.
    if (index < 0 || index >= m_cameraCount || size_t(index) >= m_cellCameras.size())
        return nullptr;
    return m_cellCameras[size_t(index)];
}

bool TSV_CameraLogsModel::DirectionForwardGet() const
{
    // While playing, the slide show's direction; otherwise the direction of the last manual step,
    // which ImageChange sets back to forward.
    if (m_catalogue && m_catalogue->SlideShow().Active())
        return m_catalogue->SlideShow().DirectionForward();
    return m_manualDirectionForward;
}

TDateTime TSV_CameraLogsModel::SelectedTimeGet() const
{
    // The hour comes from the hour selector and the minute from the minute bar.
    return DateTimeEncode(m_calendar.Date(), QTime(m_hourSelector.Selected(), m_view.minuteBar.position));
}

int TSV_CameraLogsModel::LabelsIntervalCompute(int width, int max)
{
    // Digits of the largest value, 5 when it is outside 1 to 9990; the width holds one label per
    // 18 units for each digit: width 300 and max 250 give 3 digits, 5 labels, interval 50; width
    // 40 gives 1 label, interval 250.
    int digits = 5;
    if (max >= 1 && max <= 9)
        digits = 1;
    else if (max >= 10 && max <= 99)
        digits = 2;
    else if (max >= 100 && max <= 999)
        digits = 3;
    else if (max >= 1000 && max <= 9990)
        digits = 4;
    int labels = std::max(0, width) / (digits * 18);
    // A bar narrower than one label.
    if (labels == 0)
        labels = 1;
    return max / labels;
}

// ---------------------------------------------------------------------------------------------
// Playback and navigation

void TSV_CameraLogsModel::SnapshotStep(bool forward)
{
    // The direction is kept also while frames are off, for the next automatic selection.
    m_manualDirectionForward = forward;
    if (FramesEnabledGet())
        CatalogueGet().SlideShow().Next(forward);
}

void TSV_CameraLogsModel::SnapshotFirstLastGo(bool last)
{
    TViewBatch batch(*this);
    TSV_Catalogue &catalogue = CatalogueGet();
    // Mode 1 goes to the edge of the minute range, mode 2 to the previous or next hour, other
    // modes to the first or last frame of the minute.
    switch (catalogue.SlideShow().PlaybackMode()) {
    case 1: {
        QString name = TwoDigits(m_view.minuteBar.position);
        catalogue.StructureInfo().ListRangeEdgeGet(cspMinute, last, name);
        TrackBarPositionSet(cltMinute, name.toInt(), false);
        break;
    }
    case 2:
        Catalogue_Next(cspHour, last);
        break;
    default:
        last ? catalogue.Last() : catalogue.First();
        // Quiet: the catalogue has already moved, and the bar only follows it.
        TrackBarPositionSet(cltFrame, last ? m_view.frameBar.max : m_view.frameBar.min, true);
        break;
    }
}

void TSV_CameraLogsModel::Catalogue_Next(int level, bool forward)
{
    TViewBatch batch(*this);
    TSV_Catalogue_StructureInfo &structure = CatalogueGet().StructureInfo();
    QString name;
    int found = level;
    try {
        // NextGet finds the next name at this level or, past its end, at a higher level it reports
        // in found.
        structure.NextGet(level, forward, name, found);
    } catch (const ESlideShowEnd &end) {
        // At the end of the footage only a message is shown and nothing changes.
        MessageShow(end.message());
        return;
    }
    switch (found) {
    case cspYear: YearSelect(name, forward); break;
    case cspMonth: MonthSelect(name, forward); break;
    case cspDay: DateShow(QDate(m_calendar.Year(), m_calendar.Month(), name.toInt())); break;
    case cspHour: HourSelect(false, name.toInt(), true); break;
    // Minutes and levels below move the minute bar with its change, so the minute is read after
    // the bar's delay.
    default: TrackBarPositionSet(cltMinute, name.toInt(), false); break;
    }
}

void TSV_CameraLogsModel::YearSelect(const QString &year, bool forward)
{
    Resumable("year", [this, year, forward] {
        {
            // Only the month list follows the year here; the day is chosen by MonthSelect.
            TUpdateLock lock(*this);
            m_calendar.YearSet(year.toInt());
        }
        QString month;
        // Going forward starts at the year's first month, backward at its last.
        CatalogueGet().StructureInfo().ListEdgeGet(cspMonth, !forward, month);
        MonthSelect(month, forward);
    });
}

void TSV_CameraLogsModel::MonthSelect(const QString &month, bool forward)
{
    // Read before the operation, so a rerun stays in the year that was asked.
    const int year = m_calendar.Year();
    Resumable("month", [this, year, month, forward] {
        CalendarDaysSet(year, month.toInt());
        QString day;
        CatalogueGet().StructureInfo().ListEdgeGet(cspDay, !forward, day);
        // Set without the lock: the calendar's change callback shows the chosen day.
        m_calendar.DateSet(QDate(year, month.toInt(), day.toInt()));
    });
}

void TSV_CameraLogsModel::TrackBarPositionSet(TSV_CameraLogsTrackBar trackBar, int value, bool quiet)
{
    TViewBatch batch(*this);
    // Quiet holds the update lock for the whole call, so no change handler reacts to it.
    std::optional<TUpdateLock> lock;
    if (quiet)
        lock.emplace(*this);
    TSV_TrackBarView &bar = Bar(trackBar);
    // In range, the hint follows every time; the change handlers run only when not quiet.
    if (value >= bar.min && value <= bar.max) {
        bar.position = value;
        if (!quiet) {
            switch (trackBar) {
            case cltMinute: MinuteBarChanged(); break;
            case cltFrame: FrameBarChanged(); break;
            case cltFrameRate: FrameRateBarChanged(); break;
            }
        }
        TrackBarHintUpdate(trackBar);
    } else if (trackBar == cltMinute && m_catalogue && m_catalogue->SlideShow().PlaybackMode() != 0) {
        HourSelect(true, 0, false);
    }
}

void TSV_CameraLogsModel::TrackBarHintUpdate(TSV_CameraLogsTrackBar trackBar)
{
    TViewBatch batch(*this);
    TSV_TrackBarView &bar = Bar(trackBar);
    switch (trackBar) {
    case cltFrameRate:
        // A rate bar at 4 shows "Playback rate: 4 fps".
        bar.hint = QStringLiteral("Playback rate: %1 fps").arg(bar.position);
        break;
    case cltFrame:
        bar.hint = QStringLiteral("Frame No. %1").arg(bar.position);
        break;
    case cltMinute: {
        // Hour 13 at minute 5 gives "Selected period: 1:05 PM - 1:06 PM".
        const QTime from(m_hourSelector.Selected(), bar.position);
        bar.hint = QStringLiteral("Selected period: ") + PeriodTimeText(from) + QStringLiteral(" - ")
            + PeriodTimeText(from.addSecs(60));
        break;
    }
    }
    // The counter changes on each request, so the frame shows the hint at once even when its text
    // is unchanged.
    m_view.hintBar = trackBar;
    ++m_view.hintRequests;
}

void TSV_CameraLogsModel::MinuteBarChanged()
{
    if (m_updateLock > 0)
        return;
    TrackBarHintUpdate(cltMinute);
    // The counter asks the frame to start its minute delay; the minute is read only when the delay
    // runs out.
    ++m_view.minuteDelayRequests;
}

void TSV_CameraLogsModel::FrameBarChanged()
{
    TrackBarHintUpdate(cltFrame);
    // The bar counts from 1 and the catalogue from 0.
    CatalogueGet().GoTo(m_view.frameBar.position - 1);
}

void TSV_CameraLogsModel::FrameRateBarChanged()
{
    if (m_updateLock > 0)
        return;
    TrackBarHintUpdate(cltFrameRate);
    // Frames per second become milliseconds per frame: 4 gives 250, 40 gives 25; the bar's minimum
    // of 1 keeps the divisor above 0.
    CatalogueGet().SlideShow().DelaySet(1000 / m_view.frameRateBar.position);
}

void TSV_CameraLogsModel::PictureShow(const QString &fileName)
{
    m_view.shownFile = fileName;
    if (fileName.isEmpty()) {
        m_view.pictureCaption = NoSnapshotText;
        return;
    }
    // The caption is the camera's name taken from the file's name.
    m_view.pictureCaption = CatalogueGet().CameraNameFromFileName(fileName);
}

void TSV_CameraLogsModel::MessageShow(const QString &text)
{
    m_view.message = text;
    // The counter changes with each request, so the same text can be shown again.
    ++m_view.messageRequests;
}

// ---------------------------------------------------------------------------------------------
// Motion graph

void TSV_CameraLogsModel::MotionGraphUpdate()
{
    TViewBatch batch(*this);
    if (m_motionGraphClickLock > 0)
        return;
    const TSV_Catalogue_Camera *camera = SelectedCameraGet();
    if (!camera) {
        // With no camera the graph hides, and the next camera selected loads its log even if it is
        // the one shown before.
        m_view.motionGraphVisible = false;
        // The graph shows no camera now: the next camera selected loads its log, also when it is
        // the one shown before.
        m_view.motionGraphCamera = -1;
        return;
    }
    // Captured outside, so a rerun loads the log of the camera and day that asked.
    const int number = camera->Number().toInt();
    const QDate day = m_calendar.Date();
    Resumable("motion", [this, number, day] {
        QString fileName;
        TSV_Catalogue &catalogue = CatalogueGet();
        catalogue.MotionLogFileNameGet(number, false, DateTimeEncode(day), fileName);
        // The log is read through the footage reader, so a slow disk makes the operation wait
        // rather than block.
        const TSV_FootageFile log = catalogue.Reader().File(
            fileName, [](const QString &path) { return MotionLogRead(path, MotionLogReadAttempts, MotionLogReadPause); });
        m_view.motionGraphCamera = number;
        m_view.motionLogFile = fileName;
        m_view.motionGraphDay = day;
        // The frame's loader decides whether the graph shows; without it, whether the log file
        // exists.
        m_view.motionGraphVisible = m_motionGraphLoad ? m_motionGraphLoad(fileName, log, day) : log.exists;
    });
}

// ---------------------------------------------------------------------------------------------
// Catalogue and slide-show events

void TSV_CameraLogsModel::ListEnd()
{
    // Runs when the catalogue steps past an end of its list: mode 1 moves within the hour, mode 2
    // asks NextGet from the minute level, and mode 0 has no such end.
    TViewBatch batch(*this);
    TSV_Catalogue &catalogue = CatalogueGet();
    const bool forward = DirectionForwardGet();
    switch (catalogue.SlideShow().PlaybackMode()) {
    case 1:
        break;
    case 2:
        Catalogue_Next(cspMinute, forward);
        return;
    default:
        throw Exception(QStringLiteral("Incorrect Catalogue_Camera_Minute_ImageIndexOutOfBounds call"));
    }

    const int current = m_view.minuteBar.position;
    const int target = current + (forward ? 1 : -1);
    // Within the hour the next minute is taken when it has footage, through the bar's change and
    // delay; otherwise the run ends or repeats.
    if (target >= 0 && target <= MinuteLast) {
        if (m_view.minuteBar.marks.contains(target))
            TrackBarPositionSet(cltMinute, target, false);
        else
            ListEndAtGap(current, forward);
        return;
    }
    // Past the hour's edge the run goes on in the next hour (the previous one backward) when its
    // first (last) minute holds footage.
    const int hour = m_hourSelector.Selected() + (forward ? 1 : -1);
    Resumable("end", [this, hour, current, forward] {
        TSV_Catalogue &catalogue = CatalogueGet();
        TSV_Catalogue_StructureInfo &structure = catalogue.StructureInfo();
        if (hour >= 0 && hour <= 23 && structure.ListContains(cspHour, TwoDigits(hour))
            && catalogue.Reader().HoldsSnapshot(structure.DIRGet(0) + TwoDigits(hour) + u'/'
                                                + TwoDigits(forward ? 0 : MinuteLast))) {
            HourSelect(false, hour, true);
            return;
        }
        ListEndAtGap(current, forward);
    });
}

void TSV_CameraLogsModel::ListEndAtGap(int current, bool forward)
{
    TSV_Catalogue &catalogue = CatalogueGet();
    // Without repeat playback stops at a gap.
    if (!catalogue.SlideShow().Repeat()) {
        catalogue.SlideShow().Stop();
        return;
    }
    QString name = TwoDigits(current);
    // With repeat the minute goes to the edge ListRangeEdgeGet reports from the current minute on
    // the side opposite to the direction.
    catalogue.StructureInfo().ListRangeEdgeGet(cspMinute, !forward, name);
    TrackBarPositionSet(cltMinute, name.toInt(), false);
}

void TSV_CameraLogsModel::ImageChange(TSV_Catalogue_Image *image)
{
    TViewBatch batch(*this);
    // An image without a file changes nothing.
    if (!image || image->FileName().isEmpty())
        return;
    TSV_Catalogue &catalogue = CatalogueGet();
    PictureShow(image->FileName());
    m_frameCount = catalogue.CurrentListCount();
    // The bar follows the catalogue's index quietly, counting from 1.
    TrackBarPositionSet(cltFrame, image->Index() + 1, true);
    const int mode = catalogue.SlideShow().PlaybackMode();
    const bool moveOn = mode == 1 || mode == 2;
    // At the list's ends Prev and Next go off, except in modes 1 and 2, where playback moves on to
    // other minutes or hours.
    m_view.snapshotPrevEnabled = image->Index() > 0 || moveOn;
    m_view.snapshotNextEnabled = image->Index() < m_frameCount - 1 || moveOn;
    m_manualDirectionForward = true;
}

void TSV_CameraLogsModel::RootChange()
{
    TViewBatch batch(*this);
    // The owner's refresh goes to the newest footage then.
    const bool dateShow = !(CatalogueGet().CameraLogsSettings().GoToRecentFootage() && m_updateLock > 0);
    // What waited for the old root is no longer wanted.
    m_resumables.clear();
    Resumable("root", [this, dateShow] {
        TSV_Catalogue &catalogue = CatalogueGet();
        TSV_Catalogue_StructureInfo &structure = catalogue.StructureInfo();
        // Force makes every level act, also those already off; it is cleared on errors too.
        m_panelManager.ForceSet(true);
        try {
            // Nothing read from the old root stays enabled.
            m_panelManager.DayEnabledSet(false);
            // The lists and the caches of the old root go, so months and days are read again.
            structure.ListsClear();
            m_monthListYear.clear();
            m_dayListYear = 0;
            m_dayListMonth = 0;
            PictureShow(QString());
            YearListRead();
            // The day level goes on only when the root holds years.
            m_panelManager.DayEnabledSet(!structure.List(cspYear).isEmpty());
            const TDateTime stored = catalogue.CameraLogsSettings().DateTime();
            // The month list of the stored date's year is read before the date is shown.
            MonthListRead(YearText(DateTimeDate(stored).year()));
            if (dateShow)
                DateShow(DateTimeDate(stored));
        } catch (...) {
            m_panelManager.ForceSet(false);
            throw;
        }
        m_panelManager.ForceSet(false);
    });
}

void TSV_CameraLogsModel::SlideShowActiveChange()
{
    TViewBatch batch(*this);
    // The button's state and caption follow playback, and so does which minute delay the frame
    // uses.
    const bool active = CatalogueGet().SlideShow().Active();
    m_view.slideShowDown = active;
    m_view.slideShowCaption = active ? QStringLiteral("Pause Footage") : QStringLiteral("Start Footage");
    m_view.minuteDelay = active ? MinuteDelayPlaying : MinuteDelay;
    PlaybackControlsShow();
}

void TSV_CameraLogsModel::PlaybackModeChange()
{
    TViewBatch batch(*this);
    // Without a catalogue mode 0 applies; the first and last buttons' hints name what they move to
    // in each mode.
    switch (m_catalogue ? m_catalogue->SlideShow().PlaybackMode() : 0) {
    case 1:
        m_view.snapshotFirstHint = QStringLiteral("Beginning of recording interval");
        m_view.snapshotLastHint = QStringLiteral("End of recording interval");
        break;
    case 2:
        m_view.snapshotFirstHint = QStringLiteral("Previous hour");
        m_view.snapshotLastHint = QStringLiteral("Next hour");
        break;
    default:
        m_view.snapshotFirstHint = QStringLiteral("First frame");
        m_view.snapshotLastHint = QStringLiteral("Last frame");
        break;
    }
    PlaybackControlsShow();
}
