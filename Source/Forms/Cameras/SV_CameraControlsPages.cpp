/*
 * Opens a filter's device controls and shows the adjustments dialog for them, tying refused
 * changes to the owning pane when there is one; a single static instance is installed as the
 * provider.
 */
#include "Source/Forms/Cameras/SV_CameraControlsPages.h"

#include "Components/DirectShow/DS_DeviceSource.h"
#include "Source/Forms/Cameras/SV_CameraControlsDialog.h"
#include "Source/Forms/Cameras/SV_VideoWindow.h"

#include <gst/gst.h>

#include <QPointer>

TSV_CameraControlsPages::TSV_CameraControlsPages(TSourceOpen open) : m_open(std::move(open))
{
    // Without an opener, controls are read through V4L2DeviceControls on the device node.
    if (!m_open)
        m_open = [](const QString &devicePath) { return std::make_unique<V4L2DeviceControls>(devicePath); };
}

void TSV_CameraControlsPages::Show(GstElement *filter, QObject *parent)
{
    const QString devicePath = DeviceSourcePathGet(filter);
    std::unique_ptr<V4L2ControlSource> source;
    // With no device path the source stays null and the dialog shows no controls.
    if (!devicePath.isEmpty())
        source = m_open(devicePath);
    // Outside a graph an element has a made-up name, not the device's.
    QString caption = QStringLiteral("Properties");
    if (filter && GST_OBJECT_PARENT(filter)) {
        gchar *name = gst_object_get_name(GST_OBJECT(filter));
        caption = QString::fromUtf8(name) + QStringLiteral(" Properties");
        g_free(name);
    }
    QWidget *owner = qobject_cast<QWidget *>(parent);
    // The owner frees the dialog with itself, even while it runs.
    QPointer<TfrmSV_CameraControlsDialog> dialog = new TfrmSV_CameraControlsDialog(std::move(source), caption, owner);
    // The handler checks its own QPointer, since the pane may go away while the dialog is open.
    if (QPointer<TfrSV_VideoWindow> pane = qobject_cast<TfrSV_VideoWindow *>(parent))
        dialog->OnPropertyPageErrorSet([pane](const QString &text) {
            if (pane)
                pane->PropertyPageError(text);
        });
    dialog->exec();
    delete dialog.data();
}

void CameraControlsPagesInstall()
{
    // A function-local static, so the provider lives for the rest of the program.
    static TSV_CameraControlsPages pages;
    FilterPropertyPagesProviderSet(&pages);
}
