#include "xuLib/GUI/Common/FormsExt.h"

#include "Platform/Runtime/Exception.h"
#include "xuLib/Common/Prompter.h"

#include <QWidget>
#include <QtDebug>

#include <exception>

void ExceptionHandle()
{
    QString text;
    QString logText;
    try {
        throw;
    } catch (const EAbort &) {
        return;
    } catch (const Exception &e) {
        text = e.message();
        logText = e.className() + QStringLiteral(": ") + text;
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
        logText = text;
    } catch (...) {
        text = QStringLiteral("Unknown exception");
        logText = text;
    }
    qCritical().noquote() << logText;
    try {
        PrompterGet().Prompt({text, mtError, {mbOK}, 0, bpRequestOrder, nullptr, {}});
    } catch (const std::exception &e) {
        qCritical().noquote() << QStringLiteral("The error box could not be shown: ") + QString::fromUtf8(e.what());
    } catch (...) {
        qCritical().noquote() << QStringLiteral("The error box could not be shown");
    }
}

bool GuardedCall(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (...) {
        ExceptionHandle();
        return false;
    }
}

TApplicationExt::TApplicationExt(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplicationExt::notify(QObject *receiver, QEvent *event)
{
    // The pause in force when a widget first shows its tooltip stays with it; it is set at start-up.
    if (event->type() == QEvent::ToolTip && m_hintHidePause >= 0 && receiver->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(receiver);
        if (widget->toolTipDuration() < 0)
            widget->setToolTipDuration(m_hintHidePause);
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ExceptionHandle();
        return false;
    }
}
