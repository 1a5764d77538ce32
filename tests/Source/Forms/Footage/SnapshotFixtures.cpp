/*
 * Builds the snapshot test data declared in the header: times as QDateTime and TDateTime, a wheel
 * event delivered as if it came from the window system, and the grey JPEG with or without a
 * watermark trailer. Snapshot builds the trailer from the untouched JPEG bytes and only afterwards
 * changes one byte for trBroken, so the trailer no longer matches the picture it follows.
 * TNamedFootage gives each test a fresh footage folder and a settings store with a camera name.
 */
#include "tests/Source/Forms/Footage/SnapshotFixtures.h"

#include "Source/Footage/SV_Snapshot.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace SnapshotFixtures {

QDateTime at(int year, int month, int day, int hour, int minute, int second)
{
    return FootageTree::at(year, month, day, hour, minute, second);
}

TDateTime T(const QDateTime &time)
{
    return DateTimeEncode(time.date(), time.time());
}

void WheelTurn(QWidget *target, int delta)
{
    const QPointF middle(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(middle, target->mapToGlobal(middle), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QCoreApplication::instance()->notify(target, &event);
}

QByteArray GreyJpeg(int brighten)
{
    TBGRFrame frame;
    frame.SizeSet(PictureSize.width(), PictureSize.height());
    // x counts bytes, so x / 3 is the pixel column and all three channels of a pixel get the same
    // value, which keeps the picture grey. The pattern adds 0 to 3 from (x / 3 + y) % 4; for
    // example, column 2 in row 1 gets Grey + brighten + 3.
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width() * 3; ++x)
            frame.Row(y)[x] = std::uint8_t(Grey + brighten + (x / 3 + y) % 4);
    TJPEGImage jpeg;
    jpeg.Assign(frame.View());
    return jpeg.Data();
}

QByteArray Snapshot(TTrailer trailer, const QString &text, int brighten)
{
    QByteArray jpeg = GreyJpeg(brighten);
    if (trailer == trNone)
        return jpeg;
    TSV_Watermark watermark;
    watermark.TextSet(text);
    // The trailer is built over the unmodified bytes; the change below comes after it.
    const QByteArray trailerBytes = watermark.TrailerBuild(jpeg);
    if (trailer == trBroken) {
        // The header's horizontal pixel density: the picture decodes as before.
        if (jpeg.mid(6, 5) != QByteArray("JFIF", 5))
            ADD_FAILURE() << "the encoder wrote no JFIF header";
        // XOR with 1 flips the lowest bit, so the byte always differs from the value the trailer
        // was built over.
        jpeg[15] = char(jpeg[15] ^ 0x01);
    }
    return jpeg + trailerBytes;
}

TNamedFootage::TNamedFootage() : tree(TestEnvironment::newFolder(QStringLiteral("footage")))
{
    settings.CameraValueWrite(1, SV_Camera::Name, QStringLiteral("Front door"));
}

} // namespace SnapshotFixtures
