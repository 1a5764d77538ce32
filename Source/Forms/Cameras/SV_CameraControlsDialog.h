#pragma once

// The camera adjustments dialog: a row per control of the camera (TSV_CameraControlsModel), with
// "&Default", "OK", "Cancel" and "&Apply". Every change goes to the camera at once; Apply makes
// the values the ones Cancel returns to, Cancel (or closing the window) restores them, Default
// sets every control to its default. A camera without controls shows "This camera has no
// adjustable properties.". A change the camera refuses goes to the property-page error slot.
// Main thread only; made for one showing by the capture filters' property pages
// (SV_CameraControlsPages) and owned by its owner window while it runs. It owns its control
// source. Names and menu texts come from the driver and are shown as plain text.

#include "Platform/Devices/V4L2Controls.h"
#include "Source/Forms/Cameras/SV_CameraControlsModel.h"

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
    std::vector<QLabel *> m_names;
    std::vector<QWidget *> m_controls;
    std::vector<QLabel *> m_values; // the number beside each slider, null for other rows
    TPropertyPageErrorEvent m_onPropertyPageError;
};

inline const QString SV_CameraControlsNone = QStringLiteral("This camera has no adjustable properties.");
