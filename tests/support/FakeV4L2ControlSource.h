#pragma once

#include "Platform/Devices/V4L2Controls.h"

#include <linux/videodev2.h>

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>

#include <algorithm>
#include <functional>
#include <memory>

// A camera's controls in memory, for the adjustments dialog and its model. It keeps a value per
// control, clamps what is set to the control's range as a driver does, refuses to set the
// controls in `refused` and to read those in `unreadable` (with a driver's error text), records
// every set it took and runs `onSet` after each, so a test can let one control rule another.
class TFakeV4L2ControlSource : public V4L2ControlSource
{
public:
    static QString DevicePath() { return QStringLiteral("/dev/fake"); }

    void Add(const V4L2Control &control, std::int32_t value)
    {
        controls.push_back(control);
        values.insert(control.id, value);
    }
    V4L2Control &Control(std::uint32_t id)
    {
        return *std::find_if(controls.begin(), controls.end(), [id](const V4L2Control &c) { return c.id == id; });
    }
    void FlagSet(std::uint32_t id, std::uint32_t flag, bool on)
    {
        V4L2Control &control = Control(id);
        control.flags = on ? control.flags | flag : control.flags & ~flag;
    }

    // A webcam's usual controls: "Brightness" (-64 to 64, at 10), "White Balance Temperature, Auto"
    // (on) ruling "White Balance Temperature" (2800 to 6500 by 10, inactive while the automatic
    // mode is on), "Power Line Frequency" (a menu at "50 Hz"), "Exposure, Auto" (a menu without
    // the entries 0 and 2, at "Aperture Priority Mode"), "Zoom, Absolute" (read-only) and
    // "Backlight Compensation" (an integer menu).
    static std::unique_ptr<TFakeV4L2ControlSource> WebcamMake()
    {
        auto webcam = std::make_unique<TFakeV4L2ControlSource>();
        webcam->Add({V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, QStringLiteral("Brightness"), -64, 64, 1, 0, 0, {}}, 10);
        webcam->Add({V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, QStringLiteral("White Balance Temperature, Auto"),
                     0, 1, 1, 1, 0, {}},
                    1);
        webcam->Add({V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CTRL_TYPE_INTEGER, QStringLiteral("White Balance Temperature"),
                     2800, 6500, 10, 4600, V4L2_CTRL_FLAG_INACTIVE, {}},
                    4600);
        webcam->Add({V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, QStringLiteral("Power Line Frequency"), 0, 2, 1, 2, 0,
                     {{0, QStringLiteral("Disabled")}, {1, QStringLiteral("50 Hz")}, {2, QStringLiteral("60 Hz")}}},
                    1);
        webcam->Add({V4L2_CID_EXPOSURE_AUTO, V4L2_CTRL_TYPE_MENU, QStringLiteral("Exposure, Auto"), 0, 3, 1, 3, 0,
                     {{1, QStringLiteral("Manual Mode")}, {3, QStringLiteral("Aperture Priority Mode")}}},
                    3);
        webcam->Add({V4L2_CID_ZOOM_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, QStringLiteral("Zoom, Absolute"), 100, 500, 1, 100,
                     V4L2_CTRL_FLAG_READ_ONLY, {}},
                    100);
        webcam->Add({V4L2_CID_BACKLIGHT_COMPENSATION, V4L2_CTRL_TYPE_INTEGER_MENU, QStringLiteral("Backlight Compensation"),
                     0, 1, 1, 0, 0, {{0, QStringLiteral("0")}, {1, QStringLiteral("2")}}},
                    0);
        TFakeV4L2ControlSource *source = webcam.get();
        webcam->onSet = [source](std::uint32_t id, std::int32_t value) {
            if (id == V4L2_CID_AUTO_WHITE_BALANCE)
                source->FlagSet(V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CTRL_FLAG_INACTIVE, value != 0);
        };
        return webcam;
    }

    std::vector<V4L2Control> ControlsQuery() override { return controls; }
    std::int32_t ControlGet(std::uint32_t id) override
    {
        if (unreadable.contains(id))
            throw EV4L2Control(QStringLiteral("%1: reading \"%2\" failed. Input/output error").arg(DevicePath(), Control(id).name));
        return values.value(id);
    }
    std::int32_t ControlSet(std::uint32_t id, std::int32_t value) override
    {
        const V4L2Control &control = Control(id);
        if (refused.contains(id))
            throw EV4L2Control(QStringLiteral("%1: setting \"%2\" to %3 failed. Input/output error")
                                   .arg(DevicePath(), control.name)
                                   .arg(value));
        const std::int32_t taken = std::clamp(value, control.minimum, control.maximum);
        values.insert(id, taken);
        sets.append({id, taken});
        if (onSet)
            onSet(id, taken);
        return taken;
    }

    std::vector<V4L2Control> controls;
    QHash<std::uint32_t, std::int32_t> values;
    QSet<std::uint32_t> refused;
    QSet<std::uint32_t> unreadable;
    QList<QPair<std::uint32_t, std::int32_t>> sets;
    std::function<void(std::uint32_t id, std::int32_t value)> onSet;
};
