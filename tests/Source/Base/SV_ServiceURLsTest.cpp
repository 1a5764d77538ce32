/*
 * Checks how service URLs are built: each operation's query pairs in order, the reseller tail,
 * encoding of names and values, base and page URLs over http or https with an optional sub-host,
 * masking for logs, rejection of bad pair lists, and turn-by-turn selection among three host
 * slots. It also covers building the updater command line and launching the updater. Table cases
 * pair a builder lambda with its expected URL, so one helper can run them under different reseller
 * ids. Updater tests copy the test binary into a fresh folder beside a shell script named as the
 * updater. The script writes its working folder and arguments to a file that the test polls for.
 */
#include "Source/Base/SV_ServiceURLs.h"

#include "tests/support/TestEnvironment.h"
#include "xuLib/Common/ModulesExt.h"
#include "xuLib/Common/WindowsExt.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The expected prefix of every query URL under the default service host.
const QString page = QStringLiteral("http://www.kivorizi.example/default.asp?");

struct TURLCase
{
    const char *what;
    std::function<QString()> build;
    QString expected;
};

// Runs every case with the given reseller identifier.
void URLCasesCheck(const QString &reseller, const std::vector<TURLCase> &cases)
{
    // ResellerID is process-wide. Its build value is restored afterwards; EXPECT failures do not
    // stop the loop, so the restore is always reached.
    ResellerInfo().ResellerID = reseller;
    for (const TURLCase &c : cases)
        EXPECT_EQ(c.build(), c.expected) << c.what << " reseller '" << reseller.toStdString() << "'";
    ResellerInfo().ResellerID = SV_ResellerInfoBuild.ResellerID;
}

// The reseller tail is added only to the update check, home page and account setup. In the update
// check it follows the empty uv value, giving "uv=&Reseller=…" when a reseller is set.
std::vector<TURLCase> URLCases(const QString &resellerTail)
{
    return {
        {"update check", [] { return UpdateCheckURLBuild("1.0.0.0", "1.0.0.1", ""); },
         page + "S=cu&v=1.0.0.0&pv=1.0.0.1&uv=" + resellerTail},
        {"data post", [] { return DataPostURLBuild("ab", 7); }, page + "S=c2&QSO=1&name=ab&eid=7"},
        {"close request", [] { return CloseRequestURLBuild("ab", {}); }, page + "S=c3&name=ab"},
        {"close request with extra pairs", [] { return CloseRequestURLBuild("ab", {"why", "user"}); },
         page + "S=c3&name=ab&why=user"},
        {"home page", [] { return ServerHomePageURLGet(); }, page + "S=c4" + resellerTail},
        {"account setup", [] { return AccountSetupPageURLGet(false); },
         page + "S=a6&AS=0&GM=1&LM=1" + resellerTail},
        {"account setup, account specified", [] { return AccountSetupPageURLGet(true); },
         page + "S=a6&AS=1&GM=1&LM=1" + resellerTail},
        {"account setup from the installer", [] { return AccountSetupPageURLGet(false, true); },
         page + "S=a6&AS=0&Inst=1&GM=1&LM=1" + resellerTail},
        {"change password", [] { return AccountChangePasswordPageURLGet("t0"); }, page + "S=a3&name=t0&GM=1"},
        {"delete account", [] { return AccountDeletePageURLGet("t0"); }, page + "S=a9&name=t0&GM=1"},
    };
}

// Polls every 20 ms for up to 30000 ms. It returns the text only once the END line is present, so
// a half-written file is never taken, and returns empty on timeout.
QString ReadWhenWritten(const QString &file)
{
    // The detached updater writes its file some time after it starts.
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(f.readAll());
            if (text.endsWith(QLatin1String("END\n")))
                return text;
        }
        QThread::msleep(20);
    }
    return QString();
}

// A folder with a main program file and a script in place of the updater that records its
// arguments and working folder.
QString UpdaterFolderMake(QString &mainProgram)
{
    const QString folder = TestEnvironment::newFolder(QStringLiteral("program folder"));
    mainProgram = folder + QStringLiteral("/Kivo");
    // A copy of the running test binary gives the folder a real program file that has a file
    // version.
    EXPECT_TRUE(QFile::copy(ModuleFileNameGet(), mainProgram));
    QFile script(folder + QStringLiteral("/KivoUpdate"));
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    // "$0.args" is the script's own path plus ".args". It writes the working folder first, then
    // one argument per line, then END.
    script.write("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; echo END; } > \"$0.args\"\n");
    script.close();
    // The owner-execute bit lets the script be launched as a program.
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return folder;
}

} // namespace

TEST(SV_ServiceURLs, EachOperationHasItsCodeAndPairsInOrder)
{
    URLCasesCheck(QString(), URLCases(QString()));
}

TEST(SV_ServiceURLs, ResellerIsAddedWhereTheOperationTakesIt)
{
    // The space encodes as "+" and the "&" as "%26", so the reseller value cannot break the query.
    URLCasesCheck(QStringLiteral("R 7&x"), URLCases(QStringLiteral("&Reseller=R+7%26x")));
}

TEST(SV_ServiceURLs, NamesAndValuesAreEncoded)
{
    // The list alternates names and values, and both are encoded: space as "+", "&" as "%26", "="
    // as "%3D", "/" as "%2F" and "?" as "%3F".
    EXPECT_EQ(ServiceURLBuild({"a b", "c&d=e", "name", QString::fromUtf8("\xC3\xA9/?")}),
              page + "a+b=c%26d%3De&name=%E9%2F%3F");
    // A negative id keeps its minus sign.
    EXPECT_EQ(DataPostURLBuild("x y", -3), page + "S=c2&QSO=1&name=x+y&eid=-3");
}

// The service and channel hosts are the process's: a test that points them elsewhere puts the
// default back when it ends.
struct TServiceHostsRestore
{
    // Runs even when an ASSERT returns early, so both the service host and the channel hosts are
    // back at the default for later tests.
    ~TServiceHostsRestore()
    {
        ServiceHostSet(SV_ServiceHostDefault);
        ServiceHostsSet(SV_ServiceHostDefault);
    }
};

TEST(SV_ServiceURLs, BaseAndPageURLs)
{
    const TServiceHostsRestore restore;
    // An empty sub-host yields only the host. "upload" becomes a leading subdomain, and true
    // selects https.
    EXPECT_EQ(ServiceBaseURLBuild(QString(), false), "http://www.kivorizi.example/");
    EXPECT_EQ(ServiceBaseURLBuild("upload", true), "https://upload.www.kivorizi.example/");
    EXPECT_EQ(ServicePageURLBuild(QString(), true, false), "https://www.kivorizi.example/default.asp");
    EXPECT_EQ(ServiceURLBuild({"S", "c9"}, QString(), true), "https://www.kivorizi.example/default.asp?S=c9");
    // Operation builders use the current service host, not a fixed one.
    ServiceHostSet("host.test");
    EXPECT_EQ(DataPostURLBuild("ab", 7), "http://host.test/default.asp?S=c2&QSO=1&name=ab&eid=7");
}

TEST(SV_ServiceURLs, LogTextMasksTheTokenOfAccountPages)
{
    // Every value is replaced by "***", so the token never reaches the log text.
    EXPECT_EQ(ServiceURLLogText(AccountDeletePageURLGet("Secret0Token")),
              page + "S=***&name=***&GM=***");
    EXPECT_FALSE(ServiceURLLogText(AccountChangePasswordPageURLGet("Secret0Token")).contains("Secret0Token"));
}

TEST(SV_ServiceURLs, QueryNeedsPairs)
{
    // An empty list and a name without a value are both rejected with an Exception.
    EXPECT_THROW(ServiceURLBuild({}), Exception);
    EXPECT_THROW(ServiceURLBuild({"S"}), Exception);
}

TEST(SV_ServiceURLs, HostSelectionVisitsTheSlotsInTurn)
{
    const TServiceHostsRestore restore;
    // The index is -1 until the first selection, which picks a slot from 0 to 2. The start is not
    // fixed, so the test reads it back.
    EXPECT_EQ(ServiceHostIndexGet(), -1);
    EXPECT_EQ(ServiceHostSelect(false), SV_ServiceHostDefault);
    const int start = ServiceHostIndexGet();
    ASSERT_GE(start, 0);
    ASSERT_LE(start, 2);
    EXPECT_EQ(ServiceHostSelect(false), SV_ServiceHostDefault);
    EXPECT_EQ(ServiceHostIndexGet(), start) << "without advance the slot stays";
    // Each advance moves one slot modulo 3. From a start of 2 the steps give 0, 1, then 2, ending
    // back at the start.
    for (int step = 1; step <= 3; ++step) {
        ServiceHostSelect(true);
        EXPECT_EQ(ServiceHostIndexGet(), (start + step) % 3);
    }
    // Filling the channel hosts changes what selection returns, while ServiceHostGet keeps the
    // service host.
    ServiceHostsSet("channel.test");
    EXPECT_EQ(ServiceHostSelect(true), "channel.test");
    EXPECT_EQ(ServiceHostGet(), SV_ServiceHostDefault) << "the channel hosts are not the service host";
}

TEST(SV_ServiceURLs, UpdaterCommandLine)
{
    QString mainProgram;
    const QString folder = UpdaterFolderMake(mainProgram);
    // The version is read from the copied test binary and must be non-empty, or the expected URL
    // would carry no version.
    const QString version = FileVersionGet(mainProgram);
    EXPECT_FALSE(version.isEmpty());
    const QString url = page + "S=cu&v=" + version + "&pv=&uv=";
    const struct
    {
        bool force;
        bool silent;
        QStringList tail;
    } cases[] = {
        {false, false, {}},
        {true, false, {"force"}},
        {false, true, {"silent"}},
        {true, true, {"force", "silent"}},
    };
    // The updater path beside the main program comes first, then the update-check URL, then
    // "force" and "silent" in that order when set.
    for (const auto &c : cases)
        EXPECT_EQ(UpdaterCommandLineBuild(mainProgram, c.force, c.silent),
                  QStringList({folder + "/KivoUpdate", url}) + c.tail);
    // A missing file has an empty version rather than raising an exception.
    EXPECT_EQ(ExeVersionGet(folder + "/missing"), QString());
}

TEST(SV_ServiceURLs, UpdaterRunsInTheProgramFolder)
{
    QString mainProgram;
    const QString folder = UpdaterFolderMake(mainProgram);
    UpdaterRun(true, true, mainProgram);
    const QString recorded = ReadWhenWritten(folder + "/KivoUpdate.args");
    const QString url = page + "S=cu&v=" + FileVersionGet(mainProgram) + "&pv=&uv=";
    // The script records its working folder as the canonical path, so the expected folder is
    // canonicalized too.
    EXPECT_EQ(recorded, QStringList({QDir(folder).canonicalPath(), url, "force", "silent", "END\n"}).join('\n'));
}

TEST(SV_ServiceURLs, UpdaterFailureIsShownOnlyWhenForced)
{
    const QString folder = TestEnvironment::newFolder(QStringLiteral("no updater"));
    QStringList shown;
    // A recording callback replaces the failure display and is swapped back at the end.
    const TUpdaterRunFailureShow previous =
        UpdaterRunFailureShowSet([&](const QString &text, const QString &caption) { shown << text << caption; });
    UpdaterRun(false, false, folder + "/Kivo");
    UpdaterRun(false, true, folder + "/Kivo");
    // With no updater in the folder, unforced runs fail silently, whether silent or not.
    EXPECT_TRUE(shown.isEmpty());
    UpdaterRun(true, false, folder + "/Kivo");
    // A forced run reports its failure once, as a text and a caption.
    EXPECT_EQ(shown, QStringList({"Failed to run update tool", "Error"}));
    UpdaterRunFailureShowSet(previous);
}
