/*
 * Tests downloading the setup program: which addresses are acceptable, SetupTransfer saving a body
 * whose CRC-64 matches the expected upper-case hex into a private folder in the temporary folder,
 * the refusals and redirects, which aborts count as silent, and starting the saved file. Transfer
 * runs SetupTransfer on a new connection and turns a thrown Exception into text, so each test
 * compares a single string. FakeUpdateService and LoopbackTlsServer provide local HTTP and HTTPS
 * endpoints, and ServiceHostSet points the service at the fake's host.
 */
#include "Tools/PictoLinkUpdate/SetupDownload.h"

#include "Source/Base/SV_Global.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "Tools/PictoLinkUpdate/CRC64.h"
#include "tests/support/FakeRemoteAccessService.h"
#include "tests/support/FakeUpdateService.h"
#include "tests/support/LoopbackTlsServer.h"
#include "xuLib/Common/WinInetExt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QByteArray setupBody = "#!/bin/sh\necho installed\n";

// The folders a transfer left in the temporary folder.
QStringList SetupFoldersLeft()
{
    // An empty list means every transfer removed the folder it made.
    return QDir(QDir::tempPath()).entryList({QStringLiteral("KivoSetup-*")}, QDir::Dirs | QDir::Hidden);
}

// Runs a transfer; the failure's text, empty when it passed.
QString Transfer(const QString &url, const QString &hash, bool allowHttp, TSetupFile &file,
                 TSetupTransferStage &stage, const QString &authorities = QString())
{
    TWIHttpConnection connection;
    connection.CertificateAuthorities = authorities;
    try {
        SetupTransfer(connection, url, hash, allowHttp, file, stage);
    } catch (const Exception &e) {
        // An exception with an empty message becomes "failed", so a failure never looks like the
        // empty result of a success.
        return e.message().isEmpty() ? QStringLiteral("failed") : e.message();
    }
    return QString();
}

} // namespace

TEST(SetupDownload, AddressMustBeHttpsInsideTheServiceDomainUnlessHttpIsAllowed)
{
    ServiceHostSet(QStringLiteral("127.0.0.1"));
    const QString domain = SV_CompanyDomain;
    const struct
    {
        QString url;
        bool allowHttp;
        bool acceptable;
    } cases[] = {
        {"https://download." + domain + "/KivoSetup.exe", false, true},
        {"https://" + domain + "/KivoSetup.exe", false, true},
        {"HTTPS://Download." + domain.toUpper() + "/KivoSetup.exe", false, true},
        {"http://download." + domain + "/KivoSetup.exe", false, false},
        {"http://download." + domain + "/KivoSetup.exe", true, true},
        {"http://127.0.0.1:8080/KivoSetup", true, true},
        {"ftp://download." + domain + "/KivoSetup.exe", true, false},
        {"file:///tmp/KivoSetup.exe", true, false},
        {"https://evil.example/KivoSetup.exe", false, false},
        {"https://download." + domain + ".evil.example/KivoSetup.exe", false, false},
        {"https://evil" + domain + "/KivoSetup.exe", false, false},
        {"https://download." + domain + "@evil.example/KivoSetup.exe", false, false},
        {"https://127.0.0.2/KivoSetup.exe", false, false},
        {"", true, false},
        {"not a url", true, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SetupAddressAcceptable(c.url, c.allowHttp), c.acceptable) << c.url.toStdString();
}

TEST(SetupDownload, SavesTheCheckedBodyInAPrivateFolderAndChecksItAgain)
{
    FakeUpdateService service;
    ServiceHostSet(service.host());
    service.setupSet({200, setupBody});
    TSetupFile file;
    // The stage starts at Checking, and a passed transfer must leave it at Checked.
    TSetupTransferStage stage = TSetupTransferStage::Checking;
    ASSERT_EQ(Transfer(service.setupURL(), StrCRC64Hex(setupBody), true, file, stage), QString());
    EXPECT_EQ(stage, TSetupTransferStage::Checked);

    const auto posts = service.setups();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.first().method, "POST");
    EXPECT_EQ(posts.first().body, "A");

    EXPECT_EQ(QFileInfo(file.path).fileName(), "KivoSetup.exe");
    // The folder is made directly inside the temporary folder.
    EXPECT_EQ(QFileInfo(file.Folder()).absolutePath(), QDir(QDir::tempPath()).absolutePath());
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(file.Folder()).constData(), &folder), 0);
    // Mode 0700 lets only the owner read, write or enter the folder before the file runs.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    QFile saved(file.path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), setupBody);
    saved.close();
    EXPECT_TRUE(file.Saved());
    EXPECT_TRUE(SetupFileVerify(file));

    // Changed after the download: refused and thrown away.
    ASSERT_TRUE(saved.open(QIODevice::Append));
    saved.write("rm -rf ~\n");
    saved.close();
    // Verification computes the hash of the file on disk again. The appended bytes change the CRC,
    // so the file is refused.
    EXPECT_FALSE(SetupFileVerify(file));
    // Discarding clears the path and removes the folder, as the checks below show.
    SetupFileDiscard(file);
    EXPECT_TRUE(file.path.isEmpty());
    EXPECT_FALSE(file.Saved());
    EXPECT_EQ(SetupFoldersLeft(), QStringList());
}

// Every case must throw, must not count as a silent abort, and must leave no path and no folder
// behind. The request count shows whether the fake was reached at all: a missing hash, a closed
// port, plain http when http is not allowed, or a host outside the domain fail before any request.
// A lower-case hash is refused even though it has the right value.
TEST(SetupDownload, EveryRefusalFailsAndLeavesNothingBehind)
{
    FakeUpdateService service;
    ServiceHostSet(service.host());
    const LoopbackTlsServer tls(service.http().port());
    ASSERT_NE(tls.port(), 0);
    service.http().route("/evil", LoopbackHttpServer::reply({200, setupBody}));
    const QString hash = StrCRC64Hex(setupBody);
    const QString closed =
        QStringLiteral("http://127.0.0.1:%1/KivoSetup").arg(FakeRemoteAccessService::closedPort());
    const QByteArray outside = "http://localhost:" + QByteArray::number(service.http().port()) + "/evil";
    const QByteArray plain = "http://127.0.0.1:" + QByteArray::number(service.http().port()) + "/evil";
    const struct
    {
        const char *name;
        LoopbackHttpServer::Reply reply;
        QString url;
        QString hash;
        bool allowHttp;
        bool requested;
    } cases[] = {
        {"lower-case hash", {200, setupBody}, service.setupURL(), hash.toLower(), true, true},
        {"Err: body", {200, "Err:" + setupBody}, service.setupURL(), StrCRC64Hex("Err:" + setupBody), true, true},
        {"status 500", {500, setupBody}, service.setupURL(), hash, true, true},
        {"no apphash", {200, setupBody}, service.setupURL(), QString(), true, false},
        {"closed port", {200, setupBody}, closed, hash, true, false},
        {"plain http", {200, setupBody}, service.setupURL(), hash, false, false},
        {"host outside the domain", {200, setupBody}, "http://localhost:1/KivoSetup", hash, true, false},
        {"hash of another body", {200, setupBody}, service.setupURL(), StrCRC64Hex(setupBody + "x"), true, true},
        {"redirect outside the domain", {307, "", {{"Location", outside}}}, service.setupURL(), hash, true, true},
        {"redirect from https to http", {307, "", {{"Location", plain}}}, tls.url("/KivoSetup"), hash, false, true},
        {"redirect from https to http allowed for the address", {302, "", {{"Location", plain}}},
         tls.url("/KivoSetup"), hash, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.setupSet(c.reply);
        const qsizetype before = service.setups().size();
        TSetupFile file;
        TSetupTransferStage stage = TSetupTransferStage::Checking;
        // The TLS server's certificate is passed as the certificate authorities, so the https
        // cases fail only for the refusal they test.
        EXPECT_FALSE(Transfer(c.url, c.hash, c.allowHttp, file, stage, tls.certificateFile()).isEmpty());
        EXPECT_FALSE(SetupTransferAborted(QString(), stage));
        EXPECT_EQ(service.setups().size() - before, c.requested ? 1 : 0);
        EXPECT_TRUE(file.path.isEmpty());
        EXPECT_EQ(SetupFoldersLeft(), QStringList());
    }
    // The /evil route is reachable only by following a redirect, so any request to it means a
    // refused redirect was followed.
    for (const LoopbackHttpServer::Request &request : service.http().requests())
        EXPECT_NE(request.path, "/evil") << "a refused redirect was followed";
}

TEST(SetupDownload, RedirectInsideTheDomainIsFollowed)
{
    FakeUpdateService service;
    ServiceHostSet(service.host());
    const LoopbackTlsServer tls(service.http().port());
    ASSERT_NE(tls.port(), 0);
    service.http().route("/mirror/KivoSetup", LoopbackHttpServer::reply({200, setupBody}));
    // The redirect stays on https and inside the domain, so it is followed even though http is not
    // allowed.
    service.setupSet({307, "", {{"Location", tls.url("/mirror/KivoSetup")}}});
    TSetupFile file;
    TSetupTransferStage stage = TSetupTransferStage::Checking;
    ASSERT_EQ(Transfer(tls.url("/KivoSetup"), StrCRC64Hex(setupBody), false, file, stage, tls.certificateFile()),
              QString());
    EXPECT_TRUE(SetupFileVerify(file));
    SetupFileDiscard(file);
}

// Only the text "Operation aborted" at the Reading or Checked stage counts as a silent cancel. The
// same text while Sending, or any other text while Reading, is reported as a failure.
TEST(SetupDownload, OnlyACancelWhileReadingIsSilent)
{
    const QString aborted = QStringLiteral("Operation aborted");
    EXPECT_TRUE(SetupTransferAborted(aborted, TSetupTransferStage::Reading));
    EXPECT_TRUE(SetupTransferAborted(aborted, TSetupTransferStage::Checked));
    EXPECT_FALSE(SetupTransferAborted(aborted, TSetupTransferStage::Sending));
    EXPECT_FALSE(SetupTransferAborted(SetupDownloadFailure, TSetupTransferStage::Reading));
    EXPECT_FALSE(SetupTransferAborted(QStringLiteral("Connection reset"), TSetupTransferStage::Reading));
}

TEST(SetupDownload, StartRunsTheSavedFileInItsFolder)
{
    FakeUpdateService service;
    ServiceHostSet(service.host());
    const QString marker = QDir::tempPath() + QStringLiteral("/started");
    // The script writes its working directory to the marker, which shows that the setup ran inside
    // its own folder.
    const QByteArray script = "#!/bin/sh\npwd > '" + QFile::encodeName(marker) + "'\n";
    service.setupSet({200, script});
    TSetupFile file;
    TSetupTransferStage stage = TSetupTransferStage::Checking;
    ASSERT_EQ(Transfer(service.setupURL(), StrCRC64Hex(script), true, file, stage), QString());
    ASSERT_TRUE(SetupFileStart(file));
    QFile started(marker);
    // Waits at most 500 × 20 ms = 10 s for the started script to write the marker.
    for (int i = 0; i < 500 && started.size() == 0; ++i)
        QThread::msleep(20);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(started.readAll()).trimmed(), QDir(file.Folder()).canonicalPath());
}
