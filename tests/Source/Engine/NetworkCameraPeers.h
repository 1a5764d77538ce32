#pragma once

#include "Source/Base/SV_Logger.h"
#include "Source/Engine/SV_MotionDataReceiver.h"
#include "Source/Media/JpegImage.h"
#include "tests/Source/Media/JpegFixtures.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestHelpers.h"

#include <QList>
#include <QStringList>

// What the network camera tests serve and read back: motion data, pictures, the receiver's log.
namespace NetworkCameraPeers {

// One motion-data record as a camera sends it.
inline QByteArray MotionRecord(int level)
{
    return "group=0;level=" + QByteArray::number(level) + ";threshold=20\r\n\r\n";
}

// A motion-data response with a record of each level, then the connection closes (a clean end)
// or stays open without another byte.
inline LoopbackHttpServer::Handler MotionData(const QList<int> &levels, bool thenStall = false)
{
    return [levels, thenStall](LoopbackHttpServer::Exchange &exchange) {
        exchange.close();
        QByteArray body;
        for (const int level : levels)
            body += MotionRecord(level);
        if (!exchange.writeHead(200, {{"Content-Type", "text/plain"}, {"Connection", "close"}}) || !exchange.writeRaw(body))
            return;
        if (thenStall)
            exchange.stall();
    };
}

// The texts of the "MotionReceiver" log lines, without their time stamps.
inline QStringList MotionReceiverLog()
{
    QStringList texts;
    LogWritesWait(60000);
    const QString text = LogFilesText(LogFolderGet(), TSV_MotionDataReceiver::LogName);
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        texts.append(line.mid(QStringLiteral("yyyy/mm/dd hh:nn:ss: ").size()));
    return texts;
}

// A small real JPEG picture, different for each index.
inline QByteArray TestJpeg(int index)
{
    TBGRFrame frame;
    frame.SizeSet(32, 24);
    for (int y = 0; y < frame.Height(); ++y) {
        for (int x = 0; x < frame.Stride(); ++x)
            frame.Row(y)[x] = std::uint8_t((x * 7 + y * 3 + index * 40) % 256);
    }
    TJPEGImage jpeg;
    jpeg.Assign(frame.View());
    return jpeg.Data();
}

} // namespace NetworkCameraPeers
