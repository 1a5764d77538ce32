#include "Source/Forms/SV_Main.h"

#include "Source/Forms/SV_ArchiveGuard.h"
#include "Source/Forms/SV_Splash.h"
#include "xuLib/GUI/Common/SkinExt.h"

#include <QCloseEvent>
#include <QShowEvent>

TfrmSV_Main::TfrmSV_Main(TCreateKey key, QWidget *parent)
    : TfrmSV_MainCommon(key, TSV_MainFormProfile::Main(), parent)
{
    setObjectName(QStringLiteral("frmSV_Main"));
    setWindowTitle(QStringLiteral("Kivo Rizi"));
    setMinimumSize(811, 725);
    setWindowState(windowState() | Qt::WindowMaximized);
    const QString className = QString::fromLatin1(staticMetaObject.className());
    if (!MessageWindowListen(className, MessageWindow::SingleInstance))
        throw Exception(QStringLiteral("Another window of class %1 is already running").arg(className));
}

TfrmSV_Main::~TfrmSV_Main()
{
    ArchiveRunEnd();
}

void TfrmSV_Main::MessageHandle(int message)
{
    // Not obeyed while an archive runs; the updater asks again.
    if (message == WM_CLOSEREQUEST && !ArchiveCloseRequestObeyed())
        return;
    if (message == WM_SHOWINSTANCE) {
        // Restored from the task bar or the tray, keeping a maximised state.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
        return;
    }
    TfrmSV_MainCommon::MessageHandle(message);
}

void TfrmSV_Main::showEvent(QShowEvent *event)
{
    TfrmSV_MainCommon::showEvent(event);
    if (event->spontaneous())
        return;
    // The splash goes when the window shows; with the skin it is only hidden.
    if (SkinDataGet().Active())
        SplashHide();
    else
        SplashFree();
}

void TfrmSV_Main::closeEvent(QCloseEvent *event)
{
    TfrmSV_MainCommon::closeEvent(event);
    // Exit bypasses the close query but not a running archive's question.
    if (event->isAccepted() && !ArchiveCloseQuery())
        event->ignore();
}
