/*
 * Builds the player's main window on the shared main form. The constructor makes the footage
 * browser the only central widget, hides its snapshot button, installs a player settings runner
 * and a refresh timer, and makes the window listen for messages, raising when it cannot.
 * FormCreate hands the catalogue to the browser and restores its layout. The first non-spontaneous
 * show frees the splash and starts the timer, whose tick stops it before reloading the catalogue
 * into the browser and refreshing it. The destructor saves the browser's layout.
 */
#include "Player/SVP_Main.h"

#include "Source/Footage/SV_PlayerCatalogue.h"
#include "Source/Forms/Dialogs/SV_Splash.h"
#include "Source/Forms/Footage/SV_CameraLogs.h"
#include "Source/Forms/Footage/SV_SnapshotWindow.h"
#include "Source/Forms/Settings/SV_SettingsFrm.h"
#include "xuLib/GUI/Common/FormsExt.h"
#include "xuLib/GUI/Common/SkinExt.h"

#include <QShowEvent>
#include <QToolButton>

namespace {

const QString PlayerCaption = QStringLiteral("Kivo Rizi Player");
constexpr int CameraLogsUpdateDelay = 100;

} // namespace

TfrmSVP_Main::TfrmSVP_Main(TCreateKey key, const QString &rootParameter, const QString &programFolder,
                           QWidget *parent)
    : TfrmSV_MainCommon(key, TSV_MainFormProfile::Player(rootParameter, programFolder), parent)
{
    setObjectName(QStringLiteral("frmSVP_Main"));
    setWindowTitle(PlayerCaption);
    setMinimumSize(800, 725);

    CameraLogs = new TfrSV_CameraLogs(this);
    CameraLogs->setObjectName(QStringLiteral("CameraLogs"));
    setCentralWidget(CameraLogs);
    // The player takes no snapshots of footage.
    QToolButton *snapshotButton = CameraLogs->frSnapshotPreview->sbtnSnapshot;
    snapshotButton->hide();
    // Every slot of CameraLogs on the button's clicked signal is disconnected, so the button does
    // nothing even if something shows it again.
    disconnect(snapshotButton, &QToolButton::clicked, CameraLogs, nullptr);

    // The profile made the player's catalogue, which knows the player's default root.
    const auto &catalogue = static_cast<const TSV_PlayerCatalogue &>(*Catalogue());
    SettingsRunnerSet(std::make_unique<TSV_SettingsDialogRunner>(
        TSV_SettingsProfile::Player(catalogue.PlayerRootDefaultGet()), this));

    tmrCameraLogsUpdate = new QTimer(this);
    tmrCameraLogsUpdate->setObjectName(QStringLiteral("tmrCameraLogsUpdate"));
    tmrCameraLogsUpdate->setInterval(CameraLogsUpdateDelay);
    connect(tmrCameraLogsUpdate, &QTimer::timeout, this, GuardedTickSlot(this, [this] { tmrCameraLogsUpdateTimer(); }));

    const QString className = QString::fromLatin1(staticMetaObject.className());
    if (!MessageWindowListen(className, MessageWindow::MultiInstance))
        throw Exception(QStringLiteral("The window of class %1 cannot listen").arg(className));
}

TfrmSVP_Main::~TfrmSVP_Main()
{
    // A destructor must not throw, so a failed save is only logged.
    try {
        CameraLogs->BoundsSave();
    } catch (const std::exception &e) {
        qCritical("The footage browser's layout was not saved: %s", e.what());
    }
}

void TfrmSVP_Main::FormCreate()
{
    TfrmSV_MainCommon::FormCreate();
    setWindowTitle(PlayerCaption);
    CameraLogs->CatalogueSet(Catalogue());
    CameraLogs->BoundsRestore();
}

void TfrmSVP_Main::showEvent(QShowEvent *event)
{
    TfrmSV_MainCommon::showEvent(event);
    // Spontaneous show events come from the window system, for example restoring a minimised
    // window; only the application's own show frees the splash and starts the refresh.
    if (event->spontaneous())
        return;
    SplashFree();
    tmrCameraLogsUpdate->start();
}

void TfrmSVP_Main::tmrCameraLogsUpdateTimer()
{
    // Stopping first makes each start give one refresh, 100 ms after the show, instead of one
    // every 100 ms.
    tmrCameraLogsUpdate->stop();
    CameraLogs->CatalogueSet(Catalogue());
    CameraLogs->Refresh();
}
