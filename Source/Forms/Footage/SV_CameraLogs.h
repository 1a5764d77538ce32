#pragma once

// The footage browser frame: the "Camera &Logs" page of the main window and the player's window.
// Its widgets show the browser model's view (SV_CameraLogsModel) and hand the user's actions to
// the model as intents; the browsing itself (selection cascade, playback, navigation, motion-graph
// link) is the model's. The frame keeps only what needs widgets: the minute bar's delay, hints shown
// at the pointer, the hourglass over folder reading, the camera grid's painting and thumbnails.
//
// Main thread only. Owned by its parent window; it owns its widgets and the model, and borrows the
// catalogue (set with CatalogueSet), which outlives it. Thumbnails are footage files (outside
// input): read and decoded scaled down on a worker (TSV_PictureLoader, TSV_ThumbnailCache::Read),
// the cell showing only its camera's name until the picture comes; a file that cannot be drawn
// switches thumbnails off until the next minute is read. Errors of the user's actions go through the
// interface's error guard; the owner's operations raise. Folders are read by the model on the
// catalogue's footage reader: while the view waits for one, the frame shows the busy pointer and,
// above the picture, what the model says of the wait (that the disk is read, then that it does
// not answer); nothing in the frame waits for it, so its window can always be closed.

#include "Source/Controls/SV_PictureLoader.h"
#include "Source/Forms/Footage/SV_CameraLogsModel.h"
#include "Source/Forms/Footage/SV_ThumbnailCache.h"

#include <QFrame>
#include <QHash>

#include <array>
#include <memory>

class QAction;
class QButtonGroup;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;
class TExTrackBar;
class TSV_DrawGrid;
class TfrSV_MotionGraph;
class TfrSV_SnapshotWindow;

class TfrSV_CameraLogs : public QFrame
{
    Q_OBJECT

public:
    static constexpr int CameraCellWidth = 168;
    static constexpr int CameraCellHeight = 136;
    // The selected camera's cell.
    static constexpr QRgb HighlightColor = 0xFF0000FF;
    // The camera selector keeps this far from the frame's right edge.
    static constexpr int CameraSelectorRightSpace = 5;

    explicit TfrSV_CameraLogs(QWidget *parent = nullptr);
    ~TfrSV_CameraLogs() override;

    // --- the owner's operations (they raise) ---
    // Hooks the catalogue's events and shows its footage (hourglass).
    void CatalogueSet(TSV_Catalogue *catalogue);
    bool CatalogueAssigned() const;
    // Raises "Catalogue is not assigned" while none is set.
    TSV_Catalogue &CatalogueGet() const;
    // Re-reads the browser (hourglass).
    void Refresh();
    void CameraCountSet(int count);
    // The frame's entry in the global bounds store: the owner's name, "_" and the class name.
    QString BoundsGroupName() const;
    void BoundsSave();
    void BoundsRestore();
    // The take-snapshot button: with a picture shown, the click sound and the snapshot preview of
    // that stored frame.
    void FootageSnapshotTake();
    bool FramesEnabledGet() const;
    // Whether thumbnails asked for are still being decoded.
    bool ThumbnailsLoading() const { return !m_thumbnailLoader.Idle(); }

    TSV_CameraLogsModel &Model() { return *m_model; }
    const TSV_CameraLogsModel &Model() const { return *m_model; }
    // The cascade's levels (the player switches the day level).
    TSV_PanelManager &PanelManager() { return m_model->PanelManager(); }

    // Picture area.
    TfrSV_SnapshotWindow *frSnapshotPreview;
    TfrSV_MotionGraph *frMotionGraph;
    QFrame *pnlCameraSelector;
    QToolButton *sbtnCameraSelectorPrev;
    QToolButton *sbtnCameraSelectorNext;
    TSV_DrawGrid *sgCameraSelector;
    // Hours: sbtnAM12, sbtnAM1 ... sbtnAM11, sbtnPM12 ... sbtnPM11 by hour; each one's "Tag" is its
    // hour.
    QLabel *lblHours;
    QLabel *lblAM;
    QLabel *lblPM;
    QWidget *pnlHourButtons;
    std::array<QToolButton *, 24> HourButtons{};
    // Minutes and frames.
    QLabel *lblMinutes;
    TExTrackBar *trbMinuteSelector;
    QLabel *lblFrames;
    TExTrackBar *trbSnapshotSelector;
    // Navigator and playback.
    QWidget *pnlNavigator;
    QAction *actSnapshotFirst;
    QAction *actSnapshotPrev;
    QAction *actSnapshotNext;
    QAction *actSnapshotLast;
    QToolButton *sbtnSnapshotFirst;
    QToolButton *sbtnSnapshotPrev;
    QToolButton *sbtnSnapshotNext;
    QToolButton *sbtnSnapshotLast;
    QToolButton *sbtnSlideShow;
    QToolButton *sbtnSlideShowDirectionBack;
    QToolButton *sbtnSlideShowDirectionForward;
    QButtonGroup *grpSlideShowDirection;
    QToolButton *sbtnSlideShowLoop;
    TExTrackBar *trbFrameRate;
    QLabel *lblFrameRate;
    QToolButton *sbtnRefresh;
    // Above the picture while the view waits for the footage disk, and the timer that keeps its text.
    QLabel *lblFootageWaiting;
    QTimer *tmrFootageWaiting;
    // The calendar's pop-up menu.
    QMenu *pmnCalendar;
    QAction *miToday;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void LayoutBuild();
    // The camera selector is never wider than the picture beside it (but shows one column).
    void CameraSelectorFit();
    void EventsWire();
    // Shows the model's view in the widgets.
    void ViewApply();
    void TrackBarApply(TExTrackBar *bar, const TSV_TrackBarView &view, const TSV_TrackBarView &shown);
    void CameraGridApply(const TSV_CameraLogsView &view, const TSV_CameraLogsView &was);
    // The hint of a bar, shown at once when the pointer is over the bar.
    void HintShowNow(TSV_CameraLogsTrackBar trackBar);
    TExTrackBar *TrackBarGet(TSV_CameraLogsTrackBar trackBar) const;
    // A user's action that may read footage folders: under the hourglass.
    void Busy(const std::function<void()> &intent);

    void Common_sbtnHourClick(QToolButton *button);
    void sgCameraSelectorDrawCell(QPainter &canvas, int column, int row, const QRect &rect);
    void ThumbnailsDrawFailed();
    void FootageWaitingShow();
    void ThumbnailLoaded(const TSV_LoadedPicture &loaded);

    std::unique_ptr<TSV_CameraLogsModel> m_model;
    // The view as last shown, which the grid paints; what is unchanged is not shown again.
    TSV_CameraLogsView m_shown;
    // While above 0 the widgets' change signals come from showing the view, not from the user.
    int m_applying = 0;
    // Thumbnails of the cells shown, by file.
    TSV_ThumbnailCache m_thumbnails;
    TSV_PictureLoader m_thumbnailLoader;
    // The size each pending thumbnail is made for.
    QHash<QString, QSize> m_thumbnailSizes;
    bool m_thumbnailFailureQueued = false;
};
