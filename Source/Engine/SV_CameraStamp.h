#pragma once

#include "xuLib/Common/DateTimeExt.h"

class TSV_Settings;

// The camera time stamps that the camera lists write when a camera is added to or removed from
// them. Called on the main thread; the store is the list's.
enum class TSV_CameraStamp { FirstAdded = 0, LastRemoved = 1 };

// Writes the stamp of the camera with that number (its settings index) as the local time
// "yyyymmddhhnnsszzz": "FirstAdded" only while the camera's value is empty, "LastRemoved" always.
void CameraStampWrite(TSV_Settings &settings, int cameraNumber, TSV_CameraStamp which, TDateTime now = DateTimeNow());
