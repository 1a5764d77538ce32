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
// Why it has no pictures (condition) is kept until pictures come again, across the tries of the
// schedule, with the wait before the next try; so an owner that shows or logs it sees one state per
// fault, not one per try.
//
// One owner (a network camera) calls setSource, play, stop and the destructor from one thread;
// status, currentPicture, lastError and condition may be called from any thread. stop() aborts the transfer,
// so it returns at once even from a camera that stalls. The status handler runs on the thread that
// changed the status: the reader's own, or the caller of setSource, play and stop. The picture
// handler runs on the reader's thread after each new whole picture is kept.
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
    using PictureHandler = std::function<void()>;

    // Why no pictures come.
    enum class Fault {
        None,          // pictures come, or no try has failed yet since play
        CannotConnect, // the request failed before an answer (httpText: the transfer's error)
        HttpStatus,    // the camera answered with another status than 200
        NoStream,      // the answer is no multipart/x-mixed-replace stream
        NoPictures,    // connected, but no whole picture came for pictureTimeoutMs (or before the end)
        Lost,          // the stream failed or ended after pictures came
    };

    struct Condition
    {
        bool playing = false;
        Fault fault = Fault::None;
        int httpStatus = 0;
        // The transfer's libcurl error code when it failed (0: none).
        int errorCode = 0;
        // The reader's own text (lastError, or why no picture comes).
        QString text;
        // Tries that failed since play or the last picture.
        int failedTries = 0;
        // The wait before the next try while one is planned; -1 while a try runs or none is planned.
        qint64 nextTryInMs = -1;
    };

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
    // The fault while no pictures come, kept across the failed tries of the schedule.
    Condition condition() const;

    // Called with the new status whenever it changes. Set it while the reader does not play.
    void setStatusHandler(StatusHandler handler);
    // Called after each new picture, once currentPicture gives it. Set it while the reader does not play.
    void setPictureHandler(PictureHandler handler);

private:
    struct Private;
    class Worker;
    std::unique_ptr<Private> d;
    std::unique_ptr<Worker> m_worker;
};
