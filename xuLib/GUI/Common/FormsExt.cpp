/*
 * Turns exceptions raised in user-interface code into a log line and an error prompt instead of
 * letting them leave Qt's event loop. ExceptionTexts sorts the exception in flight into user and
 * log texts; ExceptionHandle, GuardedCall and TApplicationExt::notify all end there. TTickGuard
 * instead reports a failing timer tick once per new error text, in a notice window that does not
 * block.
 */
#include "xuLib/GUI/Common/FormsExt.h"

#include "Platform/Runtime/Exception.h"
#include "xuLib/Common/Prompter.h"

#include <QMessageBox>
#include <QWidget>
#include <QtDebug>

#include <exception>

bool ExceptionTexts(QString &text, QString &logText)
{
    // Rethrowing the exception in flight lets the catch clauses sort it; they are tried in order,
    // so EAbort is recognised before Exception and std::exception.
    try {
        throw;
    } catch (const EAbort &) {
        return false;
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
    return true;
}

void ExceptionHandle()
{
    QString text;
    QString logText;
    // EAbort is neither logged nor shown.
    if (!ExceptionTexts(text, logText))
        return;
    qCritical().noquote() << logText;
    // A failure to show the box is only logged, so this handler, called from catch blocks, never
    // throws itself.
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

// The owner is held through a QPointer, so a destroyed owner becomes a null parent for a later
// notice.
TTickGuard::TTickGuard(QWidget *owner) : m_owner(owner) {}

TTickGuard::~TTickGuard()
{
    // The notice is deleted on close, so closing it here also frees it.
    if (m_notice)
        m_notice->close();
}

void TTickGuard::Run(const std::function<void()> &tick)
{
    QString text;
    QString logText;
    try {
        tick();
    } catch (...) {
        if (!ExceptionTexts(text, logText))
            return;
    }
    // An unchanged state returns here: a success after a success, or the same error text again,
    // which is therefore logged only once.
    if (text == m_failure)
        return;
    m_failure = text;
    // A tick that ran through after a failure clears the stored text and closes the notice, so the
    // next failure counts as new.
    if (text.isEmpty()) {
        if (m_notice)
            m_notice->close();
        return;
    }
    qCritical().noquote() << QStringLiteral("Timer tick failed: ") + logText;
    // The notice deletes itself on close and the QPointer then reads null, so a new one is made
    // after each close; while it is up, its text is only replaced.
    auto *notice = qobject_cast<QMessageBox *>(m_notice.data());
    if (!notice) {
        notice = new QMessageBox(QMessageBox::Warning, ApplicationTitle(), QString(), QMessageBox::Ok, m_owner);
        notice->setObjectName(QStringLiteral("TickFailureNotice"));
        notice->setWindowModality(Qt::NonModal);
        notice->setAttribute(Qt::WA_DeleteOnClose);
        m_notice = notice;
    }
    notice->setText(text);
    notice->show();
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
