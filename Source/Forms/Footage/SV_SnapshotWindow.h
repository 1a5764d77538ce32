#pragma once

// The footage browser's picture pane: one stored snapshot file with, while the watermark button is
// down, the result of the file's watermark check written on it; the snapshot's date and time in
// two display labels; short messages such as "End of footage" for five seconds; a click starts or
// pauses the slide show and the mouse wheel steps it one frame; the pane also carries the browser's
// calendar and take-snapshot button. Main thread only; owned by the footage browser, which sets
// the catalogue (borrowed) and the CanSlideShow query. Files come through the view
// (SV_SnapshotView), which trusts no file, and are decoded on a worker (TSV_PictureLoader): the
// pane keeps what it shows until the picture asked for is ready.

#include "Source/Controls/SV_DrawWindow.h"
#include "Source/Forms/Footage/SV_SnapshotView.h"
#include "xuLib/GUI/Common/ImgListExt.h"

#include <QImage>

#include <functional>

class QLabel;
class QTimer;
class QToolButton;
class TQtCalendar;
class TSV_Catalogue;

// The two glyphs of the watermark button, copied from an image list at creation: 0 watermark not
// found, 1 watermark found.
class TSV_StateBitmaps
{
public:
    explicit TSV_StateBitmaps(const TImageList &imageList);

    // Index 0 or 1.
    const QImage &BitmapGet(int index) const { return m_bitmaps[index]; }

private:
    QImage m_bitmaps[2];
};

class TfrSV_SnapshotWindow : public TfrSV_DrawWindow
{
    Q_OBJECT

public:
    // Whether the slide show may be started or stopped now.
    using TCanSlideShowQuery = std::function<bool()>;

    static constexpr int MessageTime = 5000;
    // Wheel rotation of one frame step (one notch of a common mouse wheel).
    static constexpr int WheelStep = 120;

    explicit TfrSV_SnapshotWindow(QWidget *parent = nullptr);

    void CatalogueSet(TSV_Catalogue *catalogue);
    void CanSlideShowSet(const TCanSlideShowQuery &query) { m_canSlideShow = query; }
    // Takes over the wheel's frame steps (down: forward), so that the owner knows the direction of
    // the user's last step; without it the slide show steps.
    using TWheelStepEvent = std::function<void(bool forward)>;
    void WheelStepHandlerSet(const TWheelStepEvent &handler) { m_onWheelStep = handler; }
    const TSV_SnapshotView &View() const { return m_view; }
    const TSV_StateBitmaps &StateBitmaps() const { return m_stateBitmaps; }

    // Shows the file (nothing for the file shown): an empty name shows the logo and the header
    // "No Snapshot Selected."; a file's picture comes with its camera's name in the header, its
    // capture time and its watermark glyph. A file that cannot be drawn leaves the picture, the
    // header and the labels as they were. The file is decoded on a worker; until its picture is
    // ready the pane shows what it showed.
    void ImageShow(const QString &fileName);
    // Whether a file asked for is still being decoded.
    bool ImageLoading() const { return !m_view.Requested().isEmpty(); }
    // "mm/dd/yy" and "hh:nn:ss AM/PM".
    void LCDDateSet(TDateTime date);
    void LCDTimeSet(TDateTime time);
    // Shows the text in the message label for MessageTime; a new message starts the time again.
    void MessageShow(const QString &text);
    void MessageHide();

    // Without a CanSlideShow query raises "Not assigned TfrSV_SnapshotWindow.CanSlideShow"; when
    // the query allows it, the slide show stops when it plays, else starts.
    void pbDrawClick();
    void FrameMouseWheelDown();
    void FrameMouseWheelUp();
    void btnWatermarkCheckClick();

    QToolButton *btnWatermarkCheck;
    QLabel *lblLCDTime;
    QLabel *lblMessage;
    QFrame *pnlCalendar;
    QToolButton *sbtnSnapshot;
    QLabel *lblLCDDate;
    TQtCalendar *qtcCalendar;
    TImageList imlWatermarkIcons;
    QTimer *tmrMessage;

protected:
    // The time label and the watermark button show only while the logo does not.
    void LogoShow(bool show) override;
    // Draws the shown file's picture, with the watermark check while the button is down; false
    // while there is none.
    bool PictureDraw() override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void tmrMessageTimer();
    void ShowResultApply(TSV_SnapshotShowResult result);
    // Raises "Catalogue is not assigned" while none is set.
    TSV_Catalogue &CatalogueGet() const;

    TSV_Catalogue *m_catalogue = nullptr;
    TCanSlideShowQuery m_canSlideShow;
    TWheelStepEvent m_onWheelStep;
    TSV_SnapshotView m_view;
    TSV_PictureLoader m_loader;
    TSV_StateBitmaps m_stateBitmaps;
    // Wheel rotation not yet stepped.
    int m_wheelRest = 0;
};
