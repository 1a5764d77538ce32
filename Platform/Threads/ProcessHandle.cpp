/*
 * Opens a process descriptor for an id through pidfd_open; a move leaves the source at -1, so only
 * one handle closes it.
 */
#include "Platform/Threads/ProcessHandle.h"

#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

TProcessHandle::TProcessHandle(qint64 processId) : m_processId(processId)
{
    if (processId <= 0)
        return;
    m_fd = int(::syscall(SYS_pidfd_open, pid_t(processId), 0));
    // Only ESRCH marks the id as Gone; any other failure keeps the id alone.
    m_gone = m_fd < 0 && errno == ESRCH;
}

TProcessHandle::~TProcessHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

TProcessHandle::TProcessHandle(TProcessHandle &&other) noexcept
    : m_processId(other.m_processId), m_fd(std::exchange(other.m_fd, -1)), m_gone(other.m_gone)
{
}
