/*
 * Checks the capture source's frame-duration clamp and a test camera's formats, rates and error
 * texts. FrameDurationClamp is tested as a plain function over REFERENCE_TIME values, which count
 * 100-nanosecond units. The other two tests call GstTestInit and build a TDS_Camera from the
 * test-camera moniker, then read its capture pin, frame-rate lists and duration. The last test
 * binds a plain GStreamer element in place of the device's own, to see which queries fail and that
 * unbinding brings back the source bin.
 */
#include "Components/DirectShow/DS_CaptureSource.h"

#include "tests/Components/DirectShow/DS_TestSupport.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

TEST(DS_CaptureSource, FrameDurationIsHeldBetweenThirtyAndOneFrameASecond)
{
    // Each row pairs a measured frame time with the one expected back. 333333 is a thirtieth of a
    // second and 10000000 is one second, so 200000 rises to 333333, 20000000 falls to 10000000,
    // and zero or a negative value counts as one second.
    const struct
    {
        REFERENCE_TIME measured;
        REFERENCE_TIME reported;
    } cases[] = {
        {200000, 333333},     {333332, 333333},     {333333, 333333},     {666667, 666667},
        {10000000, 10000000}, {10000001, 10000000}, {20000000, 10000000},
        // No rate at all.
        {0, 10000000},        {-1, 10000000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FrameDurationClamp(c.measured), c.reported) << c.measured;
}

TEST(DS_CaptureSource, TestCameraOffersItsFormatsOnItsCapturePin)
{
    GstTestInit();
    TDS_Camera camera(TestCameraMoniker());
    EXPECT_EQ(camera.NameGet(), QStringLiteral("Test Camera 1"));
    EXPECT_EQ(DeviceInstanceIdGet(camera.DisplayNameGet()), QStringLiteral("kivo:test-camera:1"));
    TDS_StreamPin *capture = camera.CapturePin();
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->NameGet(), QStringLiteral("capture"));
    EXPECT_EQ(camera.OutputPin(), capture);
    EXPECT_EQ(capture->CategoryGet(), PIN_CATEGORY_CAPTURE);
    EXPECT_EQ(capture->StreamConfigGet().CapabilitiesGet().CountGet(), 2);

    // Seeded with a stray value, so the check shows the call replaces the list rather than adding
    // to it: {1} becomes exactly four durations.
    std::vector<REFERENCE_TIME> rates{1};
    camera.FrameRateListGet(640, 480, 1, rates);
    EXPECT_EQ(rates, (std::vector<REFERENCE_TIME>{333333, 666667, 1000000, 2000000}));
    // A size the device does not offer leaves the list as it was.
    camera.FrameRateListGet(800, 600, 1, rates);
    EXPECT_EQ(rates.size(), 4u);
    // The third argument 2 is rejected with the E_INVALIDARG text, while 1 above was accepted.
    EXPECT_EQ(ErrorOf([&] { camera.FrameRateListGet(640, 480, 2, rates); }), ErrorTextGet(E_INVALIDARG));
    // Not yet streaming: no measurement and no negotiated rate.
    EXPECT_EQ(camera.FrameDurationGet(), 10000000);
    EXPECT_EQ(camera.AverageFrameSizeGet(), 0);
}

TEST(DS_CaptureSource, ElementWithoutCaptureOutputOrSourceBin)
{
    GstTestInit();
    TDS_Camera camera(TestCameraMoniker());
    // gst_object_ref_sink turns the new element's floating reference into one this test owns, and
    // the test drops it once the camera is bound.
    GstElement *plain = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("identity", nullptr)));
    camera.InterfaceSet(GST_OBJECT(plain));
    gst_object_unref(plain);
    EXPECT_EQ(ErrorOf([&] { camera.CapturePin(); }), QStringLiteral("Capture Pin not found"));
    // With nothing to measure, the duration is one second, the same value the clamp gives for no
    // rate.
    EXPECT_EQ(camera.FrameDurationGet(), 10000000);
    EXPECT_EQ(ErrorOf([&] { camera.AverageFrameSizeGet(); }), QStringLiteral("Interface not supported"));
    std::vector<REFERENCE_TIME> rates;
    EXPECT_EQ(ErrorOf([&] { camera.FrameRateListGet(640, 480, 0, rates); }), QStringLiteral("Interface not supported"));

    // Binding anew makes the device's source bin again.
    camera.InterfaceSet(nullptr);
    ASSERT_NE(camera.CapturePin(), nullptr);
    EXPECT_EQ(camera.SourceBinGet().CapturePadGet(), camera.CapturePin()->PadGet());
}
