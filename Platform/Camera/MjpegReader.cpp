/*
 * Reads an MJPEG-over-HTTP camera stream. The owner's calls (setSource, play, stop) change state
 * in Private under one mutex, and a Worker thread loops through connecting, reading, parsing and
 * waiting. Each whole picture from MjpegStreamParser is stored through pictureTaken. Failures go
 * through failed(), which keeps the fault across the schedule's tries. Status bits are computed on
 * demand by statusLocked, and report() tells the handler only when they differ from the last value
 * told. stop() sets stopping, aborts the published request and wakes the worker's sleep, so
 * destroying the worker joins its thread quickly.
 */
#include "Platform/Camera/MjpegReader.h"

#include "Platform/Http/HttpRequest.h"
#include "Platform/Threads/Thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// Bytes taken from the transfer at a time: about one network block.
constexpr qint64 ReadPieceBytes = 64 * 1024;

// Whole milliseconds from "from" to "to", truncated; negative when "to" comes first.
qint64 msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

} // namespace

// The owner holds this by unique_ptr and the Worker by reference. m_worker is declared after d, so
// it is destroyed first, and the destructor also stops it.
struct MjpegReader::Private
{
    explicit Private(const Options &options) : options(options) {}

    // Const after construction, so both threads read it without the lock.
    const Options options;
    mutable std::mutex lock;
    std::condition_variable wake;
    // Guarded by lock.
    QByteArray url;
    QString userName;
    QString password;
    bool playing = false;
    bool stopping = false;
    bool connecting = false;
    // Empty until a connection gives a picture. It is reset when a try begins, so StatusPictures
    // drops as soon as a reconnect starts rather than after the timeout.
    std::optional<Clock::time_point> lastPictureAt;
    QByteArray picture;
    QString lastError;
    Fault fault = Fault::None;
    int httpStatus = 0;
    int errorCode = 0;
    int failedTries = 0;
    std::optional<Clock::time_point> nextTryAt;
    std::optional<Clock::time_point> connectedAt;
    // Parts came on this connection, none with a whole picture.
    bool partsSkipped = false;
    HttpRequest *request = nullptr; // the reader thread's running request, for stop() to abort
    StatusHandler handler;
    PictureHandler pictureHandler;
    // The last status given to the handler. It starts at 0, so the first nonzero status is always
    // told.
    int reported = 0;

    int statusLocked() const
    {
        // Example with the 3000 ms default: a source set, playing, and a picture 1 s ago gives 1|2
        // = 3. Once 3000 ms pass with no picture it gives 1, with no event of its own. report()
        // sees the drop on its next call.
        int status = url.isEmpty() ? 0 : StatusReady;
        if (playing) {
            if (connecting)
                status |= StatusConnecting;
            if (lastPictureAt && msBetween(*lastPictureAt, Clock::now()) < options.pictureTimeoutMs)
                status |= StatusPictures;
        }
        return status;
    }

    // Tells the handler when the status differs from what it was last told.
    void report()
    {
        // The handler is copied under the lock and called outside it, so it may call status() or
        // condition() without a deadlock. An exception from it is logged rather than let through
        // the calling thread.
        StatusHandler call;
        int status = 0;
        {
            std::lock_guard guard(lock);
            status = statusLocked();
            if (status == reported)
                return;
            reported = status;
            call = handler;
        }
        if (!call)
            return;
        try {
            call(status);
        } catch (...) {
            qWarning("MjpegReader status handler: %s", qUtf8Printable(TThread::ExceptionMessage(std::current_exception())));
        }
    }

    // Waits, unless stopped meanwhile; false when stopped.
    bool sleep(qint64 ms)
    {
        std::unique_lock guard(lock);
        // wait_for with a predicate returns true when stopping became true, hence the negation. A
        // spurious wake-up just waits again.
        return !wake.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    void failed(Fault why, const QString &text, int status = 0, int code = 0)
    {
        std::lock_guard guard(lock);
        // Once stop() has begun, the error caused by its abort is not the camera's fault, so it is
        // not recorded.
        if (stopping)
            return;
        lastError = text;
        fault = why;
        httpStatus = status;
        errorCode = code;
        // Only pictureTaken and play() reset this, so it counts every failed try of an outage.
        ++failedTries;
    }

    void pictureTaken(const QByteArray &bytes)
    {
        {
            std::lock_guard guard(lock);
            picture = bytes;
            lastPictureAt = Clock::now();
            // A picture ends the outage: fault and failedTries clear, while lastError keeps the
            // last failure text.
            fault = Fault::None;
            failedTries = 0;
        }
        // Status is reported before the picture handler runs, so a handler that reads
        // currentPicture sees StatusPictures set.
        report();
        if (pictureHandler)
            pictureHandler();
    }

    void partsSkippedSet()
    {
        std::lock_guard guard(lock);
        partsSkipped = true;
    }

    void nextTrySet(std::optional<Clock::time_point> at)
    {
        std::lock_guard guard(lock);
        nextTryAt = at;
    }

    // Stopping does not count as losing the stream.
    void connectingSet(bool value)
    {
        {
            std::lock_guard guard(lock);
            if (stopping)
                return;
            connecting = value;
            // Starting a try clears the picture time and connectedAt, so condition() does not
            // judge NoPictures while a try runs. Having a stream stamps connectedAt, from which
            // condition() times NoPictures, and forgets parts skipped on an earlier connection.
            if (value) {
                lastPictureAt.reset();
                connectedAt.reset();
            } else {
                connectedAt = Clock::now();
                partsSkipped = false;
            }
        }
        report();
    }
};

// Connects, reads and reconnects until stopped.
class MjpegReader::Worker : public TThread
{
public:
    explicit Worker(Private &d) : d(d) {}

    ~Worker() override
    {
        // The thread must end before this object and the Private it reads go away.
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override
    {
        // The start of the current outage, from which the schedule counts. It moves to now after a
        // session that gave pictures.
        Clock::time_point downSince = Clock::now();
        std::optional<Clock::time_point> lastTry;
        while (!Terminated()) {
            // There is no wait before the first try after play.
            if (lastTry) {
                const Clock::time_point now = Clock::now();
                // The schedule gets the outage's age at the last try and now, in ms. For example,
                // a loss 10 s ago with the last try at 8 s passes 8000 and 10000.
                const qint64 wait = d.options.schedule.waitBeforeNextTry(msBetween(downSince, *lastTry),
                                                                          msBetween(downSince, now));
                // nextTryAt is set only around the wait, so condition().nextTryInMs is -1 while a
                // try runs.
                d.nextTrySet(now + std::chrono::milliseconds(wait));
                const bool awake = d.sleep(wait);
                d.nextTrySet(std::nullopt);
                // A stop during the wait ends the loop without another try.
                if (!awake)
                    break;
            }
            lastTry = Clock::now();
            if (session())
                downSince = Clock::now();
            // After every session, failed or lost, connecting is set again and the picture time is
            // cleared, so StatusConnecting shows until the next stream answers.
            d.connectingSet(true);
        }
    }

private:
    // Publishes the running request for stop() to abort, as long as it lives.
    class Attachment
    {
    public:
        Attachment(Private &d, HttpRequest &request) : d(d)
        {
            std::lock_guard guard(d.lock);
            // A request made after stop() set stopping is neither published nor sent, since stop()
            // could no longer abort it.
            attached = !d.stopping;
            if (attached)
                d.request = &request;
        }
        ~Attachment()
        {
            std::lock_guard guard(d.lock);
            // Cleared under the lock before the request is destroyed, so stop() only aborts a live
            // request.
            d.request = nullptr;
        }
        Attachment(const Attachment &) = delete;
        Attachment &operator=(const Attachment &) = delete;

        bool attached = false;

    private:
        Private &d;
    };

    // One connection; true when it gave at least one picture.
    bool session()
    {
        // The URL and login are read once per session under the lock. A change through setSource
        // reaches the thread only through its stop and play.
        HttpRequest request;
        {
            std::lock_guard guard(d.lock);
            request.setUrl(d.url);
            if (!d.userName.isEmpty())
                request.setCredentials(d.userName, d.password);
        }
        // The same seconds bound the connect and any silence while streaming.
        request.setTimeOut(d.options.stallTimeOutSeconds);
        request.setRedirects(HttpRequest::Redirects::SameHost);
        request.setProgressHandler([this](HttpRequest::Event event, qint64) {
            // Idle progress events let report() notice StatusPictures dropping when a stream goes
            // quiet without ending.
            if (event == HttpRequest::Event::Idle)
                d.report();
        });
        const Attachment attachment(d, request);
        if (!attachment.attached)
            return false;
        if (!request.send()) {
            d.failed(Fault::CannotConnect, request.errorText(), 0, request.errorCode());
            return false;
        }
        // Any status but 200 is a fault, including other 2xx statuses.
        if (request.statusCode() != 200) {
            d.failed(Fault::HttpStatus,
                     QStringLiteral("The camera answered %1 %2")
                         .arg(request.statusCode())
                         .arg(QString::fromLatin1(request.statusText())),
                     request.statusCode());
            return false;
        }
        const QByteArray boundary = MjpegStreamParser::boundaryOf(request.header("Content-Type"));
        if (boundary.isEmpty()) {
            d.failed(Fault::NoStream, QStringLiteral("The camera sent no Motion JPEG stream"));
            return false;
        }
        MjpegStreamParser parser(boundary, d.options.limits);
        // Connecting ends only once a boundary is known, so a 200 answer of another type still
        // counts as connecting.
        d.connectingSet(false);
        bool pictures = false;
        QByteArray piece;
        while (true) {
            piece.resize(0);
            // A connection that never gave a picture was no picture stream, however it ends.
            const Fault ending = pictures ? Fault::Lost : Fault::NoPictures;
            if (!request.readSome(piece, ReadPieceBytes)) {
                d.failed(ending, request.errorText(), 0, request.errorCode());
                break;
            }
            if (piece.isEmpty()) {
                d.failed(ending, QStringLiteral("The camera ended the stream"));
                break;
            }
            // feed returns how many whole pictures this piece completed. Only the last one,
            // parser.picture(), is kept and announced.
            if (parser.feed(piece) > 0) {
                pictures = true;
                d.pictureTaken(parser.picture());
            } else if (!pictures && parser.skippedParts() > 0) {
                d.partsSkippedSet();
            }
            // A closing delimiter ends the session even if the transfer stays open.
            if (parser.ended()) {
                d.failed(pictures ? Fault::Lost : Fault::NoPictures, QStringLiteral("The camera ended the stream"));
                break;
            }
        }
        return pictures;
    }

    Private &d;
};

MjpegReader::MjpegReader() : MjpegReader(Options()) {}

MjpegReader::MjpegReader(const Options &options) : d(std::make_unique<Private>(options)) {}

MjpegReader::~MjpegReader()
{
    stop();
}

void MjpegReader::setSource(const QByteArray &url, const QString &userName, const QString &password)
{
    {
        std::lock_guard guard(d->lock);
        // An unchanged source and login does nothing, so it does not reconnect.
        if (url == d->url && userName == d->userName && password == d->password)
            return;
    }
    // Captured before stop(), which clears the worker that playing() tests.
    const bool wasPlaying = playing();
    stop();
    {
        std::lock_guard guard(d->lock);
        d->url = url;
        d->userName = userName;
        d->password = password;
    }
    // Reported while stopped too, so StatusReady follows a URL being set or cleared.
    d->report();
    if (wasPlaying)
        play();
}

void MjpegReader::play()
{
    // A second play while playing does nothing. Without a source nothing starts, and playing()
    // stays false.
    if (m_worker)
        return;
    {
        std::lock_guard guard(d->lock);
        if (d->url.isEmpty())
            return;
        d->playing = true;
        // Set before the thread starts, so the status shows StatusConnecting at once.
        d->connecting = true;
        d->lastPictureAt.reset();
        d->lastError.clear();
        d->fault = Fault::None;
        d->httpStatus = 0;
        d->failedTries = 0;
    }
    d->report();
    m_worker = std::make_unique<Worker>(*d);
    m_worker->Start();
}

void MjpegReader::stop()
{
    if (!m_worker)
        return;
    {
        std::lock_guard guard(d->lock);
        // Set under the same lock the Attachment checks, so a request is either aborted here or
        // never published.
        d->stopping = true;
        if (d->request)
            d->request->abort();
    }
    // Wakes a worker waiting in sleep() between tries.
    d->wake.notify_all();
    // Destroying the worker waits for its thread to end.
    m_worker.reset();
    {
        std::lock_guard guard(d->lock);
        // Cleared only after the thread is gone. fault and lastError stay, but condition() ignores
        // them while not playing.
        d->stopping = false;
        d->playing = false;
        d->connecting = false;
        d->lastPictureAt.reset();
    }
    d->report();
}

bool MjpegReader::playing() const
{
    // Playing means a worker exists, not that pictures come.
    return m_worker != nullptr;
}

int MjpegReader::status() const
{
    std::lock_guard guard(d->lock);
    return d->statusLocked();
}

QByteArray MjpegReader::currentPicture() const
{
    std::lock_guard guard(d->lock);
    const int status = d->statusLocked();
    // Example with the 3000 ms default: a picture 4 s old has cleared StatusPictures, so an empty
    // array comes back rather than a stale frame.
    return (status & StatusPictures) && !(status & StatusConnecting) ? d->picture : QByteArray();
}

QString MjpegReader::lastError() const
{
    std::lock_guard guard(d->lock);
    return d->lastError;
}

MjpegReader::Condition MjpegReader::condition() const
{
    Condition condition;
    const Clock::time_point now = Clock::now();
    std::lock_guard guard(d->lock);
    const int status = d->statusLocked();
    // While not playing this returns a default Condition, whatever fault was last recorded.
    if (!d->playing)
        return condition;
    condition.playing = true;
    condition.failedTries = d->failedTries;
    if (d->nextTryAt)
        condition.nextTryInMs = qMax<qint64>(0, msBetween(now, *d->nextTryAt));
    // While pictures come, no fault is given even if one is recorded.
    if (status & StatusPictures)
        return condition;
    const qint64 timeOutMs = d->options.pictureTimeoutMs;
    // Connected for pictureTimeoutMs with no picture, NoPictures takes precedence over the
    // recorded fault. For example, 3000 ms gives "No picture came for 3 s", while 3500 ms rounds
    // up to 4.
    if (!d->connecting && d->connectedAt && msBetween(*d->connectedAt, now) >= timeOutMs) {
        condition.fault = Fault::NoPictures;
        condition.text = d->partsSkipped ? QStringLiteral("The camera's parts hold no whole picture")
                                         : QStringLiteral("No picture came for %1 s").arg((timeOutMs + 999) / 1000);
        return condition;
    }
    // Otherwise this is the last failed try's fault, which stays None between play and the first
    // failure.
    condition.fault = d->fault;
    condition.httpStatus = d->httpStatus;
    condition.errorCode = d->errorCode;
    condition.text = d->lastError;
    return condition;
}

void MjpegReader::setStatusHandler(StatusHandler handler)
{
    std::lock_guard guard(d->lock);
    d->handler = std::move(handler);
}

void MjpegReader::setPictureHandler(PictureHandler handler)
{
    std::lock_guard guard(d->lock);
    d->pictureHandler = std::move(handler);
}
