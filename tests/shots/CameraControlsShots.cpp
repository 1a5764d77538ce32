// Screenshots of the camera adjustments dialog for a developer to look at: a webcam's controls in
// memory, the same after the automatic white balance was switched off, and a camera without
// controls, each saved as a PNG.
//
//   xvfb-run -a build/test/tests/camera_controls_shots <folder>

#include "Source/Forms/SV_CameraControlsDialog.h"
#include "tests/support/FakeV4L2ControlSource.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

void Save(QDialog &dialog, const QString &file)
{
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        std::fprintf(stderr, "%s: the dialog was not shown\n", qPrintable(file));
    QTest::qWait(100);
    if (!dialog.grab().save(file))
        std::fprintf(stderr, "%s: not saved\n", qPrintable(file));
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir sandbox;
    qputenv("HOME", sandbox.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (sandbox.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (sandbox.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (sandbox.path() + QStringLiteral("/cache")).toLocal8Bit());
    TApplicationExt application(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(out);

    TfrmSV_CameraControlsDialog webcam(TFakeV4L2ControlSource::WebcamMake(), QStringLiteral("USB Camera Properties"));
    Save(webcam, out + QStringLiteral("/controls-webcam.png"));
    webcam.findChildren<QCheckBox *>().first()->click();
    Save(webcam, out + QStringLiteral("/controls-webcam-manual-white-balance.png"));
    webcam.accept();

    TfrmSV_CameraControlsDialog none(nullptr, QStringLiteral("Test Camera 1 Properties"));
    Save(none, out + QStringLiteral("/controls-none.png"));
    none.accept();
    return 0;
}
