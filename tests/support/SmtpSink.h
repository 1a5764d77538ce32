#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

// An SMTP server for tests on 127.0.0.1 at a free port (aiosmtpd in a python3 child process). Every
// message it accepts is parsed by Python's e-mail package and kept as one file in its folder, so a
// test reads what a real mail reader would see.
//
//     SmtpSink sink;                                // no AUTH offered
//     SmtpSink sink(SmtpSink::Options::login("u", "p")); // AUTH required
//     SmtpSink sink(SmtpSink::Options::startTls(cert, key)); // STARTTLS offered (selfSignedCertificateMake)
//     ... send to sink.host():sink.port() ...
//     const SmtpSink::Mail mail = sink.mails().at(0);
class SmtpSink
{
public:
    struct Options
    {
        // Non-empty: AUTH is offered and required, and only this user with this password passes.
        QString user;
        QString password;
        // Both set: STARTTLS is offered with this certificate (PEM files).
        QString certificateFile;
        QString keyFile;

        static Options login(const QString &user, const QString &password)
        {
            Options options;
            options.user = user;
            options.password = password;
            return options;
        }
        static Options startTls(const QString &certificateFile, const QString &keyFile)
        {
            Options options;
            options.certificateFile = certificateFile;
            options.keyFile = keyFile;
            return options;
        }
    };

    struct Attachment
    {
        QString fileName;
        QString contentType;
        QByteArray data;
    };

    struct Mail
    {
        QString envelopeFrom;
        QStringList envelopeRecipients;
        // Header names and values as received, values with encoded words decoded.
        QList<QPair<QString, QString>> headers;
        // The text part decoded, line ends as "\n".
        QString body;
        QString bodyContentType;
        QList<Attachment> attachments;
        // The message as it came over the wire.
        QByteArray raw;
        // It came over a connection that STARTTLS had encrypted.
        bool tls = false;

        // The first header of that name (case-insensitive); empty when absent.
        QString header(const QString &name) const;
        int headerCount(const QString &name) const;
    };

    SmtpSink() : SmtpSink(Options()) {}
    explicit SmtpSink(const Options &options);
    ~SmtpSink();

    SmtpSink(const SmtpSink &) = delete;
    SmtpSink &operator=(const SmtpSink &) = delete;

    static QString host() { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    // The messages accepted so far, in order.
    QList<Mail> mails() const;
    // Every AUTH the sink received, in order: "tls" when the connection was encrypted, else "plain".
    QStringList logins() const;

    // A port on 127.0.0.1 where nothing listens.
    static int closedPort();
    // Writes a self-signed certificate for 127.0.0.1 and its key into the folder.
    static bool selfSignedCertificateMake(const QString &folder, QString &certificateFile, QString &keyFile);

private:
    QProcess m_process;
    QString m_folder;
    int m_port = 0;
};
