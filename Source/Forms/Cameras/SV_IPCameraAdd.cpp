/*
 * The modal dialog for a network camera's address, port, user name and password, used both to add
 * and to edit one. Both public entry points go through IPCameraDialogShow. It fills the fields in
 * edit mode and, only on acceptance, writes the frame's address and port and the two edits back to
 * the caller's variables. The OK button accepts only once the address frame's Validate has
 * returned. The frame's labels share the dialog's label width, so the edits line up.
 */
#include "Source/Forms/Cameras/SV_IPCameraAdd.h"

#include "Source/Forms/Cameras/SV_IPCameraAddressFrame.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

enum class TDialogMode { Add, Edit };

// The outputs are written only when the dialog is accepted; on cancel they keep whatever the
// caller passed in.
bool IPCameraDialogShow(TDialogMode mode, QString &address, int &port, QString &userName, QString &password,
                        QWidget *parent)
{
    TfrmSV_IPCameraAdd dialog(parent);
    // Only edit mode shows the incoming values. In add mode the fields start empty, apart from
    // whatever the address frame sets itself.
    if (mode == TDialogMode::Edit) {
        dialog.frSV_IPCameraAddress->AddressSet(address);
        dialog.frSV_IPCameraAddress->PortSet(port);
        dialog.edUserName->setText(userName);
        dialog.edPassword->setText(password);
        dialog.setWindowTitle(QStringLiteral("Edit Network Camera"));
    } else {
        dialog.setWindowTitle(QStringLiteral("Add Network Camera"));
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    address = dialog.frSV_IPCameraAddress->AddressGet();
    port = dialog.frSV_IPCameraAddress->PortGet();
    userName = dialog.edUserName->text();
    password = dialog.edPassword->text();
    return true;
}

} // namespace

TfrmSV_IPCameraAdd::TfrmSV_IPCameraAdd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSV_IPCameraAdd"));
    // A fixed-size dialog with a title bar and close button, but no maximise or minimise buttons.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *layout = new QGridLayout(this);
    lblCameraType = new QLabel(QStringLiteral("Camera Type:"), this);
    cbCameraType = new QComboBox(this);
    cbCameraType->setObjectName(QStringLiteral("cbCameraType"));
    // Axis is the only entry, and it starts selected.
    cbCameraType->addItem(QStringLiteral("Axis"));
    cbCameraType->setCurrentIndex(0);
    lblCameraType->setBuddy(cbCameraType);
    frSV_IPCameraAddress = new TfrSV_IPCameraAddress(this);
    lblUserName = new QLabel(QStringLiteral("User Name:"), this);
    edUserName = new QLineEdit(this);
    edUserName->setObjectName(QStringLiteral("edUserName"));
    lblUserName->setBuddy(edUserName);
    lblPassword = new QLabel(QStringLiteral("Password:"), this);
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    lblPassword->setBuddy(edPassword);
    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    layout->addWidget(lblCameraType, 0, 0);
    layout->addWidget(cbCameraType, 0, 1);
    layout->addWidget(frSV_IPCameraAddress, 1, 0, 1, 2);
    layout->addWidget(lblUserName, 2, 0);
    layout->addWidget(edUserName, 2, 1);
    layout->addWidget(lblPassword, 3, 0);
    layout->addWidget(edPassword, 3, 1);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons, 4, 0, 1, 2);
    layout->setColumnMinimumWidth(1, 200);
    // The address frame's edits start where the dialog's own do.
    int labelWidth = frSV_IPCameraAddress->LabelWidthGet();
    // Widest of the frame's own label and the dialog's three labels.
    for (const QLabel *label : {lblCameraType, lblUserName, lblPassword})
        labelWidth = qMax(labelWidth, label->sizeHint().width());
    layout->setColumnMinimumWidth(0, labelWidth);
    frSV_IPCameraAddress->LabelWidthSet(labelWidth);

    connect(btnOk, &QPushButton::clicked, this, GuardedSlot([this] { btnOkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The IP edit gets the focus, so typing starts with the address.
    frSV_IPCameraAddress->edIP->setFocus();
}

void TfrmSV_IPCameraAdd::btnOkClick()
{
    // If Validate throws, accept is never reached and the dialog stays open with its fields
    // unchanged.
    frSV_IPCameraAddress->Validate();
    accept();
}

bool IPCameraAddShow(QString &address, int &port, QString &userName, QString &password, QWidget *parent)
{
    // The port is not cleared: on cancel it keeps the caller's value, while the address and the
    // credentials come back empty.
    address.clear();
    userName.clear();
    password.clear();
    return IPCameraDialogShow(TDialogMode::Add, address, port, userName, password, parent);
}

bool IPCameraEditShow(QString &address, int &port, QString &userName, QString &password, QWidget *parent)
{
    // The dialog starts with the caller's current values.
    return IPCameraDialogShow(TDialogMode::Edit, address, port, userName, password, parent);
}
