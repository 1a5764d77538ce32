#pragma once

// The installer's progress page that deletes the captured footage during removal: it names the
// footage root and moves its gauge folder by folder while SV_CapturedDataRemoval does the work. It
// never waits for the user and cannot be closed while it runs. Main thread only;
// CapturedDataRemoveExecute owns the page; the settings store is the caller's.

#include "Installation/SV_CapturedDataRemoval.h"
#include "Installation/SV_InstallStep.h"

#include <QStringList>

class QLabel;
class QProgressBar;
class TSV_Settings;

class TfrmSV_Uninstall : public TfrmSV_InstallStep
{
    Q_OBJECT

public:
    // The footage root is the settings' "Catalogue" "Root", else rootDefault (the main program's
    // default root: the setup library does not run beside it). Snapshot files are deleted with
    // fileDelete.
    TfrmSV_Uninstall(TSV_Settings *settings, const QString &rootDefault, TSV_SnapshotFileDelete fileDelete,
                     QWidget *parent = nullptr);

    // Lists the folders to clean and shows the root, then cleans them (FoldersClean).
    void FoldersCollect();
    void FoldersClean();
    // Paints the page now, between two steps of the work.
    void Repaint();

    QLabel *lblPerforming;
    QLabel *lblDeleting;
    QLabel *lblRootDirectory;
    QFrame *pnlProgress;
    QProgressBar *ggProgress;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TSV_Settings *m_settings;
    QString m_rootDefault;
    TSV_SnapshotFileDelete m_fileDelete;
    QStringList m_folders;
};

// Shows the page on the settings store and removes the captured footage below its root (rootDefault
// when the settings name none); a snapshot file that cannot be deleted stops it with the file
// system's error.
void CapturedDataRemoveExecute(TSV_Settings *settings, const QString &rootDefault);
