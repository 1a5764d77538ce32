#pragma once

#include <QByteArray>

// Splits a multipart/x-mixed-replace body (a camera's Motion JPEG stream) into its parts and keeps
// the last part that holds a whole JPEG picture, from its start marker (SOI) to its last end marker
// (EOI), byte for byte as the camera sent it. A part may come with a Content-Length or without one
// (then the next boundary ends it). The stream is outside input: the boundary line with a part's
// headers and each part are capped; a part over a cap or without a whole picture is skipped and
// parsing picks up at the next boundary, so memory stays within the part cap plus the piece fed.
// One object per connection, used by one thread at a time.

// The caps a parser applies.
struct MjpegStreamLimits
{
    qsizetype maxHeaderBytes = 16 * 1024; // a boundary line and the part's header lines together
    qsizetype maxPartBytes = 8 * 1024 * 1024;
};

class MjpegStreamParser
{
public:
    using Limits = MjpegStreamLimits;

    // The boundary parameter of a "multipart/x-mixed-replace" content type, without quotes; empty
    // when the type is another or names no boundary.
    static QByteArray boundaryOf(const QByteArray &contentType);

    explicit MjpegStreamParser(const QByteArray &boundary, const Limits &limits = Limits());

    // Parses the next piece of the body; returns how many whole pictures it completed.
    int feed(const char *data, qsizetype size);
    int feed(const QByteArray &bytes) { return feed(bytes.constData(), bytes.size()); }

    // The last whole picture; empty before the first.
    const QByteArray &picture() const { return m_picture; }
    // Parts skipped so far: over a cap, or without a whole picture.
    int skippedParts() const { return m_skipped; }
    // The closing boundary has come; anything after it is ignored.
    bool ended() const { return m_state == State::Ended; }

private:
    enum class State { Boundary, Headers, SizedBody, OpenBody, Ended };

    // One step of parsing; false when it needs more bytes.
    bool step();
    bool boundaryStep();
    bool headerStep();
    bool sizedBodyStep();
    bool openBodyStep();
    void partDone(qsizetype begin, qsizetype end);
    // Counts a skipped part and looks for the next boundary.
    void skip();

    QByteArray m_delimiter;     // "--" + boundary
    QByteArray m_lineDelimiter; // "\n--" + boundary: the end of a part without a length
    Limits m_limits;
    QByteArray m_buffer;
    qsizetype m_pos = 0;  // first byte not parsed yet
    qsizetype m_scan = 0; // where the next search for a delimiter resumes
    State m_state = State::Boundary;
    qsizetype m_headerBytes = 0;
    qint64 m_contentLength = -1;
    QByteArray m_picture;
    int m_completed = 0; // pictures completed by the running feed
    int m_skipped = 0;
};
