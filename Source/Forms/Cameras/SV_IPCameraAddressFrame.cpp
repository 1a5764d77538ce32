/*
 * Builds the host and port edits of a network camera's address and turns their text into values.
 * AddressGet and PortGet normalise what was typed, and Validate passes each field through the
 * shared edit checks and the engine's host and port tests, the host before the port. The frame is
 * a two-column grid with the labels in the first column; LabelWidthGet measures that column and
 * LabelWidthSet widens it.
 */
#include "Source/Forms/Cameras/SV_IPCameraAddressFrame.h"

#include "Source/Engine/SV_IPCameraAddress.h"
#include "Source/Forms/Cameras/SV_EditValue.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {

const QString HostFieldName = QStringLiteral("IP Address");
const QString PortFieldName = QStringLiteral("Port");
const QString HttpPrefix = QStringLiteral("http://");

} // namespace

TfrSV_IPCameraAddress::TfrSV_IPCameraAddress(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("frSV_IPCameraAddress"));
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lblIP = new QLabel(QStringLiteral("IP address:"), this);
    lblIP->setObjectName(QStringLiteral("lblIP"));
    edIP = new QLineEdit(this);
    edIP->setObjectName(QStringLiteral("edIP"));
    lblIP->setBuddy(edIP);
    lblPort = new QLabel(QStringLiteral("Port:"), this);
    lblPort->setObjectName(QStringLiteral("lblPort"));
    // The port starts at 80. With at most five digits the text can hold 0 to 99999, so values
    // above 65535 still reach Validate.
    edPort = new QLineEdit(QStringLiteral("80"), this);
    edPort->setObjectName(QStringLiteral("edPort"));
    edPort->setMaxLength(5);
    // Typed characters other than digits are discarded; editing keys keep working.
    edPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edPort));
    lblPort->setBuddy(edPort);
    layout->addWidget(lblIP, 0, 0);
    layout->addWidget(edIP, 0, 1);
    layout->addWidget(lblPort, 1, 0);
    layout->addWidget(edPort, 1, 1);
    // Only the edits' column takes extra width, so the labels' column stays at its set minimum.
    layout->setColumnStretch(1, 1);
}

void TfrSV_IPCameraAddress::LabelWidthSet(int width)
{
    // The cast holds because the constructor installs a QGridLayout on the frame; giving the frame
    // another layout would break it.
    static_cast<QGridLayout *>(layout())->setColumnMinimumWidth(0, width);
}

int TfrSV_IPCameraAddress::LabelWidthGet() const
{
    return qMax(lblIP->sizeHint().width(), lblPort->sizeHint().width());
}

void TfrSV_IPCameraAddress::Validate()
{
    // Each field's emptiness check runs before its format check, so an empty field gets the
    // empty-field warning rather than the format one.
    EditValueValidate(edIP, evkNotEmpty, HostFieldName);
    if (!IPCameraHostValid(AddressGet()))
        EditValueRefuse(edIP, QStringLiteral("'%1' is not a valid value for %2 field. Value must be a host name or IP address")
                                  .arg(edIP->text(), HostFieldName));
    EditValueValidate(edPort, evkNotEmpty, PortFieldName);
    if (!IPCameraPortValid(PortGet()))
        EditValueRefuse(edPort, QStringLiteral("'%1' is not a valid value for %2 field. Value must be between 1 and 65535")
                                    .arg(edPort->text(), PortFieldName));
}

QString TfrSV_IPCameraAddress::AddressGet() const
{
    QString address = edIP->text().trimmed();
    if (address.startsWith(HttpPrefix, Qt::CaseInsensitive))
        address = address.mid(HttpPrefix.size()).trimmed();
    return address;
}

void TfrSV_IPCameraAddress::AddressSet(const QString &address)
{
    edIP->setText(address);
}

int TfrSV_IPCameraAddress::PortGet() const
{
    bool ok = false;
    // An empty text fails to parse and gives 0. "99999" parses and is left to IPCameraPortValid.
    const int port = edPort->text().trimmed().toInt(&ok);
    return ok ? port : 0;
}

void TfrSV_IPCameraAddress::PortSet(int port)
{
    edPort->setText(QString::number(port));
}
