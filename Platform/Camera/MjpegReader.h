#pragma once

#include "Platform/Camera/MjpegStreamParser.h"
#include "Platform/Camera/ReconnectSchedule.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// A network camera's Motion JPEG stream over HTTP, read on a thread of its own; it keeps the last
// whole picture as the camera's own JPEG bytes. It stands in for the cameras' media control: play
// and stop, status bits, reconnection on a schedule.
//
// Status bits: StatusReady (1) while a source is set; StatusPictures (2) while pictures arrive: it
// drops when none came for pictureTimeoutMs, so a stalled stream gives no picture;
// StatusConnecting (16) from play until the camera answers with a stream, and again from the loss
// of the stream until it is back. A failed try or a lost stream is tried again on the schedule,
// counted from the loss (or from play); a picture ends the loss.
//
// One owner (a network camera) calls setSource, play, stop and the destructor from one thread;
// status, currentPicture and lastError may be called from any thread. stop() aborts the transfer,
// so it returns at once even from a camera that stalls. The status handler runs on the thread that
// changed the status: the reader's own, or the caller of setSource, play and stop.
// The stream is outside input: the parser caps part headers and parts; the login is sent as
// credentials (Basic or Digest), never in the URL, and no error text carries it.
class MjpegReader
{
public:
    enum StatusBit { StatusReady = 1, StatusPictures = 2, StatusConnecting = 16 };

    struct Options
    {
        ReconnectSchedule schedule;
        qint64 pictureTimeoutMs = 3000;
        // A stream silent this long is dropped and tried again; also the connect time-out.
        int stallTimeOutSeconds = 20;
        MjpegStreamLimits limits;
    };

    using StatusHandler = std::function<void(int status)>;

    MjpegReader();
    explicit MjpegReader(const Options &options);
    ~MjpegReader();
    MjpegReader(const MjpegReader &) = delete;
    MjpegReader &operator=(const MjpegReader &) = delete;

    // The stream's http URL and the login (both empty: none). A change while playing reconnects.
    void setSource(const QByteArray &url, const QString &userName, const QString &password);
    // Starts reading; nothing when it already plays or no source is set.
    void play();
    // Stops reading and waits for the reader's thread; nothing when it does not play.
    void stop();
    bool playing() const;

    int status() const;
    // The last whole picture while pictures arrive and the stream is up (StatusPictures set,
    // StatusConnecting clear); empty otherwise.
    QByteArray currentPicture() const;
    // Why the last try failed or the stream was lost; empty while none failed since play.
    QString lastError() const;

    // Called with the new status whenever it changes. Set it while the reader does not play.
    void setStatusHandler(StatusHandler handler);

private:
    struct Private;
    class Worker;
    std::unique_ptr<Private> d;
    std::unique_ptr<Worker> m_worker;
};
