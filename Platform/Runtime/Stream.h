#pragma once

#include <QtGlobal>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// The toolkit's abstract byte stream: a position and a size over some storage.
class TStream
{
public:
    virtual ~TStream() = default;

    // Copies up to count bytes into the buffer from the position; returns the number copied.
    virtual qint64 Read(void *buffer, qint64 count) = 0;
    // Writes count bytes at the position; returns the number written.
    virtual qint64 Write(const void *buffer, qint64 count) = 0;
    // Moves the position; returns the new position.
    virtual qint64 Seek(qint64 offset, TSeekOrigin origin) = 0;
    virtual void SetSize(qint64 size) = 0;

    virtual qint64 Size()
    {
        const qint64 position = Seek(0, TSeekOrigin::soCurrent);
        const qint64 size = Seek(0, TSeekOrigin::soEnd);
        Seek(position, TSeekOrigin::soBeginning);
        return size;
    }
    qint64 Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(qint64 position) { Seek(position, TSeekOrigin::soBeginning); }
};
