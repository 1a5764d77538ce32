/*
 * Manages the single splash window: a frameless, stay-on-top window whose bordered background
 * holds the logo, the "Currently opening" line with the program's name and a bold "Please
 * Wait...", sized to its content and centred on the primary screen. SplashShow makes the window on
 * its first call and keeps it in g_splash. SplashHide only hides it, while SplashFree deletes it
 * and clears the pointer, so a later SplashShow makes a new window. SV_SplashRegister has
 * finalisation run SplashFree.
 */
#include "Source/Forms/Dialogs/SV_Splash.h"

#include "Source/Base/SV_Global.h"
#include "Source/Controls/SV_JpegPicture.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/GUI/Common/ExtCtrlsExt.h"

#include <QEventLoop>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Null while no splash exists; this pointer is the window's only owner.
TfrmSV_Splash *g_splash = nullptr;

} // namespace

TfrmSV_Splash::TfrmSV_Splash()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      shpBackground(ShapeMake(this, QStringLiteral("shpBackground"), Qt::white, Qt::black)),
      imgLogo(new QLabel(shpBackground)),
      lblPleaseWait(new QLabel(QStringLiteral("Please Wait..."), shpBackground)),
      lblName(new QLabel(shpBackground))
{
    setObjectName(QStringLiteral("frmSV_Splash"));
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    lblPleaseWait->setObjectName(QStringLiteral("lblPleaseWait"));
    lblName->setObjectName(QStringLiteral("lblName"));

    JpegResourceToImage(imgLogo, QStringLiteral("LOGO"));
    imgLogo->setAlignment(Qt::AlignCenter);
    lblName->setText(QStringLiteral("Currently opening ") + SV_ApplicationName);
    lblName->setAlignment(Qt::AlignCenter);
    lblPleaseWait->setAlignment(Qt::AlignCenter);
    QFont bold = lblPleaseWait->font();
    bold.setBold(true);
    lblPleaseWait->setFont(bold);

    auto *content = new QVBoxLayout(shpBackground);
    content->setContentsMargins(24, 20, 24, 20);
    content->setSpacing(8);
    content->addWidget(imgLogo);
    content->addSpacing(8);
    content->addWidget(lblName);
    content->addWidget(lblPleaseWait);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shpBackground);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The size is final here, so rect() is the real one. For a 400x300 window, rect().center() is
    // (199,149), and move puts that point on the centre of the screen's available area.
    adjustSize();
    // Without a primary screen, the window keeps its default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmSV_Splash::mousePressEvent(QMouseEvent *event)
{
    // Clicks on the logo and the labels reach the window too.
    if (event->button() == Qt::LeftButton) {
        hide();
        return;
    }
    // Other buttons keep the base handling.
    QWidget::mousePressEvent(event);
}

void SplashShow()
{
    // Repeated calls reuse the same window.
    if (!g_splash)
        g_splash = new TfrmSV_Splash;
    g_splash->show();
    g_splash->raise();
    // Paints now, not at the next pass of the event loop.
    g_splash->repaint();
    // The start-up goes on without an event loop for a while: let the window map and paint now.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool SplashExists()
{
    return g_splash != nullptr;
}

void SplashHide()
{
    if (g_splash)
        g_splash->hide();
}

void SplashFree()
{
    // Deleting null does nothing, so a second call, or a call with no splash, only clears the
    // pointer again.
    delete g_splash;
    g_splash = nullptr;
}

void SV_SplashRegister()
{
    FinalizeItemRegister(SplashFree, QStringLiteral("SV_Splash"));
}
