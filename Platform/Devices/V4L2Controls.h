#pragma once

// The controls of a video4linux device (brightness, contrast, white balance, ...): listed, read
// and set. The device's source is a descriptor of its own on the device node, beside the one a
// running graph streams from; video4linux lets controls change while another descriptor streams.
// Used on the main thread by the camera adjustments dialog, which owns its source. Every driver
// answer is outside input: names are read within their fixed fields (a full field has no NUL),
// and the lists stop after a bounded number of answers.

#include "Platform/Runtime/Exception.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

struct v4l2_queryctrl;

KIVO_DECLARE_EXCEPTION(EV4L2Control, Exception);

// One entry of a menu control: the value that selects it and its name (an integer menu's entry
// is named by its number).
struct V4L2MenuItem
{
    std::int32_t index = 0;
    QString name;
};

// A control as the driver describes it; type and flags are the V4L2_CTRL_TYPE_* and
// V4L2_CTRL_FLAG_* values.
struct V4L2Control
{
    std::uint32_t id = 0;
    std::uint32_t type = 0;
    QString name;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t step = 0;
    std::int32_t defaultValue = 0;
    std::uint32_t flags = 0;
    std::vector<V4L2MenuItem> menu;
};

// What the adjustments dialog needs of a device. Each call raises EV4L2Control with a readable
// text when the device refuses it.
class V4L2ControlSource
{
public:
    virtual ~V4L2ControlSource() = default;
    // The device's controls in the driver's order, menus with their entries.
    virtual std::vector<V4L2Control> ControlsQuery() = 0;
    virtual std::int32_t ControlGet(std::uint32_t id) = 0;
    // Answers the value the device took (a driver may round it to its step or clamp it).
    virtual std::int32_t ControlSet(std::uint32_t id, std::int32_t value) = 0;
};

// The controls of the device node at a path, through a descriptor opened for them.
class V4L2DeviceControls : public V4L2ControlSource
{
public:
    // The most controls, and menu entries of one control, taken from a driver.
    static constexpr int MaxControls = 1024;
    static constexpr int MaxMenuEntries = 256;

    // Raises EV4L2Control when the node cannot be opened or is no video4linux device.
    explicit V4L2DeviceControls(const QString &devicePath);
    ~V4L2DeviceControls() override;
    V4L2DeviceControls(const V4L2DeviceControls &) = delete;
    V4L2DeviceControls &operator=(const V4L2DeviceControls &) = delete;

    std::vector<V4L2Control> ControlsQuery() override;
    std::int32_t ControlGet(std::uint32_t id) override;
    std::int32_t ControlSet(std::uint32_t id, std::int32_t value) override;

private:
    int Ioctl(unsigned long request, void *argument);
    [[noreturn]] void Fail(const QString &operation, int error) const;
    std::vector<V4L2MenuItem> MenuQuery(const V4L2Control &control);
    QString ControlNameGet(std::uint32_t id) const;

    QString m_path;
    int m_handle = -1;
    QHash<std::uint32_t, QString> m_names; // of the controls listed last, for error texts
};

// The text of a fixed-size name field of a driver answer: up to its first NUL, or the whole field
// when it has none.
QString V4L2FieldText(const std::uint8_t *field, std::size_t size);

// A control of a VIDIOC_QUERYCTRL answer, without its menu.
V4L2Control V4L2ControlRead(const v4l2_queryctrl &answer);
