/*
 * Wraps POSIX descriptors and in-process objects behind handles that are made on first use.
 * TKernelObject creates its handle on the first HandleGet through the subclass's HandleCreate,
 * releases it through HandleDestroy, and raises Exception with the errno text on failure.
 * THandleFile turns access, share and creation settings into open and flock. TFileMap owns one
 * such file, sizes it, keeps a duplicate descriptor as its handle and maps it with mmap; its close
 * handler on the file unmaps and closes the map first. TEvent's handle is the address of an
 * EventObject, and TCriticalSection wraps a recursive mutex.
 */
#include "xuLib/Common/KernelObjects.h"

#include "Platform/Runtime/Exception.h"

#include <QFile>

#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>

namespace {

// The GNU strerror_r returns a pointer to the text, which may be a static string instead of
// buffer, so its return value is what is read.
QString systemErrorText(int code)
{
    char buffer[256];
    return QString::fromLocal8Bit(strerror_r(code, buffer, sizeof buffer));
}

bool closeDescriptor(THandle handle)
{
    // Linux releases the descriptor even when close reports EINTR.
    return ::close(int(handle)) == 0 || errno == EINTR;
}

// The state behind an event handle.
struct EventObject
{
    explicit EventObject(bool manual) : manualReset(manual) {}
    std::mutex lock;
    std::condition_variable changed;
    bool signalled = false;
    const bool manualReset;
};

EventObject *eventObject(THandle handle)
{
    return reinterpret_cast<EventObject *>(handle);
}

} // namespace

// TKernelObject

TKernelObject::TKernelObject(THandle invalidValue) : m_invalidValue(invalidValue), m_handle(invalidValue) {}

TKernelObject::~TKernelObject() = default;

// An acquire load sees a handle another thread published. Otherwise the handle is re-read under
// the lock, so concurrent first calls create only one. A failed HandleCreate stores nothing and
// raises "Invalid handle"; the release store publishes the handle together with what HandleCreate
// set up.
THandle TKernelObject::HandleGet()
{
    THandle handle = m_handle.load(std::memory_order_acquire);
    if (handle != m_invalidValue)
        return handle;
    std::lock_guard lock(m_handleLock);
    handle = m_handle.load(std::memory_order_relaxed);
    if (handle != m_invalidValue)
        return handle;
    handle = HandleCreate();
    if (handle == m_invalidValue)
        ErrorRaise(QStringLiteral("HandleGet"), QStringLiteral("Invalid handle"));
    m_handle.store(handle, std::memory_order_release);
    return handle;
}

bool TKernelObject::HandleAllocated() const
{
    return m_handle.load(std::memory_order_acquire) != m_invalidValue;
}

void TKernelObject::HandleCheck(bool mustExist)
{
    if (mustExist && !HandleAllocated())
        ErrorRaise(QStringLiteral("HandleCheck"), QStringLiteral("Handle is not created yet"));
    if (!mustExist && HandleAllocated())
        ErrorRaise(QStringLiteral("HandleCheck"), QStringLiteral("Handle is already created"));
}

// If HandleDestroy fails, the exception leaves the handle stored, so a later close tries again.
void TKernelObject::HandleClose()
{
    if (!HandleAllocated())
        return;
    // The handler runs outside the lock: it may close other objects that lock in the other order.
    if (m_onHandleClose)
        m_onHandleClose(this);
    std::lock_guard lock(m_handleLock);
    const THandle handle = m_handle.load(std::memory_order_relaxed);
    if (handle == m_invalidValue)
        return;
    if (!HandleDestroy(handle))
        ErrorRaise(QStringLiteral("HandleClose"), QStringLiteral("Failed"));
    m_handle.store(m_invalidValue, std::memory_order_release);
}

void TKernelObject::HandleCloseQuietly() noexcept
{
    try {
        HandleClose();
    } catch (const Exception &e) {
        qWarning("%s", qUtf8Printable(e.message()));
    }
}

// The code is stored in m_lastErrorCode before throwing; the message joins ClassName(), the
// method, the text, the code and its system text.
void TKernelObject::ErrorRaise(const QString &method, const QString &text, int errorCode)
{
    m_lastErrorCode.store(errorCode);
    throw Exception(QStringLiteral("%1.%2() %3 LastErrorCode: %4, LastErrorMessage: %5")
                        .arg(ClassName(), method, text, QString::number(errorCode), systemErrorText(errorCode)));
}

// THandleFile

THandleFile::THandleFile(const QString &fileName) : TKernelObject(-1), m_fileName(fileName) {}

THandleFile::~THandleFile()
{
    HandleCloseQuietly();
}

// Each setter closes an open file, so the next HandleGet reopens it with the new value.
void THandleFile::DesiredAccessSet(quint32 value)
{
    HandleClose();
    m_desiredAccess = value;
}

void THandleFile::FlagsAndAttributesSet(quint32 value)
{
    HandleClose();
    m_flagsAndAttributes = value;
}

void THandleFile::CreationDispositionSet(quint32 value)
{
    HandleClose();
    m_creationDisposition = value;
}

void THandleFile::ShareModeSet(quint32 value)
{
    HandleClose();
    m_shareMode = value;
}

qint64 THandleFile::SizeGet()
{
    struct stat status;
    if (::fstat(int(HandleGet()), &status) != 0)
        ErrorRaise(QStringLiteral("SizeGet"), QStringLiteral("Failed"));
    return status.st_size;
}

// With neither access bit the file opens read-only. An unknown disposition sets errno to EINVAL
// and returns -1, which HandleGet raises as "Invalid handle".
THandle THandleFile::HandleCreate()
{
    const bool read = m_desiredAccess & GenericRead;
    const bool write = m_desiredAccess & GenericWrite;
    int flags = O_CLOEXEC | (write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY);
    if (m_flagsAndAttributes & FileFlagWriteThrough)
        flags |= O_DSYNC;
    bool truncate = false;
    switch (m_creationDisposition) {
    case CreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    case CreateAlways:
        flags |= O_CREAT;
        truncate = true;
        break;
    case OpenExisting:
        break;
    case OpenAlways:
        flags |= O_CREAT;
        break;
    case TruncateExisting:
        truncate = true;
        break;
    default:
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(QFile::encodeName(m_fileName).constData(), flags, 0666);
    if (fd < 0)
        return -1;
    // The share lock is taken before truncating, so a file in use elsewhere keeps its content.
    const int lock = (m_shareMode == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB;
    // A share mode of 0 takes an exclusive flock and any other value a shared one; with LOCK_NB a
    // conflicting lock fails at once instead of waiting.
    if (::flock(fd, lock) != 0 || (truncate && ::ftruncate(fd, 0) != 0)) {
        // errno is saved across close, so the caller sees the code of the call that failed.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (m_flagsAndAttributes & FileFlagRandomAccess)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    return fd;
}

bool THandleFile::HandleDestroy(THandle handle)
{
    return closeDescriptor(handle);
}

// TFileMap

TFileMap::TFileMap(const QString &fileName, quint32 mapAccess)
    : TKernelObject(-1), m_file(fileName), m_mapAccess(mapAccess)
{
    m_file.FlagsAndAttributesSet(THandleFile::FileFlagWriteThrough | THandleFile::FileFlagRandomAccess
                                 | THandleFile::FileAttributeNormal);
    m_file.ShareModeSet(THandleFile::FileShareRead);
    m_file.CreationDispositionSet(THandleFile::OpenAlways);
    // FileMapRead maps read-only, FileMapCopy maps private copy-on-write over a read-only file,
    // and every other value maps shared read-write.
    if (mapAccess == FileMapRead) {
        m_file.DesiredAccessSet(THandleFile::GenericRead);
        m_protection = Protection::ReadOnly;
    } else if (mapAccess == FileMapCopy) {
        m_file.DesiredAccessSet(THandleFile::GenericRead);
        m_protection = Protection::WriteCopy;
    } else {
        m_file.DesiredAccessSet(THandleFile::GenericRead | THandleFile::GenericWrite);
        m_protection = Protection::ReadWrite;
    }
    // Closing the file first unmaps the view and closes the map's duplicate descriptor.
    m_file.OnHandleCloseSet([this](TKernelObject *) { FileClosing(); });
}

TFileMap::~TFileMap()
{
    try {
        FileClosing();
    } catch (const Exception &e) {
        qWarning("%s", qUtf8Printable(e.message()));
    }
    // The handler is cleared before m_file is destroyed, so the file's own destructor, which
    // closes it, does not call back into this map.
    m_file.OnHandleCloseSet({});
}

// HandleGet sizes the file and sets m_mappedSize before mmap uses it; the view starts at offset 0
// and is cached until UnmapView.
void *TFileMap::DataGet()
{
    if (m_view)
        return m_view;
    const int fd = int(HandleGet());
    const int protection = m_protection == Protection::ReadOnly ? PROT_READ : PROT_READ | PROT_WRITE;
    const int flags = m_protection == Protection::WriteCopy ? MAP_PRIVATE : MAP_SHARED;
    void *view = ::mmap(nullptr, size_t(m_mappedSize), protection, flags, fd, 0);
    if (view == MAP_FAILED)
        ErrorRaise(QStringLiteral("DataGet"), QStringLiteral("Failed"));
    m_view = view;
    return m_view;
}

// HandleGet is called because m_mappedSize is set only when the handle is made.
qint64 TFileMap::SizeGet()
{
    HandleGet();
    return m_mappedSize;
}

void TFileMap::FlushView()
{
    if (m_view && ::msync(m_view, size_t(m_mappedSize), MS_SYNC) != 0)
        ErrorRaise(QStringLiteral("FlushView"), QStringLiteral("Failed"));
}

void TFileMap::UnmapView()
{
    if (!m_view)
        return;
    if (::munmap(m_view, size_t(m_mappedSize)) != 0)
        ErrorRaise(QStringLiteral("UnmapView"), QStringLiteral("Failed"));
    m_view = nullptr;
}

void TFileMap::FileClosing()
{
    UnmapView();
    HandleClose();
}

// Example: an empty file with no requested size gets m_requestedSize 1, so a read-write map grows
// the file to one byte, while a read-only or copy map raises EACCES. A 4096-byte file with no
// requested size maps 4096 bytes, and a smaller requested size maps only that prefix.
THandle TFileMap::HandleCreate()
{
    const qint64 fileSize = m_file.SizeGet();
    if (fileSize == 0 && m_requestedSize == 0)
        m_requestedSize = 1;
    const qint64 size = m_requestedSize ? m_requestedSize : fileSize;
    // A mapping larger than the file grows a writable file; a read-only or copy mapping cannot, and
    // touching bytes past the end of the file would fault.
    if (size > fileSize) {
        if (m_protection != Protection::ReadWrite)
            ErrorRaise(QStringLiteral("HandleCreate"), QStringLiteral("Failed"), EACCES);
        if (::ftruncate(int(m_file.HandleGet()), size) != 0)
            ErrorRaise(QStringLiteral("HandleCreate"), QStringLiteral("Failed"));
    }
    // The map keeps its own duplicate descriptor, so closing it leaves the file open.
    const int mapping = ::fcntl(int(m_file.HandleGet()), F_DUPFD_CLOEXEC, 0);
    if (mapping < 0)
        ErrorRaise(QStringLiteral("HandleCreate"), QStringLiteral("Failed"));
    m_mappedSize = size;
    return mapping;
}

bool TFileMap::HandleDestroy(THandle handle)
{
    return closeDescriptor(handle);
}

// TSynchronizationObject

TWaitResult TSynchronizationObject::WaitFor(quint32 timeout)
{
    return ObjectWait(HandleGet(), timeout);
}

// TEvent

TEvent::TEvent() : TSynchronizationObject(0) {}

TEvent::~TEvent()
{
    HandleCloseQuietly();
}

// The mode is copied into the EventObject when the handle is made, so it can only be changed
// before that.
void TEvent::ManualResetSet(bool value)
{
    HandleCheck(false);
    m_manualReset = value;
}

// A manual-reset event wakes every waiter and stays signalled; an auto-reset event wakes one
// waiter, which clears the flag in ObjectWait.
void TEvent::SetEvent()
{
    EventObject *event = eventObject(HandleGet());
    std::lock_guard lock(event->lock);
    event->signalled = true;
    if (event->manualReset)
        event->changed.notify_all();
    else
        event->changed.notify_one();
}

void TEvent::ResetEvent()
{
    EventObject *event = eventObject(HandleGet());
    std::lock_guard lock(event->lock);
    event->signalled = false;
}

THandle TEvent::ObjectCreate()
{
    return reinterpret_cast<THandle>(new EventObject(m_manualReset));
}

// The predicate wait ignores spurious wake-ups. An auto-reset event is consumed under the lock:
// with two waiters and one SetEvent, one waiter gets wrSignaled and the other gets wrTimeout once
// its timeout in milliseconds passes.
TWaitResult TEvent::ObjectWait(THandle handle, quint32 timeout)
{
    EventObject *event = eventObject(handle);
    std::unique_lock lock(event->lock);
    const auto signalled = [event] { return event->signalled; };
    if (timeout == Infinite)
        event->changed.wait(lock, signalled);
    else if (!event->changed.wait_for(lock, std::chrono::milliseconds(timeout), signalled))
        return wrTimeout;
    if (!event->manualReset)
        event->signalled = false;
    return wrSignaled;
}

bool TEvent::HandleDestroy(THandle handle)
{
    delete eventObject(handle);
    return true;
}

// TCriticalSection

TCriticalSection::TCriticalSection()
{
    // With a recursive mutex, the thread that holds it may Enter again; each Enter needs its own
    // Leave.
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

TCriticalSection::~TCriticalSection()
{
    pthread_mutex_destroy(&m_mutex);
}

void TCriticalSection::Enter()
{
    pthread_mutex_lock(&m_mutex);
}

void TCriticalSection::Leave()
{
    pthread_mutex_unlock(&m_mutex);
}
