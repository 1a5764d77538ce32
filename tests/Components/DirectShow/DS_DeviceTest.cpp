/*
 * Tests a TDS_Device's GStreamer element. The element is made on first ElementGet from the
 * moniker's properties, reused until InterfaceSet(nullptr) unbinds it, then made anew.
 * SourceElementCreate returns a fresh, non-floating bin owned by the caller, and missing
 * properties fail. The helpers read an element's factory name and its 'device' property, and find
 * a bin's child by factory.
 */
#include "Components/DirectShow/DS_Device.h"

#include "Components/DirectShow/DS_DeviceSource.h"
#include "tests/Components/DirectShow/DS_TestSupport.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

namespace {

TMoniker MonikerOf(const QString &displayName, const QVariantHash &properties)
{
    return TMoniker(displayName, TPropertyBag(properties));
}

// Name of the factory that made the element, such as 'v4l2src'.
QString FactoryOf(GstElement *element)
{
    return QString::fromUtf8(GST_OBJECT_NAME(gst_element_get_factory(element)));
}

QString DeviceOf(GstElement *element)
{
    // g_object_get hands back a newly allocated copy of the string, which is freed after
    // conversion.
    gchar *device = nullptr;
    g_object_get(element, "device", &device, nullptr);
    const QString result = QString::fromUtf8(device);
    g_free(device);
    return result;
}

// The bin's child made by the factory, or null.
GstElement *ChildOf(GstElement *bin, const char *factory)
{
    // The returned child gets no reference from this function; it stays valid while the bin holds
    // it.
    GstElement *found = nullptr;
    GstIterator *children = gst_bin_iterate_elements(GST_BIN(bin));
    GValue item = G_VALUE_INIT;
    while (!found && gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
        auto *child = GST_ELEMENT(g_value_get_object(&item));
        if (FactoryOf(child) == QLatin1String(factory))
            found = child;
        // Each item holds a reference to the child, and resetting releases it before the next
        // step.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(children);
    return found;
}

} // namespace

TEST(TDS_Device, MakesItsElementOnFirstUseAndAgainAfterUnbinding)
{
    GstTestInit();
    // A device path is a property value: nothing in it can add an element.
    const QString path = QStringLiteral("/dev/video3 ! filesink location=/tmp/x");
    TDS_Device device(MonikerOf(QStringLiteral("/sys/devices/usb1/1-1/1-1:1.0"),
                                {{QStringLiteral("FriendlyName"), QStringLiteral("Webcam")}, {DevicePathProperty, path}}));
    EXPECT_FALSE(device.IsBound());
    EXPECT_EQ(device.NameGet(), QStringLiteral("Webcam"));

    GstElement *element = device.ElementGet();
    EXPECT_TRUE(device.IsBound());
    EXPECT_EQ(FactoryOf(element), QStringLiteral("v4l2src"));
    // The whole string, pipeline text included, becomes the device property of a single v4l2src.
    EXPECT_EQ(DeviceOf(element), path);
    EXPECT_EQ(device.NameGet(), QStringLiteral("Webcam"));
    // A second call returns the same element rather than making another.
    EXPECT_EQ(device.ElementGet(), element);

    // Unbinding clears the element but keeps the name and display name; the next ElementGet binds
    // a new v4l2src.
    device.InterfaceSet(nullptr);
    EXPECT_FALSE(device.IsBound());
    EXPECT_EQ(device.NameGet(), QStringLiteral("Webcam"));
    EXPECT_EQ(FactoryOf(device.ElementGet()), QStringLiteral("v4l2src"));
    EXPECT_EQ(device.DisplayNameGet(), QStringLiteral("/sys/devices/usb1/1-1/1-1:1.0"));
}

TEST(TDS_Device, EachSourceElementIsNewAndOwnedByTheCaller)
{
    GstTestInit();
    const TDS_Device device(MonikerOf(QStringLiteral("kivo:test-camera:1"),
                                      {{QStringLiteral("FriendlyName"), QStringLiteral("Test Camera 1")},
                                       {TestPatternProperty, QStringLiteral("ball")}}));
    GstElement *first = device.SourceElementCreate();
    GstElement *second = device.SourceElementCreate();
    EXPECT_NE(first, second);
    for (GstElement *element : {first, second}) {
        ASSERT_TRUE(GST_IS_BIN(element));
        EXPECT_FALSE(g_object_is_floating(element));
        GstElement *pattern = ChildOf(element, "videotestsrc");
        ASSERT_NE(pattern, nullptr);
        gboolean live = FALSE;
        g_object_get(pattern, "is-live", &live, nullptr);
        EXPECT_TRUE(live);
        GstPad *output = gst_element_get_static_pad(element, "src");
        EXPECT_NE(output, nullptr);
        if (output)
            gst_object_unref(output);
        // Exactly one reference, the caller's, so the single unref frees the bin.
        EXPECT_EQ(GST_OBJECT_REFCOUNT_VALUE(element), 1);
        gst_object_unref(element);
    }
}

TEST(TDS_Device, DeviceWithoutSourceOrNameFails)
{
    GstTestInit();
    TDS_Device device(MonikerOf(QStringLiteral("/sys/devices/platform/vivid.0"),
                                {{QStringLiteral("FriendlyName"), QStringLiteral("vivid")}}));
    // Without a device path no element can be made: the error starts with the display name and the
    // device stays unbound.
    EXPECT_EQ(ErrorOf([&] { device.ElementGet(); }),
              QStringLiteral("/sys/devices/platform/vivid.0: the device has no source"));
    EXPECT_FALSE(device.IsBound());
    // A moniker with no properties at all makes the constructor throw.
    EXPECT_THROW(TDS_Device(MonikerOf(QStringLiteral("/sys/devices/x"), {})), EOleSysError);
}
