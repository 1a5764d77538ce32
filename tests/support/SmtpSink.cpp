/*
 * Runs an aiosmtpd server in a python3 child process on a loopback port and reads back what it
 * stored. The embedded script writes each accepted message as a numbered JSON record in the sink's
 * folder and appends one line per AUTH attempt to a "logins" file there. mails() and logins()
 * parse those files, so the folder is the only state shared with the child. The constructor blocks
 * until the child prints its port, and the destructor kills it. The static helpers give a loopback
 * port with no listener and a throwaway certificate for the STARTTLS mode.
 */
#include "tests/support/SmtpSink.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// argv: folder, user, password, certificate file, key file. Prints the port once it listens.
const char *const SinkScript = R"PY(
import asyncio, base64, email, email.policy, json, os, ssl, sys
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

folder, user, password, cert, key = sys.argv[1:6]
count = 0

class Handler:
    async def handle_DATA(self, server, session, envelope):
        global count
        raw = envelope.original_content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        body, body_type, attachments = '', '', []
        for part in msg.walk():
            if part.is_multipart():
                continue
            if part.get_filename() or part.get_content_disposition() == 'attachment':
                attachments.append({'fileName': part.get_filename() or '',
                                    'contentType': part.get_content_type(),
                                    'data': base64.b64encode(part.get_payload(decode=True) or b'').decode()})
            elif not body_type:
                body_type = part.get_content_type()
                body = part.get_content().replace('\r\n', '\n')
        record = {'from': envelope.mail_from, 'rcpt': list(envelope.rcpt_tos), 'tls': session.ssl is not None,
                  'headers': [[k, str(v)] for k, v in msg.items()],
                  'body': body, 'bodyType': body_type, 'attachments': attachments,
                  'raw': base64.b64encode(raw).decode()}
        count += 1
        name = os.path.join(folder, '%06d' % count)
        with open(name + '.tmp', 'w') as f:
            json.dump(record, f)
        os.replace(name + '.tmp', name + '.json')
        return '250 OK'

def authenticate(server, session, envelope, mechanism, auth_data):
    with open(os.path.join(folder, 'logins'), 'a') as f:
        f.write('tls\n' if session.ssl is not None else 'plain\n')
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user
          and auth_data.password.decode() == password)
    return AuthResult(success=ok, handled=False)

def protocol():
    options = {'hostname': 'sink.test'}
    if user:
        options.update(authenticator=authenticate, auth_required=True, auth_require_tls=False)
    if cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert, key)
        options.update(tls_context=context, require_starttls=False)
    return SMTP(Handler(), **options)

async def main():
    server = await asyncio.get_running_loop().create_server(protocol, host='127.0.0.1', port=0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()

asyncio.run(main())
)PY";

// Bounds both the wait for the child's port line and the wait for openssl.
constexpr int StartTimeoutMs = 30000;

} // namespace

QString SmtpSink::Mail::header(const QString &name) const
{
    for (const auto &item : headers) {
        // The comparison ignores case, so "subject" finds "Subject". The loop returns the first
        // match in received order, so any later duplicates show up only through headerCount.
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return item.second;
    }
    // An absent header gives a null QString, which compares equal to an empty one.
    return {};
}

int SmtpSink::Mail::headerCount(const QString &name) const
{
    int count = 0;
    // Counts every match instead of stopping at the first, so a test can check that a header
    // appears exactly once; two "Received" lines give 2.
    for (const auto &item : headers)
        count += item.first.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return count;
}

// Each sink gets a new numbered folder, so two sinks in one test never mix their records.
SmtpSink::SmtpSink(const Options &options) : m_folder(TestEnvironment::newFolder(QStringLiteral("smtp-sink")))
{
    // Python's errors reach the test's stderr, while stdout is kept free for the port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The script is passed inline with -c, and the argument order must match sys.argv[1:6] in the
    // script. Empty Options fields arrive as empty strings, which the script treats as false, so
    // AUTH and STARTTLS stay off.
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"), QString::fromUtf8(SinkScript), m_folder, options.user, options.password,
                     options.certificateFile, options.keyFile});
    QByteArray line;
    // The port line may arrive in pieces, so output is gathered until a newline appears. The loop
    // also stops when a wait times out or the process ends.
    while (!line.contains('\n') && m_process.waitForReadyRead(StartTimeoutMs))
        line += m_process.readAllStandardOutput();
    // toInt gives 0 for empty or non-numeric output, for example when the script fails to start.
    // ADD_FAILURE is non-fatal, so the test goes on with port 0.
    m_port = line.trimmed().toInt();
    if (m_port <= 0)
        ADD_FAILURE() << "The SMTP sink did not start";
}

SmtpSink::~SmtpSink()
{
    // The script serves forever and never exits by itself. Waiting afterwards reaps the child
    // before the QProcess is destroyed.
    m_process.kill();
    m_process.waitForFinished();
}

QList<SmtpSink::Mail> SmtpSink::mails() const
{
    QList<Mail> result;
    const QDir folder(m_folder);
    // The script names records with a zero-padded counter, so sorting by name gives arrival order
    // ("000002" before "000010"). Because the script dumps to ".tmp" and renames afterwards, the
    // ".json" filter never sees a half-written record.
    for (const QString &name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Malformed JSON gives an empty object, so every field of the Mail falls back to its
        // default.
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        Mail mail;
        mail.envelopeFrom = record.value(QLatin1String("from")).toString();
        for (const QJsonValue &value : record.value(QLatin1String("rcpt")).toArray())
            mail.envelopeRecipients.append(value.toString());
        for (const QJsonValue &value : record.value(QLatin1String("headers")).toArray()) {
            const QJsonArray pair = value.toArray();
            // A short pair yields undefined values, which become empty strings.
            mail.headers.append({pair.at(0).toString(), pair.at(1).toString()});
        }
        mail.body = record.value(QLatin1String("body")).toString();
        mail.bodyContentType = record.value(QLatin1String("bodyType")).toString();
        for (const QJsonValue &value : record.value(QLatin1String("attachments")).toArray()) {
            const QJsonObject item = value.toObject();
            // The script base64-encodes attachment payloads for JSON, and they are decoded back to
            // raw bytes here.
            mail.attachments.append({item.value(QLatin1String("fileName")).toString(),
                                     item.value(QLatin1String("contentType")).toString(),
                                     QByteArray::fromBase64(item.value(QLatin1String("data")).toString().toLatin1())});
        }
        // raw holds the exact bytes received, before any parsing.
        mail.raw = QByteArray::fromBase64(record.value(QLatin1String("raw")).toString().toLatin1());
        mail.tls = record.value(QLatin1String("tls")).toBool();
        result.append(mail);
    }
    return result;
}

QStringList SmtpSink::logins() const
{
    QFile file(QDir(m_folder).filePath(QStringLiteral("logins")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // There is one word per AUTH attempt, whether or not it passed. SkipEmptyParts drops the empty
    // piece after the final newline. A missing file means no AUTH was ever tried, which gives an
    // empty list.
    return QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

int SmtpSink::closedPort()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port. Closing the server right after leaves nothing
    // listening there.
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}

bool SmtpSink::selfSignedCertificateMake(const QString &folder, QString &certificateFile, QString &keyFile)
{
    // The names are fixed, so a second call with the same folder overwrites the earlier pair.
    certificateFile = QDir(folder).filePath(QStringLiteral("sink-cert.pem"));
    keyFile = QDir(folder).filePath(QStringLiteral("sink-key.pem"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // -nodes leaves the key unencrypted so the script can load it without a passphrase. The IP
    // subjectAltName lets a client that checks names accept 127.0.0.1.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), keyFile, QStringLiteral("-out"), certificateFile});
    // Returns true only when openssl ends normally with code 0 within the timeout. A binary that
    // cannot start fails the wait.
    return openssl.waitForFinished(StartTimeoutMs) && openssl.exitStatus() == QProcess::NormalExit
           && openssl.exitCode() == 0;
}
