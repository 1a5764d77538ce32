#pragma once

// The camera adjustments dialog (TfrmSV_CameraControlsDialog) as the property pages of the
// capture filters: a filter with a video4linux source shows its device's controls, read through a
// descriptor of the dialog's own; any other filter (a test camera) shows the dialog without
// controls. When the owner window is a camera pane, changes the camera refuses go to its
// PropertyPageError. Main thread only; the program installs one at start-up and keeps it.

#include "Components/DirectShow/DS_Filters.h"
#include "Platform/Devices/V4L2Controls.h"

#include <QString>

#include <functional>
#include <memory>

// Shows the dialog modally over the owner window, captioned with the filter's name in its graph
// (the device's name) and " Properties".
class TSV_CameraControlsPages : public IDS_PropertyPages
{
public:
    using TSourceOpen = std::function<std::unique_ptr<V4L2ControlSource>(const QString &devicePath)>;

    // Opens a device node's controls; by default through V4L2DeviceControls.
    explicit TSV_CameraControlsPages(TSourceOpen open = {});

    // Raises EV4L2Control when the filter's device cannot be opened or its controls listed.
    void Show(GstElement *filter, QObject *parent) override;

private:
    TSourceOpen m_open;
};

// Installs the dialog as the capture filters' property pages (FilterPropertyPagesProviderSet).
void CameraControlsPagesInstall();
