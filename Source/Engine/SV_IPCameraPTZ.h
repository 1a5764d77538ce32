#pragma once

// Sends a network camera's pan/tilt/zoom commands (queries of its ptz.cgi) over HTTP on a thread of
// its own, so the caller never waits on the camera. One request is in flight at a time; a command
// given while one runs waits, and a newer command replaces a waiting one (a camera only needs to
// reach the last position asked for).
//
// Owned by the camera's live pane and called on the main thread. The destructor aborts the running
// request and joins the thread, so it returns at once even from a camera that stalls. The login
// is sent as credentials (Basic or Digest), never in the URL, and never logged; the camera's answer
// is read only up to a small cap and otherwise ignored. Redirects are followed only on the
// camera's host.

#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class HttpRequest;

class TSV_IPCameraPTZ
{
public:
    TSV_IPCameraPTZ();
    ~TSV_IPCameraPTZ();
    TSV_IPCameraPTZ(const TSV_IPCameraPTZ &) = delete;
    TSV_IPCameraPTZ &operator=(const TSV_IPCameraPTZ &) = delete;

    // Asks for url + "?" + query with the login; replaces a command that is still waiting.
    void Send(const QString &url, const QString &query, const QString &userName, const QString &password);

private:
    struct TCommand
    {
        QString url;
        QString query;
        QString userName;
        QString password;
    };

    void Run();
    void Execute(const TCommand &command);

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::optional<TCommand> m_waiting;
    bool m_stopping = false;
    // The running request, aborted by the destructor.
    HttpRequest *m_running = nullptr;
    std::thread m_thread;
};
