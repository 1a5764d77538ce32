/*
 * Checks done before the deadline each turn, so a done that already holds wins even at timeout 0;
 * between checks, events run for up to 10 ms, then the thread sleeps 2 ms.
 */
#include "tests/support/EventServing.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace EventServing {

bool ServeUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

} // namespace EventServing
