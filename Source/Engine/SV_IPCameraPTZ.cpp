/*
 * Sends pan/tilt/zoom HTTP commands to a camera from one worker thread. Send puts the command in a
 * single slot, replacing any command not yet started, so a burst ends with only the latest one
 * sent. Run waits on the condition variable, takes the slot and executes it outside the lock. The
 * destructor sets the stopping flag, drops a waiting command, aborts the request under way and
 * joins the thread.
 */
#include "Source/Engine/SV_IPCameraPTZ.h"

#include "Platform/Http/HttpRequest.h"
#include "Source/Base/SV_Logger.h"

namespace {

// A camera that answers a command slower than this is given up on.
constexpr int TimeOutSeconds = 10;
// Enough of the answer for any status text; the rest is not read.
constexpr qint64 AnswerCap = 4096;

} // namespace

TSV_IPCameraPTZ::TSV_IPCameraPTZ() : m_thread([this] { Run(); }) {}

TSV_IPCameraPTZ::~TSV_IPCameraPTZ()
{
    {
        const std::lock_guard lock(m_lock);
        m_stopping = true;
        m_waiting.reset();
        if (m_running)
            m_running->abort();
    }
    m_wake.notify_all();
    m_thread.join();
}

void TSV_IPCameraPTZ::Send(const QString &url, const QString &query, const QString &userName, const QString &password)
{
    {
        const std::lock_guard lock(m_lock);
        m_waiting = TCommand{url, query, userName, password};
    }
    m_wake.notify_all();
}

void TSV_IPCameraPTZ::Run()
{
    for (;;) {
        TCommand command;
        {
            std::unique_lock lock(m_lock);
            // The predicate guards against spurious wakes; stopping wins over a waiting command.
            m_wake.wait(lock, [this] { return m_stopping || m_waiting.has_value(); });
            if (m_stopping)
                return;
            command = std::move(*m_waiting);
            m_waiting.reset();
        }
        // Failures are logged, so one failed command does not end the thread.
        try {
            Execute(command);
        } catch (const std::exception &error) {
            Log(GlobalLogger(), QStringLiteral("Pan/tilt/zoom command failed: %1").arg(QString::fromUtf8(error.what())),
                lmtWarning);
        } catch (...) {
            Log(GlobalLogger(), QStringLiteral("Pan/tilt/zoom command failed"), lmtWarning);
        }
    }
}

void TSV_IPCameraPTZ::Execute(const TCommand &command)
{
    HttpRequest request;
    request.setUrl((command.url + u'?' + command.query).toUtf8());
    request.setCredentials(command.userName, command.password);
    request.setRedirects(HttpRequest::Redirects::SameHost);
    request.setTimeOut(TimeOutSeconds);
    {
        // Publishing the request only under the lock and only while not stopping means the
        // destructor either aborts it or Execute returns before sending.
        const std::lock_guard lock(m_lock);
        if (m_stopping)
            return;
        m_running = &request;
    }
    QByteArray answer;
    // At most AnswerCap bytes of the answer are read.
    const bool sent = request.send() && request.read(answer, AnswerCap);
    {
        const std::lock_guard lock(m_lock);
        m_running = nullptr;
        // After a stop, the result of the aborted request is not logged.
        if (m_stopping)
            return;
    }
    if (!sent)
        Log(GlobalLogger(), QStringLiteral("Pan/tilt/zoom command to %1 failed: %2").arg(command.url, request.errorText()),
            lmtWarning);
    else if (request.statusCode() < 200 || request.statusCode() > 299)
        Log(GlobalLogger(),
            QStringLiteral("Pan/tilt/zoom command to %1 answered %2").arg(command.url, QString::number(request.statusCode())),
            lmtWarning);
}
