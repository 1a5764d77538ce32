#pragma once

// The copy progress window of a folder archive: a window of its own on the desktop that shows the
// destination, the total size and a bar counting kilobytes, and runs the archiver on a small
// thread of its own so that the main loop stays live (progress and the end arrive as queued
// calls). Cancel and the close box ask before the walk is stopped at its next file; what was
// copied stays. While the archiver has had no answer from a disk for the disk's bound, the window
// says which disk does not answer (`lblDiskSilent`, empty otherwise, looked at every DiskCheckMs). Main thread only.
// It frees itself when the run has ended (or is freed by the exit guard after CancelAndWait); the
// thread is joined before the window and the archiver go.

#include "Source/Forms/Archive/SV_ArchiveGuard.h"
#include "Source/Forms/Archive/SV_ArchiveRules.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class TSV_DiskSilence;
class TSV_FolderArchiver;

// Tells the owner that a run under the window began (true) or ended (false).
using TSV_ArchiveRunStateEvent = std::function<void(QWidget *window, bool running)>;

inline const QString ArchiveCopyCancelQuestion = QStringLiteral("Are you sure you want to cancel archving?");
inline const QString ArchiveConfirmationCaption = QStringLiteral("Confirmation");

// Sets up the label of the note that a disk does not answer; ArchiveDiskSilenceShow gives it the
// note while the disk the silence waits for does not answer, and empties it otherwise.
void ArchiveDiskSilenceNoteMake(QLabel *label);
void ArchiveDiskSilenceShow(QLabel *label, const TSV_DiskSilence &silence);

class TfrmSV_CopyProgress : public QWidget, public ISV_ArchiveRun
{
    Q_OBJECT

public:
    static constexpr int DiskCheckMs = 500;

    // Takes the archiver, whose destination is set.
    TfrmSV_CopyProgress(std::unique_ptr<TSV_FolderArchiver> archiver, TSV_ArchiveRunStateEvent onRunState);
    // Joins the thread, then frees the archiver; tells the owner that the run ended unless the
    // run's end did.
    ~TfrmSV_CopyProgress() override;

    // The total size: the bar's maximum (kilobytes) and the size text.
    void SizeSet(qint64 size);
    // Shows the window (wide enough for its longest caption) centred on the owner (none: on the
    // screen), registers the run with the exit guard, tells the owner and starts copying.
    void Start(QWidget *owner = nullptr);

    bool Cancelled() const { return m_cancelled; }
    const TSV_CopyProgressModel &Model() const { return m_model; }

    bool CancelAsk() override;
    void CancelAndWait() override;

    QLabel *lblCopyingTo;
    QLabel *lblDestination;
    QLabel *lblTotalSize;
    QLabel *lblSize;
    QWidget *aniCopy;
    QProgressBar *pbCopy;
    QLabel *lblDiskSilent;
    QPushButton *btnCancel;

protected:
    void closeEvent(QCloseEvent *event) override;
    void Place(QWidget *owner);
    void resizeEvent(QResizeEvent *event) override;

private:
    class Runner;

    bool ArchiverProgress(qint64 size);
    void RunEnded(const QString &error);
    // Unregisters the run and tells the owner that it ended, once.
    void RunStateEnd();
    void btnCancelClick();
    void DestinationShow();
    void DiskSilenceShow();

    std::unique_ptr<TSV_FolderArchiver> m_archiver;
    std::unique_ptr<Runner> m_runner;
    TSV_ArchiveRunStateEvent m_onRunState;
    TSV_CopyProgressModel m_model;
    QTimer m_silenceCheck;
    bool m_cancelled = false;
    bool m_started = false;
    bool m_ended = false;
};
