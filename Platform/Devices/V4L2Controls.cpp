/*
 * Opens a descriptor of its own on a device node and checks with VIDIOC_QUERYCAP that it is a
 * video4linux device. It then lists controls with their menus, and reads and sets single controls.
 * Every ioctl goes through Ioctl, which retries after a signal interrupts it; any refusal that is
 * not skipped raises EV4L2Control with the path and the system's error text. ControlsQuery also
 * rebuilds the table of names that later error texts use.
 */
#include "Platform/Devices/V4L2Controls.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool IsMenu(std::uint32_t type)
{
    return type == V4L2_CTRL_TYPE_MENU || type == V4L2_CTRL_TYPE_INTEGER_MENU;
}

} // namespace

QString V4L2FieldText(const std::uint8_t *field, std::size_t size)
{
    const auto *begin = reinterpret_cast<const char *>(field);
    // memchr stops at size, so a field filled to its end without a NUL is taken whole and nothing
    // past it is read.
    const auto *end = static_cast<const char *>(std::memchr(begin, 0, size));
    return QString::fromUtf8(begin, end ? end - begin : qsizetype(size));
}

V4L2Control V4L2ControlRead(const v4l2_queryctrl &answer)
{
    V4L2Control control;
    control.id = answer.id;
    control.type = answer.type;
    control.name = V4L2FieldText(answer.name, sizeof answer.name);
    control.minimum = answer.minimum;
    control.maximum = answer.maximum;
    control.step = answer.step;
    control.defaultValue = answer.default_value;
    control.flags = answer.flags;
    return control;
}

V4L2DeviceControls::V4L2DeviceControls(const QString &devicePath)
    : m_path(devicePath), m_handle(::open(devicePath.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC))
{
    if (m_handle < 0) {
        // errno is saved first, because building the exception text may overwrite it.
        const int error = errno;
        throw EV4L2Control(QStringLiteral("%1: the device cannot be opened. %2").arg(m_path, ErrorText(error)));
    }
    v4l2_capability capability{};
    // A failed check has to close the descriptor here, because the destructor does not run for a
    // constructor that throws.
    if (Ioctl(VIDIOC_QUERYCAP, &capability) != 0) {
        const int error = errno;
        ::close(m_handle);
        throw EV4L2Control(QStringLiteral("%1 is no video4linux device. %2").arg(m_path, ErrorText(error)));
    }
}

V4L2DeviceControls::~V4L2DeviceControls()
{
    ::close(m_handle);
}

int V4L2DeviceControls::Ioctl(unsigned long request, void *argument)
{
    int result;
    do
        result = ::ioctl(m_handle, request, argument);
    while (result == -1 && errno == EINTR);
    return result;
}

void V4L2DeviceControls::Fail(const QString &operation, int error) const
{
    throw EV4L2Control(QStringLiteral("%1: %2 failed. %3").arg(m_path, operation, ErrorText(error)));
}

QString V4L2DeviceControls::ControlNameGet(std::uint32_t id) const
{
    const QString name = m_names.value(id);
    // A listed name is quoted; an unlisted id 0x10 gives "control 0x00000010", padded to eight hex
    // digits.
    return name.isEmpty() ? QStringLiteral("control 0x%1").arg(id, 8, 16, QLatin1Char('0'))
                          : QStringLiteral("\"%1\"").arg(name);
}

std::vector<V4L2Control> V4L2DeviceControls::ControlsQuery()
{
    std::vector<V4L2Control> controls;
    std::uint32_t id = 0;
    while (controls.size() < size_t(MaxControls)) {
        v4l2_queryctrl answer{};
        // With NEXT_CTRL the driver answers with the first control whose id is above the one
        // given, so starting from 0 walks the whole list.
        answer.id = id | V4L2_CTRL_FLAG_NEXT_CTRL;
        if (Ioctl(VIDIOC_QUERYCTRL, &answer) != 0) {
            const int error = errno;
            // The end of the list; a driver without controls does not know the request.
            if (error == EINVAL || error == ENOTTY)
                break;
            Fail(QStringLiteral("listing the controls"), error);
        }
        // The answered id may carry the flag bits back, so they are masked off before it is
        // compared and kept.
        const std::uint32_t next = answer.id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
        // A driver that does not move on would list forever.
        if (next <= id)
            break;
        id = next;
        V4L2Control control = V4L2ControlRead(answer);
        // V4L2ControlRead copied answer.id with any flag bits still set, so the masked id replaces
        // it.
        control.id = id;
        if (IsMenu(control.type) && !(control.flags & V4L2_CTRL_FLAG_DISABLED))
            control.menu = MenuQuery(control);
        controls.push_back(std::move(control));
    }
    // Reached only when the listing ends without an exception; a listing that fails leaves the
    // previous table in place.
    m_names.clear();
    for (const V4L2Control &control : controls)
        m_names.insert(control.id, control.name);
    return controls;
}

std::vector<V4L2MenuItem> V4L2DeviceControls::MenuQuery(const V4L2Control &control)
{
    std::vector<V4L2MenuItem> menu;
    // Negative indexes are skipped and at most MaxMenuEntries are asked: a minimum of -2 and a
    // maximum of 1000 ask indexes 0 to 255; a maximum below first asks none.
    const std::int64_t first = std::max<std::int64_t>(control.minimum, 0);
    const std::int64_t last = std::min<std::int64_t>(control.maximum, first + MaxMenuEntries - 1);
    for (std::int64_t index = first; index <= last; ++index) {
        v4l2_querymenu entry{};
        entry.id = control.id;
        entry.index = std::uint32_t(index);
        if (Ioctl(VIDIOC_QUERYMENU, &entry) != 0) {
            const int error = errno;
            // A menu may leave out some of its indexes.
            if (error == EINVAL)
                continue;
            Fail(QStringLiteral("reading the menu of \"%1\"").arg(control.name), error);
        }
        // An integer menu's entry is named by its value in decimal.
        menu.push_back({std::int32_t(index), control.type == V4L2_CTRL_TYPE_INTEGER_MENU
                                                 ? QString::number(qint64(entry.value))
                                                 : V4L2FieldText(entry.name, sizeof entry.name)});
    }
    return menu;
}

std::int32_t V4L2DeviceControls::ControlGet(std::uint32_t id)
{
    v4l2_control control{};
    control.id = id;
    if (Ioctl(VIDIOC_G_CTRL, &control) != 0) {
        const int error = errno;
        Fail(QStringLiteral("reading %1").arg(ControlNameGet(id)), error);
    }
    return control.value;
}

std::int32_t V4L2DeviceControls::ControlSet(std::uint32_t id, std::int32_t value)
{
    v4l2_control control{};
    control.id = id;
    control.value = value;
    if (Ioctl(VIDIOC_S_CTRL, &control) != 0) {
        const int error = errno;
        Fail(QStringLiteral("setting %1 to %2").arg(ControlNameGet(id)).arg(value), error);
    }
    return control.value;
}
