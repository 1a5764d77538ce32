#pragma once

// The one error guard of the user interface, and the application object whose event delivery uses
// it as the last net. Everything here runs on the main thread. A handler's exception is shown as an
// error box through the prompter (Prompter.h) and logged (qCritical, which the programs route to
// their log); EAbort is the silent exception and shows nothing. No exception leaves Qt's event loop.

#include <QApplication>

#include <functional>
#include <type_traits>
#include <utility>

// Handles the exception in flight (call it only inside a catch block): EAbort does nothing; any
// other exception is logged and its text shown in an error box with an OK button.
void ExceptionHandle();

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
