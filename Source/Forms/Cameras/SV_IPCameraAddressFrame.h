#pragma once

// The address fields of a network camera, shared by the add and edit dialogs: host and port. The
// texts are the user's: the host is taken without a leading "http://" and blanks and must then be
// a host name or an IP address literal (an IPv6 address in brackets), the port a number from 1 to
// 65535, so that no typed or pasted text adds a scheme, credentials, another port or a path to
// the camera's URLs. Main thread only; owned by its dialog.

#include <QFrame>

class QLabel;
class QLineEdit;

class TfrSV_IPCameraAddress : public QFrame
{
    Q_OBJECT

public:
    explicit TfrSV_IPCameraAddress(QWidget *parent = nullptr);

    // Each refused field gives its warning with the focus in its edit, then EAbort.
    void Validate();
    // The host: the text without a leading "http://" (any case) and blanks.
    QString AddressGet() const;
    void AddressSet(const QString &address);
    // The port; 0 for a text that is no number.
    int PortGet() const;
    void PortSet(int port);
    // Makes the labels' column at least that wide, so that the edits line up with a dialog's.
    void LabelWidthSet(int width);
    int LabelWidthGet() const;

    QLabel *lblIP;
    QLineEdit *edIP;
    QLabel *lblPort;
    // Digits only, at most five.
    QLineEdit *edPort;
};
