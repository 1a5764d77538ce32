/*
 * Checks the video4linux control helpers. Opening a node that is no capture device, or that cannot
 * be opened at all, throws EV4L2Control with the path and the system's error text and leaves no
 * descriptor open. V4L2ControlRead copies a v4l2_queryctrl answer into a V4L2Control, and
 * V4L2FieldText reads a fixed-size byte field as text.
 */
#include "Platform/Devices/V4L2Controls.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

namespace {

int OpenDescriptorCount()
{
    // Counts this process's open descriptors through the Linux /proc/self/fd listing.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

} // namespace

TEST(V4L2DeviceControls, ANodeThatIsNoVideoDeviceFailsWithItsPathAndTheSystemsReason)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString regular = folder.filePath(QStringLiteral("video0"));
    QFile file(regular);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a camera");
    file.close();
    // Never created, so opening it fails, unlike the regular file and /dev/null, which open and
    // then fail the device query.
    const QString missing = folder.filePath(QStringLiteral("video9"));

    const struct
    {
        QString path;
        QString message;
    } cases[] = {
        {regular, regular + QStringLiteral(" is no video4linux device. Inappropriate ioctl for device")},
        {QStringLiteral("/dev/null"), QStringLiteral("/dev/null is no video4linux device. Inappropriate ioctl for device")},
        {missing, missing + QStringLiteral(": the device cannot be opened. No such file or directory")},
        {folder.path(), folder.path() + QStringLiteral(": the device cannot be opened. Is a directory")},
    };
    // Taken before the loop so that a descriptor left open by any refused node shows as a
    // difference afterwards.
    const int descriptors = OpenDescriptorCount();
    for (const auto &c : cases) {
        try {
            // The constructor is expected to throw; reaching the next line means the node was
            // accepted.
            V4L2DeviceControls controls(c.path);
            ADD_FAILURE() << "opened " << c.path.toStdString();
        } catch (const EV4L2Control &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // The refused nodes' descriptors are closed again.
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST(V4L2ControlRead, NamesAreReadWithinTheirFixedField)
{
    const struct
    {
        const char *name; // up to 32 bytes, no NUL needed
        QString expected;
    } cases[] = {
        {"Brightness", QStringLiteral("Brightness")},
        {"White Balance Temperature, Auto", QStringLiteral("White Balance Temperature, Auto")},
        // All 32 bytes used: the name has no NUL and must stop at the field's end.
        {"Exposure Time, Absolute (100 us)", QStringLiteral("Exposure Time, Absolute (100 us)")},
        {"", QString()},
        {"Schärfe", QStringLiteral("Schärfe")},
    };
    for (const auto &c : cases) {
        v4l2_queryctrl answer;
        // What follows the name in the answer is not text: fill it so that reading on shows.
        std::memset(&answer, 'X', sizeof answer);
        std::memset(answer.name, 0, sizeof answer.name);
        // At most 32 bytes are copied, so the 32-byte name fills the field with no terminating
        // NUL.
        std::memcpy(answer.name, c.name, std::min(std::strlen(c.name), sizeof answer.name));
        answer.id = V4L2_CID_BRIGHTNESS;
        answer.type = V4L2_CTRL_TYPE_INTEGER;
        // Each non-name field gets a distinct value, a negative minimum included, so every copy is
        // checked.
        answer.minimum = -64;
        answer.maximum = 64;
        answer.step = 2;
        answer.default_value = 0;
        answer.flags = V4L2_CTRL_FLAG_SLIDER;

        const V4L2Control control = V4L2ControlRead(answer);
        // The non-ASCII case shows the name bytes are read as UTF-8, and the empty name gives an
        // empty string.
        EXPECT_EQ(control.name, c.expected) << c.name;
        EXPECT_EQ(control.id, std::uint32_t(V4L2_CID_BRIGHTNESS));
        EXPECT_EQ(control.type, std::uint32_t(V4L2_CTRL_TYPE_INTEGER));
        EXPECT_EQ(control.minimum, -64);
        EXPECT_EQ(control.maximum, 64);
        EXPECT_EQ(control.step, 2);
        EXPECT_EQ(control.defaultValue, 0);
        EXPECT_EQ(control.flags, std::uint32_t(V4L2_CTRL_FLAG_SLIDER));
    }
    // The 32-byte name case depends on this field size.
    static_assert(sizeof(v4l2_queryctrl::name) == 32);
}

TEST(V4L2FieldText, StopsAtTheFirstNulOrTheFieldsEnd)
{
    // Bytes after the first NUL are ignored.
    const std::uint8_t menu[32] = {'5', '0', ' ', 'H', 'z', 0, 'g', 'a', 'r', 'b', 'a', 'g', 'e'};
    EXPECT_EQ(V4L2FieldText(menu, sizeof menu), QStringLiteral("50 Hz"));
    // With no NUL at all, reading stops at the given size.
    const std::uint8_t full[4] = {'A', 'B', 'C', 'D'};
    EXPECT_EQ(V4L2FieldText(full, sizeof full), QStringLiteral("ABCD"));
}
