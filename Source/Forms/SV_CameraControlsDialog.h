#pragma once

// The camera adjustments dialog: a row per control of the camera (TSV_CameraControlsModel), with
// "&Default", "OK", "Cancel" and "&Apply". Every change goes to the camera at once; Apply makes
// the values the ones Cancel returns to, Cancel (or closing the window) restores them, Default
// sets every control to its default. A camera without controls shows "This camera has no
// adjustable properties.". A change the camera refuses goes to the property-page error slot.
//
// CameraControlsPagesInstall installs it as the property pages of the capture filters: a filter
// with a video4linux source shows its device's controls, read through a descriptor of the
// dialog's own; any other filter (a test camera) shows the dialog without controls. When the
// owner window is a camera pane, refused changes go to its PropertyPageError. Main thread only;
// the dialog is made for one showing and owned by its owner window while it runs. Names and menu
// texts come from the driver and are shown as plain text.

#include "Components/DirectShow/DS_Filters.h"
#include "Platform/Devices/V4L2Controls.h"
#include "Source/Forms/SV_CameraControlsModel.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;

class TfrmSV_CameraControlsDialog : public QDialog
{
    Q_OBJECT

public:
    using TPropertyPageErrorEvent = std::function<void(const QString &text)>;

    // Reads the controls of the source (owned; null: a camera without controls). Raises
    // EV4L2Control when they cannot be listed.
    TfrmSV_CameraControlsDialog(std::unique_ptr<V4L2ControlSource> source, const QString &caption,
                                QWidget *parent = nullptr);
    ~TfrmSV_CameraControlsDialog() override;

    // Receives the text of a change the camera refused; without a handler it shows in a warning box.
    void OnPropertyPageErrorSet(TPropertyPageErrorEvent handler) { m_onPropertyPageError = std::move(handler); }
    const TSV_CameraControlsModel &ModelGet() const { return m_model; }
    // The slider, check box or combo box of a row.
    QWidget *RowControlGet(int row) const { return m_controls.at(size_t(row)); }

    void reject() override;

    QLabel *lblNoControls = nullptr;
    QPushButton *btnDefault;
    QPushButton *btnOk;
    QPushButton *btnCancel;
    QPushButton *btnApply;

private:
    QWidget *RowControlCreate(int row);
    void RowChanged(int row, int value);
    void ControlsShow();
    void ErrorsReport(const QStringList &errors);
    void btnDefaultClick();
    void btnApplyClick();

    std::unique_ptr<V4L2ControlSource> m_source;
    TSV_CameraControlsModel m_model;
    std::vector<QWidget *> m_controls;
    std::vector<QLabel *> m_values; // the number beside each slider, null for other rows
    TPropertyPageErrorEvent m_onPropertyPageError;
};

inline const QString SV_CameraControlsNone = QStringLiteral("This camera has no adjustable properties.");

// The dialog as the property pages of a filter, shown modally over the owner window and captioned
// with the filter's name in its graph (the device's name) and " Properties".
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
