#pragma once

#include "Platform/Threads/Thread.h"
#include "xuLib/Common/WinInetExt.h"

#include <QString>

#include <memory>

// Base of the command listener and of the post threads: log lines go, prefixed with the class
// name and ": ", to the dated named logs "CommandListenerInfo" and "CommandListenerError".
class TPL_ClientThread : public TThread
{
public:
    virtual QString ClassName() const = 0;

    void LogInfo(const QString &text) const;
    void LogError(const QString &text) const;
};

// A client thread that makes one HTTP connection object for its request. Its requests carry the
// account's token, so redirects are followed only to ServiceAddressAcceptable's addresses.
class TPL_ClientHttpThread : public TPL_ClientThread
{
protected:
    // A fresh connection, owned by the thread until Execute ends.
    TWIHttpConnection &HttpConnectionCreate();
    void HttpConnectionFree() { m_http.reset(); }

private:
    std::unique_ptr<TWIHttpConnection> m_http;
};
