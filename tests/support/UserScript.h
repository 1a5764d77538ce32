#pragma once

// A user's steps, run from the program's own event loop (QCoreApplication::exec), never from a
// loop of the test's own: entering a loop drops the application's posted end, so only the
// program's loop shows whether the program would end. Each step waits for what it needs to see,
// then acts; an act that opens a modal box queues it, so the steps go on from the box's loop. A
// step that waits too long, or a loop that runs on after the last step, fails the test and ends
// the loop. Main thread only.

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

class UserScript
{
public:
    struct TStep
    {
        const char *name;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    explicit UserScript(QList<TStep> steps) : m_steps(std::move(steps))
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
    }

    // Runs the program's loop with the steps; its result.
    int Run()
    {
        m_deadline.setRemainingTime(StepWaitMs);
        m_poll.start(10);
        const int result = QCoreApplication::exec();
        m_poll.stop();
        return result;
    }
    // The steps that ran to their act.
    int Done() const { return m_done; }
    int Count() const { return int(m_steps.size()); }

private:
    static constexpr int StepWaitMs = 60000;

    void Poll()
    {
        if (m_done == m_steps.size()) {
            if (m_deadline.hasExpired()) {
                ADD_FAILURE() << "the program's loop runs on after the last step";
                QCoreApplication::exit(1);
            }
            return;
        }
        const TStep &step = m_steps.at(m_done);
        if (!step.ready()) {
            if (m_deadline.hasExpired()) {
                ADD_FAILURE() << "step \"" << step.name << "\" waited in vain";
                QCoreApplication::exit(1);
            }
            return;
        }
        ++m_done;
        m_deadline.setRemainingTime(StepWaitMs);
        step.act();
    }

    QList<TStep> m_steps;
    QTimer m_poll;
    QDeadlineTimer m_deadline;
    int m_done = 0;
};

// The active modal box when it is visible and of the class, else none.
inline QWidget *ModalOf(const char *className)
{
    QWidget *modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() && modal->inherits(className) ? modal : nullptr;
}
