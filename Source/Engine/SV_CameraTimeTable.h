#pragma once

#include "Source/Engine/SV_TimeTable.h"

class TSV_CameraSettings;

// A camera's weekly schedule kept in its camera value "TimeTable". Owned by the camera's capture
// manager; used on the main thread. The stored text is taken only when it is exactly 168 characters.
class TSV_CameraTimeTable : public TSV_TimeTable
{
public:
    // The settings are the camera's and outlive the table.
    explicit TSV_CameraTimeTable(TSV_CameraSettings &cameraSettings);

    // Takes the stored "TimeTable", read from the store (not the cached values).
    void Load();
    // Stores the whole schedule as "TimeTable", then fires `OnChange`.
    void Changed() override;

private:
    TSV_CameraSettings &m_cameraSettings;
};
