/*
 * Wraps the time-table editor in a modal dialog with OK and Cancel. A caller sets the camera name
 * and the schedule text, runs the dialog, and reads the text back with DataGet after it is
 * accepted. DataSet writes straight into the editor's own table and then tells the editor to
 * redraw.
 */
#include "Source/Forms/Cameras/SV_TimeTableDialog.h"

#include "Source/Engine/SV_TimeTable.h"
#include "Source/Forms/Cameras/SV_TimeTableEditor.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSV_TimeTableDialog::TfrmSV_TimeTableDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      frSV_TimeTableEditor(new TfrSV_TimeTableEditor(this)),
      btnOk(new QPushButton(QStringLiteral("&Ok"), this)),
      btnCancel(new QPushButton(QStringLiteral("&Cancel"), this))
{
    setObjectName(QStringLiteral("frmSV_TimeTableDialog"));
    setWindowTitle(SV_TimeTableDialogCaption);
    setModal(true);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter anywhere in the dialog presses OK.
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->addWidget(frSV_TimeTableEditor);
    column->addLayout(buttons);
    // The editor has a fixed size, so this makes the dialog exactly the editor plus the button
    // row, and it cannot be resized.
    column->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmSV_TimeTableDialog::CameraNameSet(const QString &name)
{
    setWindowTitle(name + QStringLiteral(" - ") + SV_TimeTableDialogCaption);
}

void TfrmSV_TimeTableDialog::DataSet(const QString &text)
{
    TSV_TimeTable &table = frSV_TimeTableEditor->TimeTableGet();
    // Only text of exactly the table's hour count is loaded; any other length, including empty
    // text, clears the table.
    if (text.size() == TSV_TimeTable::HourCount)
        table.DataSet(text);
    else
        table.Clear();
    // The table was changed through a reference, so the grid would not repaint or reset its radio
    // buttons without this call.
    frSV_TimeTableEditor->TimeTableChanged();
}

QString TfrmSV_TimeTableDialog::DataGet() const
{
    return frSV_TimeTableEditor->TimeTableGet().Data();
}
