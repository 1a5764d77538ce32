#include "Components/DirectShow/DS_CaptureStack.h"

#include <gst/gst.h>

const QStringList &CaptureStackElements()
{
    static const QStringList elements = {QStringLiteral("v4l2src"), QStringLiteral("videoconvert"),
                                         QStringLiteral("appsink"), QStringLiteral("jpegdec")};
    return elements;
}

bool CaptureStackPresent(const QStringList &elements)
{
    GError *error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        g_clear_error(&error);
        return false;
    }
    for (const QString &name : elements) {
        GstElementFactory *factory = gst_element_factory_find(name.toUtf8().constData());
        if (!factory)
            return false;
        // A registered factory whose plugin no longer loads cannot make its element.
        GstPluginFeature *loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory));
        gst_object_unref(factory);
        if (!loaded)
            return false;
        gst_object_unref(loaded);
    }
    return true;
}
