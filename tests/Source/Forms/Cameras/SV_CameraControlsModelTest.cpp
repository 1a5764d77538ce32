/*
 * Tests the model behind the camera controls dialog on a fake V4L2 control source. It checks which
 * controls become rows and of what kind, which rows are disabled, and how set, restored and
 * default values reach the device. Load reads the source into rows. ValueSet, Restore and
 * DefaultsSet write to the source at once and answer the device's error texts, which are empty on
 * success. Changed turns false again after Restore or RestorePointSet. The fake records every set,
 * can refuse or fail to read chosen ids, and runs onSet so that one control can flag another.
 */
#include "Source/Forms/Cameras/SV_CameraControlsModel.h"

#include "tests/support/FakeV4L2ControlSource.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>

namespace {

// Names of the rows, in row order.
QStringList NamesOf(const TSV_CameraControlsModel &model)
{
    QStringList names;
    for (const TSV_CameraControlRow &row : model.RowsGet())
        names.append(row.name);
    return names;
}

// Throws out_of_range instead of returning a reference to nothing, so a missing row makes the test
// fail at once.
const TSV_CameraControlRow &RowOf(const TSV_CameraControlsModel &model, std::uint32_t id)
{
    for (const TSV_CameraControlRow &row : model.RowsGet())
        if (row.id == id)
            return row;
    throw std::out_of_range("no such row");
}

// Position of the row with the given id, or -1 when no row has it.
int IndexOf(const TSV_CameraControlsModel &model, std::uint32_t id)
{
    for (size_t i = 0; i < model.RowsGet().size(); ++i)
        if (model.RowsGet()[i].id == id)
            return int(i);
    return -1;
}

} // namespace

TEST(TSV_CameraControlsModel, ShowsIntegersBooleansAndMenusAndLeavesOutWhatItCannotShow)
{
    TFakeV4L2ControlSource source;
    const std::uint32_t base = V4L2_CID_USER_BASE;
    // Each case is one control given to the fake: its type, flags, menu and range, and whether the
    // model should show it and as which kind. Cases that are not shown leave kind at its default
    // value.
    const struct
    {
        std::uint32_t type;
        const char *name;
        std::uint32_t flags;
        std::vector<V4L2MenuItem> menu;
        std::int32_t minimum;
        std::int32_t maximum;
        bool shown;
        TSV_CameraControlKind kind;
    } cases[] = {
        {V4L2_CTRL_TYPE_CTRL_CLASS, "User Controls", V4L2_CTRL_FLAG_READ_ONLY, {}, 0, 0, false, {}},
        {V4L2_CTRL_TYPE_INTEGER, "Brightness", V4L2_CTRL_FLAG_SLIDER, {}, -64, 64, true, TSV_CameraControlKind::Slider},
        {V4L2_CTRL_TYPE_BOOLEAN, "Hue, Auto", 0, {}, 0, 1, true, TSV_CameraControlKind::CheckBox},
        {V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, {{0, "Disabled"}, {1, "50 Hz"}}, 0, 1, true,
         TSV_CameraControlKind::ComboBox},
        {V4L2_CTRL_TYPE_INTEGER_MENU, "Link Frequency", 0, {{0, "400000000"}}, 0, 0, true, TSV_CameraControlKind::ComboBox},
        {V4L2_CTRL_TYPE_BUTTON, "Reset Pan/Tilt", V4L2_CTRL_FLAG_WRITE_ONLY, {}, 0, 0, false, {}},
        {V4L2_CTRL_TYPE_INTEGER64, "Pixel Rate", 0, {}, 0, 0, false, {}},
        {V4L2_CTRL_TYPE_STRING, "Serial", 0, {}, 0, 32, false, {}},
        {V4L2_CTRL_TYPE_BITMASK, "Flash Faults", 0, {}, 0, 0, false, {}},
        {V4L2_CTRL_TYPE_INTEGER, "Old Gain", V4L2_CTRL_FLAG_DISABLED, {}, 0, 10, false, {}},
        {V4L2_CTRL_TYPE_INTEGER, "Pan, Relative", V4L2_CTRL_FLAG_WRITE_ONLY, {}, -10, 10, false, {}},
        {V4L2_CTRL_TYPE_INTEGER, "Upside Down Range", 0, {}, 10, 0, false, {}},
        {V4L2_CTRL_TYPE_MENU, "Empty Menu", 0, {}, 0, 3, false, {}},
    };
    // Ids count up from the user base, so the first is base + 1; each control gets step 1 and its
    // minimum as both default and current value.
    std::uint32_t id = base;
    for (const auto &c : cases)
        source.Add({++id, c.type, QString::fromUtf8(c.name), c.minimum, c.maximum, 1, c.minimum, c.flags, c.menu}, c.minimum);
    // A control whose value cannot be read could be neither shown nor restored.
    source.Add({++id, V4L2_CTRL_TYPE_INTEGER, QStringLiteral("Flaky"), 0, 10, 1, 0, 0, {}}, 0);
    // id now holds the Flaky control's id, the last one added.
    source.unreadable.insert(id);

    TSV_CameraControlsModel model(&source);
    model.Load();
    QStringList expected;
    // expected keeps the table's order, so the rows must come out in the order the source listed
    // the controls.
    for (const auto &c : cases)
        if (c.shown)
            expected.append(QString::fromUtf8(c.name));
    EXPECT_EQ(NamesOf(model), expected);
    for (const auto &c : cases) {
        for (const TSV_CameraControlRow &row : model.RowsGet()) {
            if (row.name == QString::fromUtf8(c.name)) {
                EXPECT_EQ(row.kind, c.kind) << c.name;
            }
        }
    }
    // Row 2 is Power Line Frequency, because the shown rows begin Brightness, Hue Auto, then that
    // menu.
    const TSV_CameraControlRow &menu = model.RowsGet()[2];
    ASSERT_EQ(menu.items.size(), 2u);
    EXPECT_EQ(menu.items[1].value, 1);
    EXPECT_EQ(menu.items[1].text, QStringLiteral("50 Hz"));
    EXPECT_FALSE(model.Empty());
}

TEST(TSV_CameraControlsModel, ReadOnlyInactiveAndGrabbedControlsAreDisabled)
{
    const struct
    {
        std::uint32_t flags;
        bool enabled;
    } cases[] = {
        {0, true},
        {V4L2_CTRL_FLAG_SLIDER | V4L2_CTRL_FLAG_UPDATE | V4L2_CTRL_FLAG_VOLATILE, true},
        {V4L2_CTRL_FLAG_READ_ONLY, false},
        {V4L2_CTRL_FLAG_INACTIVE, false},
        {V4L2_CTRL_FLAG_GRABBED, false},
    };
    TFakeV4L2ControlSource source;
    std::uint32_t id = V4L2_CID_BASE;
    for (const auto &c : cases)
        source.Add({id++, V4L2_CTRL_TYPE_INTEGER, QStringLiteral("Control %1").arg(id), 0, 10, 1, 5, c.flags, {}}, 5);
    TSV_CameraControlsModel model(&source);
    model.Load();
    ASSERT_EQ(model.RowsGet().size(), std::size(cases));
    // The flags are printed with a failure to show which case broke.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(model.RowsGet()[i].enabled, cases[i].enabled) << cases[i].flags;
}

TEST(TSV_CameraControlsModel, WithoutASourceThereAreNoRows)
{
    // With no source Load gives no rows, and neither Restore nor DefaultsSet reports an error.
    TSV_CameraControlsModel model(nullptr);
    model.Load();
    EXPECT_TRUE(model.Empty());
    EXPECT_FALSE(model.Changed());
    EXPECT_TRUE(model.DefaultsSet().isEmpty());
    EXPECT_TRUE(model.Restore().isEmpty());
}

TEST(TSV_CameraControlsModel, ASetGoesToTheDeviceAtOnceAndTheRowsFollowWhatTheDeviceSays)
{
    const auto webcam = TFakeV4L2ControlSource::WebcamMake();
    TSV_CameraControlsModel model(webcam.get());
    model.Load();
    EXPECT_FALSE(model.Changed());

    // The driver clamps; the row shows what it took.
    EXPECT_EQ(model.ValueSet(IndexOf(model, V4L2_CID_BRIGHTNESS), 100), QString());
    EXPECT_EQ(webcam->values.value(V4L2_CID_BRIGHTNESS), 64);
    EXPECT_EQ(RowOf(model, V4L2_CID_BRIGHTNESS).value, 64);
    EXPECT_TRUE(model.Changed());

    // Switching the automatic white balance off lets the temperature be set.
    EXPECT_FALSE(RowOf(model, V4L2_CID_WHITE_BALANCE_TEMPERATURE).enabled);
    EXPECT_EQ(model.ValueSet(IndexOf(model, V4L2_CID_AUTO_WHITE_BALANCE), 0), QString());
    EXPECT_TRUE(RowOf(model, V4L2_CID_WHITE_BALANCE_TEMPERATURE).enabled);

    // A refused set answers the device's text and the row keeps the device's value.
    webcam->refused.insert(V4L2_CID_POWER_LINE_FREQUENCY);
    EXPECT_EQ(model.ValueSet(IndexOf(model, V4L2_CID_POWER_LINE_FREQUENCY), 2),
              QStringLiteral("/dev/fake: setting \"Power Line Frequency\" to 2 failed. Input/output error"));
    EXPECT_EQ(RowOf(model, V4L2_CID_POWER_LINE_FREQUENCY).value, 1);
}

TEST(TSV_CameraControlsModel, RestoreReturnsToTheOpeningValuesWhateverControlRulesAnother)
{
    // The temperature is listed before the automatic mode that rules it, so going back in list
    // order alone would find the temperature still ruled.
    TFakeV4L2ControlSource source;
    // The current value 3000 differs from the default 4600, so a restore can be told apart from a
    // reset to defaults.
    source.Add({V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CTRL_TYPE_INTEGER, QStringLiteral("White Balance Temperature"), 2800,
                6500, 10, 4600, 0, {}},
               3000);
    source.Add({V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, QStringLiteral("White Balance Temperature, Auto"), 0, 1,
                1, 1, 0, {}},
               0);
    source.Add({V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, QStringLiteral("Brightness"), -64, 64, 1, 0, 0, {}}, 10);
    // The fake marks the temperature inactive whenever automatic white balance is on.
    source.onSet = [&source](std::uint32_t id, std::int32_t value) {
        if (id == V4L2_CID_AUTO_WHITE_BALANCE)
            source.FlagSet(V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CTRL_FLAG_INACTIVE, value != 0);
    };
    TSV_CameraControlsModel model(&source);
    model.Load();

    // Rows 0, 1 and 2 are temperature, auto and brightness, in the order added. The temperature
    // goes to 5000 while it is still free, then auto turns on and locks it.
    model.ValueSet(0, 5000);
    model.ValueSet(1, 1);
    model.ValueSet(2, -20);
    ASSERT_FALSE(model.RowsGet()[0].enabled);

    // Restore must end at all three opening values, 3000, 0 and 10, even though the temperature
    // was inactive when it began.
    EXPECT_TRUE(model.Restore().isEmpty());
    EXPECT_EQ(source.values.value(V4L2_CID_WHITE_BALANCE_TEMPERATURE), 3000);
    EXPECT_EQ(source.values.value(V4L2_CID_AUTO_WHITE_BALANCE), 0);
    EXPECT_EQ(source.values.value(V4L2_CID_BRIGHTNESS), 10);
    EXPECT_FALSE(model.Changed());

    // Nothing changed since: nothing is set again.
    source.sets.clear();
    EXPECT_TRUE(model.Restore().isEmpty());
    EXPECT_TRUE(source.sets.isEmpty());
}

TEST(TSV_CameraControlsModel, DefaultsGoToEveryControlAndARefusedOneIsReportedOnce)
{
    const auto webcam = TFakeV4L2ControlSource::WebcamMake();
    TSV_CameraControlsModel model(webcam.get());
    model.Load();
    // A manual white balance: its temperature is set before the automatic mode's default rules it.
    model.ValueSet(IndexOf(model, V4L2_CID_AUTO_WHITE_BALANCE), 0);
    model.ValueSet(IndexOf(model, V4L2_CID_WHITE_BALANCE_TEMPERATURE), 3500);
    model.ValueSet(IndexOf(model, V4L2_CID_EXPOSURE_AUTO), 1);
    model.ValueSet(IndexOf(model, V4L2_CID_BACKLIGHT_COMPENSATION), 1);
    // Refused only after the sets above, so exposure stands at 1 when the defaults run.
    webcam->refused.insert(V4L2_CID_EXPOSURE_AUTO);
    webcam->sets.clear();

    // The refused exposure, whose default is 3, yields exactly one text. Every other control
    // reaches its default, including a temperature of 4600 while auto returns to 1.
    EXPECT_EQ(model.DefaultsSet(),
              QStringList{QStringLiteral("/dev/fake: setting \"Exposure, Auto\" to 3 failed. Input/output error")});
    EXPECT_EQ(webcam->values.value(V4L2_CID_BRIGHTNESS), 0);
    EXPECT_EQ(webcam->values.value(V4L2_CID_AUTO_WHITE_BALANCE), 1);
    EXPECT_EQ(webcam->values.value(V4L2_CID_WHITE_BALANCE_TEMPERATURE), 4600);
    EXPECT_EQ(webcam->values.value(V4L2_CID_POWER_LINE_FREQUENCY), 2);
    EXPECT_EQ(webcam->values.value(V4L2_CID_BACKLIGHT_COMPENSATION), 0);
    // The refused row keeps the device's value of 1.
    EXPECT_EQ(RowOf(model, V4L2_CID_EXPOSURE_AUTO).value, 1);
    // The read-only zoom is never set.
    for (const auto &set : webcam->sets)
        EXPECT_NE(set.first, std::uint32_t(V4L2_CID_ZOOM_ABSOLUTE));
}

TEST(TSV_CameraControlsModel, ARestorePointMovesWhatRestoreReturnsTo)
{
    const auto webcam = TFakeV4L2ControlSource::WebcamMake();
    TSV_CameraControlsModel model(webcam.get());
    model.Load();
    const int brightness = IndexOf(model, V4L2_CID_BRIGHTNESS);
    model.ValueSet(brightness, 30);
    // The restore point is taken at brightness 30 and clears Changed, so Restore goes back to 30,
    // not to the opening value.
    model.RestorePointSet();
    EXPECT_FALSE(model.Changed());
    model.ValueSet(brightness, -30);
    EXPECT_TRUE(model.Restore().isEmpty());
    EXPECT_EQ(webcam->values.value(V4L2_CID_BRIGHTNESS), 30);
}
