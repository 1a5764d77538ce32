/*
 * Shows the balloon window, a frameless top-level tooltip widget that never takes focus, holding
 * an icon, a bold title and a plain-text label. BalloonShow sizes the labels and takes the current
 * tooltip colours. It then asks BalloonLayoutCalc for the positions against the desktop, cuts the
 * window to the balloon shape with a mask and keeps the frame region that paintEvent fills black.
 * tmrHide, started at each show, calls BalloonHide after HideTimeout, and BalloonHide stops it.
 */
#include "Source/Controls/BalloonHintsFrm.h"

#include "xuLib/Common/ModulesExt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

namespace {

QLabel *LabelMake(QWidget *form, const char *name)
{
    auto *label = new QLabel(form);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The whole desktop the position lies on.
QRect DesktopOf(QPoint position)
{
    const QScreen *screen = QGuiApplication::screenAt(position);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // virtualGeometry spans every screen of the virtual desktop, not just that screen; with no
    // screen at all the layout gets an empty rectangle.
    return screen ? screen->virtualGeometry() : QRect();
}

} // namespace

TfrmBalloonHints::TfrmBalloonHints()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      imgInfo(LabelMake(this, "imgInfo")),
      lblTitle(LabelMake(this, "lblTitle")),
      lblHintString(LabelMake(this, "lblHintString")),
      tmrHide(new QTimer(this))
{
    setObjectName(QStringLiteral("frmBalloonHints"));
    // Together with WindowDoesNotAcceptFocus, showing the balloon leaves focus with the window
    // under the pointer.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);

    QPixmap info;
    info.loadFromData(ResourceBytesGet(QStringLiteral("Info16")));
    imgInfo->setPixmap(info);
    imgInfo->setAlignment(Qt::AlignCenter);
    imgInfo->resize(info.size());

    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);

    tmrHide->setObjectName(QStringLiteral("tmrHide"));
    tmrHide->setInterval(HideTimeout);
    tmrHide->setTimerType(Qt::PreciseTimer);
    connect(tmrHide, &QTimer::timeout, this, &TfrmBalloonHints::BalloonHide);
}

void TfrmBalloonHints::BalloonShow(const QString &title, const QString &text, QPoint position)
{
    // Restarting the timer gives a re-shown balloon the full HideTimeout again.
    tmrHide->start();
    lblTitle->setText(title);
    lblHintString->setText(text);
    // The labels are sized before the layout call because BalloonLayoutCalc places them by their
    // sizes.
    lblTitle->adjustSize();
    lblHintString->adjustSize();

    // The hint colours of the moment (the skin may have changed them since the last balloon).
    QPalette colours = QApplication::palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
    setPalette(colours);

    m_layout = BalloonLayoutCalc(imgInfo->size(), lblTitle->size(), lblHintString->size(), position,
                                 DesktopOf(position));
    imgInfo->move(m_layout.picturePos);
    lblTitle->move(m_layout.titlePos);
    lblHintString->move(m_layout.textPos);
    // The geometry is set before the mask so that the shape's coordinates are client coordinates
    // of the final window.
    setGeometry(QRect(m_layout.windowPos, m_layout.clientSize));
    const QRegion shape = BalloonShapeRegion(m_layout.shape);
    m_frame = BalloonFrameRegion(shape);
    // The mask limits both drawing and mouse hits to the balloon shape; autoFillBackground paints
    // the inside with the ToolTipBase colour set above.
    setMask(shape);
    show();
    raise();
    update();
}

void TfrmBalloonHints::BalloonHide()
{
    // The timer is stopped so a hide requested early does not leave a timeout firing later.
    tmrHide->stop();
    hide();
}

void TfrmBalloonHints::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    // Only the frame parts are painted; the rest comes from the auto-filled background.
    for (const QRect &part : m_frame)
        canvas.fillRect(part, Qt::black);
}
