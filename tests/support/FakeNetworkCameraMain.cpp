// A fake network camera for a person: serves the picture stream, motion data and pan/tilt/zoom on
// 127.0.0.1 until interrupted (Ctrl+C), and prints every pan/tilt/zoom request.
//
//   fake_network_camera [--port N] [--fps N] [--size WxH] [--still] [--user NAME --password WORD]
//
// In Kivo: "Add Network Camera" with address 127.0.0.1 and the printed port.

#include "tests/support/FakeNetworkCamera.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <cstdio>

// Reads and checks every option before building the camera, so a bad value ends the program before
// anything listens.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A fake network camera on 127.0.0.1."));
    parser.addHelpOption();
    // The default "0" passes the range check below and is handed to the camera as is; the address
    // printed later comes from camera.port(), not from this option.
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (default: a free one)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption fpsOption(QStringLiteral("fps"), QStringLiteral("Pictures per second (default 10)."),
                                       QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Picture size (default 640x480)."),
                                        QStringLiteral("WxH"), QStringLiteral("640x480"));
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("User name the camera asks for."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption passwordOption(QStringLiteral("password"), QStringLiteral("Password the camera asks for."),
                                            QStringLiteral("WORD"));
    // A flag without a value name, so it is read with isSet rather than value.
    const QCommandLineOption stillOption(QStringLiteral("still"), QStringLiteral("Nothing moves: every picture the same."));
    parser.addOptions({portOption, fpsOption, sizeOption, stillOption, userOption, passwordOption});
    parser.process(application);

    FakeNetworkCamera::Options options;
    bool portValid = false;
    // toUInt fails on empty, negative or non-numeric text; a number such as 70000 parses but is
    // turned away by the range check, so the quint16 cast further down never truncates.
    const uint port = parser.value(portOption).toUInt(&portValid);
    bool fpsValid = false;
    options.framesPerSecond = parser.value(fpsOption).toInt(&fpsValid);
    // Anchored at both ends with two to four digits a side, so "640x480" matches while "8x8",
    // "640X480" and "640x480x3" do not; width and height thus lie between 10 and 9999.
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("^(\\d{2,4})x(\\d{2,4})$")).match(parser.value(sizeOption));
    if (!portValid || port > 65535 || !fpsValid || options.framesPerSecond < 1 || options.framesPerSecond > 60 || !size.hasMatch()) {
        std::fprintf(stderr, "fake_network_camera: --port takes 0 to 65535, --fps 1 to 60, --size WxH such as 640x480\n");
        // Exit status 2 marks a usage error, distinct from the event loop's own exit status.
        return 2;
    }
    options.port = quint16(port);
    options.size = QSize(size.captured(1).toInt(), size.captured(2).toInt());
    options.still = parser.isSet(stillOption);
    // Without --user or --password these are empty byte arrays.
    options.userName = parser.value(userOption).toUtf8();
    options.password = parser.value(passwordOption).toUtf8();
    options.onPtz = [](const QByteArray &query) {
        // Flushed after each line so a reader on a pipe sees every request as it arrives rather
        // than when the buffer fills.
        std::printf("ptz.cgi?%s\n", query.constData());
        std::fflush(stdout);
    };

    FakeNetworkCamera camera(options);
    std::printf("Fake network camera at 127.0.0.1 port %d\n  picture stream %s\n  motion data    %s\n",
                int(camera.port()), camera.url("/mjpg/video.mjpg").constData(),
                camera.url("/axis-cgi/motion/motiondata.cgi").constData());
    std::fflush(stdout);
    // Runs until the application quits; its return value becomes the process exit status.
    return application.exec();
}
