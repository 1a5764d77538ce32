// Screenshots of the camera adjustments dialog for a developer to look at: a webcam's controls in
// memory, the same after the automatic white balance was switched off, and a camera without
// controls, each saved as a PNG.
//
//   xvfb-run -a build/test/tests/camera_controls_shots <folder>

#include "Source/Forms/SV_CameraControlsDialog.h"
#include "Source/Forms/SV_Resources.h"
#include "tests/support/FakeV4L2ControlSource.h"
#include "tests/support/TestEnvironment.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QCheckBox>
#include <QDir>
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
    if (argc < 2) {
        std::fprintf(stderr, "usage: xvfb-run -a camera_controls_shots <output folder>\n");
        return 2;
    }
    TestEnvironment::setUp();
    TApplicationExt application(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    ResourcesGet()->SkinApply();

    TfrmSV_CameraControlsDialog webcam(TFakeV4L2ControlSource::WebcamMake(), QStringLiteral("USB Camera Properties"));
    Save(webcam, out + QStringLiteral("/controls-webcam.png"));
    webcam.findChildren<QCheckBox *>().first()->click();
    Save(webcam, out + QStringLiteral("/controls-webcam-manual-white-balance.png"));
    webcam.accept();

    TfrmSV_CameraControlsDialog none(nullptr, QStringLiteral("Test Camera 1 Properties"));
    Save(none, out + QStringLiteral("/controls-none.png"));
    none.accept();
    TestEnvironment::tearDown();
    return 0;
}
