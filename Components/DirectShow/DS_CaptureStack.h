#pragma once

// Whether this machine can capture: the media framework starts and every element the capture
// graphs are built from can be made. The main window and the setup library ask it before they
// offer cameras. Callable from any thread; it owns nothing and keeps no state beyond the
// framework's own start-up. Element names come from the program, never from outside.

#include <QStringList>

// The elements every capture graph needs: the camera source, the colour converter, the frame
// sink and the JPEG decoder of network cameras.
const QStringList &CaptureStackElements();

// True when the framework's core starts and a factory for each named element is registered and
// its plugin loads.
bool CaptureStackPresent(const QStringList &elements = CaptureStackElements());

// Starts the media framework's core; once started, later calls return at once. Called before the
// first capture graph or device is made: nothing starts it earlier, so a program with network
// cameras only never does. Raises EDS_Error when it cannot start.
void MediaFrameworkStart();

// From now on idle threads of the framework's thread pools are kept for the process rather than
// ended on a timer, so that none ends while the program's statics go. A program calls it at its
// start, before any graph is made.
void MediaFrameworkThreadsKeep();

// Whether the machine has a capture device now (a video4linux capture node or a test camera):
// until one comes, no camera needs the capture stack. A device tree that cannot be read counts as
// one, so that the stack is still checked.
bool CaptureDevicesPresent();
