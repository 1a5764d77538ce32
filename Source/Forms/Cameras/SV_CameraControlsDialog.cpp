/*
 * Builds the adjustments dialog from a TSV_CameraControlsModel and keeps its widgets in step with
 * it. The constructor loads the model, then makes either the "no properties" label or a scrolled
 * grid with a name, a control and, for sliders, a value label per row. Each control sends its
 * row's value through RowChanged to the model, and from there to the device. Every model change (a
 * row edit, Default, Apply, Cancel) is followed by ControlsShow, which copies the model back into
 * every widget. m_names, m_controls and m_values share the model's row indices.
 */
#include "Source/Forms/Cameras/SV_CameraControlsDialog.h"

#include "xuLib/Common/Prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The rows stay on a screen; more scroll.
constexpr int RowsHeightMax = 480;

// Names and menu texts come from the driver, so they are shown as plain text and never read as
// rich text.
QLabel *PlainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TfrmSV_CameraControlsDialog::TfrmSV_CameraControlsDialog(std::unique_ptr<V4L2ControlSource> source,
                                                         const QString &caption, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      btnDefault(new QPushButton(QStringLiteral("&Default"), this)),
      btnOk(new QPushButton(QStringLiteral("OK"), this)),
      btnCancel(new QPushButton(QStringLiteral("Cancel"), this)),
      btnApply(new QPushButton(QStringLiteral("&Apply"), this)),
      m_source(std::move(source)),
      m_model(m_source.get())
{
    setObjectName(QStringLiteral("frmSV_CameraControlsDialog"));
    setWindowTitle(caption);
    setModal(true);
    // Load runs before any widget is made, because the rows and their kinds come from it. It also
    // takes the first restore point, so Cancel returns to the values read here.
    m_model.Load();

    btnDefault->setObjectName(QStringLiteral("btnDefault"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnOk->setDefault(true);
    connect(btnDefault, &QPushButton::clicked, this, &TfrmSV_CameraControlsDialog::btnDefaultClick);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnApply, &QPushButton::clicked, this, &TfrmSV_CameraControlsDialog::btnApplyClick);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    // Without rows, Default has nothing to set and m_controls stays empty, so ControlsShow only
    // updates Apply.
    if (m_model.Empty()) {
        lblNoControls = PlainLabel(SV_CameraControlsNone, this);
        lblNoControls->setObjectName(QStringLiteral("lblNoControls"));
        column->addWidget(lblNoControls);
        btnDefault->setEnabled(false);
    } else {
        // The rows widget has no parent until setWidget gives it to the scroll area.
        auto *rows = new QWidget;
        auto *grid = new QGridLayout(rows);
        const int count = int(m_model.RowsGet().size());
        for (int row = 0; row < count; ++row) {
            const TSV_CameraControlRow &data = m_model.RowsGet()[size_t(row)];
            m_names.push_back(PlainLabel(data.name, rows));
            grid->addWidget(m_names.back(), row, 0);
            m_controls.push_back(RowControlCreate(row));
            grid->addWidget(m_controls.back(), row, 1);
            // Non-slider rows push a null, so m_values keeps one entry per row at the same index
            // as the model.
            QLabel *value = nullptr;
            if (data.kind == TSV_CameraControlKind::Slider) {
                value = PlainLabel(QString(), rows);
                // The width of "-00000" leaves room for a sign and five digits, so the grid does
                // not shift as the number changes.
                value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("-00000")));
                value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                grid->addWidget(value, row, 2);
            }
            m_values.push_back(value);
        }
        grid->setColumnStretch(1, 1);
        auto *scroll = new QScrollArea(this);
        scroll->setWidget(rows);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The height is capped at RowsHeightMax: rows 700 px high give a 480 px area with the rest
        // scrolled. The horizontal bar is off, so the width is 24 px more than the rows' hint.
        scroll->setMinimumSize(rows->sizeHint().width() + 24, std::min(rows->sizeHint().height(), RowsHeightMax));
        column->addWidget(scroll, 1);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnDefault);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnApply);
    column->addLayout(buttons);
    // Fills in the values and enabled states; Apply starts disabled because nothing differs from
    // the restore point yet.
    ControlsShow();
}

TfrmSV_CameraControlsDialog::~TfrmSV_CameraControlsDialog() = default;

// Each control captures its row index and reports the value the control would give the device.
QWidget *TfrmSV_CameraControlsDialog::RowControlCreate(int row)
{
    const TSV_CameraControlRow &data = m_model.RowsGet()[size_t(row)];
    switch (data.kind) {
    case TSV_CameraControlKind::Slider: {
        auto *slider = new QSlider(Qt::Horizontal);
        slider->setRange(data.minimum, data.maximum);
        slider->setSingleStep(data.step);
        // The page step is a tenth of the range but never less than the step. For 0..255 step 1 it
        // is 25; for 0..5 step 2 the tenth is 0, so it is 2. qint64 keeps maximum minus minimum
        // from overflowing when the range spans most of int32.
        const qint64 tenth = (qint64(data.maximum) - data.minimum) / 10;
        slider->setPageStep(int(std::max<qint64>(data.step, tenth)));
        slider->setMinimumWidth(200);
        connect(slider, &QSlider::valueChanged, this, [this, row](int value) { RowChanged(row, value); });
        return slider;
    }
    case TSV_CameraControlKind::CheckBox: {
        auto *check = new QCheckBox;
        connect(check, &QCheckBox::toggled, this, [this, row](bool on) { RowChanged(row, on ? 1 : 0); });
        return check;
    }
    // Combo rows leave the switch and are built below it.
    case TSV_CameraControlKind::ComboBox:
        break;
    }
    auto *combo = new QComboBox;
    for (const TSV_CameraControlItem &item : data.items)
        combo->addItem(item.text, item.value);
    // activated fires only on the user's choice, and the item data is the menu entry's control
    // value, not the combo index.
    connect(combo, &QComboBox::activated, this,
            [this, row, combo](int index) { RowChanged(row, combo->itemData(index).toInt()); });
    return combo;
}

// ControlsShow follows even on failure: ValueSet left the row at the device's value and reread
// every row's enabled flag, so a refused value snaps back and rows ruled by this one change state.
void TfrmSV_CameraControlsDialog::RowChanged(int row, int value)
{
    const QString error = m_model.ValueSet(row, value);
    ControlsShow();
    if (!error.isEmpty())
        ErrorsReport({error});
}

void TfrmSV_CameraControlsDialog::ControlsShow()
{
    const std::vector<TSV_CameraControlRow> &rows = m_model.RowsGet();
    for (size_t row = 0; row < m_controls.size(); ++row) {
        QWidget *control = m_controls[row];
        // Blocking signals keeps the setValue calls from firing RowChanged and writing to the
        // device again.
        const QSignalBlocker blocker(control);
        control->setEnabled(rows[row].enabled);
        m_names[row]->setEnabled(rows[row].enabled);
        // findData gives -1 for a value that matches no menu entry, which leaves the combo with no
        // selection.
        if (auto *slider = qobject_cast<QSlider *>(control))
            slider->setValue(rows[row].value);
        else if (auto *check = qobject_cast<QCheckBox *>(control))
            check->setChecked(rows[row].value != 0);
        else if (auto *combo = qobject_cast<QComboBox *>(control))
            combo->setCurrentIndex(combo->findData(rows[row].value));
        if (m_values[row]) {
            m_values[row]->setText(QString::number(rows[row].value));
            m_values[row]->setEnabled(rows[row].enabled);
        }
    }
    // Apply is enabled only while some row differs from the restore point.
    btnApply->setEnabled(m_model.Changed());
}

void TfrmSV_CameraControlsDialog::ErrorsReport(const QStringList &errors)
{
    // Several errors are joined one per line into a single report.
    if (errors.isEmpty())
        return;
    const QString text = errors.join(QLatin1Char('\n'));
    if (m_onPropertyPageError)
        m_onPropertyPageError(text);
    else
        MessageDlgEx(text, mtWarning, {mbOK}, 0);
}

void TfrmSV_CameraControlsDialog::btnDefaultClick()
{
    const QStringList errors = m_model.DefaultsSet();
    ControlsShow();
    ErrorsReport(errors);
}

// Every change is already on the device, so Apply only moves the restore point; ControlsShow then
// disables Apply again.
void TfrmSV_CameraControlsDialog::btnApplyClick()
{
    m_model.RestorePointSet();
    ControlsShow();
}

// Close box, Escape and Cancel all end here; the device is put back before the dialog closes.
void TfrmSV_CameraControlsDialog::reject()
{
    const QStringList errors = m_model.Restore();
    ControlsShow();
    ErrorsReport(errors);
    QDialog::reject();
}
