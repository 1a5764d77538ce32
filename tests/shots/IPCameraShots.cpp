// Screenshots of a network camera for a developer to look at: its live pane playing a stream from a
// loopback camera, and the "Add Network Camera" dialog, each saved as a PNG.
//
//   xvfb-run -a build/test/tests/ip_camera_shots <folder>

#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_IPCameras.h"
#include "Source/Engine/SV_Queue.h"
#include "Source/Forms/SV_IPCameraAdd.h"
#include "Source/Forms/SV_IPCameraAddressFrame.h"
#include "Source/Forms/SV_VideoWindowAxis.h"
#include "tests/support/LoopbackHttpServer.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Each frame is a 640 x 480 JPEG at quality 85 whose caption carries the index and whose yellow
// dot moves 12 pixels right per frame, wrapping after 560 pixels: index 3 puts it at x = 76, index
// 47 back at 44.
QByteArray Picture(int index)
{
    QImage image(640, 480, QImage::Format_RGB32);
    QLinearGradient sky(0, 0, 0, 480);
    sky.setColorAt(0, QColor(90, 140, 200));
    sky.setColorAt(1, QColor(60, 110, 60));
    QPainter canvas(&image);
    canvas.fillRect(image.rect(), sky);
    canvas.setPen(Qt::white);
    QFont font = canvas.font();
    font.setPixelSize(40);
    canvas.setFont(font);
    canvas.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Front door\nframe %1").arg(index));
    canvas.setBrush(Qt::yellow);
    canvas.drawEllipse(QPoint(40 + (index * 12) % 560, 420), 20, 20);
    canvas.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// Runs this thread's event loop for the given milliseconds, so queued events, sockets included,
// are handled while main waits.
void Serve(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir sandbox;
    // Set before QApplication and the store exist, so whatever they write under the home and XDG
    // folders lands in the temporary folder.
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, sandbox.path().toLocal8Bit());
    LogProgramFileSet(sandbox.path() + QStringLiteral("/Kivo"));
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);

    TSV_Settings settings;
    TSV_SnapshotQueue queue(nullptr);
    LoopbackHttpServer server;
    server.route("/mjpg/video.mjpg", LoopbackHttpServer::multipartStream("frame", Picture, -1, 100));
    TSV_IPCameras cameras(settings);
    // Add is given the loopback port and empty credentials; the Camera of the entry it returns is
    // used directly.
    TSV_IPCameraBase &camera = *cameras.Add(QStringLiteral("127.0.0.1"), server.port(), {}, {}).Camera;
    camera.SnapshotQueueSet(&queue);
    camera.NameSet(QStringLiteral("Front door"));
    auto *pane = new TfrSV_VideoWindowAxis();
    pane->resize(400, 340);
    pane->show();
    // The pane is shown before it gets the camera, and 2.5 seconds of serving follow so that
    // frames have arrived before the grab.
    pane->CameraSet(camera);
    Serve(2500);
    pane->grab().save(QDir(folder).filePath(QStringLiteral("pane-playing.png")));
    // The two values printed tell from the console whether the pane could capture and whether it
    // shows its recording mark.
    std::printf("pane: capturing %d, REC mark %d\n", pane->CapturingPossible(), pane->RecordingMarkGet());
    // The pane has no parent, so it is deleted here, before the dialog is made.
    delete pane;

    TfrmSV_IPCameraAdd dialog;
    dialog.setWindowTitle(QStringLiteral("Add Network Camera"));
    // Sample entries so the picture shows filled fields; the dialog is never accepted.
    dialog.frSV_IPCameraAddress->edIP->setText(QStringLiteral("192.168.1.20"));
    dialog.edUserName->setText(QStringLiteral("root"));
    dialog.edPassword->setText(QStringLiteral("secret"));
    dialog.show();
    Serve(300);
    dialog.grab().save(QDir(folder).filePath(QStringLiteral("add-network-camera.png")));
    return 0;
}
