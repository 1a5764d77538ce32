/*
 * Turns the source's controls into rows the dialog can show, and keeps m_restore, one value per
 * row, as what Cancel returns to. Load filters the controls through RowMake, reads each value and
 * takes a restore point. ValueSet writes one control and then rereads every row's enabled flag.
 * DefaultsSet and Restore both go through TargetsSet, which drives all rows toward target values
 * in repeated passes.
 */
#include "Source/Forms/Cameras/SV_CameraControlsModel.h"

#include <linux/videodev2.h>

#include <optional>

namespace {

// These flags keep a row shown but greyed out; RowMake drops disabled and write-only controls
// altogether.
constexpr std::uint32_t DisabledFlags = V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_INACTIVE | V4L2_CTRL_FLAG_GRABBED;

bool RowEnabled(const V4L2Control &control)
{
    return !(control.flags & DisabledFlags);
}

std::optional<TSV_CameraControlRow> RowMake(const V4L2Control &control)
{
    if (control.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_WRITE_ONLY))
        return std::nullopt;
    TSV_CameraControlRow row;
    switch (control.type) {
    case V4L2_CTRL_TYPE_INTEGER:
        // An empty range, such as minimum 10 and maximum 5, drops the row.
        if (control.maximum < control.minimum)
            return std::nullopt;
        row.kind = TSV_CameraControlKind::Slider;
        break;
    case V4L2_CTRL_TYPE_BOOLEAN:
        row.kind = TSV_CameraControlKind::CheckBox;
        break;
    case V4L2_CTRL_TYPE_MENU:
    case V4L2_CTRL_TYPE_INTEGER_MENU:
        if (control.menu.empty())
            return std::nullopt;
        row.kind = TSV_CameraControlKind::ComboBox;
        for (const V4L2MenuItem &item : control.menu)
            row.items.push_back({item.index, item.name});
        break;
    default:
        return std::nullopt;
    }
    row.id = control.id;
    row.name = control.name;
    row.minimum = control.minimum;
    row.maximum = control.maximum;
    // A step of zero or less becomes 1, so the slider always has a positive single step.
    row.step = control.step > 0 ? control.step : 1;
    row.defaultValue = control.defaultValue;
    row.enabled = RowEnabled(control);
    return row;
}

} // namespace

TSV_CameraControlsModel::TSV_CameraControlsModel(V4L2ControlSource *source) : m_source(source) {}

void TSV_CameraControlsModel::Load()
{
    m_rows.clear();
    // Without a source there are no rows, but a restore point is still taken, so m_restore stays
    // the same size as m_rows.
    if (m_source)
        for (const V4L2Control &control : m_source->ControlsQuery()) {
            std::optional<TSV_CameraControlRow> row = RowMake(control);
            if (!row)
                continue;
            // A failed read drops only that row, while a failure to list the controls leaves Load.
            try {
                row->value = m_source->ControlGet(row->id);
            } catch (const Exception &) {
                // A value the dialog cannot show it cannot restore either.
                continue;
            }
            m_rows.push_back(std::move(*row));
        }
    RestorePointSet();
}

// Requeries the flags of every row. A row missing from the new list keeps its flag, and on error
// no flag changes and the message is returned.
QString TSV_CameraControlsModel::EnabledRefresh()
{
    std::vector<V4L2Control> controls;
    try {
        controls = m_source->ControlsQuery();
    } catch (const Exception &e) {
        return e.message();
    }
    for (TSV_CameraControlRow &row : m_rows)
        for (const V4L2Control &control : controls)
            if (control.id == row.id) {
                row.enabled = RowEnabled(control);
                break;
            }
    return QString();
}

QString TSV_CameraControlsModel::ValueSet(int row, std::int32_t value)
{
    // at() throws for a row index outside the rows.
    TSV_CameraControlRow &target = m_rows.at(size_t(row));
    QString error;
    try {
        // The row stores the value the device reports back, which can differ from the one asked
        // for.
        target.value = m_source->ControlSet(target.id, value);
    } catch (const Exception &e) {
        error = e.message();
        try {
            target.value = m_source->ControlGet(target.id);
        } catch (const Exception &) {
            // The row keeps the last value the device had.
        }
    }
    const QString refreshError = EnabledRefresh();
    // The set error takes precedence; the refresh error is returned only when the set succeeded.
    return error.isEmpty() ? refreshError : error;
}

QStringList TSV_CameraControlsModel::TargetsSet(const std::vector<std::int32_t> &targets)
{
    // Automatic modes are switches and menus that rule plain values (white balance, exposure,
    // focus): the values go first while they may still be set, then the modes, and the rows go
    // round until none changes, for the values a mode set free. A refused row is not asked again.
    std::vector<size_t> order;
    // Sliders come first, then check boxes and combos, so plain values are tried before the modes
    // that may lock them.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].kind == TSV_CameraControlKind::Slider)
            order.push_back(i);
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].kind != TSV_CameraControlKind::Slider)
            order.push_back(i);
    QStringList errors;
    std::vector<bool> refused(m_rows.size(), false);
    // Passes repeat until one brings no row to its target. A slider disabled by a mode row is
    // skipped in the first pass; if setting the mode enables it, progress is true and the second
    // pass sets it. A row already at its target changes only through its own ValueSet, so the
    // passes end.
    for (bool progress = true; progress;) {
        progress = false;
        for (const size_t i : order) {
            // targets is indexed like m_rows, so it must hold one value per row.
            if (refused[i] || !m_rows[i].enabled || m_rows[i].value == targets[i])
                continue;
            const QString error = ValueSet(int(i), targets[i]);
            if (!error.isEmpty()) {
                refused[i] = true;
                errors.append(error);
            } else if (m_rows[i].value == targets[i]) {
                progress = true;
            }
        }
    }
    return errors;
}

QStringList TSV_CameraControlsModel::DefaultsSet()
{
    std::vector<std::int32_t> targets;
    targets.reserve(m_rows.size());
    for (const TSV_CameraControlRow &row : m_rows)
        targets.push_back(row.defaultValue);
    return TargetsSet(targets);
}

QStringList TSV_CameraControlsModel::Restore()
{
    return TargetsSet(m_restore);
}

void TSV_CameraControlsModel::RestorePointSet()
{
    m_restore.clear();
    for (const TSV_CameraControlRow &row : m_rows)
        m_restore.push_back(row.value);
}

// m_restore has one entry per row, because Load always ends with RestorePointSet.
bool TSV_CameraControlsModel::Changed() const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].value != m_restore[i])
            return true;
    return false;
}
