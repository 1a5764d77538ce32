#pragma once

// The free space of a folder's file system (the footage root's), asked on a worker with a bound
// (TBoundedWorker), so that the main thread never waits on the disk. Ask starts a query unless one
// is under way; then the next query starts when it ends, for the folder asked last. Each answer
// comes on the main thread (OnAnswered) and stays the latest until the next one; decisions are
// made from it and never wait for one. A query under way for BoundMs or longer counts as the disk
// not answering; asked for another folder meanwhile (the user chose another root), the held query
// is given up and the new one runs on a new worker.
//
// Ask, Latest and the events: main thread. UnderWay: any thread, never waits for the query (the
// writer's or the main window's failure state can show a disk that does not answer from it).
// Owned by the purger; destroying it never waits for a query under way.

#include "Platform/Threads/BoundedWorker.h"

#include <QString>

#include <functional>

class TSV_FreeSpaceQuery
{
public:
    // Bytes free to the caller on the file system of a folder; minus the error number when it
    // cannot be queried. Runs on the worker.
    using TProvider = std::function<qint64(const QString &folder)>;
    using TClock = TBoundedWorker::TClock;

    static constexpr qint64 BoundMs = 5000;

    struct TAnswer
    {
        // Answers are numbered in the order asked; 0: no answer yet.
        quint64 number = 0;
        QString folder;
        qint64 bytes = 0;

        bool Known() const { return number > 0; }
    };

    struct TUnderWay
    {
        QString folder;
        // When the query started (the clock's milliseconds, by default the steady clock's); -1 while
        // none is under way.
        qint64 sinceMs = -1;
    };

    // clock none: the steady clock.
    explicit TSV_FreeSpaceQuery(TProvider provider, TClock clock = TClock());

    // For the queries started from now on.
    void ProviderSet(TProvider provider);
    void ClockSet(TClock clock);

    // Asks for the folder's free space; returns the number of the answer that will tell it.
    quint64 Ask(const QString &folder);
    const TAnswer &Latest() const { return m_latest; }
    // Any thread; never waits for the query.
    TUnderWay UnderWay() const;
    // A query under way for BoundMs or longer.
    bool NotAnswering() const;
    // Called on the main thread with each answer, after Latest took it.
    void OnAnsweredSet(std::function<void()> handler) { m_onAnswered = std::move(handler); }

private:
    void Start();
    void Answered(quint64 number, const QString &folder, qint64 bytes);

    TProvider m_provider;
    TAnswer m_latest;
    // The last ask: its number and folder.
    quint64 m_asked = 0;
    QString m_askedFolder;
    // The query posted and not yet answered: its folder (empty while none).
    bool m_posted = false;
    QString m_postedFolder;
    std::function<void()> m_onAnswered;
    // Last: it goes first, so no answer comes to the members once they start going.
    TBoundedWorker m_worker;
};
