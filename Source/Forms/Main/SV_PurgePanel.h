#pragma once

// The purge panel of the main window's status bar (panel 1): two overlapping pages, the progress
// page (`pnlPurgeProgress`: "Purging" label and progress bar) and the interval page
// (`pnlPurgeInterval`), driven by the events of the footage catalogue's purger. A confirmation
// goes to PurgeConfirm; the purger's reports of nothing found (manual run) and of a failure are
// shown in information boxes. While a run goes, the panel looks at the purger every DiskCheckMs:
// a run whose footage disk does not answer says so, and a Stop button (`btnPurgeStop`) ends it.
// The mouse goes through the panel to its status panel (whose balloon hint it is) except while
// that button shows. Main thread only (the purger's events come there); owned by the main window.
// The purger is borrowed: the panel takes its event slots while wired and gives them up when it
// goes, so the purger may outlive it.

#include "Source/Forms/Main/SV_PurgePanelState.h"

#include <QStackedWidget>
#include <QTimer>

class QLabel;
class QProgressBar;
class QToolButton;
class TSV_CatalogueBase;
class TSV_Purger;

class TSV_PurgePanel : public QStackedWidget
{
    Q_OBJECT

public:
    static constexpr int DiskCheckMs = 500;

    explicit TSV_PurgePanel(QWidget *parent = nullptr);
    ~TSV_PurgePanel() override;

    // Takes the purger's events (none: gives them up); confirmations are asked over mainForm.
    void PurgerWire(TSV_Purger *purger, QWidget *mainForm);
    const TSV_PurgePanelState &State() const { return m_state; }

    void PurgePanelsSet(bool intervalShown);
    // The interval page's text from the purger's settings.
    void PurgeIntervalShow();

    QWidget *pnlPurgeProgress;
    QLabel *lblPurging;
    QProgressBar *pbPurger;
    QToolButton *btnPurgeStop;
    QLabel *pnlPurgeInterval;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool PurgerConfirm(TSV_CatalogueBase *catalogue, bool manual);
    void PurgerScanning();
    void PurgerScanDone();
    void PurgerStarted();
    void PurgerProgress();
    void PurgerDone();
    void PurgerFailed();
    void DiskCheck();
    void ViewUpdate();

    TSV_PurgePanelState m_state;
    TSV_Purger *m_purger = nullptr;
    QWidget *m_mainForm = nullptr;
    QTimer m_diskCheck;
};
