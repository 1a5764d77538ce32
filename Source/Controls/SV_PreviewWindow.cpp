/*
 * Builds the picture pane inside the gradient panel's frame layout: a row of left panel, picture
 * area and right panel, over a bottom panel. The picture area is a grid with one cell, where the
 * logo panel and each control added by PictureControlAdd lie on top of one another, so stacking
 * order alone decides what shows; LogoShow raises or lowers the logo panel. Clicks are found by an
 * event filter on each click source: a left press marks the innermost source hit, and a release on
 * that same source, inside it, calls the click handler when one is set.
 */
#include "Source/Controls/SV_PreviewWindow.h"

#include "Source/Controls/SV_JpegPicture.h"
#include "xuLib/Common/ModulesExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

constexpr int SidePanelWidth = 4;
constexpr int BottomPanelHeight = 4;

QFrame *PanelMake(QWidget *parent, const char *name)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

// A stretched picture of the white pixel: it fills whatever room its layout gives it.
QLabel *StretchedWhiteMake(QWidget *parent, const char *name, const QPixmap &white)
{
    auto *image = new QLabel(parent);
    image->setObjectName(QString::fromLatin1(name));
    image->setScaledContents(true);
    image->setPixmap(white);
    // The Ignored size policy and zero minimum keep the one-pixel picture's size hint out of the
    // layouts, so the label only stretches or shrinks to the room it is given.
    image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    image->setMinimumSize(0, 0);
    return image;
}

} // namespace

// The initializer relies on the header declaring these members in this order, since pnlLogo needs
// pnlPreview and pnlLogoTop needs pnlLogo already made; imgColorRight and imgColor are made later,
// in the body.
TfrSV_PreviewWindow::TfrSV_PreviewWindow(QWidget *parent)
    : TfrSV_GradientPanel(parent),
      pnlLeft(PanelMake(this, "pnlLeft")),
      pnlRight(PanelMake(this, "pnlRight")),
      pnlBottom(PanelMake(this, "pnlBottom")),
      pnlPreview(PanelMake(this, "pnlPreview")),
      pnlLogo(PanelMake(pnlPreview, "pnlLogo")),
      pnlLogoTop(PanelMake(pnlLogo, "pnlLogoTop")),
      imgLogo(new QLabel(pnlLogoTop))
{
    setObjectName(QStringLiteral("frSV_PreviewWindow"));
    pnlLeft->setFixedWidth(SidePanelWidth);
    pnlRight->setFixedWidth(SidePanelWidth);
    pnlBottom->setMinimumHeight(BottomPanelHeight);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(pnlLeft);
    // Stretch 1 gives the picture area all spare width; the row's stretch below gives it the spare
    // height, while the bottom panel keeps its minimum.
    row->addWidget(pnlPreview, 1);
    row->addWidget(pnlRight);
    FrameLayout()->addLayout(row, 1);
    FrameLayout()->addWidget(pnlBottom);

    // The picture area stacks its controls in one cell.
    auto *cell = new QGridLayout(pnlPreview);
    cell->setContentsMargins(0, 0, 0, 0);
    cell->addWidget(pnlLogo, 0, 0);

    QPalette white = pnlLogo->palette();
    white.setColor(QPalette::Window, Qt::white);
    pnlLogo->setPalette(white);
    // Without auto-fill the white Window colour of the palette would not be painted.
    pnlLogo->setAutoFillBackground(true);
    const QPixmap whitePixel = QPixmap::fromImage(QImage::fromData(ResourceBytesGet(QStringLiteral("PixelWhite"))));
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    JpegResourceToImage(imgLogo, QStringLiteral("LOGO_PREVIEW_WINDOW"));
    // The logo keeps its picture's own size and the top strip takes its height, so the logo is
    // never scaled; the white labels fill the room to its right and below it.
    imgLogo->setFixedSize(imgLogo->pixmap().size());
    imgColorRight = StretchedWhiteMake(pnlLogoTop, "imgColorRight", whitePixel);
    imgColor = StretchedWhiteMake(pnlLogo, "imgColor", whitePixel);
    auto *top = new QHBoxLayout(pnlLogoTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(imgLogo);
    top->addWidget(imgColorRight, 1);
    pnlLogoTop->setFixedHeight(imgLogo->height());
    auto *logo = new QVBoxLayout(pnlLogo);
    logo->setContentsMargins(0, 0, 0, 0);
    logo->setSpacing(0);
    logo->addWidget(pnlLogoTop);
    logo->addWidget(imgColor, 1);

    // pnlHeader and pbHeader come from the gradient panel; with them, every visible part of the
    // pane reports clicks.
    const QList<QWidget *> clickSources = {pnlPreview, pnlLeft,    pnlRight, pnlBottom,     pnlHeader, pbHeader,
                                           pnlLogo,    pnlLogoTop, imgLogo,  imgColorRight, imgColor};
    for (QWidget *source : clickSources)
        ClickSourceAdd(source);

    // Called directly because LogoVisibleSet would return early on the initial true; inside a
    // constructor this calls this class's LogoShow, never a descendant's override.
    LogoShow(true);
    ActiveSet(false);
}

void TfrSV_PreviewWindow::LogoVisibleSet(bool show)
{
    if (show == m_logoVisible)
        return;
    m_logoVisible = show;
    LogoShow(show);
}

void TfrSV_PreviewWindow::LogoShow(bool show)
{
    if (show)
        pnlLogo->raise();
    else
        pnlLogo->lower();
}

void TfrSV_PreviewWindow::ClickHandlerSet(const TClickHandler &handler)
{
    m_clickHandler = handler;
}

void TfrSV_PreviewWindow::PictureControlAdd(QWidget *control)
{
    // The cast holds because the constructor gave pnlPreview a QGridLayout; lower puts the control
    // beneath every sibling, the logo panel included.
    static_cast<QGridLayout *>(pnlPreview->layout())->addWidget(control, 0, 0);
    control->lower();
}

void TfrSV_PreviewWindow::ClickSourceAdd(QWidget *control)
{
    m_clickSources.append(control);
    control->installEventFilter(this);
}

bool TfrSV_PreviewWindow::InnerSourceHit(QWidget *source, QPoint position) const
{
    // childAt gives the deepest visible child under the point, and walking up to the source finds
    // any click source on the way. Example: a press on imgLogo reaches imgLogo's filter first (no
    // child there, so false and it takes the press), then pnlLogoTop's, where imgLogo is found, so
    // pnlLogoTop lets it pass.
    for (QWidget *hit = source->childAt(position); hit && hit != source; hit = hit->parentWidget())
        if (m_clickSources.contains(hit))
            return true;
    return false;
}

bool TfrSV_PreviewWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return TfrSV_GradientPanel::eventFilter(watched, event);
    const auto *mouse = static_cast<const QMouseEvent *>(event);
    auto *source = static_cast<QWidget *>(watched);
    const QPoint position = mouse->position().toPoint();
    // A press or release climbs from the control under the pointer to its parents; the innermost
    // click source on the way takes it.
    if (mouse->button() != Qt::LeftButton || InnerSourceHit(source, position))
        return false;
    if (type == QEvent::MouseButtonPress) {
        m_pressed = source;
        return false;
    }
    // The release goes to the widget that got the press, so a pointer dragged off it before
    // release gives no click.
    const bool clicked = m_pressed == source && source->rect().contains(position);
    m_pressed = nullptr;
    if (clicked && m_clickHandler)
        GuardedCall([&] { m_clickHandler(source); });
    // Returning false lets the widget itself still handle every mouse event.
    return false;
}
