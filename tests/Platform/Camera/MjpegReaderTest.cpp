/*
 * Tests MjpegReader against a loopback HTTP server that serves multipart JPEG streams. The tests
 * check that pictures equal the served bytes, that each new picture is announced once and in
 * order, that awkward framing still yields whole pictures, the digest login, the status sequence
 * through failed tries and stalls, reconnection after a stream ends or breaks, and that stop
 * returns promptly. Each picture is a fake JPEG whose fourth byte holds its index, so a test can
 * tell which picture it saw. Status is a bit set of Ready, Connecting and Pictures, and StatusLog
 * records each reported status under a mutex because the reader reports from its own thread.
 */
#include "Platform/Camera/MjpegReader.h"

#include "tests/support/EventWait.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QList>

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>

using Server = LoopbackHttpServer;

namespace {

constexpr int Ready = MjpegReader::StatusReady;
constexpr int Pictures = MjpegReader::StatusPictures;
constexpr int Connecting = MjpegReader::StatusConnecting;

QByteArray picture(int index)
{
    // Two start bytes, 2000 filler letters and two end bytes make 2004 bytes; the filler letter
    // cycles with index % 26, and byte 3 is overwritten with the index, so picture(2) has 'C'
    // filler and byte 3 equal to 2.
    QByteArray bytes = "\xFF\xD8" + QByteArray(2000, char('A' + index % 26)) + "\xFF\xD9";
    bytes[3] = char(index);
    return bytes;
}

QByteArray part(const QByteArray &data, bool withLength = true)
{
    // With withLength false the part carries no length, so the reader must find the picture's end
    // from the next boundary.
    return LoopbackHttpServer::partBytes("frame", "image/jpeg", data, withLength);
}

const Server::Headers StreamHeaders = {{"Content-Type", "multipart/x-mixed-replace; boundary=frame"},
                                       {"Connection", "close"}};

// A stream written in the given pieces, a little apart, then left open without another byte.
Server::Handler piecesThenStall(const QList<QByteArray> &pieces, std::atomic<bool> *written = nullptr)
{
    // The pieces are written 20 ms apart so each tends to arrive in its own read; a failed write
    // or sleep ends the handler early, and after the last piece the connection is held open
    // without more data.
    return [pieces, written](Server::Exchange &exchange) {
        exchange.close();
        if (!exchange.writeHead(200, StreamHeaders))
            return;
        for (const QByteArray &piece : pieces) {
            if (!exchange.writeRaw(piece) || !exchange.sleep(20))
                return;
        }
        if (written)
            *written = true;
        exchange.stall();
    };
}

Server::Handler endlessStream()
{
    return Server::multipartStream("frame", picture, -1, 30);
}

// Tries again 50 ms after each try started.
MjpegReader::Options quickOptions()
{
    MjpegReader::Options options;
    // Because the one step's limit is the largest qint64, the 50 ms delay applies however long the
    // reader has been trying.
    options.schedule = ReconnectSchedule({{std::numeric_limits<qint64>::max(), 50}});
    return options;
}

// The statuses a reader reported, in order. The reader reports from its thread and when it stops
// (also in its destructor), so the list is shared with the handler and outlives the log.
class StatusLog
{
public:
    explicit StatusLog(MjpegReader &reader)
    {
        reader.setStatusHandler([shared = m_shared](int status) {
            std::lock_guard guard(shared->lock);
            shared->statuses.append(status);
        });
    }

    QList<int> statuses() const
    {
        std::lock_guard guard(m_shared->lock);
        return m_shared->statuses;
    }

private:
    struct Shared
    {
        std::mutex lock;
        QList<int> statuses;
    };
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

} // namespace

TEST(MjpegReader, PicturesAreTheServedBytesWhileTheyArrive)
{
    Server server;
    server.route("/video.mjpg", endlessStream());
    MjpegReader reader(quickOptions());
    // Before a source is set the status is 0, and play has no effect.
    EXPECT_EQ(reader.status(), 0);
    reader.play();
    EXPECT_FALSE(reader.playing());
    reader.setSource(server.url("/video.mjpg"), QString(), QString());
    EXPECT_EQ(reader.status(), Ready);
    reader.play();
    ASSERT_TRUE(EventWait::Until([&] { return !reader.currentPicture().isEmpty(); }));
    const QByteArray shown = reader.currentPicture();
    // Reading the index as uchar keeps it non-negative before the expected picture is rebuilt from
    // it.
    EXPECT_EQ(shown, picture(uchar(shown.at(3))));
    EXPECT_EQ(reader.status(), Ready | Pictures);
    EXPECT_TRUE(reader.lastError().isEmpty());
    reader.stop();
    EXPECT_FALSE(reader.playing());
    EXPECT_EQ(reader.status(), Ready);
    // Stopping clears both the current picture and the Pictures bit.
    EXPECT_TRUE(reader.currentPicture().isEmpty());
}

TEST(MjpegReader, EachNewPictureIsAnnouncedOnceWhenItIsTheCurrentOne)
{
    Server server;
    QList<QByteArray> pieces;
    for (int i = 0; i < 5; ++i)
        pieces.append(part(picture(i)));
    server.route("/video.mjpg", piecesThenStall(pieces));
    MjpegReader reader(quickOptions());
    std::mutex lock;
    QList<QByteArray> announced;
    reader.setPictureHandler([&] {
        // The handler reads currentPicture itself, so each announcement is checked against the
        // picture that is current at that moment.
        const QByteArray current = reader.currentPicture();
        std::lock_guard guard(lock);
        announced.append(current);
    });
    reader.setSource(server.url("/video.mjpg"), QString(), QString());
    reader.play();
    const QList<QByteArray> expected = {picture(0), picture(1), picture(2), picture(3), picture(4)};
    const auto seen = [&] {
        std::lock_guard guard(lock);
        return announced;
    };
    ASSERT_TRUE(EventWait::Until([&] {
        const QList<QByteArray> pictures = seen();
        return !pictures.isEmpty() && pictures.last() == expected.last();
    }));
    reader.stop();
    // In order and none twice; pictures that came in one read are one announcement of the newest.
    qsizetype previous = -1;
    // Each announced picture's index must be greater than the one before it.
    for (const QByteArray &bytes : seen()) {
        const qsizetype index = expected.indexOf(bytes);
        EXPECT_GT(index, previous);
        previous = index;
    }
}

TEST(MjpegReader, KeepsTheLastWholePictureOfAnAwkwardStream)
{
    const QByteArray first = part(picture(1));
    const QByteArray third = part(picture(3));
    struct Case { const char *what; QList<QByteArray> pieces; };
    const Case cases[] = {
        {"boundary split across writes", {first.left(4), first.mid(4) + "--fr", part(picture(2)).mid(4)}},
        {"parts without a length", {part(picture(1), false), part(picture(2), false), "--frame\r\n"}},
        {"cut part", {first, part(picture(2)), third.left(third.size() / 2)}},
    };
    for (const Case &c : cases) {
        Server server;
        std::atomic<bool> written = false;
        server.route("/video.mjpg", piecesThenStall(c.pieces, &written));
        MjpegReader reader(quickOptions());
        reader.setSource(server.url("/video.mjpg"), QString(), QString());
        reader.play();
        ASSERT_TRUE(EventWait::Until([&] { return written.load() && reader.currentPicture() == picture(2); })) << c.what;
        // After all pieces are written, waiting a further 100 ms shows the picture does not change
        // to a partial or a later one.
        EventWait::For(100);
        EXPECT_EQ(reader.currentPicture(), picture(2)) << c.what;
        EXPECT_EQ(reader.status(), Ready | Pictures) << c.what;
    }
}

TEST(MjpegReader, DigestLoginIsSentAsCredentialsOnly)
{
    Server server;
    server.route("/video.mjpg", Server::digestAuth("root", "s3cret", endlessStream()));
    MjpegReader reader(quickOptions());
    reader.setSource(server.url("/video.mjpg"), QString(), QString());
    reader.play();
    // With no credentials every try is refused; two requests show it tried again while staying in
    // Connecting, with the 401 in lastError.
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(reader.status(), Ready | Connecting);
    EXPECT_TRUE(reader.currentPicture().isEmpty());
    EXPECT_TRUE(reader.lastError().contains("401")) << reader.lastError().toStdString();

    // Setting a new source while playing keeps the reader playing, now with the credentials.
    reader.setSource(server.url("/video.mjpg"), "root", "s3cret");
    EXPECT_TRUE(reader.playing());
    ASSERT_TRUE(EventWait::Until([&] { return !reader.currentPicture().isEmpty(); }));
    EXPECT_EQ(reader.status(), Ready | Pictures);
    reader.stop();
    bool answered = false;
    for (const Server::Request &request : server.requests()) {
        EXPECT_EQ(request.path, "/video.mjpg");
        EXPECT_TRUE(request.query.isEmpty());
        // The password never appears in any Authorization header, and at least one request carries
        // a Digest answer.
        EXPECT_FALSE(request.header("Authorization").contains("s3cret"));
        answered = answered || request.header("Authorization").startsWith("Digest ");
    }
    EXPECT_TRUE(answered);
}

TEST(MjpegReader, ConnectingLastsThroughFailedTries)
{
    // Outlive the server, whose threads run the handler.
    std::atomic<int> tries = 0;
    const Server::Handler stream = endlessStream();
    Server server;
    server.route("/video.mjpg", [&](Server::Exchange &exchange) {
        if (++tries <= 2)
            Server::reply({503, "busy"})(exchange);
        else
            stream(exchange);
    });
    MjpegReader reader(quickOptions());
    reader.setSource(server.url("/video.mjpg"), QString(), QString());
    StatusLog log(reader);
    reader.play();
    ASSERT_TRUE(EventWait::Until([&] { return reader.status() == (Ready | Pictures); }));
    reader.stop();
    EXPECT_EQ(tries.load(), 3);
    // The two failed tries add no entries of their own, so Connecting lasts through them.
    EXPECT_EQ(log.statuses(), (QList<int>{Ready | Connecting, Ready, Ready | Pictures, Ready}));
}

TEST(MjpegReader, StalledStreamDropsThePicturesBitAndGivesNoPicture)
{
    Server server;
    server.route("/video.mjpg", piecesThenStall({part(picture(1)), part(picture(2))}));
    MjpegReader::Options options = quickOptions();
    // With no new picture for 500 ms, the reader drops the Pictures bit and clears the picture
    // without opening a new request.
    options.pictureTimeoutMs = 500;
    MjpegReader reader(options);
    reader.setSource(server.url("/video.mjpg"), QString(), QString());
    StatusLog log(reader);
    reader.play();
    ASSERT_TRUE(EventWait::Until([&] { return reader.currentPicture() == picture(2); }));
    // The drop is reported while the stream stays silent, not only when it is polled.
    ASSERT_TRUE(EventWait::Until([&] { return log.statuses().endsWith(Ready); }));
    EXPECT_EQ(reader.status(), Ready);
    EXPECT_TRUE(reader.currentPicture().isEmpty());
    EXPECT_EQ(log.statuses(), (QList<int>{Ready | Connecting, Ready, Ready | Pictures, Ready}));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(MjpegReader, ReconnectsWhenTheStreamEndsOrBreaks)
{
    Server::Reply cut(200, part(picture(1)) + part(picture(2)), StreamHeaders);
    // The connection is cut 100 bytes before the end of the second part.
    cut.closeAfter = cut.body.size() - 100;
    struct Case { const char *what; Server::Handler handler; };
    const Case cases[] = {
        {"clean end", Server::multipartStream("frame", picture, 1)},
        {"cut body", Server::reply(cut)},
    };
    for (const Case &c : cases) {
        Server server;
        server.route("/video.mjpg", c.handler);
        MjpegReader reader(quickOptions());
        reader.setSource(server.url("/video.mjpg"), QString(), QString());
        reader.play();
        // Three requests show the reader connected again at least twice after the stream ended or
        // broke, and lastError records why.
        EXPECT_TRUE(server.waitForRequests(3)) << c.what;
        EXPECT_FALSE(reader.lastError().isEmpty()) << c.what;
    }
}

TEST(MjpegReader, StopReturnsWithinASecondFromAStalledCamera)
{
    Server::Reply stalled(200, "", StreamHeaders);
    stalled.stallAfterHead = true;
    MjpegReader::Options waiting = quickOptions();
    // A ten-minute wait between tries ensures the reader is idle, waiting to try again, when stop
    // is called.
    waiting.schedule = ReconnectSchedule({{std::numeric_limits<qint64>::max(), 10 * 60 * 1000}});
    struct Case { const char *what; Server::Handler handler; MjpegReader::Options options; };
    const Case cases[] = {
        {"no part after the head", Server::reply(stalled), quickOptions()},
        {"stalled in a part", piecesThenStall({part(picture(1)), part(picture(2)).left(100)}), quickOptions()},
        {"waiting to try again", Server::reply({503, "busy"}), waiting},
    };
    for (const Case &c : cases) {
        Server server;
        server.route("/video.mjpg", c.handler);
        MjpegReader reader(c.options);
        reader.setSource(server.url("/video.mjpg"), QString(), QString());
        reader.play();
        ASSERT_TRUE(server.waitForRequests(1)) << c.what;
        // The 200 ms wait lets the reader reach the stalled or waiting state before stop is timed.
        EventWait::For(200);
        QElapsedTimer timer;
        timer.start();
        reader.stop();
        EXPECT_LT(timer.elapsed(), 1000) << c.what;
        EXPECT_EQ(reader.status(), Ready) << c.what;
    }
}
