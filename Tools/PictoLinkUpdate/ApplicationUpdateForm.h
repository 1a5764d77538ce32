#pragma once

// The updater's one window: shows the service's update page and, from the values the page holds
// (the setup program's address, the programs to close, the setup program's CRC-64), fetches the
// setup program in the HTTP progress dialog, closes the running programs and starts it. Other
// programs reach it as the window of class "TfrmApplicationUpdate"; a second updater brings it to
// the front.
//
// Main thread only; the program's main owns it, and closing it ends the updater. The page answers
// later, so the reading goes on from its answers, and none is acted on once the window is closing.
// The page comes over plain http and is trusted for nothing: what the download takes from it is
// checked there (SetupDownload), the program list only names window classes to look up.

#include "Platform/Browser/WebPage.h"
#include "Platform/Messages/WindowMessages.h"
#include "Tools/PictoLinkUpdate/SetupDownload.h"
#include "Tools/PictoLinkUpdate/UpdateCheck.h"
#include "xuLib/Common/StringExt.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;
class TWIHttpConnection;

class TfrmApplicationUpdate : public QDialog
{
    Q_OBJECT

public:
    // pageURL: the update page (UpdateCheck's); clock: for "LastUpgradeCheck".
    explicit TfrmApplicationUpdate(const QString &pageURL, TUpdaterClock clock = DateTimeNow, QWidget *parent = nullptr);
    ~TfrmApplicationUpdate() override;

    // Declared before the controls, freed before them.
    std::unique_ptr<TWebPage> wbMain;
    QWidget *pnlTop;
    QLabel *lblUpdateInfo;
    QWidget *pnlLeft;
    QLabel *imgLogo;
    QWidget *pnlBottom;
    QPushButton *btnUpgrade;
    QPushButton *btnClose;

    const QString &SetupURL() const { return m_setupURL; }
    const QString &ExpectedHash() const { return m_expectedHash; }
    const TAOS &Programs() const { return m_programs; }
    const TSetupFile &SetupFile() const { return m_setupFile; }
    TWIHttpConnection &Connection() const { return *m_connection; }

    // After every completed load of the page: reads its values.
    void wbMainDownloadComplete(bool ok);
    // Fetches the setup program (unless this run has it already) and runs it.
    void btnUpgradeClick();
    void btnCloseClick();
    // WM_SHOWINSTANCE from a second updater: back from the task bar and to the front.
    void WMShowInstance();

    // Closing: page answers still coming are dropped.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void PageRead();
    // Closes the programs, checks the saved file again and starts it; raises SetupStartFailure
    // when it does not start, SetupDownloadFailure when it no longer carries its CRC-64.
    void SetupRun();
    void ServiceUnavailable();
    // A page answer's callback that does nothing once the window is closing.
    TWebPage::TScriptCallback Answer(TWebPage::TScriptCallback step);

    QString m_pageURL;
    TUpdaterClock m_clock;
    std::unique_ptr<TWIHttpConnection> m_connection;
    MessageWindow m_messageWindow;
    TAOS m_programs;
    QString m_expectedHash;
    QString m_setupURL;
    TSetupFile m_setupFile;
    bool m_shown = false;
    bool m_placeholder = true;
    bool m_closing = false;
};
