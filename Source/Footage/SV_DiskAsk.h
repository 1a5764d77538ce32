#pragma once

// One question to the footage disk that a start or a user's command needs answered (whether the
// footage folders are there, making a folder, checking a destination), asked on a worker
// (TBoundedWorker) so that the main thread never waits on the disk. The answer comes on the main
// thread. A question not answered within the bound counts as the disk not answering: that is told
// once, on the main thread, and the answer may still come after it.
//
// An asker holds one question at a time: asking again drops the answer of the question before
// (a question the disk holds is given up with its worker). The work runs on the worker and must own
// what it touches (copies, shared pointers): the asker may be gone when it returns.
//
// Main thread only. Destroying the asker never waits: a question under way is given up and its
// answer is dropped.

#include "Platform/Threads/BoundedWorker.h"

#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class TSV_DiskAsk
{
public:
    using TWork = std::function<void()>;
    // Runs a question's work (on a worker in the program) and then its answered part on the main
    // thread; what: the folder asked about.
    using TRunner = std::function<void(const QString &what, TWork work, TWork answered)>;

    static constexpr int BoundMs = 5000;

    TSV_DiskAsk();
    ~TSV_DiskAsk();
    TSV_DiskAsk(const TSV_DiskAsk &) = delete;
    TSV_DiskAsk &operator=(const TSV_DiskAsk &) = delete;

    // Tests: the questions asked from now on, by every asker, go to the runner and count as not
    // answered after boundMs; none, or a bound below 0: the asker's own worker and BoundMs.
    static void RunnerSet(TRunner runner);
    static void BoundSet(int boundMs);

    // Runs work on the worker, then answered on the main thread; notAnswering (may be none) runs
    // once on the main thread when the bound passes before the answer.
    void Ask(const QString &what, TWork work, TWork answered, TWork notAnswering = {});
    // A question is under way; it has been for the bound or longer.
    bool Waiting() const { return m_waiting; }
    bool NotAnswering() const { return m_waiting && m_notAnswering; }

private:
    void Answered(quint64 number, const TWork &answered);
    void BoundPassed();

    quint64 m_number = 0;
    bool m_waiting = false;
    bool m_notAnswering = false;
    TWork m_onNotAnswering;
    QTimer m_bound;
    // Answers of a test runner may come after the asker went: they hold this weakly.
    std::shared_ptr<TSV_DiskAsk *> m_self;
    // Last: it goes first, so no answer comes to the members once they start going.
    std::unique_ptr<TBoundedWorker> m_worker;
};
