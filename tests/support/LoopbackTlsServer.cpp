/*
 * Builds an HTTPS relay in front of a plain local server. The constructor first has openssl write
 * a self-signed certificate and key into a new test folder, then starts the embedded Python relay
 * with those files and the plain port, and reads the relay's listening port from the first line it
 * prints. If either step fails, the test fails and port() stays 0. The destructor kills the relay;
 * the relay also exits by itself when its stdin closes.
 */
#include "tests/support/LoopbackTlsServer.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// This bound applies to both slow child-process steps: openssl finishing, and the relay printing
// its port.
constexpr int StartTimeoutMs = 60000;

// argv: certificate, key, plain port. Prints its port once it listens; ends when stdin closes.
const char RelayScript[] = R"PY(
import os, socket, ssl, sys, threading
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
target = int(sys.argv[3])
listener = socket.socket()
listener.bind(('127.0.0.1', 0))
listener.listen(64)
print(listener.getsockname()[1], flush=True)

def pump(source, sink):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except Exception:
        pass
    for side in (source, sink):
        try:
            side.shutdown(socket.SHUT_RDWR)
        except Exception:
            pass

def serve(client):
    try:
        secure = context.wrap_socket(client, server_side=True)
        plain = socket.create_connection(('127.0.0.1', target))
    except Exception:
        client.close()
        return
    threading.Thread(target=pump, args=(plain, secure), daemon=True).start()
    pump(secure, plain)

def watch_parent():
    sys.stdin.read()
    os._exit(0)

threading.Thread(target=watch_parent, daemon=True).start()
while True:
    connection, _ = listener.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
)PY";

} // namespace

LoopbackTlsServer::LoopbackTlsServer(quint16 plainPort)
{
    // A fresh folder for each server keeps the certificate and key files of different servers
    // apart.
    const QDir folder(TestEnvironment::newFolder(QStringLiteral("tls")));
    m_certificateFile = folder.filePath(QStringLiteral("cert.pem"));
    const QString keyFile = folder.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    // Merged channels let the failure message below include openssl's error output.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("/usr/bin/openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), keyFile, QStringLiteral("-out"), m_certificateFile});
    // A time-out, a crash or a nonzero exit each count as failure, and the constructor returns
    // before starting the relay.
    if (!openssl.waitForFinished(StartTimeoutMs) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0) {
        ADD_FAILURE() << "openssl made no certificate: " << openssl.readAll().toStdString();
        return;
    }
    // Python's errors reach the test log directly, so stdout carries only the port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"), QString::fromUtf8(RelayScript), m_certificateFile, keyFile,
                     QString::number(plainPort)});
    QByteArray line;
    // The line can arrive in several reads. A time-out ends the loop with whatever has arrived so
    // far.
    while (!line.contains('\n') && m_process.waitForReadyRead(StartTimeoutMs))
        line += m_process.readAllStandardOutput();
    // "43121\n" becomes 43121. An empty or non-numeric line becomes 0, which is reported below.
    m_port = line.trimmed().toUShort();
    if (m_port == 0)
        ADD_FAILURE() << "The TLS relay did not start";
}

LoopbackTlsServer::~LoopbackTlsServer()
{
    m_process.kill();
    m_process.waitForFinished();
}

QByteArray LoopbackTlsServer::url(const QByteArray &pathAndQuery) const
{
    return "https://127.0.0.1:" + QByteArray::number(m_port) + pathAndQuery;
}
