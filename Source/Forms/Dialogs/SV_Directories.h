#pragma once

// The start-up question for the footage folders: shown when the catalogue root or the manual
// snapshots folder is missing, it lets the user type or pick both and creates them, with their
// missing parents, on OK. A folder that cannot be created keeps the dialog open with the reason and
// stores nothing; so does a disk that does not answer (the folders are made on a worker while the
// dialog waits, DiskAnswerWait). Main thread only; FootageFoldersAsk owns the dialog, the catalogue
// is borrowed.
// The paths are the user's own text.

#include <QDialog>

class QLabel;
class QPushButton;
class TSV_Catalogue;
class TfrSV_DirectoryBrowse;
class TfrSV_ManualSnapshotsBrowse;

class TfrmSV_Directories : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSV_Directories(QWidget *parent = nullptr);

    TSV_Catalogue *Catalogue() const { return m_catalogue; }
    // Shows the catalogue's folders and the texts that ask for them.
    void CatalogueSet(TSV_Catalogue *catalogue);

    // Closing the dialog without a button gives mrCancel.
    void reject() override;

    QLabel *imgWarning;
    QLabel *lblWarning;
    QLabel *stxtHeader;
    TfrSV_DirectoryBrowse *frDB_CatalogueRoot;
    TfrSV_ManualSnapshotsBrowse *frDB_ManualSnapshots;
    // Default button: creates the folders, stores them in the catalogue and closes with mrOk.
    QPushButton *btnOK;
    // Cancel button; closes with mrCancel.
    QPushButton *btnCancel;

private:
    void btnOKClick();

    TSV_Catalogue *m_catalogue = nullptr;
};

// Asks for the catalogue's footage folders; true when the dialog closed with OK.
bool FootageFoldersAsk(TSV_Catalogue *catalogue, QWidget *parent = nullptr);
