#pragma once

// The non-connect alert of the main window: when the remote-access service has not been heard
// from for the configured interval ("NonConnectAlertInterval_Value" and "_Unit" of section Server;
// 0 never alerts) and e-mail alerts are on, one mail tells the owner that the camera may not be
// working. The window's one-second timer calls Check; the mail goes out on a worker, so a check
// never waits for the mail server. At most one mail is under way; a failed one is tried again
// after a minute, the pause doubling up to an hour; a sent one ends the checks for the run.
//
// Main thread only (the worker's end is reported there). The main window owns it while it owns the
// controller and frees it first: freeing waits for a mail under way, before the e-mail sender and
// the settings (both borrowed) go. Nothing from outside goes into the mail.

#include <QString>

#include <functional>
#include <memory>

class TSV_EmailSender;
class TSV_RemoteAccessSettings;
class TThread;

class TSV_NonConnectAlert
{
public:
    // Milliseconds of a monotonic clock.
    using TClock = std::function<qint64()>;

    static constexpr qint64 RetryDelayFirst = 60000;
    static constexpr qint64 RetryDelayMax = 3600000;

    // clock none: the steady clock.
    TSV_NonConnectAlert(TSV_EmailSender &sender, const TSV_RemoteAccessSettings &settings, TClock clock = TClock());
    ~TSV_NonConnectAlert();

    TSV_NonConnectAlert(const TSV_NonConnectAlert &) = delete;
    TSV_NonConnectAlert &operator=(const TSV_NonConnectAlert &) = delete;

    // One check: starts the mail when it is due and none is under way.
    void Check();
    // The alert was sent: no more checks this run.
    bool Done() const { return m_done; }
    // A mail is under way.
    bool Sending() const { return m_sending; }

    // "<~ProductName~> NON-Connect Alert" with the product tags replaced.
    static QString SubjectBuild();
    // The alert's text for an interval of value units (0 hour, 1 day, 2 week), the product tags
    // replaced; raises for another unit.
    static QString BodyBuild(quint32 value, quint8 unit);

private:
    void SendFinished(bool sent, const QString &error);

    TSV_EmailSender &m_sender;
    const TSV_RemoteAccessSettings &m_settings;
    TClock m_clock;
    std::unique_ptr<TThread> m_thread;
    bool m_done = false;
    bool m_sending = false;
    // A failed mail holds the next one off until then.
    bool m_retryPending = false;
    qint64 m_retryDue = 0;
    qint64 m_retryDelay = RetryDelayFirst;
};
