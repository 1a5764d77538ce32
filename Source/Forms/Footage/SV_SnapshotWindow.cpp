/*
 * Builds the picture pane's widgets in code and ties them to a snapshot view and a picture loader.
 * ImageShow has the view take the name first. When a decode is needed, it has the loader keep only
 * that file and starts a worker decode with the static TSV_SnapshotView::Decode. The loader's
 * OnLoaded hands each result to the view's Loaded and then to ShowResultApply, which updates the
 * caption, time label, watermark glyph and logo. PictureDraw draws the view's cached bitmap. A
 * click starts or stops the catalogue's slide show, and wheel rotation is collected into frame
 * steps.
 */
#include "Source/Forms/Footage/SV_SnapshotWindow.h"

#include "Source/Controls/QtCalendar.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Catalogue_SlideShow.h"
#include "xuLib/GUI/Common/FormsExt.h"
#include "xuLib/GUI/Common/HintsExt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

constexpr int GlyphSize = 16;

// The watermark button's glyphs: a grey ring with a grey tick (not found), a green disc with a
// white tick (found).
TImageList WatermarkIconsMake()
{
    TImageList list(QSize(GlyphSize, GlyphSize));
    // Not found is made first and found second, which gives the image-list indexes 0 and 1 that
    // the rest of the pane relies on.
    for (const bool found : {false, true}) {
        QImage glyph(GlyphSize, GlyphSize, QImage::Format_ARGB32_Premultiplied);
        glyph.fill(Qt::transparent);
        QPainter canvas(&glyph);
        canvas.setRenderHint(QPainter::Antialiasing);
        const QColor colour = found ? QColor(0, 160, 0) : QColor(128, 128, 128);
        canvas.setPen(QPen(colour, 1.5));
        canvas.setBrush(found ? QBrush(colour) : QBrush(Qt::NoBrush));
        // A 13-pixel circle inset by 1.5 keeps the 1.5-pixel pen inside the 16-pixel glyph.
        canvas.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        canvas.setPen(QPen(found ? QColor(Qt::white) : colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF tick[] = {{4.5, 8.0}, {7.0, 10.5}, {11.5, 5.5}};
        canvas.drawPolyline(tick, 3);
        // The painter is ended before the image is copied into the list, so the list gets the
        // finished drawing.
        canvas.end();
        list.Add(glyph);
    }
    return list;
}

// A display label: light digits on black.
QLabel *DisplayLabelMake(QWidget *parent, const char *name, const QString &designText)
{
    auto *label = new QLabel(designText, parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont digits(QStringLiteral("Monospace"));
    // The style hint lets a fixed-pitch font stand in when no font named Monospace exists.
    digits.setStyleHint(QFont::TypeWriter);
    digits.setBold(true);
    digits.setPixelSize(13);
    label->setFont(digits);
    QPalette colours = label->palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, QColor(0, 255, 0));
    label->setPalette(colours);
    label->setAutoFillBackground(true);
    label->setContentsMargins(4, 1, 4, 1);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// Copies images 0 and 1, so the list must hold at least two images.
TSV_StateBitmaps::TSV_StateBitmaps(const TImageList &imageList)
    : m_bitmaps{imageList.Image(0), imageList.Image(1)}
{
}

// The members are built in header order, so pnlCalendar is created before sbtnSnapshot, lblLCDDate
// and qtcCalendar, which it parents; pnlBottom and pnlRight come from the base window.
TfrSV_SnapshotWindow::TfrSV_SnapshotWindow(QWidget *parent)
    : TfrSV_DrawWindow(parent),
      btnWatermarkCheck(new QToolButton(pnlBottom)),
      lblLCDTime(DisplayLabelMake(pnlBottom, "lblLCDTime", QStringLiteral("03:45:12 PM"))),
      lblMessage(new QLabel(QStringLiteral("End of footage"), pnlBottom)),
      pnlCalendar(new QFrame(pnlRight)),
      sbtnSnapshot(new QToolButton(pnlCalendar)),
      lblLCDDate(DisplayLabelMake(pnlCalendar, "lblLCDDate", QStringLiteral("12/11/03"))),
      qtcCalendar(new TQtCalendar(pnlCalendar)),
      imlWatermarkIcons(WatermarkIconsMake()),
      tmrMessage(new QTimer(this)),
      m_stateBitmaps(imlWatermarkIcons)
{
    setObjectName(QStringLiteral("frSV_SnapshotWindow"));
    btnWatermarkCheck->setObjectName(QStringLiteral("btnWatermarkCheck"));
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    pnlCalendar->setObjectName(QStringLiteral("pnlCalendar"));
    sbtnSnapshot->setObjectName(QStringLiteral("sbtnSnapshot"));
    qtcCalendar->setObjectName(QStringLiteral("qtcCalendar"));
    tmrMessage->setObjectName(QStringLiteral("tmrMessage"));

    HintSet(btnWatermarkCheck, QStringLiteral("Show if Watermark present"));
    btnWatermarkCheck->setCheckable(true);
    btnWatermarkCheck->setAutoRaise(true);
    btnWatermarkCheck->setIconSize(QSize(GlyphSize, GlyphSize));
    QFont bold = lblMessage->font();
    bold.setBold(true);
    lblMessage->setFont(bold);
    lblMessage->hide();
    auto *bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(2, 2, 2, 2);
    bottom->setSpacing(6);
    bottom->addWidget(btnWatermarkCheck);
    bottom->addWidget(lblLCDTime);
    bottom->addWidget(lblMessage);
    bottom->addStretch(1);
    // As high with the logo (button and time hidden) as without, so that the picture keeps its size.
    pnlBottom->setFixedHeight(bottom->sizeHint().height());

    sbtnSnapshot->setAutoRaise(true);
    HintSet(qtcCalendar, QStringLiteral("Select day to browse"));
    qtcCalendar->Caption4YearSet(QStringLiteral("Year View"));
    qtcCalendar->StartOfWeekSet(TDayOfWeek::Sunday);
    QFont daysEnabled = qtcCalendar->FontDaysEnabled();
    daysEnabled.setBold(true);
    qtcCalendar->FontDaysEnabledSet(daysEnabled);
    // The calendar keeps its natural size, and pnlRight below is fixed to the calendar panel's
    // width.
    qtcCalendar->setFixedSize(qtcCalendar->sizeHint());
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(sbtnSnapshot);
    top->addWidget(lblLCDDate, 1);
    auto *calendar = new QVBoxLayout(pnlCalendar);
    calendar->setContentsMargins(4, 0, 0, 0);
    calendar->setSpacing(4);
    calendar->addLayout(top);
    calendar->addWidget(qtcCalendar);
    calendar->addStretch(1);
    auto *right = new QVBoxLayout(pnlRight);
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(pnlCalendar);
    pnlRight->setFixedWidth(pnlCalendar->sizeHint().width());

    // The timer repeats until stopped; MessageShow and tmrMessageTimer start and stop it.
    tmrMessage->setInterval(MessageTime);
    connect(tmrMessage, &QTimer::timeout, this, GuardedTickSlot(this, [this] { tmrMessageTimer(); }));
    connect(btnWatermarkCheck, &QToolButton::clicked, this, GuardedSlot([this] { btnWatermarkCheckClick(); }));
    // A result for a file no longer requested gives ssrUnchanged from Loaded, so ShowResultApply
    // does nothing with it.
    m_loader.OnLoaded = [this](const TSV_LoadedPicture &loaded) { ShowResultApply(m_view.Loaded(loaded)); };
    ClickHandlerSet([this](QObject *sender) {
        // Only a click on the drawing box toggles the slide show.
        if (sender == pbxDraw)
            pbDrawClick();
    });

    // The initial caption is the view's header, "No Snapshot Selected.", and the button shows the
    // not-found glyph.
    ActiveSet(true);
    CaptionSet(m_view.Header());
    btnWatermarkCheck->setIcon(QPixmap::fromImage(m_stateBitmaps.BitmapGet(0)));
    LogoShow(LogoVisible());
}

void TfrSV_SnapshotWindow::CatalogueSet(TSV_Catalogue *catalogue)
{
    m_catalogue = catalogue;
    // The view names cameras from file names with the same catalogue.
    m_view.CatalogueSet(catalogue);
}

TSV_Catalogue &TfrSV_SnapshotWindow::CatalogueGet() const
{
    if (!m_catalogue)
        throw Exception(QStringLiteral("Catalogue is not assigned"));
    return *m_catalogue;
}

void TfrSV_SnapshotWindow::LogoShow(bool show)
{
    // The time label and the watermark button follow the logo, so they never show for an empty
    // pane.
    TfrSV_DrawWindow::LogoShow(show);
    lblLCDTime->setVisible(!show);
    btnWatermarkCheck->setVisible(!show);
}

void TfrSV_SnapshotWindow::ImageShow(const QString &fileName)
{
    // Request may raise (no catalogue, a bad name) before the loader is touched, which leaves any
    // pending decode as it was.
    const TSV_SnapshotShowResult result = m_view.Request(fileName);
    if (result != ssrPending) {
        // No decode is wanted any more, so any pending one is forgotten and its result dropped.
        m_loader.Retain({});
        ShowResultApply(result);
        return;
    }
    // Forgets every other file: after a quick A then B only B's picture is delivered, and a late A
    // result is also ignored by the view.
    m_loader.Retain({fileName});
    // Load starts no second decode when this file's decode is still pending.
    m_loader.Load(fileName, &TSV_SnapshotView::Decode);
}

void TfrSV_SnapshotWindow::ShowResultApply(TSV_SnapshotShowResult result)
{
    switch (result) {
    case ssrUnchanged:
    // A failed file and a stale or repeated request leave the pane as it is.
    case ssrKept:
    case ssrPending:
        return;
    case ssrLogo:
        LogoVisibleSet(true);
        CaptionSet(m_view.Header());
        return;
    case ssrPicture:
        Redraw();
        // Index 1 is the found glyph and 0 the not-found one.
        btnWatermarkCheck->setIcon(QPixmap::fromImage(m_stateBitmaps.BitmapGet(m_view.Watermark().Valid() ? 1 : 0)));
        CaptionSet(m_view.Header());
        LCDTimeSet(m_view.Time());
        LogoVisibleSet(false);
        return;
    }
}

bool TfrSV_SnapshotWindow::PictureDraw()
{
    // The watermark check is drawn in the window's own font; the view rebuilds its bitmap only
    // when the button state or the picture changes.
    const QImage &bitmap = m_view.Bitmap(btnWatermarkCheck->isChecked(), font());
    if (bitmap.isNull())
        return false;
    StretchDraw(bitmap);
    return true;
}

void TfrSV_SnapshotWindow::LCDDateSet(TDateTime date)
{
    // The C locale fixes the digits and separators whatever the system locale, for example
    // "12/11/03".
    lblLCDDate->setText(QLocale::c().toString(DateTimeDate(date), QStringLiteral("MM/dd/yy")));
}

void TfrSV_SnapshotWindow::LCDTimeSet(TDateTime time)
{
    // AP selects a 12-hour clock with AM or PM: 15:45:12 shows as "03:45:12 PM".
    lblLCDTime->setText(QLocale::c().toString(DateTimeTime(time), QStringLiteral("hh:mm:ss AP")));
}

void TfrSV_SnapshotWindow::MessageShow(const QString &text)
{
    // Stopping before starting makes a new message always get the full MessageTime.
    tmrMessage->stop();
    lblMessage->setText(text);
    lblMessage->show();
    tmrMessage->start();
}

void TfrSV_SnapshotWindow::MessageHide()
{
    lblMessage->hide();
}

void TfrSV_SnapshotWindow::tmrMessageTimer()
{
    // The timer repeats, so it is stopped here to hide the label only once.
    tmrMessage->stop();
    lblMessage->hide();
}

void TfrSV_SnapshotWindow::pbDrawClick()
{
    // Raises before the query is called.
    if (!m_canSlideShow)
        throw Exception(
            QStringLiteral("Not assigned %1.CanSlideShow").arg(QString::fromLatin1(metaObject()->className())));
    if (!m_canSlideShow())
        return;
    // Raises without a catalogue.
    TSV_Catalogue_SlideShow &show = CatalogueGet().SlideShow();
    if (show.Active())
        show.Stop();
    else
        show.Start();
}

void TfrSV_SnapshotWindow::FrameMouseWheelDown()
{
    // The owner's handler, when set, takes the step instead of the slide show.
    if (m_onWheelStep)
        m_onWheelStep(true);
    else
        CatalogueGet().SlideShow().Next(true);
}

void TfrSV_SnapshotWindow::FrameMouseWheelUp()
{
    if (m_onWheelStep)
        m_onWheelStep(false);
    else
        CatalogueGet().SlideShow().Next(false);
}

void TfrSV_SnapshotWindow::btnWatermarkCheckClick()
{
    Redraw();
}

void TfrSV_SnapshotWindow::wheelEvent(QWheelEvent *event)
{
    // Accepted even when zero, so the wheel never scrolls a parent widget.
    event->accept();
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    // Turning the other way drops what was left of the last turn.
    if ((delta < 0) != (m_wheelRest < 0))
        m_wheelRest = 0;
    // Adds up partial turns: two deltas of 60 reach 120 and give one step up, and -240 gives two
    // steps down.
    m_wheelRest += delta;
    GuardedCall([this] {
        while (m_wheelRest <= -WheelStep) {
            // The rest is reduced before each step, so a step that raises has already been counted
            // and is not repeated on the next event.
            m_wheelRest += WheelStep;
            FrameMouseWheelDown();
        }
        while (m_wheelRest >= WheelStep) {
            m_wheelRest -= WheelStep;
            FrameMouseWheelUp();
        }
    });
}
