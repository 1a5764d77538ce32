/*
 * Shows a camera's footage for a day: hour buttons, a minute bar and a frame bar pick a snapshot,
 * and a grid picks the camera. A TSV_CameraLogsModel holds all the state. Widget events go to the
 * model, often under a wait cursor through Busy. After each change the model calls ViewApply,
 * which copies the model's View() into m_shown and pushes only what differs onto the widgets.
 * While ViewApply runs, m_applying stays above zero so its own changes to the bars are not sent
 * back to the model. The camera grid paints from m_shown, and its thumbnails are read through
 * m_thumbnailLoader into m_thumbnails.
 */
#include "Source/Forms/Footage/SV_CameraLogs.h"

#include "Source/Controls/ExTrackBar.h"
#include "Source/Controls/QtCalendar.h"
#include "Source/Controls/SV_ClickSound.h"
#include "Source/Controls/SV_DrawGrid.h"
#include "Source/Footage/SV_AlbumGallery.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Forms/Footage/SV_ManualSnapshotPreview.h"
#include "Source/Forms/Footage/SV_MotionGraph.h"
#include "Source/Forms/Footage/SV_SnapshotWindow.h"
#include "Source/Resources/SV_Resources.h"
#include "xuLib/GUI/Common/BoundsStore.h"
#include "xuLib/GUI/Common/ControlsExt.h"
#include "xuLib/GUI/Common/CursorExt.h"
#include "xuLib/GUI/Common/FormsExt.h"
#include "xuLib/GUI/Common/GraphicsExt.h"
#include "xuLib/GUI/Common/HintsExt.h"

#include <QAction>
#include <QButtonGroup>
#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The hour panel's minimum size is twelve of these across and two down, one slot for each of the
// 24 buttons.
constexpr int HourButtonWidth = 26;
constexpr int HourButtonHeight = 22;
// The navigator panel's minimum size is four of these across and one down.
constexpr int NavigatorButtonSize = 26;
// The thumbnail's inset in its cell.
constexpr int ThumbnailInsetX = 4;
constexpr int ThumbnailInsetY = 8;
// Upper bound of the frame rate bar's first range. The lower bound is 1, and TrackBarApply
// replaces both with the view's values.
constexpr int FrameRateMax = 40;
constexpr int CalendarFontPixels = 10;
// After the calendar gets this width, pnlRight is fixed to the calendar panel's size hint.
// CameraSelectorFit subtracts that width.
constexpr int CalendarWidth = 200;
// Used as the gap between the picture column and the camera selector, and subtracted again in
// CameraSelectorFit. Both places must agree.
constexpr int PictureRowSpacing = 4;
// Applied on all four sides of the selector's layout. The selector's minimum and maximum widths
// add it twice.
constexpr int CameraSelectorMargin = 2;
// How often the wait's text follows its length.
constexpr int FootageWaitingInterval = 250;

// The button belongs to parent. An empty hint leaves no hint on it, so the navigator buttons show
// only what their default action gives them.
QToolButton *ButtonMake(QWidget *parent, const char *name, const QString &hint)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    if (!hint.isEmpty())
        HintSet(button, hint);
    return button;
}

QLabel *LabelMake(QWidget *parent, const char *name, const QString &caption)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Dereferences parent for its style, so parent must not be null. First and last start with an
// empty hint, and ViewApply sets it later from the view.
QAction *ActionMake(QWidget *parent, const char *name, QStyle::StandardPixmap icon, const QString &hint)
{
    auto *action = new QAction(parent);
    action->setObjectName(QString::fromLatin1(name));
    action->setIcon(parent->style()->standardIcon(icon));
    HintSet(action, hint);
    return action;
}

// Sets the hint only when it differs, so the ViewApply that runs after every model change leaves
// an unchanged hint alone.
void HintShow(QWidget *control, const QString &hint)
{
    if (control->toolTip() != hint)
        HintSet(control, hint);
}

} // namespace

// Initialisers run in the members' declared order. Each panel passed as a parent to ButtonMake
// (pnlCameraSelector, pnlNavigator) must therefore be declared before the buttons it holds.
TfrSV_CameraLogs::TfrSV_CameraLogs(QWidget *parent)
    : QFrame(parent),
      frSnapshotPreview(new TfrSV_SnapshotWindow(this)),
      frMotionGraph(new TfrSV_MotionGraph(this)),
      pnlCameraSelector(new QFrame(this)),
      sbtnCameraSelectorPrev(ButtonMake(pnlCameraSelector, "sbtnCameraSelectorPrev", QStringLiteral("Previous camera"))),
      sbtnCameraSelectorNext(ButtonMake(pnlCameraSelector, "sbtnCameraSelectorNext", QStringLiteral("Next camera"))),
      sgCameraSelector(new TSV_DrawGrid(pnlCameraSelector)),
      lblHours(LabelMake(this, "lblHours", QStringLiteral("Hours:"))),
      lblAM(LabelMake(this, "lblAM", QStringLiteral("AM"))),
      lblPM(LabelMake(this, "lblPM", QStringLiteral("PM"))),
      pnlHourButtons(new QWidget(this)),
      lblMinutes(LabelMake(this, "lblMinutes", QStringLiteral("Minutes:"))),
      trbMinuteSelector(new TExTrackBar(this)),
      lblFrames(LabelMake(this, "lblFrames", QStringLiteral("Frames:"))),
      trbSnapshotSelector(new TExTrackBar(this)),
      pnlNavigator(new QWidget(this)),
      actSnapshotFirst(ActionMake(this, "actSnapshotFirst", QStyle::SP_MediaSkipBackward, QString())),
      actSnapshotPrev(ActionMake(this, "actSnapshotPrev", QStyle::SP_MediaSeekBackward, QStringLiteral("Previous frame"))),
      actSnapshotNext(ActionMake(this, "actSnapshotNext", QStyle::SP_MediaSeekForward, QStringLiteral("Next frame"))),
      actSnapshotLast(ActionMake(this, "actSnapshotLast", QStyle::SP_MediaSkipForward, QString())),
      sbtnSnapshotFirst(ButtonMake(pnlNavigator, "sbtnSnapshotFirst", QString())),
      sbtnSnapshotPrev(ButtonMake(pnlNavigator, "sbtnSnapshotPrev", QString())),
      sbtnSnapshotNext(ButtonMake(pnlNavigator, "sbtnSnapshotNext", QString())),
      sbtnSnapshotLast(ButtonMake(pnlNavigator, "sbtnSnapshotLast", QString())),
      sbtnSlideShow(ButtonMake(this, "sbtnSlideShow", QStringLiteral("Start/Pause Footage"))),
      sbtnSlideShowDirectionBack(
          ButtonMake(this, "sbtnSlideShowDirectionBack", QStringLiteral("Change footage direction to backward"))),
      sbtnSlideShowDirectionForward(
          ButtonMake(this, "sbtnSlideShowDirectionForward", QStringLiteral("Change footage direction to forward"))),
      grpSlideShowDirection(new QButtonGroup(this)),
      sbtnSlideShowLoop(ButtonMake(this, "sbtnSlideShowLoop", QStringLiteral("Repeat footage"))),
      trbFrameRate(new TExTrackBar(this)),
      lblFrameRate(LabelMake(this, "lblFrameRate", QStringLiteral("(fps)"))),
      sbtnRefresh(ButtonMake(this, "sbtnRefresh", QStringLiteral("Refresh selected day frames"))),
      lblFootageWaiting(LabelMake(this, "lblFootageWaiting", QString())),
      tmrFootageWaiting(new QTimer(this)),
      pmnCalendar(new QMenu(this)),
      miToday(new QAction(QStringLiteral("Today"), this))
{
    setObjectName(QStringLiteral("frSV_CameraLogs"));
    frSnapshotPreview->setObjectName(QStringLiteral("frSnapshotPreview"));
    frMotionGraph->setObjectName(QStringLiteral("frMotionGraph"));
    pnlCameraSelector->setObjectName(QStringLiteral("pnlCameraSelector"));
    sgCameraSelector->setObjectName(QStringLiteral("sgCameraSelector"));
    pnlHourButtons->setObjectName(QStringLiteral("pnlHourButtons"));
    trbMinuteSelector->setObjectName(QStringLiteral("trbMinuteSelector"));
    trbSnapshotSelector->setObjectName(QStringLiteral("trbSnapshotSelector"));
    pnlNavigator->setObjectName(QStringLiteral("pnlNavigator"));
    grpSlideShowDirection->setObjectName(QStringLiteral("grpSlideShowDirection"));
    trbFrameRate->setObjectName(QStringLiteral("trbFrameRate"));
    pmnCalendar->setObjectName(QStringLiteral("pmnCalendar"));
    tmrFootageWaiting->setObjectName(QStringLiteral("tmrFootageWaiting"));
    // While the footage wait lasts, this tick makes FootageWaitingShow re-read the model's wait
    // text.
    tmrFootageWaiting->setInterval(FootageWaitingInterval);
    lblFootageWaiting->setStyleSheet(
        QStringLiteral("background-color: #fff4c2; border: 1px solid #d9b84a; padding: 4px 8px; font-weight: bold;"));
    // Hidden until FootageWaitingShow finds a non-empty wait text.
    lblFootageWaiting->hide();
    miToday->setObjectName(QStringLiteral("miToday"));

    // Hour buttons: "12", "1" ... "11" for AM, then for PM, in one group that may be all up (the
    // model keeps at most one down).
    for (int hour = 0; hour < 24; ++hour) {
        // For example, hour 0 gives "sbtnAM12", hour 12 gives "sbtnPM12" and hour 13 gives
        // "sbtnPM1".
        const QString name = QStringLiteral("sbtn%1%2").arg(hour < 12 ? u"AM" : u"PM").arg(hour % 12 == 0 ? 12 : hour % 12);
        auto *button = new QToolButton(pnlHourButtons);
        button->setObjectName(name);
        button->setText(QString::number(hour % 12 == 0 ? 12 : hour % 12));
        button->setCheckable(true);
        button->setAutoRaise(true);
        // The hour 0 to 23 is stored on the button. Common_sbtnHourClick reads it back and sends
        // it to the model.
        button->setProperty("Tag", hour);
        // Sized by hand because ControlsArrangeInGrid places the buttons when the panel resizes.
        // No layout does it.
        button->resize(HourButtonWidth, HourButtonHeight);
        // Entry i pairs with view.hours[i] in ViewApply.
        HourButtons[size_t(hour)] = button;
    }
    pnlHourButtons->setMinimumSize(12 * HourButtonWidth, 2 * HourButtonHeight);

    // The minute bar's changes also start a delayed change. After the delay it calls
    // trbMinuteSelectorDelayedChange. ViewApply then resets the interval from view.minuteDelay.
    trbMinuteSelector->setRange(0, 59);
    trbMinuteSelector->setPageStep(5);
    trbMinuteSelector->LabelsIntervalSet(5);
    trbMinuteSelector->DelayEnabledSet(true);
    trbMinuteSelector->DelayIntervalSet(TSV_CameraLogsModel::MinuteDelay);
    HintSet(trbMinuteSelector, QStringLiteral("Select minute"));
    // Frames count from 1. The maximum and other settings come later from the view through
    // TrackBarApply.
    trbSnapshotSelector->setMinimum(1);
    trbSnapshotSelector->setPageStep(1);
    trbSnapshotSelector->LabelsIntervalSet(4);
    HintSet(trbSnapshotSelector, QStringLiteral("Select frame"));
    trbFrameRate->setRange(1, FrameRateMax);
    // TrackBarApply skips ticks and labels for this bar, so these settings stay as set here.
    trbFrameRate->setTickPosition(QSlider::NoTicks);
    trbFrameRate->LabelsSet(false);
    HintSet(trbFrameRate, QStringLiteral("Footage Frame Rate"));

    // CameraSelectorFit also counts how many whole cells of this width fit.
    sgCameraSelector->DefaultCellSizeSet(QSize(CameraCellWidth, CameraCellHeight));
    // Only a first value: CameraGridApply sets the rows and columns from the view.
    sgCameraSelector->RowCountSet(2);
    sgCameraSelector->setCursor(Qt::PointingHandCursor);
    HintSet(sgCameraSelector, QStringLiteral("Select camera"));
    sbtnCameraSelectorPrev->setArrowType(Qt::LeftArrow);
    sbtnCameraSelectorNext->setArrowType(Qt::RightArrow);
    pnlCameraSelector->setBackgroundRole(QPalette::Window);
    pnlCameraSelector->setAutoFillBackground(true);
    // The panel keeps its place while it is hidden.
    QSizePolicy selectorPolicy = pnlCameraSelector->sizePolicy();
    // CameraGridApply hides the panel whenever cameraSelectorEnabled is false. Without this the
    // picture column would widen and narrow with it.
    selectorPolicy.setRetainSizeWhenHidden(true);
    pnlCameraSelector->setSizePolicy(selectorPolicy);

    // First and last have no shortcut. The context and addAction limit the shortcuts to when focus
    // is inside this frame.
    actSnapshotPrev->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left));
    actSnapshotNext->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Right));
    for (QAction *action : {actSnapshotFirst, actSnapshotPrev, actSnapshotNext, actSnapshotLast}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
    // Each button takes its icon, enabled state and hint from its action, so ViewApply only has to
    // set the actions.
    sbtnSnapshotFirst->setDefaultAction(actSnapshotFirst);
    sbtnSnapshotPrev->setDefaultAction(actSnapshotPrev);
    sbtnSnapshotNext->setDefaultAction(actSnapshotNext);
    sbtnSnapshotLast->setDefaultAction(actSnapshotLast);
    for (QToolButton *button : {sbtnSnapshotFirst, sbtnSnapshotPrev, sbtnSnapshotNext, sbtnSnapshotLast})
        button->resize(NavigatorButtonSize, NavigatorButtonSize);
    pnlNavigator->setMinimumSize(4 * NavigatorButtonSize, NavigatorButtonSize);

    // Checkable so ViewApply can show the view's slideShowDown. The click passes the new state to
    // the model.
    sbtnSlideShow->setCheckable(true);
    sbtnSlideShow->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    sbtnSlideShow->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sbtnSlideShowDirectionBack->setCheckable(true);
    sbtnSlideShowDirectionBack->setArrowType(Qt::LeftArrow);
    sbtnSlideShowDirectionForward->setCheckable(true);
    sbtnSlideShowDirectionForward->setArrowType(Qt::RightArrow);
    // Forward is the starting direction. The QButtonGroup is exclusive by default, so checking one
    // direction unchecks the other.
    sbtnSlideShowDirectionForward->setChecked(true);
    grpSlideShowDirection->addButton(sbtnSlideShowDirectionBack);
    grpSlideShowDirection->addButton(sbtnSlideShowDirectionForward);
    sbtnSlideShowLoop->setCheckable(true);
    sbtnSlideShowLoop->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    sbtnRefresh->setText(QStringLiteral("Refresh"));
    sbtnRefresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    sbtnRefresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    // Days are browsed in the month view.
    frSnapshotPreview->qtcCalendar->ViewStyleSet(cvMonthView);
    // The menu opens from the calendar's context menu request, wired in EventsWire.
    pmnCalendar->addAction(miToday);
    // Makes the calendar emit customContextMenuRequested instead of showing a menu of its own.
    frSnapshotPreview->qtcCalendar->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette calendarColours = frSnapshotPreview->qtcCalendar->palette();
    calendarColours.setColor(QPalette::WindowText, Qt::black);
    frSnapshotPreview->qtcCalendar->setPalette(calendarColours);
    // Wide enough, in a small font, for three-letter day names over the columns.
    QFont calendarText = frSnapshotPreview->qtcCalendar->font();
    calendarText.setPixelSize(CalendarFontPixels);
    frSnapshotPreview->qtcCalendar->setFont(calendarText);
    frSnapshotPreview->qtcCalendar->setFixedWidth(CalendarWidth);
    // Must follow the font and width changes above so the size hint reflects them. setFixedWidth
    // also sets the minimum width that CameraSelectorFit reads.
    frSnapshotPreview->pnlRight->setFixedWidth(frSnapshotPreview->pnlCalendar->sizeHint().width());

    // Runs before the model exists.
    LayoutBuild();

    // The model works on the calendar's own model. The destructor's order depends on this.
    m_model = std::make_unique<TSV_CameraLogsModel>(frSnapshotPreview->qtcCalendar->Model());
    // Each model change comes back here, and the widgets are brought up to date in one pass.
    m_model->OnViewChangeSet([this] { ViewApply(); });
    // The model hands over the footage log and the day. The first argument is not used, and the
    // graph gets the day as a TDateTime.
    m_model->MotionGraphLoadSet([this](const QString &, const TSV_FootageFile &log, const QDate &day) {
        return frMotionGraph->Load(log, DateTimeEncode(day));
    });
    // The first width. The eventFilter keeps it current on every resize of the bar.
    m_model->FrameBarWidthSet(trbSnapshotSelector->width());
    frSnapshotPreview->CanSlideShowSet([this] { return m_model->FramesEnabledGet(); });
    frSnapshotPreview->WheelStepHandlerSet([this](bool forward) { m_model->PictureWheel(forward); });
    // Must follow m_model's creation: the wired handlers bind a reference to *m_model.
    EventsWire();

    frSnapshotPreview->LCDDateSet(DateTimeEncode(frSnapshotPreview->qtcCalendar->Model().Today()));
    frSnapshotPreview->LCDTimeSet(0);
    // The LCD already shows today. Copying the model's date here makes the first ViewApply see no
    // date change, so it leaves the LCD alone. Every other field is compared with a default view.
    m_shown.dateDisplay = m_model->View().dateDisplay;
    ViewApply();
}

// The model goes before the child widgets, so it unhooks from the calendar while that stands.
TfrSV_CameraLogs::~TfrSV_CameraLogs() = default;

// Stacks the picture row above the controls row. The picture row holds the wait label, preview and
// motion graph, with the camera selector beside them. The controls row holds hours, bars and
// playback.
void TfrSV_CameraLogs::LayoutBuild()
{
    // Picture area: the snapshot window over the motion graph, the camera selector beside them.
    auto *pictureColumn = new QVBoxLayout;
    pictureColumn->setContentsMargins(0, 0, 0, 0);
    pictureColumn->setSpacing(2);
    // Takes no room while hidden, and pushes the preview down while the footage wait lasts.
    pictureColumn->addWidget(lblFootageWaiting);
    pictureColumn->addWidget(frSnapshotPreview, 1);
    // The graph keeps 130 pixels. The preview's stretch of 1 takes the rest of the column's
    // height.
    frMotionGraph->setFixedHeight(130);
    pictureColumn->addWidget(frMotionGraph);

    auto *selectorButtons = new QHBoxLayout;
    selectorButtons->setContentsMargins(0, 0, 0, 0);
    selectorButtons->addWidget(sbtnCameraSelectorPrev);
    selectorButtons->addStretch(1);
    selectorButtons->addWidget(sbtnCameraSelectorNext);
    auto *selector = new QVBoxLayout(pnlCameraSelector);
    selector->setContentsMargins(CameraSelectorMargin, CameraSelectorMargin, CameraSelectorMargin,
                                 CameraSelectorMargin);
    selector->setSpacing(2);
    selector->addLayout(selectorButtons);
    selector->addWidget(sgCameraSelector, 1);
    // At least one cell wide. CameraSelectorFit sets the maximum.
    pnlCameraSelector->setMinimumWidth(CameraCellWidth + 2 * CameraSelectorMargin);

    auto *picture = new QHBoxLayout;
    picture->setContentsMargins(0, 0, 0, 0);
    picture->setSpacing(PictureRowSpacing);
    // The column takes the spare width, and the selector grows only up to the maximum set by
    // CameraSelectorFit.
    picture->addLayout(pictureColumn, 1);
    picture->addWidget(pnlCameraSelector);

    // Hours.
    auto *hours = new QGridLayout;
    hours->setContentsMargins(0, 0, 0, 0);
    hours->setHorizontalSpacing(4);
    hours->setVerticalSpacing(0);
    // "Hours:" spans both columns. AM and PM sit in rows 1 and 2, beside the button panel that
    // spans both rows.
    hours->addWidget(lblHours, 0, 0, 1, 2);
    hours->addWidget(lblAM, 1, 0);
    hours->addWidget(lblPM, 2, 0);
    hours->addWidget(pnlHourButtons, 1, 1, 2, 1);

    // Minutes and frames.
    auto *bars = new QGridLayout;
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setVerticalSpacing(0);
    bars->addWidget(lblMinutes, 0, 0, Qt::AlignTop);
    bars->addWidget(trbMinuteSelector, 0, 1);
    bars->addWidget(lblFrames, 1, 0, Qt::AlignTop);
    bars->addWidget(trbSnapshotSelector, 1, 1);
    // Only the bars' column stretches, so the labels keep their own width.
    bars->setColumnStretch(1, 1);

    // Navigator and playback.
    auto *direction = new QHBoxLayout;
    direction->setContentsMargins(0, 0, 0, 0);
    direction->setSpacing(0);
    direction->addWidget(sbtnSlideShowDirectionBack);
    direction->addWidget(sbtnSlideShowDirectionForward);
    direction->addWidget(sbtnSlideShowLoop);
    direction->addStretch(1);
    auto *rate = new QHBoxLayout;
    rate->setContentsMargins(0, 0, 0, 0);
    rate->addWidget(trbFrameRate, 1);
    rate->addWidget(lblFrameRate);
    auto *playback = new QVBoxLayout;
    playback->setContentsMargins(0, 0, 0, 0);
    playback->setSpacing(2);
    playback->addWidget(pnlNavigator);
    playback->addWidget(sbtnSlideShow);
    playback->addLayout(direction);
    playback->addLayout(rate);
    playback->addWidget(sbtnRefresh);

    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(12);
    controls->addLayout(hours);
    controls->addLayout(bars, 1);
    controls->addLayout(playback);

    auto *frame = new QVBoxLayout(this);
    // The same right space is taken off the row width in CameraSelectorFit.
    frame->setContentsMargins(0, 0, CameraSelectorRightSpace, 0);
    frame->setSpacing(4);
    frame->addLayout(picture, 1);
    frame->addLayout(controls);

    // Resizes of these three widgets are handled in eventFilter. The first two rearrange their
    // fixed-size buttons, and the frame bar reports its width to the model.
    pnlHourButtons->installEventFilter(this);
    pnlNavigator->installEventFilter(this);
    trbSnapshotSelector->installEventFilter(this);
}

void TfrSV_CameraLogs::EventsWire()
{
    // A reference captured by every handler below. It stays valid only while m_model keeps the
    // same object.
    TSV_CameraLogsModel &model = *m_model;
    for (QToolButton *button : HourButtons)
        connect(button, &QToolButton::clicked, this, GuardedSlot([this, button] { Common_sbtnHourClick(button); }));

    // ViewApply moves the bars itself, and this check keeps those moves from being sent back to
    // the model as user changes.
    trbMinuteSelector->OnChange = [this, &model](TExTrackBar *bar) {
        if (m_applying == 0)
            model.trbMinuteSelectorChange(bar->value());
    };
    // Not gated by m_applying. ViewApply itself starts this delay when the model asks for it, and
    // the delayed change must still reach the model.
    trbMinuteSelector->OnDelayedChange = [this, &model](TExTrackBar *, int) {
        Busy([&model] { model.trbMinuteSelectorDelayedChange(); });
    };
    trbSnapshotSelector->OnChange = [this, &model](TExTrackBar *bar) {
        if (m_applying == 0)
            model.trbSnapshotSelectorChange(bar->value());
    };
    trbFrameRate->OnChange = [this, &model](TExTrackBar *bar) {
        if (m_applying == 0)
            model.trbFrameRateChange(bar->value());
    };

    sgCameraSelector->OnDrawCell = [this](QPainter &canvas, int column, int row, const QRect &rect) {
        sgCameraSelectorDrawCell(canvas, column, row, rect);
    };
    // A finished read lands in ThumbnailLoaded, which fills the cache and repaints the grid.
    m_thumbnailLoader.OnLoaded = [this](const TSV_LoadedPicture &loaded) { ThumbnailLoaded(loaded); };
    sgCameraSelector->OnClick = [this, &model](int column, int row) {
        Busy([&model, column, row] { model.sgCameraSelectorClick(column, row); });
    };
    connect(sbtnCameraSelectorPrev, &QToolButton::clicked, this,
            [this, &model] { Busy([&model] { model.sbtnCameraSelectorPrevClick(); }); });
    connect(sbtnCameraSelectorNext, &QToolButton::clicked, this,
            [this, &model] { Busy([&model] { model.sbtnCameraSelectorNextClick(); }); });

    connect(actSnapshotFirst, &QAction::triggered, this, [&model] { model.actSnapshotFirstExecute(); });
    connect(actSnapshotPrev, &QAction::triggered, this, [&model] { model.actSnapshotPrevExecute(); });
    connect(actSnapshotNext, &QAction::triggered, this, [&model] { model.actSnapshotNextExecute(); });
    connect(actSnapshotLast, &QAction::triggered, this, [&model] { model.actSnapshotLastExecute(); });
    // Passes the button's new checked state. ViewApply then sets it again from view.slideShowDown.
    connect(sbtnSlideShow, &QToolButton::clicked, this, [&model](bool down) { model.sbtnSlideShowClick(down); });
    for (QToolButton *button : {sbtnSlideShowDirectionBack, sbtnSlideShowDirectionForward})
        connect(button, &QToolButton::clicked, this, [this, &model] {
            if (m_applying == 0)
                model.Common_sbtnSlideShowDirectionBackClick(sbtnSlideShowDirectionForward->isChecked());
        });
    connect(sbtnSlideShowLoop, &QToolButton::clicked, this, [&model](bool down) { model.sbtnSlideShowLoopClick(down); });
    connect(sbtnRefresh, &QToolButton::clicked, this, [this, &model] { Busy([&model] { model.sbtnRefreshClick(); }); });

    connect(frSnapshotPreview->sbtnSnapshot, &QToolButton::clicked, this, GuardedSlot([this] { FootageSnapshotTake(); }));
    connect(frSnapshotPreview->qtcCalendar, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pmnCalendar->popup(frSnapshotPreview->qtcCalendar->mapToGlobal(at)); });
    connect(miToday, &QAction::triggered, this, [&model] { model.miTodayClick(); });
    // A click on the graph gives a time, and the model uses it to select a picture.
    frMotionGraph->ClickSlotSet([&model](TDateTime time) { model.MotionGraphTimeSelected(time); });
    // The message's time is up: the model forgets it too.
    connect(frSnapshotPreview->tmrMessage, &QTimer::timeout, this, [&model] { model.MessageHide(); });
    // Keeps the wait text current while the wait lasts. ViewApply starts and stops the timer.
    connect(tmrFootageWaiting, &QTimer::timeout, this, [this] { FootageWaitingShow(); });
}

// ---------------------------------------------------------------------------------------------
// The owner's operations

void TfrSV_CameraLogs::CatalogueSet(TSV_Catalogue *catalogue)
{
    // The wait cursor covers the preview, the icon and the model. If the model reports a change,
    // ViewApply's ImageShow reaches a preview that already has the catalogue.
    TWaitCursor hourglass;
    frSnapshotPreview->CatalogueSet(catalogue);
    // The icon is set only when the resource label exists.
    if (const QLabel *glyph = ResourcesGet()->imgSnapshotManual)
        frSnapshotPreview->sbtnSnapshot->setIcon(glyph->pixmap());
    m_model->CatalogueSet(catalogue);
}

bool TfrSV_CameraLogs::CatalogueAssigned() const
{
    return m_model->CatalogueAssigned();
}

TSV_Catalogue &TfrSV_CameraLogs::CatalogueGet() const
{
    return m_model->CatalogueGet();
}

void TfrSV_CameraLogs::Refresh()
{
    TWaitCursor hourglass;
    m_model->Refresh();
}

void TfrSV_CameraLogs::CameraCountSet(int count)
{
    m_model->CameraCountSet(count);
}

QString TfrSV_CameraLogs::BoundsGroupName() const
{
    // With a parent, this uses the window's object name; without one, the frame's own. A window
    // named "Main" gives "Main_" followed by the class name.
    const QWidget *owner = parentWidget() ? window() : this;
    return owner->objectName() + u'_' + QString::fromLatin1(metaObject()->className());
}

void TfrSV_CameraLogs::BoundsSave()
{
    GlobalBoundsStore().BoundsSave(BoundsGroupName(), this);
}

void TfrSV_CameraLogs::BoundsRestore()
{
    // Saving and restoring use the same group name, so the bounds saved are the ones restored.
    GlobalBoundsStore().BoundsGroupAddAndRestore(BoundsGroupName(), this, {});
}

void TfrSV_CameraLogs::FootageSnapshotTake()
{
    // A copy: the slide show may move on while the preview is open.
    const QString fileName = frSnapshotPreview->View().FileName();
    // With no picture shown, there is nothing to open a snapshot from.
    if (fileName.isEmpty())
        return;
    TSV_Catalogue &catalogue = CatalogueGet();
    ClickSoundPlay(catalogue.AlbumGallery().SoundDisable());
    ManualSnapshotFromFootageShow(&catalogue, fileName);
}

bool TfrSV_CameraLogs::FramesEnabledGet() const
{
    return m_model->FramesEnabledGet();
}

// ---------------------------------------------------------------------------------------------
// Showing the view

void TfrSV_CameraLogs::ViewApply()
{
    // Taken first: a widget that paints while the view is shown paints this view, and the model's
    // view is only complete when it tells of a change.
    const TSV_CameraLogsView was = std::exchange(m_shown, m_model->View());
    const TSV_CameraLogsView &view = m_shown;
    // A counter, not a flag, so that an apply started while another runs keeps the gate shut until
    // both end. The scope guard lowers it on every exit.
    ++m_applying;
    const auto done = qScopeGuard([this] { --m_applying; });

    // Hours.
    for (int hour = 0; hour < 24; ++hour) {
        const TSV_HourButtonView &state = view.hours[size_t(hour)];
        QToolButton *button = HourButtons[size_t(hour)];
        button->setEnabled(state.enabled);
        // Always: a click on the button that is down pops it up, and the model keeps it down.
        button->setChecked(state.down);
        // The font is replaced only when boldness changes, so other applies leave it alone.
        if (button->font().bold() != state.bold) {
            QFont font = button->font();
            font.setBold(state.bold);
            button->setFont(font);
        }
    }
    lblHours->setEnabled(view.hoursEnabled);
    lblAM->setEnabled(view.hoursEnabled);
    lblPM->setEnabled(view.hoursEnabled);

    // Track bars.
    lblMinutes->setEnabled(view.minutesEnabled);
    lblFrames->setEnabled(view.framesEnabled);
    // The previous view goes with each bar so TrackBarApply can tell whether its marks changed.
    TrackBarApply(trbMinuteSelector, view.minuteBar, was.minuteBar);
    TrackBarApply(trbSnapshotSelector, view.frameBar, was.frameBar);
    TrackBarApply(trbFrameRate, view.frameRateBar, was.frameRateBar);
    trbMinuteSelector->DelayIntervalSet(uint(view.minuteDelay));
    // The model raises the request count for each new delay. Each raise restarts the delay once,
    // even when the other fields are equal.
    if (view.minuteDelayRequests != was.minuteDelayRequests)
        trbMinuteSelector->DelayedChangeStart();

    // Cameras.
    CameraGridApply(view, was);

    // Navigator and playback.
    actSnapshotFirst->setEnabled(view.snapshotFirstEnabled);
    actSnapshotPrev->setEnabled(view.snapshotPrevEnabled);
    actSnapshotNext->setEnabled(view.snapshotNextEnabled);
    actSnapshotLast->setEnabled(view.snapshotLastEnabled);
    // Also set when the action's hint does not match the view, as on the first apply, when the
    // previous view is a default.
    if (view.snapshotFirstHint != was.snapshotFirstHint || actSnapshotFirst->toolTip() != view.snapshotFirstHint)
        HintSet(actSnapshotFirst, view.snapshotFirstHint);
    if (view.snapshotLastHint != was.snapshotLastHint || actSnapshotLast->toolTip() != view.snapshotLastHint)
        HintSet(actSnapshotLast, view.snapshotLastHint);
    sbtnSlideShow->setEnabled(view.slideShowEnabled);
    sbtnSlideShow->setChecked(view.slideShowDown);
    sbtnSlideShow->setText(view.slideShowCaption);
    // The icon changes only when the state flips: pause while the show runs, play otherwise.
    if (view.slideShowDown != was.slideShowDown)
        sbtnSlideShow->setIcon(style()->standardIcon(view.slideShowDown ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    sbtnSlideShowDirectionBack->setEnabled(view.directionEnabled);
    sbtnSlideShowDirectionForward->setEnabled(view.directionEnabled);
    (view.directionForwardDown ? sbtnSlideShowDirectionForward : sbtnSlideShowDirectionBack)->setChecked(true);
    sbtnSlideShowLoop->setEnabled(view.repeatEnabled);
    sbtnSlideShowLoop->setChecked(view.repeatDown);
    lblFrameRate->setEnabled(view.frameRateBar.enabled);

    // Picture.
    frSnapshotPreview->ImageShow(view.shownFile);
    if (view.dateDisplay != was.dateDisplay)
        frSnapshotPreview->LCDDateSet(DateTimeEncode(view.dateDisplay));
    // A new request with text shows the message. When the text turns empty, a message that was
    // showing is hidden. A new request with empty text falls to the hide branch.
    if (view.messageRequests != was.messageRequests && !view.message.isEmpty())
        frSnapshotPreview->MessageShow(view.message);
    else if (view.message.isEmpty() && !was.message.isEmpty())
        frSnapshotPreview->MessageHide();

    // The wait for the footage disk.
    if (view.footageWaiting != was.footageWaiting) {
        if (view.footageWaiting) {
            setCursor(Qt::BusyCursor);
            tmrFootageWaiting->start();
        } else {
            unsetCursor();
            tmrFootageWaiting->stop();
        }
        FootageWaitingShow();
    }
    // Motion graph.
    frMotionGraph->setVisible(view.motionGraphVisible);
    if (view.motionGraphHour != was.motionGraphHour)
        frMotionGraph->HourSet(view.motionGraphHour);

    // The request count changes once for each hint the model wants shown now.
    if (view.hintRequests != was.hintRequests)
        HintShowNow(view.hintBar);
}

void TfrSV_CameraLogs::TrackBarApply(TExTrackBar *bar, const TSV_TrackBarView &view, const TSV_TrackBarView &shown)
{
    // The maximum never drops below the minimum. For example, min 1 and max 0, as with no frames,
    // give a range of 1 to 1. The range is set before the value so the value is not clamped by the
    // old range.
    if (bar->minimum() != view.min || bar->maximum() != std::max(view.min, view.max))
        bar->setRange(view.min, std::max(view.min, view.max));
    if (bar->value() != view.position)
        bar->setValue(view.position);
    bar->setEnabled(view.enabled);
    HintShow(bar, view.hint);
    if (bar->cursor().shape() != view.cursor)
        bar->setCursor(view.cursor);
    bar->setSingleStep(view.lineSize);
    bar->setPageStep(view.pageSize);
    if (bar->SliderVisible() != view.sliderVisible)
        bar->SliderVisibleSet(view.sliderVisible);
    // Ticks and labels are left alone on the frame rate bar, as set in the constructor.
    if (bar != trbFrameRate) {
        // Redone when the labels switch, or when automatic ticks are wanted but the bar has none.
        // Labels and automatic ticks each draw ticks below.
        if (bar->Labels() != view.labelsVisible || (view.ticksAuto && bar->tickPosition() == QSlider::NoTicks)) {
            bar->setTickPosition(view.ticksAuto || view.labelsVisible ? QSlider::TicksBelow : QSlider::NoTicks);
            bar->LabelsSet(view.labelsVisible);
        }
        // Compared with at least 1, but the view's value is passed as it is. An interval of 0
        // against a bar that reports 1 causes no call.
        if (bar->LabelsInterval() != std::max(1, view.labelInterval))
            bar->LabelsIntervalSet(view.labelInterval);
    }
    // Not QList's own comparison: it hands empty lists' null data to memcmp.
    if (!std::ranges::equal(view.marks, shown.marks) || !std::ranges::equal(bar->Ticks(), view.marks)) {
        bar->TicksClear();
        for (int mark : view.marks)
            bar->TickAdd(mark);
    }
}

void TfrSV_CameraLogs::CameraGridApply(const TSV_CameraLogsView &view, const TSV_CameraLogsView &was)
{
    pnlCameraSelector->setEnabled(view.cameraSelectorEnabled);
    // A disabled selector is also hidden. Its size policy keeps the room.
    pnlCameraSelector->setVisible(view.cameraSelectorEnabled);
    sbtnCameraSelectorPrev->setEnabled(view.cameraPrevEnabled);
    sbtnCameraSelectorNext->setEnabled(view.cameraNextEnabled);
    sgCameraSelector->setEnabled(view.cameraGridEnabled);
    if (sgCameraSelector->ColCount() != view.cameraGridColumns)
        sgCameraSelector->ColCountSet(view.cameraGridColumns);
    if (sgCameraSelector->RowCount() != view.cameraGridRows)
        sgCameraSelector->RowCountSet(view.cameraGridRows);
    // The cache and the loader both drop every file not in the new cells. Recorded sizes stay only
    // for reads still pending.
    if (view.cameraCells != was.cameraCells) {
        // Only the thumbnails of the cells shown stay.
        QStringList kept;
        for (const TSV_CameraCellView &cell : view.cameraCells)
            kept.append(cell.thumbnailFile);
        m_thumbnails.Retain(kept);
        m_thumbnailLoader.Retain(kept);
        m_thumbnailSizes.removeIf([this](const auto &size) { return !m_thumbnailLoader.Pending(size.key()); });
    }
    // The grid repaints only when something it draws from has changed. New thumbnails repaint it
    // through ThumbnailLoaded.
    if (view.cameraCells != was.cameraCells || view.cameraSelectedIndex != was.cameraSelectedIndex
        || view.thumbnailsDrawable != was.thumbnailsDrawable || view.cameraGridEnabled != was.cameraGridEnabled)
        sgCameraSelector->update();
}

void TfrSV_CameraLogs::HintShowNow(TSV_CameraLogsTrackBar trackBar)
{
    // Only a bar under the mouse gets its hint shown at once, at the cursor.
    TExTrackBar *bar = TrackBarGet(trackBar);
    if (bar->underMouse())
        QToolTip::showText(QCursor::pos(), bar->toolTip(), bar);
}

TExTrackBar *TfrSV_CameraLogs::TrackBarGet(TSV_CameraLogsTrackBar trackBar) const
{
    switch (trackBar) {
    case cltMinute: return trbMinuteSelector;
    case cltFrame: return trbSnapshotSelector;
    // cltFrameRate, and any value not listed, falls through to the frame rate bar.
    case cltFrameRate: break;
    }
    return trbFrameRate;
}

void TfrSV_CameraLogs::Busy(const std::function<void()> &intent)
{
    // The wait cursor covers the model's work in intent, and ends with this call.
    TWaitCursor hourglass;
    intent();
}

// ---------------------------------------------------------------------------------------------
// Widgets' events

bool TfrSV_CameraLogs::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == pnlHourButtons)
            GuardedCall([this] { ControlsArrangeInGrid(2, 12, 0, cgoRows, pnlHourButtons, 0); });
        else if (watched == pnlNavigator)
            GuardedCall([this] { ControlsArrangeInGrid(1, 4, 0, cgoRows, pnlNavigator, 0); });
        else if (watched == trbSnapshotSelector)
            m_model->FrameBarWidthSet(trbSnapshotSelector->width());
    }
    // The event is always passed on, so the filtered widgets still get their resize.
    return QFrame::eventFilter(watched, event);
}

void TfrSV_CameraLogs::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Runs after the base resize, so contentsRect() already gives the new size.
    CameraSelectorFit();
}

void TfrSV_CameraLogs::CameraSelectorFit()
{
    // Beside the picture the snapshot window holds its side panels (the calendar on the right) and
    // its border.
    const int pictureRowWidth = contentsRect().width() - CameraSelectorRightSpace;
    // Covers the preview's side panels and the difference between its outer width and contents
    // width, its frame.
    const int pictureChrome = frSnapshotPreview->pnlLeft->minimumWidth() + frSnapshotPreview->pnlRight->minimumWidth()
                              + frSnapshotPreview->width() - frSnapshotPreview->contentsRect().width();
    // Whole columns only: a cut cell would show part of a camera.
    const int room = (pictureRowWidth - PictureRowSpacing - pictureChrome) / 2 - 2 * CameraSelectorMargin;
    const int columns = std::max(1, room / CameraCellWidth);
    pnlCameraSelector->setMaximumWidth(columns * CameraCellWidth + 2 * CameraSelectorMargin);
}

void TfrSV_CameraLogs::Common_sbtnHourClick(QToolButton *button)
{
    m_model->Common_sbtnHourClick(button->property("Tag").toInt());
}

void TfrSV_CameraLogs::sgCameraSelectorDrawCell(QPainter &canvas, int column, int row, const QRect &rect)
{
    // The view shown: a paint that comes while the model is at work finds its view half made.
    const TSV_CameraLogsView &view = m_shown;
    if (!view.thumbnailsDrawable || !view.cameraGridEnabled)
        return;
    // Cells run down each column first. With 2 rows, column 3 row 1 is index 7.
    const int index = column * view.cameraGridRows + row;
    if (index < 0 || index >= view.cameraCells.size())
        return;
    const TSV_CameraCellView &cell = view.cameraCells[index];
    // A negative camera number leaves the cell plain white, with no name.
    if (cell.cameraNumber < 0) {
        canvas.fillRect(rect, Qt::white);
        return;
    }
    // The selected cell gets the highlight colour. Every other camera cell is black.
    canvas.fillRect(rect, index == view.cameraSelectedIndex ? QColor::fromRgb(HighlightColor) : QColor(Qt::black));
    const QRect inside = rect.adjusted(ThumbnailInsetX, ThumbnailInsetY, -ThumbnailInsetX, -ThumbnailInsetY);
    const qreal ratio = canvas.device() ? canvas.device()->devicePixelRatioF() : 1.0;
    // Measured in device pixels, so the cache's key size matches the screen. At a ratio of 2, a 90
    // by 60 area asks for 180 by 120.
    const QSize size = (QSizeF(inside.size()) * ratio).toSize();
    // Until its thumbnail is decoded the cell shows only the camera's name.
    if (const QImage thumbnail = m_thumbnails.Find(cell.thumbnailFile, size); !thumbnail.isNull()) {
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.drawImage(RectFitAspect(thumbnail.size(), inside), thumbnail);
    } else if (!m_thumbnailLoader.Pending(cell.thumbnailFile)) {
        m_thumbnailSizes.insert(cell.thumbnailFile, size);
        m_thumbnailLoader.Load(cell.thumbnailFile, [size](const QString &fileName) {
            TSV_LoadedPicture loaded;
            loaded.picture = TSV_ThumbnailCache::Read(fileName, size);
            return loaded;
        });
    }
    // The name and snapshot count are drawn in every camera cell, over the thumbnail if there is
    // one.
    canvas.setPen(Qt::white);
    canvas.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                    cell.cameraName + QStringLiteral(" - ") + QString::number(cell.snapshotCount));
}

void TfrSV_CameraLogs::ThumbnailLoaded(const TSV_LoadedPicture &loaded)
{
    // The recorded size is removed even on failure, so a failed file can be requested again.
    const QSize size = m_thumbnailSizes.take(loaded.key);
    if (!loaded.error.isEmpty()) {
        ThumbnailsDrawFailed();
        return;
    }
    m_thumbnails.Put(loaded.key, size, loaded.picture);
    // The repaint finds the picture in the cache and draws it.
    sgCameraSelector->update();
}

void TfrSV_CameraLogs::FootageWaitingShow()
{
    // The text comes from the model each time; the label shows only when it is not empty.
    const QString text = m_model->FootageWaitTextGet();
    if (lblFootageWaiting->text() != text)
        lblFootageWaiting->setText(text);
    lblFootageWaiting->setVisible(!text.isEmpty());
}

void TfrSV_CameraLogs::ThumbnailsDrawFailed()
{
    // Not from within a paint: the model's change repaints the grid.
    if (m_thumbnailFailureQueued)
        return;
    // One queued call however many thumbnails fail before it runs. The flag is cleared before the
    // model call, so a later failure can queue again.
    m_thumbnailFailureQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_thumbnailFailureQueued = false;
            m_model->ThumbnailsDrawFailed();
        },
        Qt::QueuedConnection);
}
