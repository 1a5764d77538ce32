#pragma once

#include "tests/support/LoopbackHttpServer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QSize>
#include <QString>

#include <functional>

// A network camera on 127.0.0.1 (at a free port unless one is given), on LoopbackHttpServer, for tests and (through the
// fake_network_camera program) for a person. It serves what the program asks a camera for:
//
//   /mjpg/video.mjpg                  multipart/x-mixed-replace JPEG pictures (any query accepted)
//   /axis-cgi/motion/motiondata.cgi   an endless body of motion records "group=0;level=N;threshold=20"
//   /axis-cgi/com/ptz.cgi             answers "OK"; every request's query is kept in order
//   /operator/basic.shtml             a small settings page
//
// The pictures are made once, at construction: a still scene with a mark that moves along its
// bottom for the first MovingFrames of every cycle of CycleFrames and then rests. Stream and motion
// records follow one clock, so the records' levels rise while the mark moves and fall to 0 while it
// rests. With a login set, every path asks for it (Digest). Handlers run on the server's threads;
// every accessor may be called from any thread.
class FakeNetworkCamera
{
public:
    static constexpr int CycleFrames = 40;
    static constexpr int MovingFrames = 24;

    struct Options
    {
        // 0: a free port.
        quint16 port = 0;
        QSize size{640, 480};
        int framesPerSecond = 10;
        int motionRecordsPerSecond = 4;
        // Both empty: no login asked.
        QByteArray userName;
        QByteArray password;
        // The scene's colour; cameras with different colours give different pictures.
        int hue = 210;
        // Every picture the same still scene: nothing moves.
        bool still = false;
        // Told each pan/tilt/zoom request's query, on a server thread.
        std::function<void(const QByteArray &query)> onPtz;
    };

    FakeNetworkCamera() : FakeNetworkCamera(Options()) {}
    explicit FakeNetworkCamera(const Options &options);
    ~FakeNetworkCamera();
    FakeNetworkCamera(const FakeNetworkCamera &) = delete;
    FakeNetworkCamera &operator=(const FakeNetworkCamera &) = delete;

    static QString host() { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_server.port(); }
    // "http://127.0.0.1:<port>" followed by pathAndQuery.
    QByteArray url(const QByteArray &pathAndQuery) const { return m_server.url(pathAndQuery); }

    // The picture of cycle position index (0 to CycleFrames - 1), as served.
    const QByteArray &picture(int index) const { return m_pictures.at(index); }
    // Whether the mark moves in the picture of that cycle position.
    static bool moving(int index) { return index < MovingFrames; }
    // The motion level a record reports at that cycle position.
    static int motionLevel(int index);

    // Pictures written to streams so far, over all connections.
    int picturesServed() const;
    // Motion records written so far, over all connections.
    int motionRecordsServed() const;
    // The queries of the pan/tilt/zoom requests so far, oldest first.
    QList<QByteArray> ptzRequests() const;

    LoopbackHttpServer &server() { return m_server; }

private:
    // The cycle position the camera's clock is at.
    int position() const;
    LoopbackHttpServer::Handler guarded(LoopbackHttpServer::Handler handler) const;

    const Options m_options;
    QList<QByteArray> m_pictures;
    QElapsedTimer m_clock;
    mutable QMutex m_lock;
    int m_picturesServed = 0;
    int m_motionRecordsServed = 0;
    QList<QByteArray> m_ptzRequests;
    // Last: destroyed first, so no handler outlives the fields above.
    LoopbackHttpServer m_server;
};
