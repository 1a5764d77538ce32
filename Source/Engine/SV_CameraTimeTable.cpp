/*
 * Ties a weekly schedule to the camera's stored "TimeTable": Load reads it in, and each change
 * writes the whole text back before listeners hear of it.
 */
#include "Source/Engine/SV_CameraTimeTable.h"

#include "Source/Base/SV_Settings.h"

TSV_CameraTimeTable::TSV_CameraTimeTable(TSV_CameraSettings &cameraSettings) : m_cameraSettings(cameraSettings) {}

void TSV_CameraTimeTable::Load()
{
    DataSet(m_cameraSettings.ValueRead(SV_Camera::TimeTable));
}

void TSV_CameraTimeTable::Changed()
{
    m_cameraSettings.StringWrite(SV_Camera::TimeTable, Data());
    TSV_TimeTable::Changed();
}
