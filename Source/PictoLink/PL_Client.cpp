#include "Source/PictoLink/PL_Client.h"

#include "Source/Base/SV_Logger.h"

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
    m_http = std::make_unique<TWIHttpConnection>();
    return *m_http;
}
