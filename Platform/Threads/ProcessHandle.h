#pragma once

// A handle on one process, opened from its id: the kernel's process descriptor, which goes on
// naming the process it was opened on after that process has ended and its id has gone to another
// one. The id names whichever process has it at the moment of the open, so a caller that read the
// id somewhere else (the holder of a lock) opens the handle first and then confirms that its source
// still names that id. Move-only; the descriptor is closed with the handle. Any thread. A kernel
// without process descriptors (before 5.3) leaves only the id.

#include <QtGlobal>

class TProcessHandle
{
public:
    // No process: Gone.
    TProcessHandle() = default;
    // The process that has the id now.
    explicit TProcessHandle(qint64 processId);
    ~TProcessHandle();

    TProcessHandle(TProcessHandle &&other) noexcept;
    TProcessHandle &operator=(TProcessHandle &&) = delete;

    qint64 ProcessId() const { return m_processId; }
    // The process descriptor, readable once the process has ended; -1 when Gone, or when the kernel
    // gave none (the process can then be told by its id alone).
    int Descriptor() const { return m_fd; }
    // Whether no process had the id at the open.
    bool Gone() const { return m_gone; }

private:
    qint64 m_processId = 0;
    int m_fd = -1;
    bool m_gone = true;
};
