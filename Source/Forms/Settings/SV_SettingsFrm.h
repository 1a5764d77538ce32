#pragma once

// The modal "Settings" dialog: the footage root above six tabs of options, loaded from the objects
// that own the settings through the settings model, checked on OK and written back on OK only.
// Defaults fill the controls and are stored only on OK. The Motion Alert tab runs the e-mail
// sub-dialogs and a test mail (sent on a worker while the dialog stays painted and cannot close);
// the Server tab runs the account forms. Without a controller the Motion Alert and Server tabs are
// hidden. Main thread only; the entry points own the dialog, the catalogue and the controller are
// borrowed. What the user types is checked by the model before anything is stored.

#include "Source/Forms/Settings/SV_SettingsModel.h"
#include "Source/Forms/Settings/SV_SettingsRunner.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class ISV_SettingsController;
class TExTrackBar;
class TfrSV_DirectoryBrowse;
class TfrSV_ManualSnapshotsBrowse;
class TfrSV_Spin;

class TfrmSV_SettingsFrm : public QDialog
{
    Q_OBJECT

public:
    // The controller may be none; the profile tells the main program's dialog from the player's.
    TfrmSV_SettingsFrm(TSV_Catalogue &catalogue, ISV_SettingsController *controller,
                       const TSV_SettingsProfile &profile = TSV_SettingsProfile::Main(), QWidget *parent = nullptr);

    const TSV_SettingsModel &Model() const { return m_model; }
    // The controls from the owners, the flag boxes from appFlags.
    void SettingsToControls(int appFlags);
    // The controls to the owners (after Defaults, the owners' defaults first); the flag bits go
    // into appFlags.
    void ControlsToSettings(int &appFlags);
    bool InputValidate();
    TSV_SettingsValues ControlsValues() const;
    void ValuesToControls(const TSV_SettingsValues &values);
    // An unknown or hidden tab opens General.
    void StartTabSet(int tab);
    // Defaults was answered Yes: OK stores the owners' defaults first.
    bool DefaultsPending() const { return m_defaultsPending; }
    // A test mail is under way.
    bool Sending() const { return m_sending; }

    void ServerTabUpdate();
    void EmailTestButtonUpdate();
    void AlertDelayLabelUpdate();

    // The picture of the test mail: "SampleSnapshot.gif" in web/Shared/Images of the program folder.
    QString SamplePictureFile;

    TfrSV_DirectoryBrowse *frDB_CatalogueRoot;
    QTabWidget *pcMain;
    QPushButton *btnDefaults;
    QPushButton *btnCancel;
    QPushButton *btnOk;

    QWidget *tsGeneral;
    QCheckBox *chbSysTrayMinimize;
    QCheckBox *chbConfirmExit;
    QCheckBox *chbBaloonHintsShow;
    QCheckBox *chbUseSkin;
    QCheckBox *chbWatermarkInsert;
    QLabel *lblWatermarkText;
    QPlainTextEdit *mmWatermarkText;

    QWidget *tsCameraLogs;
    QGroupBox *rgPlaybackPreferences;
    QButtonGroup *bgPlaybackPreferences;
    QGroupBox *rgCameraLogsShowAction;
    QButtonGroup *bgCameraLogsShowAction;

    QWidget *tsPurging;
    QCheckBox *chbPurgerEnabled;
    QLabel *lblPurgeInterval;
    TfrSV_Spin *frSpin_PurgeInterval;
    QComboBox *cbPurgeIntervalUnit;
    QPushButton *btnPurgeNow;

    QWidget *tsSnapshots;
    QGroupBox *gbAlbum;
    QComboBox *cbAlbumOrganization;
    QLabel *lblAlbumName;
    QLineEdit *edtAlbumName;
    QLabel *lblNextOption;
    TfrSV_Spin *sedNextOptionValue;
    QComboBox *cbNextOptionUnits;
    QCheckBox *chbSeparateFolders;
    QCheckBox *chbSoundDisable;
    QCheckBox *chbAutoTimeStampDisable;
    TfrSV_ManualSnapshotsBrowse *frDB_ManualSnapshots;

    QWidget *tsMotionAlert;
    QCheckBox *chbMaximizeOnMotion;
    QGroupBox *gbEmailAlert;
    QCheckBox *chbEmailAlertsEnabled;
    QWidget *pnlEmailAlertSettings;
    QLineEdit *edEA_RcptAddress;
    QComboBox *cbEA_MaxFrequency;
    TExTrackBar *trbAlertDelay;
    QLabel *lblAlertDelay;
    QPushButton *btnEA_EmailServerEdit;
    QPushButton *btnEA_MessageCustomize;
    QPushButton *btnEmailTest;
    QLabel *lblErrorLog;

    QWidget *tsNetworkShortcuts;

    QWidget *tsServer;
    QLabel *lblPictoLinkAccountName;
    QLabel *lblPictoLinkAccountStatus;
    QCheckBox *chbAutoConnect;
    QPushButton *btnPLAccountUpdate;
    QPushButton *btnPLAccountDelete;
    QPushButton *btnPLAccountChangePassword;

    void btnOkClick();
    void btnDefaultsClick();
    void btnEmailTestClick();
    void btnEA_EmailServerEditClick();
    void btnEA_MessageCustomizeClick();
    void btnPLAccountUpdateClick();
    void btnPLAccountDeleteClick();
    void btnPLAccountChangePasswordClick();

public slots:
    // Refused while a test mail is under way.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *GeneralTabMake();
    QWidget *CameraLogsTabMake();
    QWidget *PurgingTabMake();
    QWidget *SnapshotsTabMake();
    QWidget *MotionAlertTabMake();
    QWidget *ServerTabMake();

    void pcMainChange();
    void chbPurgerEnabledClick();
    void chbWatermarkInsertClick();
    void chbEmailAlertsEnabledClick();
    void cbAlbumOrganizationChange();
    void AlbumNameBoxUpdate();
    void FrequencyListFill(double stored);
    // Sends the sample alert on a worker; the dialog keeps painting meanwhile.
    bool SampleAlertSend(QString &error);

    TSV_SettingsModel m_model;
    ISV_SettingsController *m_controller;
    // Suppresses the check boxes' handlers while code sets controls.
    int m_updating = 0;
    bool m_purgeEnabled = false;
    // The single album's name while another organization shows today's album.
    QString m_singleAlbumName;
    int m_albumOrganization = -1;
    bool m_defaultsPending = false;
    bool m_sending = false;
};

// The dialog with a controller (none hides Motion Alert and Server), opened on the start tab (0
// General ... 6 Server); true when it closed with OK and the settings were written back.
bool SettingsDialogExecute(TSV_Catalogue &catalogue, ISV_SettingsController *controller, int &appFlags,
                           int startTab, QWidget *parent = nullptr);
// The same without a controller.
bool SettingsDialogShow(TSV_Catalogue &catalogue, int &appFlags, int startTab = stGeneral, QWidget *parent = nullptr);
// Runs the catalogue's purger at once, after applying the dialog's purge controls when a dialog is
// given; a running purger is only reported ("Purger is already running").
void PurgeNowRun(TSV_Catalogue &catalogue, TfrmSV_SettingsFrm *dialog);

// The settings runner of the main form base: the dialog of the profile, without a controller,
// centred on the main form.
class TSV_SettingsDialogRunner : public ISV_SettingsRunner
{
public:
    TSV_SettingsDialogRunner(const TSV_SettingsProfile &profile, QWidget *mainForm)
        : m_profile(profile), m_mainForm(mainForm)
    {
    }

    bool SettingsDialogShow(TSV_Catalogue &catalogue, int &appFlags) override;

private:
    TSV_SettingsProfile m_profile;
    QWidget *m_mainForm;
};
