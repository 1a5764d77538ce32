#pragma once

// One question to the footage disk that a start or a user's command needs answered (whether the
// footage folders are there, making a folder, checking a destination), asked on a worker so that
// the main thread never waits on the disk. The answer comes on the main thread. A question not
// answered within the bound counts as the disk not answering: that is told once, on the main thread,
// and the answer may still come after it.
//
// A disk (the file system the folder lies on, MountPointOf) takes one question at a time, on a
// worker of its own (TBoundedWorker) that ends once every question asked of it is answered: a disk
// that holds a question holds one thread, however often it is asked. A question to a disk that let
// a question pass its bound and has answered none since is told at once, inside Ask, that the disk
// does not answer; it waits behind the held one and is answered when the disk answers.
//
// An asker holds one question at a time: asking again drops the question before, and so does
// destroying the asker. A dropped question's work does not run unless it has started, and its
// answer is not told. The work runs on the worker and must own what it touches (copies, shared
// pointers): the asker may be gone when it returns.
//
// Main thread only. Destroying the asker never waits. A disk still held when the program ends is
// given up with its worker (TThread::GiveUp).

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
    // answered after boundMs; none, or a bound below 0: the disks' own workers and BoundMs. Setting
    // the runner forgets what the disks were asked before.
    static void RunnerSet(TRunner runner);
    static void BoundSet(int boundMs);

    // Runs work on the disk's worker, then answered on the main thread; notAnswering (may be none)
    // runs once on the main thread when the bound passes before the answer, or inside Ask when the
    // disk is known not to answer.
    void Ask(const QString &what, TWork work, TWork answered, TWork notAnswering = {});
    // A question is under way; it has been for the bound or longer, or its disk was known not to
    // answer when it was asked.
    bool Waiting() const { return m_waiting; }
    bool NotAnswering() const { return m_waiting && m_notAnswering; }

private:
    struct TQuestion;

    void Answered(const std::shared_ptr<TQuestion> &question, const TWork &answered);
    void BoundPassed();
    void Drop();

    std::shared_ptr<TQuestion> m_question;
    bool m_waiting = false;
    bool m_notAnswering = false;
    TWork m_onNotAnswering;
    QTimer m_bound;
    // Answers may come after the asker went: they hold this weakly.
    std::shared_ptr<TSV_DiskAsk *> m_self;
};
