#pragma once

// The one error guard of the user interface, and the application object whose event delivery uses
// it as the last net. Everything here runs on the main thread. A handler's exception is shown as an
// error box through the prompter (Prompter.h) and logged (qCritical, which the programs route to
// their log); EAbort is the silent exception and shows nothing. No exception leaves Qt's event loop.

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// Handles the exception in flight (call it only inside a catch block): EAbort does nothing; any
// other exception is logged and its text shown in an error box with an OK button.
void ExceptionHandle();

// The text of the exception in flight for the user and for the log (call it only inside a catch
// block); false for EAbort, which is silent.
bool ExceptionTexts(QString &text, QString &logText);

// Runs the handler; an exception it raises goes to ExceptionHandle. True when it ran through.
bool GuardedCall(const std::function<void()> &handler);

// A slot for a signal connection that runs the callable through the guard with as many of the
// signal's arguments as it takes.
template <typename F>
auto GuardedSlot(F handler)
{
    return [handler = std::move(handler)]<typename... Arguments>(Arguments &&...arguments)
        requires std::is_invocable_v<const F &, Arguments...>
    {
        GuardedCall([&] { handler(std::forward<Arguments>(arguments)...); });
    };
}

// The guard of a timer's ticks. A tick that raises is logged (qCritical) once per change of the
// error's text, and the text is shown in a notice window that does not block (no timer handler ever
// waits for a box); the notice closes itself, and the next failure is logged again, once a tick runs
// through. The timer keeps ticking. EAbort is silent here too.
class TTickGuard
{
public:
    // The notice's parent window; may be null.
    explicit TTickGuard(QWidget *owner);
    ~TTickGuard();
    TTickGuard(const TTickGuard &) = delete;
    TTickGuard &operator=(const TTickGuard &) = delete;

    void Run(const std::function<void()> &tick);
    // The error of the failing ticks; empty while they run through.
    QString FailureText() const { return m_failure; }
    // The notice, while it is up.
    QWidget *NoticeGet() const { return m_notice; }

private:
    QPointer<QWidget> m_owner;
    QString m_failure;
    QPointer<QWidget> m_notice;
};

// A slot for a timer's timeout that runs the tick through a guard of its own (TTickGuard).
template <typename F>
auto GuardedTickSlot(QWidget *owner, F tick)
{
    return [guard = std::make_shared<TTickGuard>(owner), tick = std::move(tick)] { guard->Run(tick); };
}

// The GUI application: every event is delivered through the guard, and tooltips of widgets that
// choose no display time of their own stay up for the hint hide pause (they close when the pointer
// leaves the widget).
class TApplicationExt : public QApplication
{
    Q_OBJECT

public:
    // A hint hide pause that keeps a tooltip up as long as the pointer stays on its control.
    static constexpr int HintHidePauseForever = 2147483647;

    TApplicationExt(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Milliseconds a tooltip stays up; -1 (the start value) leaves Qt's own time.
    int HintHidePause() const { return m_hintHidePause; }
    void HintHidePauseSet(int milliseconds) { m_hintHidePause = milliseconds; }

private:
    int m_hintHidePause = -1;
};
