// libSV_Installation.so as an installer meets it: loaded with dlopen, exports found by name. This
// program links none of the library's units; it shares only Qt, whose application (this test's)
// the library reuses, so its dialogs are driven here by object name. setup_host, a C program
// without Qt, shows that the library makes its own application.

#include "Installation/SV_Installation.h"
#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Base/SV_SettingsKeys.h"
#include "tests/Source/Forms/ModalDialogDriver.h"
#include "tests/support/FootageTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestChildProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <thread>
#include <type_traits>
#include <unistd.h>

namespace {

// Paths of the built library and of setup_host, fixed when this test is built.
const QString libraryFile = QStringLiteral(KIVO_SETUP_LIBRARY_FILE);
const QString hostFile = QStringLiteral(KIVO_SETUP_HOST_FILE);

// WebEngine starts a renderer process for the page: generous on a loaded machine.
constexpr int pageTimeout = 120000;

// Sets the application's proxy for its life and puts back the earlier one: servers of later tests
// cannot listen behind an HTTP proxy.
class ScopedApplicationProxy
{
public:
    explicit ScopedApplicationProxy(const QNetworkProxy &proxy) { QNetworkProxy::setApplicationProxy(proxy); }
    ~ScopedApplicationProxy() { QNetworkProxy::setApplicationProxy(m_earlier); }
    ScopedApplicationProxy(const ScopedApplicationProxy &) = delete;
    ScopedApplicationProxy &operator=(const ScopedApplicationProxy &) = delete;

private:
    // A default member initializer runs before the constructor body, so the earlier proxy is read
    // before the new one is set.
    const QNetworkProxy m_earlier = QNetworkProxy::applicationProxy();
};

// The loaded library's export of that name, typed as the header declares it.
template <typename Function>
Function *Export(const char *name)
{
    // This is a static local, so the library is opened once, at the first lookup of any export,
    // and never closed; every export comes from one loaded copy. RTLD_NOW binds all its symbols at
    // load, so a missing dependency fails here with dlerror's text. RTLD_LOCAL keeps its symbols
    // from serving later loads.
    static void *const library = dlopen(KIVO_SETUP_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << dlerror();
    void *symbol = library ? dlsym(library, name) : nullptr;
    EXPECT_NE(symbol, nullptr) << name;
    Function *function = nullptr;
    // Copies the bits, because a cast from an object pointer to a function pointer is only
    // conditionally supported in C++.
    std::memcpy(&function, &symbol, sizeof function);
    return function;
}
// decltype(&name) takes the header's declaration without calling or linking it. remove_pointer_t
// turns that into the function type, and #name gives the symbol to look up, so each call is
// type-checked against the header but reaches the loaded library.
#define SETUP_EXPORT(name) Export<std::remove_pointer_t<decltype(&name)>>(#name)

template <typename Widget>
Widget *Child(QWidget *dialog, const char *name)
{
    // findChild searches all descendants by object name; a missing child is reported with its
    // name.
    Widget *child = dialog->findChild<Widget *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// A radio button takes clicks on its indicator and text, which need not reach its middle.
void RadioClick(QWidget *page, const char *name)
{
    auto *button = Child<QRadioButton>(page, name);
    // x = 6 lands on the indicator at the left edge, at half the button's height.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Acknowledges a message box of the library after checking its text.
TModalDialogDriver::TAction MessageAnswer(const QString &text)
{
    // The text is captured by value, so the action still has it when the driver runs it on the
    // open box.
    return [text](QWidget *box) {
        EXPECT_EQ(Child<QLabel>(box, "Message")->text(), text);
        QTest::mouseClick(Child<QPushButton>(box, "OK"), Qt::LeftButton);
    };
}

// Runs setup_host on the library file with the export and argument, in this process's environment
// changed as given; its standard output.
QString HostRun(const QString &library, const QString &name, const QString &argument = QString(),
                const std::function<void(QProcessEnvironment &)> &environmentChange = {})
{
    QProcess host;
    // The host's error output goes to this test's own, which leaves standard output alone to be
    // returned.
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environmentChange)
        environmentChange(environment);
    host.setProcessEnvironment(environment);
    QStringList arguments{library, name};
    // A null argument is left out; an empty but non-null one is passed as an empty argument.
    if (!argument.isNull())
        arguments << argument;
    host.start(hostFile, arguments);
    EXPECT_TRUE(host.waitForFinished(pageTimeout)) << name.toStdString();
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);
    return QString::fromUtf8(host.readAllStandardOutput()).trimmed();
}

// The user names of an accounts file ("name=password" lines).
QStringList AccountNames(const QString &file)
{
    QStringList names;
    // Lines end in CR LF. The name is the text before the first '=', or the whole line if it has
    // none.
    for (const QString &line : QString::fromUtf8(FileRead(file)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        names << line.section(QLatin1Char('='), 0, 0);
    return names;
}

// Writes the user name and token through the remote-access settings, and the status code under the
// server section. This is the stored account that the library's account exports are checked
// against.
void AccountStore(int statusCode, const QString &userName, const QString &token)
{
    TSV_Settings store;
    TSV_RemoteAccessSettings account(&store);
    account.Load();
    account.UserNameSet(userName);
    account.TokenSet(token);
    store.WriteInteger(SV_Server::Section, SV_Server::AccountStatus, statusCode);
}

TEST(SV_InstallationLibrary, ExportsExactlyTheNineNames)
{
    const QString nm = QStandardPaths::findExecutable(QStringLiteral("nm"));
    ASSERT_FALSE(nm.isEmpty());
    QProcess process;
    // nm lists the library's defined dynamic symbols, and the last field of each line is the name.
    // Sorting makes the comparison exact, so an extra or a missing export fails.
    process.start(nm, {QStringLiteral("-D"), QStringLiteral("--defined-only"), libraryFile});
    ASSERT_TRUE(process.waitForFinished(60000));
    QStringList names;
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        names << line.section(' ', -1);
    names.sort();
    EXPECT_EQ(names, (QStringList{"AccountAdd", "AccountsTempFLPGet", "CamvexGalleryInstalled", "CapturedDataRemove",
                                  "DXWarningDialogShow", "LicenseAgreementStepShow", "RemoteAccessAccountSetup",
                                  "RemoteAccessAccountSpecified", "TCPPortCheck"}));
}

TEST(SV_InstallationLibrary, TheTemporaryAccountsFileIsOnePathInAPrivateFolder)
{
    // The path is made at the first call of the process, in the temporary folder of that moment.
    if (TestChild::RunInFreshProcess())
        return;
    const char *first = SETUP_EXPORT(AccountsTempFLPGet)();
    const char *second = SETUP_EXPORT(AccountsTempFLPGet)();
    // The pointers themselves match: both calls return the same buffer.
    EXPECT_EQ(first, second);
    const QFileInfo file(QFile::decodeName(first));
    EXPECT_EQ(file.fileName(), QStringLiteral("Accounts.fca"));
    // The file's folder lies directly in the temporary folder.
    EXPECT_EQ(QFileInfo(file.absolutePath()).absolutePath(), QDir::cleanPath(QDir::tempPath()));
    struct stat folder{};
    ASSERT_EQ(::stat(QFile::encodeName(file.absolutePath()).constData(), &folder), 0);
    // Only the owner may use the folder, and the owner is the user running the test.
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(folder.st_uid, ::getuid());
}

TEST(SV_InstallationLibrary, AccountAddWritesTheFolderOrTheTemporaryAccountsFile)
{
    const QString temporary = QFile::decodeName(SETUP_EXPORT(AccountsTempFLPGet)());
    const QString folder = TestEnvironment::newFolder(QStringLiteral("accounts"));
    const QString other = TestEnvironment::newFolder(QStringLiteral("other accounts"));
    const QByteArray folderName = QFile::encodeName(folder);
    const QByteArray otherName = QFile::encodeName(other);
    // useFolder 0 sends the account to the temporary file even when a folder is given. Both 1 and
    // 2 use the folder, so any nonzero value counts. A null or empty folder falls back to the
    // temporary file.
    struct TCase
    {
        const char *folder;
        uint8_t useFolder;
        QString file;
    } cases[] = {
        {folderName.constData(), 0, temporary},
        {folderName.constData(), 1, folder + QStringLiteral("/Accounts.fca")},
        {otherName.constData(), 2, other + QStringLiteral("/Accounts.fca")},
        {nullptr, 1, temporary},
        {"", 1, temporary},
    };
    int number = 0;
    for (const TCase &c : cases) {
        const QString user = QStringLiteral("user%1").arg(++number);
        SCOPED_TRACE(user.toStdString());
        // Answers the New User dialog that AccountAdd opens: the user name goes into edPasswordOld
        // and the same password into the other two fields.
        TModalDialogDriver driver({[&](QWidget *dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("New User"));
            QTest::keyClicks(Child<QLineEdit>(dialog, "edPasswordOld"), user);
            QTest::keyClicks(Child<QLineEdit>(dialog, "edPasswordNew"), QStringLiteral("secret"));
            QTest::keyClicks(Child<QLineEdit>(dialog, "edPasswordNewConfirm"), QStringLiteral("secret"));
            QTest::mouseClick(Child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        }});
        SETUP_EXPORT(AccountAdd)(c.folder, c.useFolder);
        // Each case adds a distinct user, userN, so finding it proves this call wrote that file.
        EXPECT_TRUE(AccountNames(c.file).contains(user)) << AccountNames(c.file).join(' ').toStdString();
    }
}

TEST(SV_InstallationLibrary, TCPPortCheckTellsWhetherAServerCouldListen)
{
    QTcpServer server;
    // With no port given the system picks a free one.
    ASSERT_TRUE(server.listen(QHostAddress::Any));
    const int port = server.serverPort();
    auto check = SETUP_EXPORT(TCPPortCheck);
    EXPECT_EQ(check(port), 0);
    server.close();
    // The check gives 0 while the port is held and 1 once it is free. Listening on it again
    // afterwards shows the check left nothing bound there.
    EXPECT_EQ(check(port), 1);
    EXPECT_TRUE(server.listen(QHostAddress::Any, quint16(port)));
    // Zero, a negative value and values above 65535 give 0.
    for (const int32_t outside : {0, -1, 65536, 65616})
        EXPECT_EQ(check(outside), 0) << outside;
}

TEST(SV_InstallationLibrary, AccountSpecifiedFollowsTheStoredAccount)
{
    auto specified = SETUP_EXPORT(RemoteAccessAccountSpecified);
    EXPECT_EQ(specified(), 0);
    struct TCase
    {
        int status;
        QString userName;
        QString token;
        int32_t result;
    } cases[] = {
        {1, QStringLiteral("alice"), QStringLiteral("tok-1"), 1},
        {1, QString(), QStringLiteral("tok-1"), 0},
        {1, QStringLiteral("alice"), QString(), 0},
        {9, QStringLiteral("alice"), QStringLiteral("tok-1"), 0},
        {4, QStringLiteral("alice"), QStringLiteral("tok-1"), 1},
    };
    // An account counts only with both a user name and a token. Status 1 and 4 count and 9 does
    // not; status 4 counts here even though the setup call reports it canceled.
    for (const TCase &c : cases) {
        AccountStore(c.status, c.userName, c.token);
        EXPECT_EQ(specified(), c.result) << c.status << " " << c.userName.toStdString() << " " << c.token.toStdString();
    }
    EXPECT_EQ(SETUP_EXPORT(CamvexGalleryInstalled)(), 0);
}

TEST(SV_InstallationLibrary, ACanceledAccountIsToldAndNotSetUp)
{
    // Status 4 with a name and token: the setup shows the canceled message, which the driver
    // acknowledges, and gives 0.
    AccountStore(4, QStringLiteral("alice"), QStringLiteral("tok-1"));
    TModalDialogDriver driver({MessageAnswer(QStringLiteral("Your account is canceled"))});
    EXPECT_EQ(SETUP_EXPORT(RemoteAccessAccountSetup)(), 0);
}

TEST(SV_InstallationLibrary, TheAccountPageAsksForTheInstallersPageAndAnUnavailableServiceGivesZero)
{
    // The page comes through a loopback proxy, which stands in for the service and says it is not
    // available. WebEngine takes the application's proxy, which the library shares with this test.
    LoopbackHttpServer service;
    service.route("http://www.kivorizi.example/default.asp",
                  LoopbackHttpServer::reply({200, "<html><body><p>Action canceled</p></body></html>",
                                             {{"Content-Type", "text/html"}}}));
    const ScopedApplicationProxy proxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), service.port()));
    // Actions run in order on the dialogs as they open: first the account form, then the
    // unavailable message. ActionsLeft 0 shows that both opened.
    TModalDialogDriver driver({[](QWidget *form) {
                                   EXPECT_EQ(form->objectName(), QStringLiteral("frmSV_AccountSetupForm"));
                                   EXPECT_EQ(form->windowTitle(), QStringLiteral("Kivo Rizi Account Info"));
                               },
                               MessageAnswer(QStringLiteral("Service is temporary unavailable. Please try again later"))});
    EXPECT_EQ(SETUP_EXPORT(RemoteAccessAccountSetup)(), 0);
    ASSERT_GE(service.requests().size(), 1);
    // The first request's query must match exactly.
    EXPECT_EQ(service.requests().at(0).query, "S=a6&AS=0&Inst=1&GM=1&LM=1");
    EXPECT_EQ(driver.ActionsLeft(), 0);
}

TEST(SV_InstallationLibrary, AsRootTheAccountPageNeedsTheSandboxSwitchedOffByTheCaller)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root needs the switch";
    const ScopedEnvironment sandbox("QTWEBENGINE_DISABLE_SANDBOX", std::nullopt);
    // No dialog may open: the driver fails on any.
    TModalDialogDriver driver;
    // Run as root without the sandbox switch, the setup must give 0 before any dialog shows.
    EXPECT_EQ(SETUP_EXPORT(RemoteAccessAccountSetup)(), 0);
}

TEST(SV_InstallationLibrary, TheLicenceStepOpensAsAskedAndGivesTheStepResult)
{
    struct TCase
    {
        int16_t accepted;
        bool acceptShown;
        const char *button;
        int32_t result;
    } cases[] = {
        {0, false, "btnNext", 2},
        // Only zero means false, whatever its low byte.
        {256, true, "btnBack", 3},
    };
    // Each case first checks the starting choice set by accepted: 0 shows Refuse with Next
    // disabled, and 256 shows Agree. The driver then picks Agree, sees Next enabled and clicks the
    // case's button; Next gives 2 and Back gives 3.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.accepted);
        TModalDialogDriver driver({[&](QWidget *page) {
            EXPECT_EQ(page->objectName(), QStringLiteral("frmSV_InstallLicenseStep"));
            EXPECT_EQ(Child<QRadioButton>(page, "rbAgre")->isChecked(), c.acceptShown);
            EXPECT_EQ(Child<QRadioButton>(page, "rbRefuse")->isChecked(), !c.acceptShown);
            EXPECT_EQ(Child<QPushButton>(page, "btnNext")->isEnabled(), c.acceptShown);
            RadioClick(page, "rbAgre");
            EXPECT_TRUE(Child<QPushButton>(page, "btnNext")->isEnabled());
            QTest::mouseClick(Child<QPushButton>(page, c.button), Qt::LeftButton);
        }});
        EXPECT_EQ(SETUP_EXPORT(LicenseAgreementStepShow)(c.accepted), c.result);
    }
}

TEST(SV_InstallationLibrary, TheCaptureWarningShowsUntilOK)
{
    TModalDialogDriver driver({[](QWidget *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("DirectX Warning"));
        QTest::mouseClick(Child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    }});
    // Returns only once OK closes the dialog; ActionsLeft 0 shows the dialog appeared.
    SETUP_EXPORT(DXWarningDialogShow)();
    EXPECT_EQ(driver.ActionsLeft(), 0);
}

TEST(SV_InstallationLibrary, CallsFromAnotherThreadThanTheApplicationsDoNothing)
{
    AccountStore(1, QStringLiteral("alice"), QStringLiteral("tok-1"));
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::Any));
    const int port = probe.serverPort();
    // The probe found a free port and released it, so the check from the thread should see it
    // free.
    probe.close();
    // Any dialog would fail the test.
    TModalDialogDriver driver;
    // -1 marks a result that was never written.
    int32_t step = -1;
    int32_t specified = -1;
    int32_t portFree = -1;
    // None of these calls run on the application's thread. The licence step and the account check
    // give 0 and the warning shows nothing, while the port check still works.
    std::thread caller([&] {
        step = SETUP_EXPORT(LicenseAgreementStepShow)(1);
        specified = SETUP_EXPORT(RemoteAccessAccountSpecified)();
        SETUP_EXPORT(DXWarningDialogShow)();
        // The port test needs no Qt.
        portFree = SETUP_EXPORT(TCPPortCheck)(port);
    });
    caller.join();
    EXPECT_EQ(step, 0);
    EXPECT_EQ(specified, 0);
    EXPECT_EQ(portFree, 1);
}

TEST(SV_InstallationLibrary, AHostWithoutQtGetsTheLibrarysOwnApplication)
{
    // The library in a program folder of its own, as installed beside the main program.
    const QString programFolder = TestEnvironment::newFolder(QStringLiteral("program"));
    const QString library = programFolder + QStringLiteral("/libSV_Installation.so");
    // The copy sits in a folder of its own, so the default footage root beside it is a folder this
    // test made.
    ASSERT_TRUE(QFile::copy(libraryFile, library));
    const QString defaultRoot = programFolder + QStringLiteral("/Kivo Rizi Footage");
    const QString root = TestEnvironment::newFolder(QStringLiteral("footage")) + QStringLiteral("/Kivo Rizi Footage");
    for (const QString &tree : {defaultRoot, root}) {
        FootageTree footage(tree);
        footage.fill({1, 2}, FootageTree::at(2024, 1, 31, 7, 58), FootageTree::at(2024, 1, 31, 8, 2), 30000);
    }

    struct TCase
    {
        QString name;
        QString argument;
        QString output;
        // The footage root that is gone afterwards, if any.
        QString removed;
    } cases[] = {
        {QStringLiteral("RemoteAccessAccountSpecified"), QString(), QStringLiteral("RemoteAccessAccountSpecified = 0"),
         QString()},
        {QStringLiteral("TCPPortCheck"), QStringLiteral("65616"), QStringLiteral("TCPPortCheck = 0"), QString()},
        {QStringLiteral("CamvexGalleryInstalled"), QString(), QStringLiteral("CamvexGalleryInstalled = 0"), QString()},
        // No root set: the main program's default beside the library.
        {QStringLiteral("CapturedDataRemove"), QString(), QStringLiteral("CapturedDataRemove returned"), defaultRoot},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The host prints the export's name with its result, or that it returned for an export
        // with no result.
        EXPECT_EQ(HostRun(library, c.name, c.argument), c.output);
        if (!c.removed.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(c.removed));
        }
    }
    // The first removal took only the default root beside the library, so this root, not yet in
    // the settings, is still there.
    EXPECT_TRUE(QFileInfo::exists(root));

    TSV_Settings settings;
    settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, root);
    // With the root written to the settings, the host's removal takes that root instead.
    EXPECT_EQ(HostRun(library, QStringLiteral("CapturedDataRemove")), QStringLiteral("CapturedDataRemove returned"));
    EXPECT_FALSE(QFileInfo::exists(root));
}

TEST(SV_InstallationLibrary, WithoutADisplayThePagesAreRefusedAndTheHostGoesOn)
{
    // Two environments in which the host cannot show a window: no platform or display variables at
    // all, and xcb aimed at a display expected to have no server.
    const std::function<void(QProcessEnvironment &)> displays[] = {
        [](QProcessEnvironment &environment) {
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
            environment.remove(QStringLiteral("DISPLAY"));
            environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        },
        [](QProcessEnvironment &environment) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":32761"));
        },
    };
    // In both, the host exits normally with code 0, which HostRun checks, and the licence step
    // gives 0.
    for (const auto &display : displays)
        EXPECT_EQ(HostRun(libraryFile, QStringLiteral("LicenseAgreementStepShow"), QStringLiteral("1"), display),
                  QStringLiteral("LicenseAgreementStepShow = 0"));
}

} // namespace
