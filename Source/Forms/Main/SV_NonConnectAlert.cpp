/*
 * Sends the non-connect e-mail on a worker thread and tracks it with the alert's flags. Check is
 * called repeatedly. It returns while a mail is done or still sending, and otherwise starts a
 * worker once the service has not been heard from recently and mail is enabled. The worker's end
 * calls SendFinished, which either ends all checks or schedules a retry with a doubling pause.
 */
#include "Source/Forms/Main/SV_NonConnectAlert.h"

#include "Platform/Threads/Thread.h"
#include "Source/Alerts/SV_Email.h"
#include "Source/Base/SV_Global.h"
#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/PictoLink/PL_CommandListener.h"
#include "xuLib/Common/StringExt.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <chrono>

namespace {

// Sends the one mail and ends; its end is reported on the main thread.
class TSV_NonConnectAlertThread : public TThread
{
public:
    TSV_NonConnectAlertThread(TSV_EmailSender &sender, const QString &subject, const QString &body)
        : m_sender(sender), m_subject(subject), m_body(body)
    {
    }
    ~TSV_NonConnectAlertThread() override
    {
        // Terminate followed by WaitFor means a worker is never freed while it is still running.
        Terminate();
        WaitFor();
    }

    bool Sent() const { return m_sent; }
    const QString &Error() const { return m_error; }

protected:
    // TestMessageSend fills m_error when it fails. The result is read back through the termination
    // callback.
    void Execute() override { m_sent = m_sender.TestMessageSend(m_subject, m_body, m_error); }

private:
    TSV_EmailSender &m_sender;
    const QString m_subject;
    const QString m_body;
    bool m_sent = false;
    QString m_error;
};

QString ProductTagsReplace(const QString &text)
{
    QStringList tags;
    ProductTagsGet(tags);
    return TagsReplace(text, tags);
}

qint64 SteadyClockMs()
{
    // A monotonic clock, so changes to the wall clock do not move the retry time.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TSV_NonConnectAlert::TSV_NonConnectAlert(TSV_EmailSender &sender, const TSV_RemoteAccessSettings &settings,
                                         TClock clock)
    : m_sender(sender), m_settings(settings), m_clock(clock ? std::move(clock) : TClock(&SteadyClockMs))
{
}

TSV_NonConnectAlert::~TSV_NonConnectAlert()
{
    // The mail under way finishes with the sender still there.
    if (m_thread)
        m_thread->WaitFor();
}

void TSV_NonConnectAlert::Check()
{
    if (m_done || m_sending)
        return;
    // Reached only when no mail is sending, so the previous worker has already reported its end.
    // Freeing it joins its thread.
    m_thread.reset();
    if (TPL_CommandListener::ServerContactRecent(m_settings.NonConnectAlertValue(), m_settings.NonConnectAlertUnit()))
        return;
    if (!m_sender.Enabled())
        return;
    // After a failure, checks before m_retryDue do nothing, even once the interval has passed.
    if (m_retryPending && m_clock() < m_retryDue)
        return;
    auto thread = std::make_unique<TSV_NonConnectAlertThread>(
        m_sender, SubjectBuild(), BodyBuild(m_settings.NonConnectAlertValue(), m_settings.NonConnectAlertUnit()));
    thread->OnTerminateSet([this](TThread *sender) {
        const auto *finished = static_cast<const TSV_NonConnectAlertThread *>(sender);
        SendFinished(finished->Sent(), finished->Error());
    });
    // Set before Start, so that a check arriving while the mail is under way returns at the top.
    m_sending = true;
    thread->Start();
    m_thread = std::move(thread);
}

void TSV_NonConnectAlert::SendFinished(bool sent, const QString &error)
{
    m_sending = false;
    if (sent) {
        m_done = true;
        return;
    }
    m_retryPending = true;
    // For example, on the first failure the next try is due 60000 ms later and the log says 60 s.
    // The pause then goes 120, 240, 480, 960, 1920 s, and is capped at 3600 s because 3840 would
    // exceed RetryDelayMax.
    m_retryDue = m_clock() + m_retryDelay;
    Log(GlobalLogger(),
        QStringLiteral("The non-connect alert was not sent (next try in %1 s): %2").arg(m_retryDelay / 1000).arg(error),
        lmtWarning);
    m_retryDelay = qMin(m_retryDelay * 2, RetryDelayMax);
}

QString TSV_NonConnectAlert::SubjectBuild()
{
    return ProductTagsReplace(QStringLiteral("<~ProductName~> NON-Connect Alert"));
}

QString TSV_NonConnectAlert::BodyBuild(quint32 value, quint8 unit)
{
    QString unitText;
    switch (unit) {
    case 0: unitText = QStringLiteral("hour"); break;
    case 1: unitText = QStringLiteral("day"); break;
    case 2: unitText = QStringLiteral("week"); break;
    default: throw ENotHandledCaseExpression(unit);
    }
    // The plural follows value > 1. Value 2 with unit 2 gives "2 weeks", value 1 with unit 1 gives
    // "1 day", and value 0 gives "0 hour".
    const QString body = QStringLiteral("Your <~ProductName~> Camera has not been \"Connected\" for more than ") +
                         QString::number(value) + u' ' + unitText + (value > 1 ? QStringLiteral("s") : QString()) +
                         QStringLiteral(" time period, It may NOT be functioning.") +
                         QStringLiteral(" Please Check your computer that is recording your camera.");
    return ProductTagsReplace(body);
}
