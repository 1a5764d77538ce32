/*
 * Runs the connect, read and wait loop of one motion-data stream on its own thread. Execute builds
 * the URL once, then repeatedly clears the parser, connects with a bounded number of tries, reads
 * until the stream ends and sleeps a growing back-off; a raised error ends the loop. Stop works
 * across threads through m_lock: RequestSend publishes each request handle under it, and Stop
 * closes that handle and wakes Sleep under it. Skipped records reach the log through SkippedLog
 * and SkippedCountLog, rate-limited by the injected clock.
 */
#include "Source/Engine/SV_MotionDataReceiver.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Engine/SV_IPCameraAddress.h"

#include <chrono>

namespace {

constexpr int ConnectAttempts = 3;
// The longest part of an out-of-range value that is logged.
constexpr qsizetype LoggedValueLength = 32;

} // namespace

// Milliseconds of the steady clock since its epoch, so only differences between two readings mean
// anything.
TSV_MotionDataReceiver::TClock TSV_MotionDataReceiver::SystemClock()
{
    return [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
}

TSV_MotionDataReceiver::TSV_MotionDataReceiver(const QString &host, int port, const QString &userName,
                                               const QString &password, const TBackOff &backOff, TClock clock)
    : m_host(host), m_port(port), m_backOff(backOff), m_clock(std::move(clock)),
      m_connection(std::make_unique<TWIHttpConnection>())
{
    m_connection->UserName = userName;
    m_connection->Password = password;
    m_connection->Redirects = wirSameHost;
}

TSV_MotionDataReceiver::~TSV_MotionDataReceiver()
{
    Stop();
    WaitFor();
}

void TSV_MotionDataReceiver::Stop()
{
    // Terminated is set before the lock is taken, so a RequestSend that publishes its handle after
    // this sees it and closes the handle itself.
    Terminate();
    std::lock_guard guard(m_lock);
    WIHandleClose(m_request);
    m_wake.notify_all();
}

QString TSV_MotionDataReceiver::StatusTextGet(int status)
{
    switch (status) {
    case 204: return QStringLiteral("Motion window is not defined");
    case 400: return QStringLiteral("The request had bad syntax or was inherently impossible to be satisfied");
    case 401: return QStringLiteral("The request requires user authentication or the authorization has been refused");
    case 404: return QStringLiteral("The server has not found anything matching the request");
    case 409: return QStringLiteral("The request could not be completed due to a conflict with the current state of the resource");
    case 500: return QStringLiteral("The server encountered an unexpected condition that prevented it from fulfilling the request");
    case 503: return QStringLiteral("Service Unavailable");
    default: return QStringLiteral("Can not connect to IP Camera");
    }
}

void TSV_MotionDataReceiver::Execute()
{
    try {
        const QString url = IPCameraURLMake(m_host, m_port, SV_IPCameraPath::MotionData);
        // Counts back-off sleeps since the last stream that carried a record.
        int waits = 0;
        while (!Terminated()) {
            m_parser.Clear();
            if (!Connect(url))
                break;
            // A stream that carried a record resets the back-off, so the next wait is FirstMs
            // again.
            if (Read())
                waits = 0;
            if (Terminated())
                break;
            // A camera that accepts and drops the connection must not be asked again at once.
            qint64 wait = m_backOff.FirstMs;
            // Doubles once per earlier wait until MaxMs is reached: with 1000 and 60000, waits of
            // 0, 1 and 2 give 1000, 2000 and 4000 ms, and waits of 6 give 64000, cut to 60000
            // below.
            for (int i = 0; i < waits && wait < m_backOff.MaxMs; ++i)
                wait *= 2;
            ++waits;
            Sleep(qMin(wait, m_backOff.MaxMs));
        }
        m_connection->RequestClose();
    } catch (...) {
        // Any error raised by Connect or Read ends the receiver here; OnEnded is called only on
        // this path, not after a Stop.
        m_connection->RequestClose();
        const QString message = ExceptionMessage(std::current_exception());
        if (Terminated()) {
            StatusLog(QStringLiteral("Error message won't be shown, thread is terminated"));
        } else {
            StatusLog(QStringLiteral("Showing error message to user: ") + message);
            Synchronize([&message] { NamedLogWrite(QStringLiteral("Motion data receiver error: ") + message, LogName, true); });
            StatusLog(QStringLiteral("Message closed"));
        }
        if (OnEnded) {
            try {
                OnEnded(*this);
            } catch (...) {
                StatusLog(ExceptionMessage(std::current_exception()));
            }
        }
        StatusLog(QStringLiteral("Self.Free called"));
    }
    // Logs any count of skipped records still held back before the thread ends.
    SkippedCountLog();
    StatusLog(QStringLiteral("Execute finished"));
}

bool TSV_MotionDataReceiver::Connect(const QString &url)
{
    int attempts = ConnectAttempts;
    while (!Terminated()) {
        StatusLog(QStringLiteral("Connecting..."));
        try {
            RequestSend(url);
        } catch (const EWIError &) {
            // The third failed send is raised to Execute and ends the receiver.
            if (--attempts <= 0)
                throw;
            continue;
        }
        StatusLog(QStringLiteral("Connected"));
        const int status = m_connection->StatusCodeGet();
        --attempts;
        if (status == 200)
            return true;
        // A 503 or 409 is retried at once, with no wait, while attempts remain; any other status
        // ends the receiver with its text.
        if ((status == 503 || status == 409) && attempts > 0)
            continue;
        throw Exception(StatusTextGet(status));
    }
    return false;
}

void TSV_MotionDataReceiver::RequestSend(const QString &url)
{
    m_connection->RequestOpen(wimGet, url);
    {
        std::lock_guard guard(m_lock);
        m_request = m_connection->RequestHandleGet();
        // Stop may have come before the request existed.
        if (Terminated())
            WIHandleClose(m_request);
    }
    m_connection->RequestSend(QByteArray(), QString());
}

bool TSV_MotionDataReceiver::Read()
{
    bool records = false;
    // Overflow alone does not count as a record, so a stream of only over-long records keeps the
    // back-off growing.
    const auto onRecord = [this, &records](const TSV_MotionDataParser::TRecord &record) {
        switch (record.Kind) {
        case TSV_MotionDataParser::TRecordKind::Level:
            records = true;
            if (OnLevel)
                OnLevel(std::uint8_t(record.Level));
            break;
        case TSV_MotionDataParser::TRecordKind::NoLevel:
            records = true;
            break;
        case TSV_MotionDataParser::TRecordKind::OutOfRange:
            records = true;
            SkippedLog(QStringLiteral("Motion level out of range skipped: ") + record.ValueText.left(LoggedValueLength));
            break;
        case TSV_MotionDataParser::TRecordKind::Overflow:
            SkippedLog(QStringLiteral("Motion data record too long, skipped"));
            break;
        }
    };
    while (!Terminated()) {
        QByteArray chunk;
        try {
            chunk = m_connection->ResponseRead(ChunkSize);
        } catch (const EWIError &error) {
            // A read that fails because Stop closed the request is not logged.
            if (!Terminated())
                StatusLog(QStringLiteral("Motion data read failed: ") + error.message());
            return records;
        }
        // An empty read is taken as the end of the stream.
        if (chunk.isEmpty()) {
            StatusLog(QStringLiteral("No motion data retrieved"));
            return records;
        }
        m_parser.Feed(chunk, onRecord);
    }
    return records;
}

void TSV_MotionDataReceiver::Sleep(qint64 milliseconds)
{
    std::unique_lock guard(m_lock);
    // The predicate makes a Stop that came before the wait end it at once, and sends a spurious
    // wake-up back to waiting.
    m_wake.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return Terminated(); });
}

void TSV_MotionDataReceiver::StatusLog(const QString &text)
{
    NamedLogWrite(text, LogName, true);
}

void TSV_MotionDataReceiver::SkippedLog(const QString &text)
{
    // The first skipped record is logged in full and starts the interval: with 60000 ms, later
    // records at 1 to 59999 ms are only counted, and one at 60000 ms logs the count and starts a
    // new interval.
    if (!m_skippedAny) {
        m_skippedAny = true;
        m_skippedLoggedAt = m_clock();
        StatusLog(text);
        return;
    }
    ++m_skipped;
    if (m_clock() - m_skippedLoggedAt >= SkippedLogIntervalMs)
        SkippedCountLog();
}

void TSV_MotionDataReceiver::SkippedCountLog()
{
    if (m_skipped == 0)
        return;
    StatusLog(QStringLiteral("%1 more motion data records skipped (level out of range or record too long)").arg(m_skipped));
    m_skipped = 0;
    m_skippedLoggedAt = m_clock();
}
