#pragma once

// The "Add Network Camera" and "Edit Network Camera" dialog: camera type, address frame, user name
// and password. OK checks the address fields and leaves the dialog open at a refused one; Cancel
// hands nothing back. Main thread only; IPCameraAddShow and IPCameraEditShow own the dialog they
// run. The texts are the user's: the address frame checks them, the login is kept as typed and
// the password is shown masked.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TfrSV_IPCameraAddress;

class TfrmSV_IPCameraAdd : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSV_IPCameraAdd(QWidget *parent = nullptr);

    // The address frame's check, then OK.
    void btnOkClick();

    QLabel *lblCameraType;
    QComboBox *cbCameraType;
    TfrSV_IPCameraAddress *frSV_IPCameraAddress;
    QLabel *lblUserName;
    QLineEdit *edUserName;
    QLabel *lblPassword;
    QLineEdit *edPassword;
    QPushButton *btnOk;
    QPushButton *btnCancel;
};

// Runs the dialog empty ("Add Network Camera"); true on OK with the values.
bool IPCameraAddShow(QString &address, int &port, QString &userName, QString &password, QWidget *parent = nullptr);
// Runs the dialog with the values ("Edit Network Camera"); on OK they are replaced and true returned.
bool IPCameraEditShow(QString &address, int &port, QString &userName, QString &password, QWidget *parent = nullptr);
