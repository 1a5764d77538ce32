#pragma once

#include "xuLib/Common/WindowsExt.h"

#include <QString>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <mutex>

// Wrappers around system handles (file descriptors, events, mappings) that the library uses for
// locking and signalling. A handle is created on first use; every failure raises `Exception` with
// "Class.Operation() text LastErrorCode: N, LastErrorMessage: system text".
using THandle = std::intptr_t;

class TKernelObject
{
public:
    using TNotifyEvent = std::function<void(TKernelObject *sender)>;

    explicit TKernelObject(THandle invalidValue);
    // Concrete classes close their handle in their own destructor (`HandleClose` needs them).
    virtual ~TKernelObject();

    TKernelObject(const TKernelObject &) = delete;
    TKernelObject &operator=(const TKernelObject &) = delete;

    // The handle, created on first use; two threads asking at once get the same one.
    THandle HandleGet();
    bool HandleAllocated() const;
    void HandleCheck(bool mustExist);
    // Fires `OnHandleClose`, then closes the handle. A failed close keeps the handle recorded.
    void HandleClose();
    THandle InvalidValue() const { return m_invalidValue; }
    int LastErrorCode() const { return m_lastErrorCode.load(); }
    void OnHandleCloseSet(TNotifyEvent handler) { m_onHandleClose = std::move(handler); }

    [[noreturn]] void ErrorRaise(const QString &method, const QString &text, int errorCode = errno);

    virtual QString ClassName() const = 0;

protected:
    // Creates the system object; the invalid value (with errno set) on failure.
    virtual THandle HandleCreate() = 0;
    // Releases the system object; false (with errno set) on failure.
    virtual bool HandleDestroy(THandle handle) = 0;
    // For destructors: closes the handle and logs a failure instead of throwing.
    void HandleCloseQuietly() noexcept;

private:
    const THandle m_invalidValue;
    std::atomic<THandle> m_handle;
    std::mutex m_handleLock;
    std::atomic<int> m_lastErrorCode{0};
    TNotifyEvent m_onHandleClose;
};

// A file opened with the system's access, sharing and creation rules. The share mode maps onto an
// advisory lock: no sharing takes an exclusive lock, any sharing a shared one.
class THandleFile : public TKernelObject
{
public:
    static constexpr quint32 GenericRead = 0x80000000;
    static constexpr quint32 GenericWrite = 0x40000000;
    static constexpr quint32 FileShareRead = 1;
    static constexpr quint32 FileShareWrite = 2;
    static constexpr quint32 CreateNew = 1;
    static constexpr quint32 CreateAlways = 2;
    static constexpr quint32 OpenExisting = 3;
    static constexpr quint32 OpenAlways = 4;
    static constexpr quint32 TruncateExisting = 5;
    static constexpr quint32 FileAttributeNormal = 0x80;
    static constexpr quint32 FileFlagWriteThrough = 0x80000000;
    static constexpr quint32 FileFlagRandomAccess = 0x10000000;

    explicit THandleFile(const QString &fileName);
    ~THandleFile() override;

    const QString &FileName() const { return m_fileName; }
    quint32 DesiredAccess() const { return m_desiredAccess; }
    quint32 FlagsAndAttributes() const { return m_flagsAndAttributes; }
    quint32 CreationDisposition() const { return m_creationDisposition; }
    quint32 ShareMode() const { return m_shareMode; }
    // Each setter closes the file, so the next use reopens it with the new setting.
    void DesiredAccessSet(quint32 value);
    void FlagsAndAttributesSet(quint32 value);
    void CreationDispositionSet(quint32 value);
    void ShareModeSet(quint32 value);

    // The file's size in bytes; opens the file when needed.
    qint64 SizeGet();

    QString ClassName() const override { return QStringLiteral("THandleFile"); }

protected:
    THandle HandleCreate() override;
    bool HandleDestroy(THandle handle) override;

private:
    QString m_fileName;
    quint32 m_desiredAccess = GenericRead | GenericWrite;
    quint32 m_flagsAndAttributes = FileAttributeNormal;
    quint32 m_creationDisposition = OpenAlways;
    quint32 m_shareMode = 0;
};

// A whole file mapped into memory. Closing the file first unmaps the view and closes the mapping.
class TFileMap : public TKernelObject
{
public:
    static constexpr quint32 FileMapCopy = 1;
    static constexpr quint32 FileMapWrite = 2;
    static constexpr quint32 FileMapRead = 4;

    TFileMap(const QString &fileName, quint32 mapAccess);
    ~TFileMap() override;

    // The mapped bytes, mapped on first use.
    void *DataGet();
    // The mapped size; creates the mapping when needed. An empty file is mapped with 1 byte.
    qint64 SizeGet();
    virtual void FlushView();
    void UnmapView();
    THandleFile &File() { return m_file; }

    QString ClassName() const override { return QStringLiteral("TFileMap"); }

protected:
    THandle HandleCreate() override;
    bool HandleDestroy(THandle handle) override;
    virtual void FileClosing();

private:
    enum class Protection { ReadOnly, WriteCopy, ReadWrite };

    void *m_view = nullptr;
    THandleFile m_file;
    quint32 m_mapAccess;
    qint64 m_requestedSize = 0;
    qint64 m_mappedSize = 0;
    Protection m_protection;
};

// An object that threads wait on.
class TSynchronizationObject : public TKernelObject
{
public:
    static constexpr quint32 Infinite = 0xFFFFFFFF;

    using TKernelObject::TKernelObject;

    // Waits until the object is signalled or the time-out (ms, `Infinite` for none) passes.
    TWaitResult WaitFor(quint32 timeout);

protected:
    THandle HandleCreate() override { return ObjectCreate(); }
    virtual THandle ObjectCreate() = 0;
    virtual TWaitResult ObjectWait(THandle handle, quint32 timeout) = 0;
};

// An event, auto-reset unless told otherwise before first use; created not signalled.
class TEvent : public TSynchronizationObject
{
public:
    TEvent();
    ~TEvent() override;

    bool ManualReset() const { return m_manualReset; }
    // Raises "Handle is already created" once the event exists.
    void ManualResetSet(bool value);
    void SetEvent();
    void ResetEvent();

    QString ClassName() const override { return QStringLiteral("TEvent"); }

protected:
    THandle ObjectCreate() override;
    TWaitResult ObjectWait(THandle handle, quint32 timeout) override;
    bool HandleDestroy(THandle handle) override;

private:
    bool m_manualReset = false;
};

// The library's lock: recursive for the owning thread. `lock`/`unlock` let it serve std::lock_guard.
class TCriticalSection
{
public:
    TCriticalSection();
    ~TCriticalSection();

    TCriticalSection(const TCriticalSection &) = delete;
    TCriticalSection &operator=(const TCriticalSection &) = delete;

    void Enter();
    void Leave();
    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    pthread_mutex_t m_mutex;
};
