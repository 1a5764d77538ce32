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
#include "tests/shots/ShotFootage.h"
#include "tests/support/FootageTree.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QDir>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>

using namespace ShotFootage;

int main(int argc, char **argv)
{
    // Declared first so it outlives the application; QTemporaryDir deletes the folder, and the
    // footage tree in it, when main returns.
    QTemporaryDir sandbox;
    SandboxEnter(sandbox.path());
    TApplicationExt application(argc, argv);
    // Without an argument the pictures go to a "shots" folder under the working directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(out);

    const QDate day1(2024, 3, 12);
    const QDate day2(2024, 3, 13);
    FootageTree tree(sandbox.path() + QStringLiteral("/footage"));
    // Three sessions on the first day and one on the second, each for cameras 1 to 3; the motion
    // logs below span the same times, each end rounded up to the next whole minute.
    Fill(tree, {1, 2, 3}, QDateTime(day1, QTime(8, 0)), QDateTime(day1, QTime(8, 19, 50)), 10);
    Fill(tree, {1, 2, 3}, QDateTime(day1, QTime(8, 30)), QDateTime(day1, QTime(8, 34, 50)), 10);
    Fill(tree, {1, 2, 3}, QDateTime(day1, QTime(14, 0)), QDateTime(day1, QTime(14, 9, 50)), 10);
    Fill(tree, {1, 2, 3}, QDateTime(day2, QTime(9, 0)), QDateTime(day2, QTime(9, 29, 50)), 10);
    for (int camera = 1; camera <= 3; ++camera) {
        MotionLog(tree, camera, day1,
                  {{QTime(8, 0), QTime(8, 20)}, {QTime(8, 30), QTime(8, 35)}, {QTime(14, 0), QTime(14, 10)}});
        MotionLog(tree, camera, day2, {{QTime(9, 0), QTime(9, 30)}});
    }

    TSV_Settings settings;
    settings.CameraValueWrite(1, SV_Camera::Name, QStringLiteral("Front door"));
    settings.CameraValueWrite(2, SV_Camera::Name, QStringLiteral("Garden"));
    settings.CameraValueWrite(3, SV_Camera::Name, QStringLiteral("Hall"));
    // The catalogue is given this store after the camera names are in it, and RootSet then points
    // it at the filled tree.
    TSV_Catalogue catalogue(&settings);
    catalogue.Load();
    catalogue.RootSet(tree.root());
    // The browser's date is set to the first day, and GoToRecentFootageSet(false) is called so
    // that this date is kept.
    catalogue.CameraLogsSettings().DateTimeSet(DateTimeEncode(day1));
    catalogue.CameraLogsSettings().GoToRecentFootageSet(false);
    catalogue.SlideShow().PlaybackModeSet(2);

    TfrSV_CameraLogs frame;
    frame.resize(1280, 860);
    frame.show();
    Settle();
    // Each shot settles pending events first, saves the frame as <name>.png in the output folder
    // and prints the path.
    const auto shot = [&](const char *name) {
        Settle();
        const QString file = out + u'/' + QString::fromLatin1(name) + QStringLiteral(".png");
        frame.grab().save(file);
        std::printf("%s\n", qPrintable(file));
    };
    // Taken before CatalogueSet, so it shows the frame with no catalogue at all.
    shot("01-no-catalogue");

    frame.CatalogueSet(&catalogue);
    shot("02-day-shown");

    frame.Model().DateTimeShow(DateTimeEncode(day1, QTime(8, 5)));
    shot("03-day1-0805-first-camera");

    const auto zoom = [&](QWidget *widget, const char *name) {
        Settle();
        const QString file = out + u'/' + QString::fromLatin1(name) + QStringLiteral(".png");
        const QImage image = widget->grab().toImage();
        // Tripled with FastTransformation, which repeats pixels rather than blending them, so the
        // small calendar can be inspected cell by cell.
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

    // A day seven days after the second one, for which no footage or motion log was filled.
    frame.Model().DayClick(QDate(2024, 3, 20));
    shot("07-day-without-footage");

    // Near the end of the first session; after 1.5 seconds of the slide show the frame is shot,
    // and the second click on the same button comes before main returns.
    frame.Model().DateTimeShow(DateTimeEncode(day1, QTime(8, 19)));
    frame.sbtnSlideShow->click();
    QTest::qWait(1500);
    shot("08-playing");
    frame.sbtnSlideShow->click();
    return 0;
}
