/*
 * Builds the camera's JPEG pictures once, then routes four paths on a loopback HTTP server. The
 * picture stream and the motion records take their cycle position from one clock, so a record's
 * level matches the picture served at that moment. Counters and the pan/tilt/zoom log are shared
 * with server threads under m_lock.
 */
#include "tests/support/FakeNetworkCamera.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <stdexcept>

namespace {

const QByteArray Boundary = "fakecameraframe";

// A room-like still scene in the camera's colour, with the mark at its cycle position. Shapes
// only: no fonts, so it draws without a GUI application.
QImage SceneDraw(const QSize &size, int hue, int index)
{
    QImage image(size, QImage::Format_RGB32);
    const int width = size.width();
    const int height = size.height();
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor::fromHsv(hue, 90, 150));
    painter.fillRect(0, height * 2 / 3, width, height - height * 2 / 3, QColor::fromHsv(hue, 60, 90));
    painter.fillRect(width / 8, height / 6, width / 4, height / 3, QColor::fromHsv((hue + 40) % 360, 40, 220));
    painter.fillRect(width * 5 / 8, height / 4, width / 5, height * 5 / 12, QColor::fromHsv((hue + 180) % 360, 120, 110));
    // The mark runs along the floor and rests at its end.
    const int step = qMin(index, FakeNetworkCamera::MovingFrames - 1);
    const int radius = qMax(4, height / 12);
    // The mark's centre goes from radius to width minus radius: at 640×480 the radius is 40, so
    // index 0 puts it at 40, and index 23 and later at 600.
    const int x = radius + (width - 2 * radius) * step / (FakeNetworkCamera::MovingFrames - 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 220, 40));
    painter.drawEllipse(QPoint(x, height * 5 / 6), radius, radius);
    // A tick per cycle position in the top-left corner, so that every picture differs.
    painter.setBrush(Qt::white);
    // Each index moves the tick 3 px to the right, so index 39 puts it at x = 121.
    painter.drawRect(4 + index * 3, 4, 2, 6);
    painter.end();
    return image;
}

QByteArray JpegEncode(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 85; the save fails, and this throws, when Qt has no JPEG writer.
    if (!image.save(&buffer, "JPG", 85))
        throw std::runtime_error("FakeNetworkCamera: Qt's JPEG writer is missing");
    return bytes;
}

const char SettingsPage[] = "<html><head><title>Basic setup</title></head>"
                            "<body><h1>Basic setup</h1><p>A fake network camera for tests.</p></body></html>";

} // namespace

FakeNetworkCamera::FakeNetworkCamera(const Options &options) : m_options(options), m_server(options.port)
{
    // With still, every position after 0 reuses picture 0, which is drawn with the mark at its
    // start.
    for (int index = 0; index < CycleFrames; ++index)
        m_pictures.append(index > 0 && options.still ? m_pictures.first()
                                                     : JpegEncode(SceneDraw(options.size, options.hue, index)));
    m_clock.start();

    // At 10 frames a second this is 100 ms; qMax keeps a rate of 0 from dividing by zero.
    const int pictureInterval = 1000 / qMax(1, options.framesPerSecond);
    // The picture is picked by the clock, not by the frame number passed in, so every connection
    // shows the same position at the same moment.
    const auto pictureNext = LoopbackHttpServer::multipartStream(Boundary, [this](int) {
        const int index = position();
        QMutexLocker guard(&m_lock);
        ++m_picturesServed;
        return m_pictures.at(index);
    }, -1, pictureInterval);
    m_server.route("/mjpg/video.mjpg", guarded(pictureNext));

    const int recordInterval = 1000 / qMax(1, options.motionRecordsPerSecond);
    m_server.route("/axis-cgi/motion/motiondata.cgi", guarded([this, recordInterval](LoopbackHttpServer::Exchange &exchange) {
        exchange.close();
        if (!exchange.writeHead(200, {{"Content-Type", "text/plain"}, {"Connection", "close"}}))
            return;
        for (;;) {
            // Position 5 gives level 40 + 35 % 30 = 45; position 30, at rest, gives 0.
            const QByteArray record = "group=0;level=" + QByteArray::number(motionLevel(position())) + ";threshold=20\r\n\r\n";
            if (!exchange.writeRaw(record))
                return;
            {
                QMutexLocker guard(&m_lock);
                ++m_motionRecordsServed;
            }
            if (!exchange.sleep(recordInterval))
                return;
        }
    }));

    m_server.route("/axis-cgi/com/ptz.cgi", guarded([this](LoopbackHttpServer::Exchange &exchange) {
        const QByteArray query = exchange.request().query;
        {
            QMutexLocker guard(&m_lock);
            // The query is logged before onPtz runs, and onPtz runs outside the lock, so it may
            // call the accessors.
            m_ptzRequests.append(query);
        }
        if (m_options.onPtz)
            m_options.onPtz(query);
        LoopbackHttpServer::reply({200, "OK\r\n", {{"Content-Type", "text/plain"}}})(exchange);
    }));

    m_server.route("/operator/basic.shtml",
                   guarded(LoopbackHttpServer::reply({200, SettingsPage, {{"Content-Type", "text/html"}}})));
}

FakeNetworkCamera::~FakeNetworkCamera() = default;

int FakeNetworkCamera::motionLevel(int index)
{
    // Moving positions report 40 to 69: index 0 gives 40 and index 4 gives 68.
    return moving(index) ? 40 + (index * 7) % 30 : 0;
}

int FakeNetworkCamera::picturesServed() const
{
    QMutexLocker guard(&m_lock);
    return m_picturesServed;
}

int FakeNetworkCamera::motionRecordsServed() const
{
    QMutexLocker guard(&m_lock);
    return m_motionRecordsServed;
}

QList<QByteArray> FakeNetworkCamera::ptzRequests() const
{
    QMutexLocker guard(&m_lock);
    return m_ptzRequests;
}

int FakeNetworkCamera::position() const
{
    const qint64 pictureInterval = 1000 / qMax(1, m_options.framesPerSecond);
    // After 4150 ms at 10 frames a second, 4150 / 100 = 41, and 41 % 40 gives position 1.
    return int((m_clock.elapsed() / pictureInterval) % CycleFrames);
}

LoopbackHttpServer::Handler FakeNetworkCamera::guarded(LoopbackHttpServer::Handler handler) const
{
    // The login is skipped only when both are empty; a user name alone still asks for it.
    if (m_options.userName.isEmpty() && m_options.password.isEmpty())
        return handler;
    return LoopbackHttpServer::digestAuth(m_options.userName, m_options.password, std::move(handler), "Fake camera");
}
