#pragma once

#include "Platform/Runtime/Exception.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// A mail that could not be sent; the text says why (never with the password).
KIVO_DECLARE_EXCEPTION(ESmtpError, Exception);

// The message of an SMTP component: header values as plain text, the body, and attached files.
class TSmtpMessage
{
public:
    QString From;
    // Type of the text part; a charset is added when it names none.
    QString ContentType = QStringLiteral("text/plain");
    // One or more addresses separated by "," or ";".
    QString Recipients;
    QString Subject;
    QString Body;

    void AttachmentAdd(const QString &path) { m_attachments.append(path); }
    const QStringList &Attachments() const { return m_attachments; }

private:
    QStringList m_attachments;
};

// An SMTP component: connection settings, one message, and Send. Send returns when the server has
// taken the message and raises ESmtpError otherwise.
class TSmtpComponent : public QObject
{
    Q_OBJECT

public:
    enum TAuthenticationType { atNone = 0, atLogin = 1 };

    QString Host;
    int Port = 25;
    int AuthenticationType = atNone;
    QString UserName;
    QString Password;

    TSmtpMessage &Message() { return m_message; }
    virtual void Send() = 0;

private:
    TSmtpMessage m_message;
};

// The component over libcurl: STARTTLS whenever the server offers it, certificates and host names
// verified, AUTH with the user name and password when AuthenticationType is atLogin. A login is
// only ever sent over TLS: with atLogin a server that offers no STARTTLS is an error and hears no
// password. The text is sent as UTF-8 quoted-printable, attachments as base64 with their file names.
class TCurlSmtp : public TSmtpComponent
{
    Q_OBJECT

public:
    // Seconds for connecting and for each stall of the transfer.
    static constexpr int TimeOutSeconds = 60;

    // PEM file of the certificate authorities trusted in place of the system's; empty: the system's.
    QString CAFile;

    void Send() override;
};

// A header value that cannot start another header: CR and LF become blanks, and text with
// characters outside ASCII is written as RFC 2047 encoded words (UTF-8, base64). An address value
// ("Name <box@host>") keeps its address part as it is.
QByteArray MailHeaderTextEncode(const QString &text);
QByteArray MailHeaderAddressEncode(const QString &address);
// The entries of a recipients text ("a@x.org; Name <b@y.org>"), trimmed, CR and LF blanked.
QStringList MailAddressesSplit(const QString &recipients);
// The mailbox of one entry: the text inside "<>" when it has them, else the whole entry.
QString MailAddressBare(const QString &address);
