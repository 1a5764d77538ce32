#include "Source/Forms/SV_Main.h"

TfrmSV_Main::TfrmSV_Main(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmSV_Main"));
    setWindowTitle(QStringLiteral("Kivo Rizi"));
    m_messageWindow.OnMessage = [this](int message) { MessageHandle(message); };
    const QString className = QString::fromLatin1(metaObject()->className());
    if (!m_messageWindow.listen(className))
        throw Exception(QStringLiteral("Another window of class %1 is already running").arg(className));
}

void TfrmSV_Main::MessageHandle(int message)
{
    switch (message) {
    case WM_SHOWINSTANCE:
        showNormal();
        raise();
        activateWindow();
        break;
    case WM_CLOSEREQUEST:
        close();
        break;
    default:
        break;
    }
}
