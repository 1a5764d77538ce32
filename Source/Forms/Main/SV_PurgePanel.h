#pragma once

// The purge panel of the main window's status bar (panel 1): two overlapping pages, the progress
// page (`pnlPurgeProgress`: "Purging" label and progress bar) and the interval page
// (`pnlPurgeInterval`), driven by the events of the footage catalogue's purger. A confirmation
// goes to PurgeConfirm; the purger's reports of nothing found (manual run) and of a failure are
// shown in information boxes. Main thread only (the purger's events come there); owned by the
// main window. The purger is borrowed: the panel takes its event slots while wired and gives them
// up when it goes, so the purger may outlive it.

#include "Source/Forms/Main/SV_PurgePanelState.h"

#include <QStackedWidget>

class QLabel;
class QProgressBar;
class TSV_CatalogueBase;
class TSV_Purger;

class TSV_PurgePanel : public QStackedWidget
{
    Q_OBJECT

public:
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
    QLabel *pnlPurgeInterval;

private:
    bool PurgerConfirm(TSV_CatalogueBase *catalogue, bool manual);
    void PurgerScanning();
    void PurgerScanDone();
    void PurgerStarted();
    void PurgerProgress();
    void PurgerDone();
    void PurgerFailed();
    void ViewUpdate();

    TSV_PurgePanelState m_state;
    TSV_Purger *m_purger = nullptr;
    QWidget *m_mainForm = nullptr;
};
