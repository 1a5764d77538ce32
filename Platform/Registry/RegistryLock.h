#pragma once

// Locks on the store shared by objects, threads and processes. A lock is a lock file
// "<store file>.<name>.lock" locked with flock, so a crashed holder frees it. The lock named
// "write" guards the store file itself: every read that may keep a damaged file aside and every
// write of the file happen under it.

#include <QString>

#include <optional>

class TRegistryLock
{
public:
    // Waits for the lock; raises ERegistryException when its file cannot be opened or locked.
    TRegistryLock(const QString &name, const QString &storeFileName);
    // A lock on the store of TRegistry::StoreFileName().
    explicit TRegistryLock(const QString &name);
    ~TRegistryLock();
    TRegistryLock(const TRegistryLock &) = delete;
    TRegistryLock &operator=(const TRegistryLock &) = delete;

    // How many locks other than the write lock this thread holds.
    static int OtherLocksHeld();

private:
    int m_fd = -1;
    bool m_write = false;
};

// The store's write lock for this thread's use: taken unless this thread holds it already for the
// same store (a second flock of the same process would wait for ever).
class TRegistryWriteLock
{
public:
    explicit TRegistryWriteLock(const QString &storeFileName);
    ~TRegistryWriteLock();
    TRegistryWriteLock(const TRegistryWriteLock &) = delete;
    TRegistryWriteLock &operator=(const TRegistryWriteLock &) = delete;

    static bool Held(const QString &storeFileName);

private:
    std::optional<TRegistryLock> m_lock;
    QString m_fileName;
};
