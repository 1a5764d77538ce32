// Screenshots of the footage browser frame for a developer to look at: a footage tree of three
// cameras over two days with motion logs, browsed through the frame, each step saved as a PNG.
//
//   xvfb-run -a build/test/tests/camera_logs_shots <folder>

#include "Source/Base/SV_Settings.h"
#include "Source/Controls/SV_DrawGrid.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_Catalogue_SlideShow.h"
#include "Source/Forms/SV_CameraLogs.h"
#include "Source/Forms/SV_MotionGraph.h"
#include "Source/Forms/SV_SnapshotWindow.h"
#include "tests/shots/ShotsSandbox.h"
#include "tests/support/FootageTree.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>

namespace {

const QColor CameraColours[] = {QColor(40, 90, 160), QColor(150, 60, 40), QColor(50, 130, 70)};

QByteArray Picture(int camera, const QDateTime &time)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(CameraColours[(camera - 1) % 3]);
    QPainter canvas(&image);
    canvas.setPen(Qt::white);
    QFont font = canvas.font();
    font.setPixelSize(28);
    canvas.setFont(font);
    canvas.drawText(image.rect(), Qt::AlignCenter,
                    QStringLiteral("Camera %1\n%2").arg(camera).arg(time.toString(QStringLiteral("hh:mm:ss"))));
    // A moving ball, so that the frames differ.
    const int x = int(time.time().second() * 5) % 300;
    canvas.setBrush(Qt::yellow);
    canvas.drawEllipse(QPoint(10 + x, 200), 12, 12);
    canvas.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return bytes;
}

void Fill(FootageTree &tree, const QDateTime &from, const QDateTime &to, int stepSeconds)
{
    for (QDateTime time = from; time <= to; time = time.addSecs(stepSeconds))
        for (int camera = 1; camera <= 3; ++camera)
            tree.add(camera, time.addMSecs(camera * 10), Picture(camera, time));
}

void MotionLog(FootageTree &tree, int camera, const QDate &day, const QList<QPair<QTime, QTime>> &periods)
{
    QList<QPair<QTime, int>> levels;
    for (const auto &[from, to] : periods)
        for (QTime time = from; time < to; time = time.addSecs(30))
            levels.append({time, 10 + (time.minute() * 7 + time.second() + camera * 13) % 80});
    tree.motionLogAdd(camera, day, levels);
}

void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir sandbox;
    ShotsSandboxEnter(sandbox);
    TApplicationExt application(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(out);

    const QDate day1(2024, 3, 12);
    const QDate day2(2024, 3, 13);
    FootageTree tree(sandbox.path() + QStringLiteral("/footage"));
    Fill(tree, QDateTime(day1, QTime(8, 0)), QDateTime(day1, QTime(8, 19, 50)), 10);
    Fill(tree, QDateTime(day1, QTime(8, 30)), QDateTime(day1, QTime(8, 34, 50)), 10);
    Fill(tree, QDateTime(day1, QTime(14, 0)), QDateTime(day1, QTime(14, 9, 50)), 10);
    Fill(tree, QDateTime(day2, QTime(9, 0)), QDateTime(day2, QTime(9, 29, 50)), 10);
    for (int camera = 1; camera <= 3; ++camera) {
        MotionLog(tree, camera, day1,
                  {{QTime(8, 0), QTime(8, 20)}, {QTime(8, 30), QTime(8, 35)}, {QTime(14, 0), QTime(14, 10)}});
        MotionLog(tree, camera, day2, {{QTime(9, 0), QTime(9, 30)}});
    }

    TSV_Settings settings;
    settings.CameraValueWrite(1, SV_Camera::Name, QStringLiteral("Front door"));
    settings.CameraValueWrite(2, SV_Camera::Name, QStringLiteral("Garden"));
    settings.CameraValueWrite(3, SV_Camera::Name, QStringLiteral("Hall"));
    TSV_Catalogue catalogue(&settings);
    catalogue.Load();
    catalogue.RootSet(tree.root());
    catalogue.CameraLogsSettings().DateTimeSet(DateTimeEncode(day1));
    catalogue.CameraLogsSettings().GoToRecentFootageSet(false);
    catalogue.SlideShow().PlaybackModeSet(2);

    TfrSV_CameraLogs frame;
    frame.resize(1280, 860);
    frame.show();
    Settle();
    const auto shot = [&](const char *name) {
        Settle();
        const QString file = out + u'/' + QString::fromLatin1(name) + QStringLiteral(".png");
        frame.grab().save(file);
        std::printf("%s\n", qPrintable(file));
    };
    shot("01-no-catalogue");

    frame.CatalogueSet(&catalogue);
    shot("02-day-shown");

    frame.Model().DateTimeShow(DateTimeEncode(day1, QTime(8, 5)));
    shot("03-day1-0805-first-camera");

    const auto zoom = [&](QWidget *widget, const char *name) {
        Settle();
        const QString file = out + u'/' + QString::fromLatin1(name) + QStringLiteral(".png");
        const QImage image = widget->grab().toImage();
        image.scaled(image.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(file);
        std::printf("%s\n", qPrintable(file));
    };
    zoom(frame.frSnapshotPreview->pnlCalendar, "03a-calendar-zoomed");

    frame.sgCameraSelector->OnClick(0, 1);
    shot("04-second-camera");

    frame.frMotionGraph->rbMotionGraphHourRange->click();
    shot("05-one-hour-graph");

    frame.Model().DayClick(day2);
    shot("06-day2");

    frame.Model().DayClick(QDate(2024, 3, 20));
    shot("07-day-without-footage");

    frame.Model().DateTimeShow(DateTimeEncode(day1, QTime(8, 19)));
    frame.sbtnSlideShow->click();
    QTest::qWait(1500);
    shot("08-playing");
    frame.sbtnSlideShow->click();
    return 0;
}
