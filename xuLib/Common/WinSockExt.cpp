#include "xuLib/Common/WinSockExt.h"

#include "xuLib/Common/InitializationsExt.h"

#include <curl/curl.h>

#include <csignal>

namespace {

// A failure here goes unnoticed: the first transfer reports it.
void WinSockStartup()
{
    std::signal(SIGPIPE, SIG_IGN);
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

void WinSockCleanup()
{
    curl_global_cleanup();
}

} // namespace

void WinSockExtRegister()
{
    InitializeItemRegister(WinSockStartup, QStringLiteral("Final"));
    FinalizeItemRegister(WinSockCleanup, QString());
}
