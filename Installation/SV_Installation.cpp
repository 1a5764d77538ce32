#include "Installation/SV_Installation.h"

#include "Installation/SV_AccountEdit.h"
#include "Installation/SV_InstallLicenseStep.h"
#include "Installation/SV_InstallationHost.h"
#include "Installation/SV_Uninstall.h"
#include "Platform/Net/TcpPort.h"
#include "Platform/Runtime/Exception.h"
#include "Source/Base/SV_RemoteAccessSettings.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Base/SV_SettingsKeys.h"
#include "Source/Forms/Dialogs/SV_DXWarningDialog.h"
#include "Source/Forms/Remote/SV_AccountForms.h"
#include "xuLib/Common/FileSystemExt.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

// The exports' own work. Each export runs on the installer's thread inside SetupExportRun, so no
// failure reaches the installer. What the installer passes is trusted as far as a folder name goes.

namespace {

constexpr char accountsFileName[] = "Accounts.fca";

// The temporary accounts path, made once: a folder of mkdtemp (mode 0700) in the temporary folder,
// so that no other user can see the passwords or place a file of that name first. The text stays
// put for the process's life, as AccountsTempFLPGet hands out its address.
std::mutex g_accountsTempLock;
std::string *g_accountsTemp = nullptr;

const std::string &AccountsTempPathGet()
{
    std::lock_guard guard(g_accountsTempLock);
    if (!g_accountsTemp) {
        const QString folder = PrivateTempFolderMake(QStringLiteral("kivo-setup-"));
        if (folder.isEmpty())
            throw Exception(QStringLiteral("Cannot make a private folder for the accounts file in \"%1\": %2")
                                .arg(QDir::tempPath(), QString::fromLocal8Bit(std::strerror(errno))));
        g_accountsTemp = new std::string(
            QFile::encodeName(PathJoin(folder, QString::fromLatin1(accountsFileName))).toStdString());
    }
    return *g_accountsTemp;
}

// The page's browser cannot sandbox itself as root; it would end the process instead.
void SandboxCheck()
{
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        throw Exception(QStringLiteral("the account page cannot run as root unless QTWEBENGINE_DISABLE_SANDBOX=1 "
                                       "is set; nothing done"));
}

} // namespace

extern "C" {

void AccountAdd(const char *folder, uint8_t useFolder)
{
    SetupExportRun("AccountAdd", [&] {
        SetupApplicationEnsure();
        const QString file = useFolder != 0 && folder && *folder
                                 ? PathJoin(QString::fromUtf8(folder), QString::fromLatin1(accountsFileName))
                                 : QFile::decodeName(QByteArray::fromStdString(AccountsTempPathGet()));
        AccountEditExecute(file, QString(), TSV_AccountsChangeEvent());
    });
}

const char *AccountsTempFLPGet(void)
{
    const char *path = "";
    SetupExportRun("AccountsTempFLPGet", [&] { path = AccountsTempPathGet().c_str(); });
    return path;
}

int32_t RemoteAccessAccountSetup(void)
{
    bool result = false;
    SetupExportRun("RemoteAccessAccountSetup", [&] {
        SandboxCheck();
        SetupApplicationEnsure();
        TSV_Settings settings;
        TSV_RemoteAccessSettings remoteAccess(&settings);
        remoteAccess.Load();
        result = AccountSetupShow(remoteAccess, true, TfrmSV_WebForm::TCloseEvent(), true);
    });
    return result ? 1 : 0;
}

int32_t RemoteAccessAccountSpecified(void)
{
    bool result = false;
    SetupExportRun("RemoteAccessAccountSpecified", [&] {
        SetupThreadCheck();
        TSV_Settings settings;
        TSV_RemoteAccessSettings remoteAccess(&settings);
        remoteAccess.Load();
        result = remoteAccess.AccountSpecified();
    });
    return result ? 1 : 0;
}

int32_t TCPPortCheck(int32_t port)
{
    bool result = false;
    SetupExportRun("TCPPortCheck", [&] { result = TCPPortFree(port); });
    return result ? 1 : 0;
}

void DXWarningDialogShow(void)
{
    SetupExportRun("DXWarningDialogShow", [] {
        SetupApplicationEnsure();
        DXWarningDialogExecute();
    });
}

void CapturedDataRemove(void)
{
    SetupExportRun("CapturedDataRemove", [] {
        SetupApplicationEnsure();
        TSV_Settings settings;
        // The main program's default root: the library lies beside it, the installer need not.
        CapturedDataRemoveExecute(&settings, PathJoin(BesideProgramFolderFor(SetupLibraryFolderGet()),
                                                      SV_Catalogue::RootFolderDefault));
    });
}

int32_t CamvexGalleryInstalled(void)
{
    return 0;
}

int32_t LicenseAgreementStepShow(int16_t accepted)
{
    int32_t result = 0;
    SetupExportRun("LicenseAgreementStepShow", [&] {
        SetupApplicationEnsure();
        result = LicenseAgreementStepExecute(accepted != 0) & 0x7F;
    });
    return result;
}

} // extern "C"
