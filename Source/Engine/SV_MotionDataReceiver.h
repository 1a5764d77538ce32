#pragma once

#include "Platform/Threads/Thread.h"
#include "Source/Engine/SV_MotionDataParser.h"
#include "xuLib/Common/WinInetExt.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// The waits between reconnections of a receiver.
struct TSV_MotionDataBackOff
{
    qint64 FirstMs = 1000;
    qint64 MaxMs = 60000;
};

// Holds a network camera's motion data open (an endless HTTP response) on a thread of its own,
// reads it 48 bytes at a time and hands the level of every record to `OnLevel` on this thread.
// Every status line goes to the dated named log "MotionReceiver"; nothing is shown to the user.
//
// Connecting takes up to three tries: a failure of the HTTP layer or a 503 or 409 answer uses one;
// any other answer but 200, or the third failure, ends the receiver with its text in the log, and
// `OnEnded` tells its owner (on this thread). A stream that ends or breaks is connected again with
// a fresh budget, after a wait that doubles from BackOff.FirstMs up to BackOff.MaxMs and starts
// again once a record came. The login is sent as credentials (Basic or Digest), never in the URL,
// and never logged; redirects are followed only on the camera's host. The stream is outside input: the parser caps records and skips levels outside
// 0 to 255. The first skipped record is logged; later ones are counted, and the count is logged at
// most once per SkippedLogIntervalMs (on the receiver's clock) and when the receiver ends, so a faulty
// camera cannot flood the log.
//
// Created suspended by its detector, which owns it, starts it, stops it and frees it; the receiver
// never frees itself. `Stop` may be called from any thread and returns at once: it closes the
// running request and cuts a wait short, so the thread ends promptly even from a stalled camera.
class TSV_MotionDataReceiver : public TThread
{
public:
    using TBackOff = TSV_MotionDataBackOff;
    using TLevelEvent = std::function<void(std::uint8_t level)>;
    using TEndedEvent = std::function<void(TSV_MotionDataReceiver &receiver)>;
    // Monotonic milliseconds; called on the receiver's thread.
    using TClock = std::function<qint64()>;

    static constexpr qint64 ChunkSize = 48;
    static constexpr qint64 SkippedLogIntervalMs = 60000;
    static inline const QString LogName = QStringLiteral("MotionReceiver");

    // The monotonic clock of the system.
    static TClock SystemClock();

    TSV_MotionDataReceiver(const QString &host, int port, const QString &userName, const QString &password,
                           const TBackOff &backOff = TBackOff(), TClock clock = SystemClock());
    // Stops the thread and waits for it.
    ~TSV_MotionDataReceiver() override;

    // Set before Start.
    TLevelEvent OnLevel;
    TEndedEvent OnEnded;

    void Stop();

    // The text a status other than 200 ends the receiver with.
    static QString StatusTextGet(int status);

protected:
    void Execute() override;

private:
    // Connects; false when stopped meanwhile. A fatal failure raises.
    bool Connect(const QString &url);
    // Reads until the stream ends or breaks or the thread is stopped; true when a record came.
    bool Read();
    // Sends the GET with the running request published for Stop.
    void RequestSend(const QString &url);
    // Waits, unless stopped meanwhile.
    void Sleep(qint64 milliseconds);
    void StatusLog(const QString &text);
    // A record the parser skipped: logged when it is the first, else counted.
    void SkippedLog(const QString &text);
    void SkippedCountLog();

    const QString m_host;
    const int m_port;
    const TBackOff m_backOff;
    const TClock m_clock;
    bool m_skippedAny = false;
    qint64 m_skipped = 0;          // skipped records not logged yet
    qint64 m_skippedLoggedAt = 0;  // clock time of the last line about skipped records
    std::unique_ptr<TWIHttpConnection> m_connection;
    TSV_MotionDataParser m_parser;
    std::mutex m_lock;
    std::condition_variable m_wake;
    TWIHandle m_request; // guarded by m_lock: the running request, for Stop to close
};
