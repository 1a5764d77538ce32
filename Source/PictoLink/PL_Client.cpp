/*
 * Writes each client thread's log lines to its named logs, prefixed with the class name. Also
 * makes each HTTP thread's single connection object, whose redirects pass through
 * ServiceAddressAcceptable.
 */
#include "Source/PictoLink/PL_Client.h"

#include "Source/Base/SV_Logger.h"
#include "Source/PictoLink/PL_CommandListener.h"

void TPL_ClientThread::LogInfo(const QString &text) const
{
    NamedLogWrite(ClassName() + QStringLiteral(": ") + text, QStringLiteral("CommandListenerInfo"), true);
}

void TPL_ClientThread::LogError(const QString &text) const
{
    NamedLogWrite(ClassName() + QStringLiteral(": ") + text, QStringLiteral("CommandListenerError"), true);
}

TWIHttpConnection &TPL_ClientHttpThread::HttpConnectionCreate()
{
    // Assigning replaces any connection an earlier call made and frees it, so only one exists per
    // thread.
    m_http = std::make_unique<TWIHttpConnection>();
    // Every request of these threads carries the account's token.
    m_http->Redirects = wirChecked;
    m_http->RedirectCheck = ServiceAddressAcceptable;
    return *m_http;
}
