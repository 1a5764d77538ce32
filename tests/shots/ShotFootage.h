#pragma once

// Footage for the screenshot programs: a private home for their settings, coloured pictures that
// tell camera and time, filled into a footage tree, motion logs over periods, and a short wait for
// the widgets to settle.

#include "tests/support/FootageTree.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace ShotFootage {

// Points HOME, the XDG folders and (when asked) the private runtime folder of the message windows
// into the folder, before the application starts.
inline void SandboxEnter(const QString &folder, bool runtimeFolder = false)
{
    qputenv("HOME", folder.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (folder + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (folder + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (folder + QStringLiteral("/cache")).toLocal8Bit());
    if (!runtimeFolder)
        return;
    const QString runtime = folder + QStringLiteral("/run");
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A JPEG (320 x 240 unless told) in the camera's colour with its number, the time and a round ball
// that moves with it.
inline QByteArray Picture(int camera, const QDateTime &time, const QSize &size = QSize(320, 240))
{
    static const QColor colours[] = {QColor(40, 90, 160), QColor(150, 60, 40), QColor(50, 130, 70)};
    QImage image(size, QImage::Format_RGB32);
    image.fill(colours[(camera - 1) % 3]);
    const double scale = size.width() / 320.0;
    QPainter canvas(&image);
    canvas.setPen(Qt::white);
    QFont font = canvas.font();
    font.setPixelSize(int(28 * scale));
    canvas.setFont(font);
    canvas.drawText(image.rect(), Qt::AlignCenter,
                    QStringLiteral("Camera %1\n%2").arg(camera).arg(time.toString(QStringLiteral("hh:mm:ss"))));
    // A moving ball, so that the frames differ.
    const int x = int(time.time().second() * 5) % 300;
    canvas.setBrush(Qt::yellow);
    canvas.drawEllipse(QPointF((10 + x) * scale, size.height() * 5 / 6.0), 12 * scale, 12 * scale);
    canvas.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return bytes;
}

// A picture of each camera every stepSeconds from from to to.
inline void Fill(FootageTree &tree, const QList<int> &cameras, const QDateTime &from, const QDateTime &to,
                 int stepSeconds, const QSize &size = QSize(320, 240))
{
    for (QDateTime time = from; time <= to; time = time.addSecs(stepSeconds))
        for (const int camera : cameras)
            tree.add(camera, time.addMSecs(camera * 10), Picture(camera, time, size));
}

// Motion levels every 30 seconds through the periods.
inline void MotionLog(FootageTree &tree, int camera, const QDate &day, const QList<QPair<QTime, QTime>> &periods)
{
    QList<QPair<QTime, int>> levels;
    for (const auto &[from, to] : periods)
        for (QTime time = from; time < to; time = time.addSecs(30))
            levels.append({time, 10 + (time.minute() * 7 + time.second() + camera * 13) % 80});
    tree.motionLogAdd(camera, day, levels);
}

inline void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
}

} // namespace ShotFootage
