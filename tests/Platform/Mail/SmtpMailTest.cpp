#include "Platform/Mail/SmtpMail.h"

#include "tests/support/SmtpSink.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QByteArray TinyJpeg = QByteArray::fromHex("FFD8FFE000104A46494600010100000100010000FFD9") + QByteArray(300, '\x7F');

QString jpegWrite(const QString &name)
{
    const QString path = QDir(TestEnvironment::newFolder(QStringLiteral("snapshots"))).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(TinyJpeg);
    return path;
}

// Decodes a header value made of RFC 2047 encoded words (UTF-8, base64).
QString encodedWordsDecode(const QByteArray &value)
{
    QByteArray bytes;
    const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?="));
    auto it = word.globalMatch(QString::fromLatin1(value));
    while (it.hasNext())
        bytes += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    return QString::fromUtf8(bytes);
}

// A certificate for 127.0.0.1 and its key, made once for this test process. Only the tests trust
// it, through TCurlSmtp::CAFile.
struct TestCertificate
{
    QString certificate;
    QString key;
};

const TestCertificate &testCertificate()
{
    static const TestCertificate made = [] {
        TestCertificate files;
        EXPECT_TRUE(SmtpSink::selfSignedCertificateMake(TestEnvironment::newFolder(QStringLiteral("tls")),
                                                        files.certificate, files.key));
        return files;
    }();
    return made;
}

// A sink that offers STARTTLS with the test certificate, and asks for the login when one is given.
SmtpSink::Options tlsOptions(const QString &user = QString(), const QString &password = QString())
{
    SmtpSink::Options options = SmtpSink::Options::startTls(testCertificate().certificate, testCertificate().key);
    options.user = user;
    options.password = password;
    return options;
}

const QString NoTlsForLogin =
    QStringLiteral("The mail server offers no encrypted connection (STARTTLS), so the login was not sent");

void componentSetUp(TCurlSmtp &smtp, int port)
{
    smtp.Host = SmtpSink::host();
    smtp.Port = port;
    smtp.Message().From = QStringLiteral("Kivo Alerts <alerts@kivo.test>");
    smtp.Message().Recipients = QStringLiteral("owner@home.test");
    smtp.Message().Subject = QStringLiteral("Motion");
    smtp.Message().Body = QStringLiteral("Line one\r\nLine two");
}

} // namespace

TEST(SmtpMail, HeaderTextEncode)
{
    struct Case
    {
        QString text;
        QByteArray expected;
    };
    const Case cases[] = {
        {QStringLiteral("Kivo Rizi Alert (Camera #001)"), "Kivo Rizi Alert (Camera #001)"},
        {QStringLiteral("a\r\nBcc: x@y.z"), "a  Bcc: x@y.z"},
        {QStringLiteral("lone\nfeed\rreturn"), "lone feed return"},
        {QStringLiteral("K\u00fcche"), "=?UTF-8?B?S8O8Y2hl?="},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MailHeaderTextEncode(c.text), c.expected) << c.text.toStdString();
}

TEST(SmtpMail, LongNonAsciiHeaderIsSplitIntoShortWordsWithoutBreakingCharacters)
{
    const QString text = QString(40, QChar(0x00E4)) + QStringLiteral(" \u20ac\U0001F600 ") + QString(30, u'x');
    const QByteArray encoded = MailHeaderTextEncode(text);
    for (const QByteArray &word : encoded.split(' ')) {
        EXPECT_LE(word.size(), 75);
        EXPECT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?="));
        // Each word alone is whole UTF-8.
        EXPECT_FALSE(encodedWordsDecode(word).contains(QChar::ReplacementCharacter));
    }
    EXPECT_EQ(encodedWordsDecode(encoded), text);
}

TEST(SmtpMail, AddressesKeepTheMailboxAndEncodeTheName)
{
    EXPECT_EQ(MailHeaderAddressEncode(QStringLiteral("box@host.test")), "box@host.test");
    EXPECT_EQ(MailHeaderAddressEncode(QStringLiteral("Ren\u00e9 <rene@host.test>")), "=?UTF-8?B?UmVuw6k=?= <rene@host.test>");
    EXPECT_EQ(MailHeaderAddressEncode(QStringLiteral("A <a@x.test>\r\nBcc: b@y.test")), "A <a@x.test>  Bcc: b@y.test");
    EXPECT_EQ(MailAddressesSplit(QStringLiteral(" a@x.test; Name <b@y.test>,,c@z.test ")),
              (QStringList{QStringLiteral("a@x.test"), QStringLiteral("Name <b@y.test>"), QStringLiteral("c@z.test")}));
    EXPECT_EQ(MailAddressBare(QStringLiteral("Name <b@y.test>")), QStringLiteral("b@y.test"));
    EXPECT_EQ(MailAddressBare(QStringLiteral("c@z.test")), QStringLiteral("c@z.test"));
}

TEST(TCurlSmtp, SendsRecipientsSubjectBodyAndJpegAttachment)
{
    SmtpSink sink;
    TCurlSmtp smtp;
    componentSetUp(smtp, sink.port());
    smtp.Message().Recipients = QStringLiteral("owner@home.test; Second <second@home.test>");
    smtp.Message().Subject = QStringLiteral("Kivo Rizi Alert (K\u00fcche)");
    const QString jpeg = jpegWrite(QStringLiteral("001-20240131070512345.jpg"));
    smtp.Message().AttachmentAdd(jpeg);

    smtp.Send();

    const QList<SmtpSink::Mail> mails = sink.mails();
    ASSERT_EQ(mails.size(), 1);
    const SmtpSink::Mail &mail = mails.at(0);
    EXPECT_EQ(mail.envelopeFrom, QStringLiteral("alerts@kivo.test"));
    EXPECT_EQ(mail.envelopeRecipients, (QStringList{QStringLiteral("owner@home.test"), QStringLiteral("second@home.test")}));
    EXPECT_EQ(mail.header(QStringLiteral("From")), QStringLiteral("Kivo Alerts <alerts@kivo.test>"));
    EXPECT_EQ(mail.header(QStringLiteral("To")), QStringLiteral("owner@home.test, Second <second@home.test>"));
    EXPECT_EQ(mail.header(QStringLiteral("Subject")), QStringLiteral("Kivo Rizi Alert (K\u00fcche)"));
    EXPECT_FALSE(mail.header(QStringLiteral("Date")).isEmpty());
    EXPECT_EQ(mail.bodyContentType, QStringLiteral("text/plain"));
    EXPECT_EQ(mail.body, QStringLiteral("Line one\nLine two"));
    ASSERT_EQ(mail.attachments.size(), 1);
    EXPECT_EQ(mail.attachments.at(0).fileName, QStringLiteral("001-20240131070512345.jpg"));
    EXPECT_EQ(mail.attachments.at(0).contentType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(mail.attachments.at(0).data, TinyJpeg);
}

TEST(TCurlSmtp, HeaderValuesCannotAddHeaders)
{
    SmtpSink sink;
    TCurlSmtp smtp;
    componentSetUp(smtp, sink.port());
    smtp.Message().Subject = QStringLiteral("Alert\r\nBcc: thief@evil.test");
    smtp.Message().From = QStringLiteral("Kivo\r\nX-Injected: 1 <alerts@kivo.test>");
    smtp.Message().Recipients = QStringLiteral("Owner\nReply-To: thief@evil.test <owner@home.test>");

    smtp.Send();

    const QList<SmtpSink::Mail> mails = sink.mails();
    ASSERT_EQ(mails.size(), 1);
    const SmtpSink::Mail &mail = mails.at(0);
    for (const QString &name : {QStringLiteral("Bcc"), QStringLiteral("X-Injected"), QStringLiteral("Reply-To")})
        EXPECT_EQ(mail.headerCount(name), 0) << name.toStdString();
    EXPECT_EQ(mail.headerCount(QStringLiteral("Subject")), 1);
    EXPECT_EQ(mail.header(QStringLiteral("Subject")), QStringLiteral("Alert  Bcc: thief@evil.test"));
    EXPECT_EQ(mail.envelopeRecipients, QStringList{QStringLiteral("owner@home.test")});
}

TEST(TCurlSmtp, TlsIsUsedWhenOfferedAndALoginTravelsOnlyOverIt)
{
    const QString password = QStringLiteral("s3cret p\u00e4ss");
    const struct
    {
        const char *name;
        bool offered;
        bool login;
        bool overTls;
    } cases[] = {
        {"no login, no TLS offered", false, false, false},
        {"no login, TLS offered", true, false, true},
        {"login, TLS offered", true, true, true},
    };
    for (const auto &c : cases) {
        const QString user = c.login ? QStringLiteral("alerts") : QString();
        SmtpSink sink(c.offered ? tlsOptions(user, password) : SmtpSink::Options::login(user, password));
        TCurlSmtp smtp;
        componentSetUp(smtp, sink.port());
        smtp.CAFile = testCertificate().certificate;
        if (c.login) {
            smtp.AuthenticationType = TSmtpComponent::atLogin;
            smtp.UserName = user;
            smtp.Password = password;
        }
        EXPECT_NO_THROW(smtp.Send()) << c.name;
        const QList<SmtpSink::Mail> mails = sink.mails();
        ASSERT_EQ(mails.size(), 1) << c.name;
        EXPECT_EQ(mails.at(0).tls, c.overTls) << c.name;
        EXPECT_EQ(sink.logins(), c.login ? QStringList{QStringLiteral("tls")} : QStringList()) << c.name;
    }
}

TEST(TCurlSmtp, LoginIsNeverSentInTheClear)
{
    SmtpSink sink(SmtpSink::Options::login(QStringLiteral("alerts"), QStringLiteral("s3cret")));
    TCurlSmtp smtp;
    componentSetUp(smtp, sink.port());
    smtp.AuthenticationType = TSmtpComponent::atLogin;
    smtp.UserName = QStringLiteral("alerts");
    smtp.Password = QStringLiteral("s3cret");
    try {
        smtp.Send();
        ADD_FAILURE() << "sent without TLS";
    } catch (const ESmtpError &e) {
        EXPECT_EQ(e.message(), NoTlsForLogin);
    }
    EXPECT_TRUE(sink.logins().isEmpty());
    EXPECT_TRUE(sink.mails().isEmpty());
}

TEST(TCurlSmtp, FailuresRaiseWithoutThePassword)
{
    const QString password = QStringLiteral("wrong-pass-4711");
    SmtpSink authSink(tlsOptions(QStringLiteral("alerts"), QStringLiteral("right")));
    SmtpSink plainSink;
    struct Case
    {
        const char *name;
        int port;
        int authenticationType;
        QString recipients;
    };
    const Case cases[] = {
        {"refused connection", SmtpSink::closedPort(), TSmtpComponent::atLogin, QStringLiteral("owner@home.test")},
        {"wrong password", authSink.port(), TSmtpComponent::atLogin, QStringLiteral("owner@home.test")},
        {"no login where one is required", authSink.port(), TSmtpComponent::atNone, QStringLiteral("owner@home.test")},
        {"no recipient", plainSink.port(), TSmtpComponent::atNone, QStringLiteral(" ; ")},
    };
    for (const Case &c : cases) {
        TCurlSmtp smtp;
        componentSetUp(smtp, c.port);
        smtp.CAFile = testCertificate().certificate;
        smtp.AuthenticationType = c.authenticationType;
        smtp.UserName = QStringLiteral("alerts");
        smtp.Password = password;
        smtp.Message().Recipients = c.recipients;
        try {
            smtp.Send();
            ADD_FAILURE() << c.name << ": sent";
        } catch (const ESmtpError &e) {
            EXPECT_FALSE(e.message().isEmpty()) << c.name;
            EXPECT_FALSE(e.message().contains(password)) << c.name;
        }
    }
    EXPECT_TRUE(authSink.mails().isEmpty());
    const QStringList logins = authSink.logins();
    EXPECT_FALSE(logins.isEmpty());
    EXPECT_EQ(logins.count(QStringLiteral("tls")), logins.size()) << "the wrong password went over TLS only";
    EXPECT_TRUE(plainSink.mails().isEmpty());
}

TEST(TCurlSmtp, MissingAttachmentFailsTheSend)
{
    SmtpSink sink;
    TCurlSmtp smtp;
    componentSetUp(smtp, sink.port());
    smtp.Message().AttachmentAdd(QDir(TestEnvironment::root()).filePath(QStringLiteral("gone.jpg")));
    EXPECT_THROW(smtp.Send(), ESmtpError);
    EXPECT_TRUE(sink.mails().isEmpty());
}

TEST(TCurlSmtp, StartTlsWithAnUnknownCertificateIsRefused)
{
    SmtpSink sink(tlsOptions());
    TCurlSmtp smtp;
    componentSetUp(smtp, sink.port());
    try {
        smtp.Send();
        ADD_FAILURE() << "a server with an unknown certificate took the mail";
    } catch (const ESmtpError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("certificate"), Qt::CaseInsensitive)) << e.what();
    }
    EXPECT_TRUE(sink.mails().isEmpty());
}
