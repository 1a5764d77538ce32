#pragma once

// The "Archive Footage" dialog: the period, the destination (a folder, or a disc in a chosen
// recorder) and whether to include the player. It estimates the footage size of the period in the
// background while the user edits, checks the destination on OK, keeps the choices in the
// settings section "Archive" and starts the archive under its progress window. Main thread only;
// made and freed by ArchiveDialogShow (or a test). The catalogue is borrowed and must outlive
// the run (the main window ends a run with ArchiveRunEnd before it frees the catalogue). It
// trusts the stored settings only as numbers and texts. The estimate walks the footage on a
// thread; a dialog that goes while the disk holds that walk gives it up instead of waiting. While
// the walk has had no answer from the footage disk for the disk's bound, the dialog says that the
// disk does not answer (`lblDiskSilent`, empty otherwise, looked at every DiskCheckMs).

#include "Source/Forms/Archive/SV_ArchiveRules.h"
#include "Source/Forms/Archive/SV_ArchiveSettings.h"
#include "Source/Forms/Archive/SV_CopyProgress.h"
#include "Source/Footage/SV_DiskSilence.h"

#include <QDialog>
#include <QTime>
#include <QTimer>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class TDeviceMessages;
class TfrSV_DirectoryBrowse;
class TImapiFileMaster;
class TSV_Catalogue;
class TSV_CatalogueEnumerator;

// The date an empty date edit holds; it shows as blank.
inline const QDate ArchiveEmptyDate = QDate(100, 1, 1);

class TfrmSV_ArchiveDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int DiskCheckMs = 500;

    explicit TfrmSV_ArchiveDialog(QWidget *owner = nullptr);
    ~TfrmSV_ArchiveDialog() override;

    // Attaches the catalogue and loads the settings into the controls.
    void CatalogueSet(TSV_Catalogue *catalogue);
    // Fills the recorder list, selecting the recorder of that path (case ignored), else the first.
    void RecorderListFill(const QString &selectedPath);

    // The OK checks: true when the dialog may close with OK; a failure is shown as an error.
    bool OkCheck();
    void SettingsSave();
    // Starts archiving with the dialog's choices under its progress window (owned by itself);
    // the owner hears when the run begins and ends. Returns the window.
    QWidget *ArchiveStart(TSV_ArchiveRunStateEvent onRunState);

    // Restarts the size estimate (not while the change guard is raised).
    void EstimateStart();
    bool Estimating() const { return !m_estimate.Finished(); }
    qint64 ShownSize() const { return m_estimate.Shown(); }

    // An hour picker gained the focus, or finished an edit.
    void dtpHourEnter(QTimeEdit *picker);
    void dtpHourChange(QTimeEdit *picker);

    QDateEdit *deDateFrom;
    QDateEdit *deDateTo;
    QTimeEdit *dtpHourFrom;
    QTimeEdit *dtpHourTo;
    QLabel *lblTotalSize;
    QLabel *lblSize;
    QProgressBar *aniFind;
    QLabel *lblDiskSilent;
    QComboBox *cbPeriod;
    QRadioButton *rbCD;
    QRadioButton *rbFolder;
    QLabel *lblDevice;
    QComboBox *cbDevice;
    QCheckBox *chbDiscErase;
    TfrSV_DirectoryBrowse *frDestFolder;
    QCheckBox *chbWithPlayer;
    QPushButton *btnOk;
    QPushButton *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void EstimateEnd();
    void DiskSilenceShow();
    // A date edit dropped a text that is no date.
    void DateRefused(const QString &text);
    void SizeLabelUpdate(bool bold);
    void BusySet(bool busy);
    void DestinationUpdate();
    void EraseUpdate();
    void btnOkClick();
    // The date edit's date; none when it is empty.
    static std::optional<QDate> DateGet(const QDateEdit *edit);
    static void DateSet(QDateEdit *edit, const std::optional<TDateTime> &value, QTimeEdit *hour);
    TDateTime PeriodFrom() const;
    TDateTime PeriodTo() const;
    QString SelectedRecorderPath() const;

    TSV_Catalogue *m_catalogue = nullptr;
    std::unique_ptr<TSV_CatalogueEnumerator> m_enumerator;
    std::unique_ptr<TImapiFileMaster> m_master;
    std::unique_ptr<TDeviceMessages> m_deviceMessages;
    TSV_ArchiveEstimate m_estimate;
    // The estimate's waits for the footage disk (told on the main thread, with its items).
    TSV_DiskSilence m_silence;
    QTimer m_silenceCheck;
    int m_changeGuard = 0;
    bool m_busy = false;
    bool m_shownOnce = false;
    // OK was clicked while an estimate ran.
    bool m_okPending = false;
    QTime m_hourEntered;
};

// Creates the dialog on the catalogue, shows it modally and, on OK, saves the settings and starts
// archiving. Returns whether OK was chosen.
bool ArchiveDialogShow(TSV_Catalogue *catalogue, TSV_ArchiveRunStateEvent onBurnState, QWidget *owner);
