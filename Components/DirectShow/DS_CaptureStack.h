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
