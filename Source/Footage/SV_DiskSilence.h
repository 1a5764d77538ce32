#pragma once

// How long a long command's worker (a purge, an archive's size estimate or copy) has waited for a
// disk: the worker tells which folder's disk it asks (Asking) and each answer it gets (Answered),
// and Idle once it asks none. Any thread reads whether that disk has not answered for
// TSV_DiskAsk::BoundMs, the bound of the commands that ask the disk one question, so that the
// command's window says so as they do (NotAnsweringText) and offers what ends the wait.
//
// Any thread; never waits on a disk. Times are milliseconds of the steady clock, or of the tests'
// clock (ClockSet, for every silence at once).

#include "Platform/Threads/BoundedWorker.h"

#include <QString>

#include <atomic>
#include <mutex>

class TSV_DiskSilence
{
public:
    using TClock = TBoundedWorker::TClock;

    // The disk of folder is asked from now on: the wait counts from now.
    void Asking(const QString &folder);
    // The disk answered: the wait counts from now.
    void Answered();
    // No disk is asked.
    void Idle();

    // The folder whose disk is asked; empty while none is.
    QString Folder() const;
    // The disk asked has not answered for the bound or longer.
    bool NotAnswering() const;

    // What the command's window says while NotAnswering: the disk of the folder does not answer.
    static QString NotAnsweringText(const QString &folder);
    // Tests: the clock of every silence from now on; none: the steady clock.
    static void ClockSet(TClock clock);

private:
    static qint64 Now();

    mutable std::mutex m_lock;
    QString m_folder;
    // When the disk last answered, or was first asked; -1 while none is asked.
    std::atomic<qint64> m_sinceMs{-1};
};
