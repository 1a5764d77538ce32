#pragma once

// Snapshot files for the picture pane's tests: a 320 x 240 picture of dark grey (with a faint
// pattern, so that the file is larger than the smallest file that may carry a trailer), saved
// with a valid watermark trailer, without one, or with one byte of the picture changed after
// the trailer was made (one that leaves the picture as it was).

#include "Source/Footage/SV_Catalogue.h"
#include "tests/support/FootageTree.h"

#include <QByteArray>
#include <QSize>
#include <QString>

class QWidget;

namespace SnapshotFixtures {

// A footage time by its fields, and the same time as a TDateTime.
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
TDateTime T(const QDateTime &time);

// Turns the mouse wheel over the middle of the widget (120 a notch; below 0 towards the user) as
// the window system delivers it: unhandled there, it goes on to the widget's parents (sendEvent
// would mark it as the program's own, which stays where sent).
void WheelTurn(QWidget *target, int delta);

constexpr QSize PictureSize{320, 240};
// The picture's grey level, within a few steps.
constexpr int Grey = 64;

enum TTrailer { trValid, trNone, trBroken };

// The JPEG bytes of the grey picture, brightened by the given amount.
QByteArray GreyJpeg(int brighten = 0);
// The picture's file bytes with the trailer kind; the trailer carries the text.
QByteArray Snapshot(TTrailer trailer, const QString &text, int brighten = 0);

// A catalogue over a new footage tree, with camera 1 named "Front door" in its settings store.
struct TNamedFootage
{
    TSV_Settings settings;
    TSV_Catalogue catalogue{&settings};
    FootageTree tree;

    TNamedFootage();
};

} // namespace SnapshotFixtures
