#include "Components/DirectShow/DS_CaptureStack.h"

#include "Components/DirectShow/DS_Base.h"
#include "Components/DirectShow/DS_DeviceSource.h"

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

void MediaFrameworkThreadsKeep()
{
    // The graphs' streaming threads come from the framework's shared thread pool and run callbacks
    // that paint with the toolkit (the live panes' overlays). An idle pooled thread would end on a
    // timer, which may fall while the program's statics go, and the toolkit's end of such a thread
    // then touches what they held: idle pooled threads are kept for the process and used again.
    g_thread_pool_set_max_unused_threads(-1);
    g_thread_pool_set_max_idle_time(0);
}

void MediaFrameworkStart()
{
    if (gst_is_initialized())
        return;
    GError *error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        const QString text = QString::fromUtf8(error ? error->message : "unknown error");
        g_clear_error(&error);
        throw EDS_Error(QStringLiteral("The media framework cannot start: ") + text);
    }
}

bool CaptureDevicesPresent()
{
    TDS_SystemDeviceSource source;
    QList<TMoniker> monikers;
    try {
        return source.MonikersGet(CLSID_VideoInputDeviceCategory, monikers) == S_OK;
    } catch (const Exception &) {
        return true;
    }
}
