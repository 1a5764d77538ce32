#pragma once

// The burn progress window of a disc archive: a window of its own on the desktop that follows the
// disc master's stages (title, estimated time left, bar, caption) from the master's events, which
// all run on the main thread. It owns the disc master. Closing before the burn is complete asks
// first and sets the cancelled flag; the window then stays until the master asks whether to
// cancel. Main thread only. A closed window frees itself: it stops listening, terminates and
// joins the master and tells the owner that burning ended.

#include "Source/Forms/Archive/SV_ArchiveGuard.h"
#include "Source/Forms/Archive/SV_ArchiveRules.h"
#include "Source/Forms/Archive/SV_CopyProgress.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class TSV_DiscMaster;

inline const QString ArchiveBurnCancelQuestion =
    QStringLiteral("If you cancel now, the CD may be unusable.\r\nAre you sure you want to cancel archiving?");

class TfrmSV_BurnProgress : public QWidget, public ISV_ArchiveRun
{
    Q_OBJECT

public:
    // Takes the disc master, created suspended; the clock gives monotonic milliseconds (none: the
    // system's steady clock).
    TfrmSV_BurnProgress(std::unique_ptr<TSV_DiscMaster> master, TSV_ArchiveRunStateEvent onBurnState,
                        TSV_BurnProgressModel::TClock clock = {});
    ~TfrmSV_BurnProgress() override;

    // Registers the run with the exit guard, tells the owner that burning started and starts the
    // master. The window shows with the first stage.
    void Start();

    bool Cancelled() const { return m_cancelled; }
    TSV_DiscMaster *Master() const { return m_master.get(); }
    const TSV_BurnProgressModel &Model() const { return m_model; }

    bool CancelAsk() override;
    void CancelAndWait() override;

    QLabel *lblAction;
    QLabel *lblTimeLeft;
    QLabel *lblTime;
    QProgressBar *pbBurn;
    QPushButton *btnCancel;
    QTimer tmrEstimate;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Listen(bool on);
    void ViewApply();
    void StageShow();
    void CloseWithoutAsking();
    // Whether the burn is over, so that closing needs no question.
    bool Over() const;
    void CloseAsk();

    std::unique_ptr<TSV_DiscMaster> m_master;
    TSV_ArchiveRunStateEvent m_onBurnState;
    TSV_BurnProgressModel m_model;
    bool m_cancelled = false;
    bool m_started = false;
    bool m_closeWithoutAsking = false;
    bool m_closing = false;
};
