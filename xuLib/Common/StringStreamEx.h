#pragma once

#include "Platform/Runtime/Exception.h"
#include "Platform/Runtime/Stream.h"

#include <QByteArray>

// Memory stream over a byte string whose length is the capacity, at least the size.
class TStringStreamEx : public TStream
{
public:
    explicit TStringStreamEx(const QByteArray &initial = QByteArray());

    // The content: the data cut to the size.
    QByteArray DataString();
    // Replaces the content; the position returns to 0.
    void DataStringSet(const QByteArray &text);

    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override;
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    void SetSize(qint64 size) override;
    qint64 Size() override { return m_size; }

    // Grows the data to n + n/4 + 64, rounded down to a multiple of 16.
    void CapacitySet(qint64 capacity);
    qint64 Capacity() const { return m_data.size(); }

private:
    qint64 m_position = 0;
    qint64 m_size = 0;
    QByteArray m_data;
};

// All bytes of a stream; the stream's position is kept.
QByteArray StreamToString(TStream &stream);
// Makes the text the whole content of the stream, positioned at 0.
void StringToStream(const QByteArray &text, TStream &stream);
