/*
 * Builds the updater window and drives it. The first real show loads a please-wait placeholder,
 * and when that load finishes the update page is loaded. Each finished page load is checked for
 * failure, and then three element values are read asynchronously through Answer, which drops any
 * answer once m_closing is set. Upgrade downloads the setup program on the progress dialog's
 * worker unless a saved file still exists. SetupRun then closes the listed programs, re-checks the
 * file's CRC-64 and starts it.
 */
#include "Tools/PictoLinkUpdate/ApplicationUpdateForm.h"

#include "Platform/Browser/WebBrowser.h"
#include "Source/Base/SV_Settings.h"
#include "Tools/PictoLinkUpdate/ApplicationCloseForm.h"
#include "Tools/PictoLinkUpdate/UpdatePage.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/Common/WinInetExt.h"
#include "xuLib/Common/WindowsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"
#include "xuLib/GUI/Common/HTTPProgressForm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <optional>

namespace {

// A value taken from the page: none when the element is missing or the page did not answer, and
// an over-long (cut) value counts as empty.
std::optional<QString> PageValue(const TWebScriptResult &result)
{
    // No answer, or an invalid value because the element is missing, gives none, so the caller
    // keeps its current or default value.
    if (!result.ok || !result.value.isValid())
        return std::nullopt;
    const QString value = result.value.toString();
    // Example: a value one character longer than ValueLengthMax becomes an empty string. For the
    // setup address that hides Upgrade, and for the hash it makes SetupTransfer fail before any
    // request.
    return value.size() > TWebPage::ValueLengthMax ? QString() : value;
}

} // namespace

TfrmApplicationUpdate::TfrmApplicationUpdate(const QString &pageURL, TUpdaterClock clock, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_pageURL(pageURL), m_clock(std::move(clock)), m_connection(std::make_unique<TWIHttpConnection>()),
      m_programs(UpdateProgramsDefault())
{
    // Registers the embedded resources so that ":/UpdatePicture" below resolves.
    Q_INIT_RESOURCE(KivoUpdate);
    setObjectName(QStringLiteral("frmApplicationUpdate"));
    setWindowTitle(QStringLiteral("Kivo Rizi Upgrade"));
    setMinimumSize(400, 350);
    resize(640, 520);

    wbMain = WebPageCreate();

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    lblUpdateInfo = new QLabel(QStringLiteral("Update Info:"), pnlTop);
    lblUpdateInfo->setObjectName(QStringLiteral("lblUpdateInfo"));
    auto *bevel = new QFrame(pnlTop);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    auto *top = new QVBoxLayout(pnlTop);
    top->setContentsMargins(8, 8, 8, 2);
    top->addWidget(lblUpdateInfo);
    top->addWidget(bevel);

    pnlLeft = new QWidget(this);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    imgLogo = new QLabel(pnlLeft);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setPixmap(QPixmap(QStringLiteral(":/UpdatePicture")));
    auto *left = new QVBoxLayout(pnlLeft);
    left->setContentsMargins(8, 4, 4, 4);
    left->addWidget(imgLogo);
    left->addStretch();

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    btnUpgrade = new QPushButton(QStringLiteral("&Upgrade"), pnlBottom);
    btnUpgrade->setObjectName(QStringLiteral("btnUpgrade"));
    // Stays hidden until the page gives a non-empty setup address.
    btnUpgrade->setDefault(true);
    btnUpgrade->hide();
    btnClose = new QPushButton(QStringLiteral("&Close"), pnlBottom);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto *bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(8, 4, 8, 8);
    bottom->addStretch();
    bottom->addWidget(btnUpgrade);
    bottom->addWidget(btnClose);

    auto *client = new QHBoxLayout;
    client->setContentsMargins(0, 0, 8, 0);
    client->addWidget(pnlLeft);
    // Stretch 1 gives the page view all the extra width.
    client->addWidget(wbMain->ViewGet(), 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlTop);
    layout->addLayout(client, 1);
    layout->addWidget(pnlBottom);

    connect(btnUpgrade, &QPushButton::clicked, this, GuardedSlot([this] { btnUpgradeClick(); }));
    connect(btnClose, &QPushButton::clicked, this, GuardedSlot([this] { btnCloseClick(); }));
    wbMain->OnLoadFinishedSet([this](bool ok) { GuardedCall([&] { wbMainDownloadComplete(ok); }); });

    // Only WM_SHOWINSTANCE is acted on; every other message is ignored.
    m_messageWindow.OnMessage = [this](int message) {
        if (message == WM_SHOWINSTANCE)
            GuardedCall([this] { WMShowInstance(); });
    };
    const QString className = QString::fromLatin1(staticMetaObject.className());
    // Listening as a single instance fails when another window of this class already listens, so
    // the constructor throws and no second updater window is built.
    if (!m_messageWindow.listen(className, MessageWindow::SingleInstance))
        throw Exception(QStringLiteral("Another window of class %1 is already running").arg(className));
}

TfrmApplicationUpdate::~TfrmApplicationUpdate()
{
    // Set before the page is freed, so that a load completion or script answer delivered during
    // teardown is dropped by the m_closing checks.
    m_closing = true;
    wbMain.reset();
}

void TfrmApplicationUpdate::done(int result)
{
    // Every ending that goes through done sets the flag first, so page answers arriving afterwards
    // are ignored.
    m_closing = true;
    QDialog::done(result);
}

void TfrmApplicationUpdate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows, such as a restore from the task bar, and any later show do not reload the
    // page; FormShow runs once.
    if (event->spontaneous() || m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TfrmApplicationUpdate::FormShow()
{
    btnUpgrade->hide();
    // The placeholder's own load ends before the page's starts, so that it does not cut it off.
    m_placeholder = true;
    try {
        // When the placeholder cannot be shown, it is skipped, and the flag is cleared so that the
        // next completion is taken as the page's own.
        WebBrowser_PleaseWaitShow(*wbMain);
    } catch (const Exception &) {
        m_placeholder = false;
        wbMain->Load(QUrl(m_pageURL));
    }
}

TWebPage::TScriptCallback TfrmApplicationUpdate::Answer(TWebPage::TScriptCallback step)
{
    // m_closing is checked when the answer arrives, not when it was requested, because the window
    // may have closed in between.
    return [this, step = std::move(step)](const TWebScriptResult &result) {
        if (m_closing)
            return;
        GuardedCall([&] { step(result); });
    };
}

void TfrmApplicationUpdate::wbMainDownloadComplete(bool ok)
{
    if (m_closing)
        return;
    // Only the first completion after FormShow takes this branch; the page's own completion then
    // goes on to the checks below.
    if (m_placeholder) {
        m_placeholder = false;
        wbMain->Load(QUrl(m_pageURL));
        return;
    }
    // A failed load shows the browser's own "Action canceled" page.
    if (!ok) {
        ServiceUnavailable();
        return;
    }
    // A load reported as ok can still be showing the browser's cancel page, so the text is fetched
    // and checked before any value is read.
    wbMain->DocumentTextGet(Answer([this](const TWebScriptResult &text) {
        if (!text.ok || ActionCanceledShown(text.value.toString())) {
            ServiceUnavailable();
            return;
        }
        PageRead();
    }));
}

void TfrmApplicationUpdate::PageRead()
{
    // The three reads are independent and answer asynchronously; each one sets only its own
    // member, so the order of the answers does not matter.
    wbMain->ElementValueById(UpdatePageSetupURLId, Answer([this](const TWebScriptResult &result) {
        const std::optional<QString> setupURL = PageValue(result);
        // A missing value or no answer leaves the previous address and the button state unchanged.
        if (!setupURL)
            return;
        m_setupURL = *setupURL;
        btnUpgrade->setVisible(!m_setupURL.isEmpty());
        if (btnUpgrade->isVisible())
            btnUpgrade->setFocus();
    }));
    wbMain->ElementValueById(UpdatePageAppListId, Answer([this](const TWebScriptResult &result) {
        const std::optional<QString> appList = PageValue(result);
        // A missing list falls back to the default programs rather than to an empty list.
        m_programs = appList ? AppListParse(*appList) : UpdateProgramsDefault();
    }));
    wbMain->ElementValueById(UpdatePageAppHashId, Answer([this](const TWebScriptResult &result) {
        // A missing or cut hash becomes empty, and SetupTransfer then refuses before sending any
        // request.
        m_expectedHash = PageValue(result).value_or(QString());
    }));
}

void TfrmApplicationUpdate::ServiceUnavailable()
{
    MessageDlgEx(QStringLiteral("Service is temporary unavailable. Please try again later"), mtError, {mbOK}, 0);
    close();
}

void TfrmApplicationUpdate::btnUpgradeClick()
{
    // Saved requires the path to still name a regular file. A file saved earlier in this run is
    // reused; otherwise Discard clears the path and hash and the file is fetched anew.
    if (!m_setupFile.Saved()) {
        // Gone since it was saved: fetched again.
        SetupFileDiscard(m_setupFile);
        TSV_Settings settings;
        // Plain http is allowed only for the exact value 1; any other value refuses it.
        const bool allowHttp = settings.ReadInteger(SV_Upgrade::Section, SV_Upgrade::AllowHttpDownload,
                                                    SV_Upgrade::AllowHttpDownloadDefault)
                               == 1;
        // The worker gets local copies and writes only into the locals file and stage, so it
        // touches no member of the window. m_setupFile is set only after success.
        const QString url = m_setupURL;
        const QString hash = m_expectedHash;
        TSetupFile file;
        TSetupTransferStage stage = TSetupTransferStage::Checking;
        QString message;
        // Only the transfer runs in the dialog's worker; the rest follows here.
        DoHTTPProgress(
            m_connection.get(), nullptr, nullptr,
            [&](TfrmHTTPProgress *) { SetupTransfer(*m_connection, url, hash, allowHttp, file, stage); }, QString(),
            true, true, message);
        // A non-empty message means the transfer raised. Returning leaves m_setupFile empty, so
        // the next click fetches again.
        if (!message.isEmpty()) {
            if (!SetupTransferAborted(message, stage))
                MessageDlgEx(SetupDownloadFailure, mtError, {mbOK}, 0);
            return;
        }
        m_setupFile = file;
    }
    try {
        SetupRun();
    } catch (const Exception &e) {
        // Example: the saved file changed after it was saved, so SetupFileVerify fails, the file
        // is discarded and SetupDownloadFailure is raised. Only the message is shown, and the next
        // click downloads again.
        if (e.message() != SetupStartFailure) {
            MessageDlgEx(SetupDownloadFailure, mtError, {mbOK}, 0);
            return;
        }
        if (MessageDlgEx(QStringLiteral("An error occured. Do you want to open folder with downloaded updates?"),
                         mtConfirmation, {mbYes, mbNo}, 0)
            == mrYes)
            ShellExecuteProcess(QStringLiteral("OPEN"), m_setupFile.Folder(), {}, QString());
    }
}

void TfrmApplicationUpdate::SetupRun()
{
    if (!AppsClose(m_programs, this)) {
        // Given up: a later Upgrade comes straight back here.
        LastUpgradeCheckSet(m_clock());
        return;
    }
    // The check runs after the wait for the programs, right before the start, so a change made
    // during the wait is caught.
    if (!SetupFileVerify(m_setupFile)) {
        SetupFileDiscard(m_setupFile);
        throw Exception(SetupDownloadFailure);
    }
    if (!SetupFileStart(m_setupFile))
        throw Exception(SetupStartFailure);
    // The time is recorded here only after a successful start; closing then ends the updater.
    LastUpgradeCheckSet(m_clock());
    close();
}

void TfrmApplicationUpdate::btnCloseClick()
{
    close();
}

void TfrmApplicationUpdate::WMShowInstance()
{
    // Clears only the minimized bit, so a maximized window stays maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}
