#pragma once

// What the camera adjustments dialog shows and does, without widgets: one row per control of the
// camera that the dialog can show (an integer as a slider, a Boolean as a check box, a menu or an
// integer menu as a combo box; control classes, buttons, 64-bit, string and compound controls,
// controls the driver disables, write-only ones and those whose value cannot be read are left
// out), the values Cancel goes back to and the defaults. Every change goes to the device at once.
// Main thread; owned by the dialog, which owns the source as well. The source's answers are
// outside input: a row with an empty range or an empty menu is left out.

#include "Platform/Devices/V4L2Controls.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

enum class TSV_CameraControlKind { Slider, CheckBox, ComboBox };

// One entry of a combo box row: the control value it selects and its text.
struct TSV_CameraControlItem
{
    std::int32_t value = 0;
    QString text;
};

struct TSV_CameraControlRow
{
    std::uint32_t id = 0;
    TSV_CameraControlKind kind = TSV_CameraControlKind::Slider;
    QString name;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t step = 1;
    std::int32_t defaultValue = 0;
    std::vector<TSV_CameraControlItem> items;
    // Neither read-only nor inactive (another control rules it, as an automatic mode does) nor
    // held by another user of the device.
    bool enabled = true;
    // The value on the device, as far as the dialog knows.
    std::int32_t value = 0;
};

class TSV_CameraControlsModel
{
public:
    // The source is borrowed; without one the camera has no controls.
    explicit TSV_CameraControlsModel(V4L2ControlSource *source);

    // Reads the rows and their values; they become the values Cancel restores. Raises
    // EV4L2Control when the controls cannot be listed.
    void Load();
    const std::vector<TSV_CameraControlRow> &RowsGet() const { return m_rows; }
    bool Empty() const { return m_rows.empty(); }

    // Sets one row's control; answers the device's error text, empty when it took the value. Then
    // the row holds the device's value and every row's enabled flag is read again, as setting one
    // control may rule others.
    QString ValueSet(int row, std::int32_t value);
    // Every row at its default, or at its restore value; answers the error texts of the rows the
    // device refused. A row that is disabled meanwhile is left as it is.
    QStringList DefaultsSet();
    QStringList Restore();
    // The rows' values become the ones Restore goes back to.
    void RestorePointSet();
    // Whether a row differs from its restore value.
    bool Changed() const;

private:
    QStringList TargetsSet(const std::vector<std::int32_t> &targets);
    QString EnabledRefresh();

    V4L2ControlSource *m_source;
    std::vector<TSV_CameraControlRow> m_rows;
    std::vector<std::int32_t> m_restore;
};
