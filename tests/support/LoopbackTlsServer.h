#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// An HTTPS front for a plain test server on 127.0.0.1: TLS connections to its own port are relayed,
// byte for byte, to the plain server's port, so whatever the plain server is scripted to answer is
// also served over TLS. Its certificate (for 127.0.0.1, self-signed, made at construction with
// openssl) is trusted only by clients that are given certificateFile() as their authority. Runs as
// a python3 child process, which ends with the object or with the test process.
//
//     LoopbackHttpServer server;
//     LoopbackTlsServer tls(server.port());
//     request.setCertificateAuthorities(QFile::encodeName(tls.certificateFile()));
//     request.setUrl(tls.url("/page"));
class LoopbackTlsServer
{
public:
    explicit LoopbackTlsServer(quint16 plainPort);
    ~LoopbackTlsServer();
    LoopbackTlsServer(const LoopbackTlsServer &) = delete;
    LoopbackTlsServer &operator=(const LoopbackTlsServer &) = delete;

    // 0 when it did not start (the test has failed then).
    quint16 port() const { return m_port; }
    // "https://127.0.0.1:<port>" followed by pathAndQuery.
    QByteArray url(const QByteArray &pathAndQuery = "/") const;
    // The certificate as a PEM file, to be trusted as its own authority.
    const QString &certificateFile() const { return m_certificateFile; }

private:
    QProcess m_process;
    QString m_certificateFile;
    quint16 m_port = 0;
};
