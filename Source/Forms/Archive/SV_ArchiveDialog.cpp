#include "Source/Forms/Archive/SV_ArchiveDialog.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Controls/ButtonEdit.h"
#include "Source/Controls/SV_DirectoryBrowse.h"
#include "Source/Controls/SV_DiskWait.h"
#include "Source/Footage/SV_Archiver.h"
#include "Source/Footage/SV_Catalogue.h"
#include "Source/Footage/SV_CatalogueEnumerator.h"
#include "Source/Forms/Archive/SV_BurnProgress.h"
#include "xuLib/Common/DevicesExt.h"
#include "xuLib/Common/FileSystemExt.h"
#include "xuLib/Common/ImapiExt.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/ComCtrlsExt.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace {

const QString WaitHint = QStringLiteral("Please wait, while archive size is being calculated...");
// How long the dialog's end waits for its estimate's walk to stop before giving it up to the disk.
constexpr int EstimateEndMs = 2000;
const QString FolderLabel = QStringLiteral("Archive Folder:");

// The catalogue as the archivers share it; the main window outlives every run (it ends a run
// before it frees the catalogue), so the pointer is borrowed.
TSV_ArchiveCatalogue ArchiveCatalogueMake(TSV_Catalogue *catalogue)
{
    return std::make_shared<TSV_ArchiveCatalogueAdapter>(std::shared_ptr<TSV_Catalogue>(std::shared_ptr<void>(), catalogue));
}

QTimeEdit *HourPickerMake(QWidget *parent, const QString &name)
{
    auto *picker = new QTimeEdit(parent);
    picker->setObjectName(name);
    picker->setLocale(QLocale::c());
    picker->setDisplayFormat(QStringLiteral("hh:mm AP"));
    picker->setTime(QTime(0, 0));
    return picker;
}

// A period's date edit: blank stands for no date; it takes a date typed whole in the form it shows
// or the locale's short form. While the user types, the text stays as typed and no date is read;
// the text is read when the edit is left (focus, Enter, or the dialog's OK through Read). A text
// that is no date is dropped for the date the edit held before, and handed to OnRefused. Its
// calendar starts weeks on Sunday, as the footage browser's does, and opens on today while the
// edit is empty.
class TArchiveDateEdit : public QDateEdit
{
public:
    explicit TArchiveDateEdit(QWidget *parent) : QDateEdit(parent)
    {
        setCalendarPopup(true);
        setLocale(QLocale::system());
        setDisplayFormat(ShortDateFormatGet());
        setMinimumDate(ArchiveEmptyDate);
        setSpecialValueText(QStringLiteral(" "));
        setDate(ArchiveEmptyDate);
        // No reading while typing: the edit would rewrite the text under the cursor whenever it
        // crosses from one date section into the next.
        setKeyboardTracking(false);
        if (!disconnect(lineEdit(), SIGNAL(cursorPositionChanged(int, int)), this,
                        SLOT(_q_editorCursorPositionChanged(int, int))))
            qWarning("Archive dialog: the date edit may rewrite typed dates");
        calendarWidget()->setFirstDayOfWeek(Qt::Sunday);
        calendarWidget()->installEventFilter(this);
    }

    std::function<void(const QString &text)> OnRefused;

    // Reads the typed text: a date becomes the edit's date, a blank empties it, anything else is
    // dropped for the date it held. Returns false for a dropped text, which OnRefused hears of
    // at once or, with later set, after the event that is running.
    bool Read(bool later = false)
    {
        const QString text = lineEdit()->displayText();
        if (text == textFromDateTime(dateTime()) || (text == specialValueText() && date() == minimumDate()))
            return true;
        const std::optional<QDate> typed = Typed(text);
        setDate(typed ? *typed : date());
        if (typed)
            return true;
        if (later)
            QTimer::singleShot(0, this, [this, text] { Refuse(text); });
        else
            Refuse(text);
        return false;
    }

protected:
    // Any text may be typed; only Read and the edit's own leaving decide what it means.
    QValidator::State validate(QString &input, int &) const override
    {
        return Typed(input) ? QValidator::Acceptable : QValidator::Intermediate;
    }

    void fixup(QString &) const override {}

    QDateTime dateTimeFromText(const QString &text) const override
    {
        return QDateTime(Typed(text).value_or(date()), QTime(0, 0));
    }

    // Typed characters go into the text as they are; the keys that step and move stay the edit's.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Enter on a text that is dropped goes no further than the edit (no OK with the old date).
            if (!Read(true)) {
                event->accept();
                return;
            }
            QAbstractSpinBox::keyPressEvent(event);
            return;
        }
        const QString text = event->text();
        const bool typed = !text.isEmpty() && text.at(0).isPrint()
                           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        // An empty edit takes the typing without its blank.
        if (typed && date() == minimumDate() && lineEdit()->text() == specialValueText())
            lineEdit()->clear();
        if (typed)
            QAbstractSpinBox::keyPressEvent(event);
        else
            QDateEdit::keyPressEvent(event);
    }

    // Tab leaves the edit rather than stepping through its sections.
    bool focusNextPrevChild(bool next) override
    {
        return QWidget::focusNextPrevChild(next);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        Read(true);
        QDateEdit::focusOutEvent(event);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == calendarWidget() && event->type() == QEvent::Show && date() == minimumDate()) {
            // Today is shown and marked, without becoming the edit's date.
            const QSignalBlocker quiet(calendarWidget());
            calendarWidget()->setSelectedDate(QDate::currentDate());
        }
        return QDateEdit::eventFilter(watched, event);
    }

private:
    // The date a text stands for: the empty date for a blank, none for a text that is no date.
    std::optional<QDate> Typed(const QString &text) const
    {
        if (text.trimmed().isEmpty())
            return minimumDate();
        const std::optional<QDate> date = ArchiveDateParse(text, displayFormat(), locale());
        if (date && (*date < minimumDate() || *date > maximumDate()))
            return std::nullopt;
        return date;
    }

    void Refuse(const QString &text)
    {
        if (OnRefused)
            OnRefused(text);
    }
};

QDateEdit *DateEditMake(QWidget *parent, const QString &name, std::function<void(const QString &)> onRefused)
{
    auto *edit = new TArchiveDateEdit(parent);
    edit->setObjectName(name);
    edit->OnRefused = std::move(onRefused);
    return edit;
}

} // namespace

TfrmSV_ArchiveDialog::TfrmSV_ArchiveDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSV_ArchiveDialog"));
    setWindowTitle(QStringLiteral("Archive Footage"));

    // Archive period.
    auto *period = new QGroupBox(QStringLiteral("Archive period"), this);
    auto *fromLabel = new QLabel(QStringLiteral("&From:"), period);
    auto *toLabel = new QLabel(QStringLiteral("&To:"), period);
    const auto refused = [this](const QString &text) { DateRefused(text); };
    deDateFrom = DateEditMake(period, QStringLiteral("deDateFrom"), refused);
    deDateTo = DateEditMake(period, QStringLiteral("deDateTo"), refused);
    fromLabel->setBuddy(deDateFrom);
    toLabel->setBuddy(deDateTo);
    dtpHourFrom = HourPickerMake(period, QStringLiteral("dtpHourFrom"));
    dtpHourTo = HourPickerMake(period, QStringLiteral("dtpHourTo"));
    // The period presets are not offered; the box stays hidden and its change does nothing.
    cbPeriod = new QComboBox(period);
    cbPeriod->setObjectName(QStringLiteral("cbPeriod"));
    cbPeriod->hide();
    auto *sizePanel = new QFrame(period);
    sizePanel->setFrameShape(QFrame::StyledPanel);
    lblTotalSize = new QLabel(QStringLiteral("Total Size"), sizePanel);
    lblSize = new QLabel(QStringLiteral("0 MB"), sizePanel);
    lblSize->setObjectName(QStringLiteral("lblSize"));
    aniFind = new QProgressBar(sizePanel);
    aniFind->setObjectName(QStringLiteral("aniFind"));
    aniFind->setTextVisible(false);
    aniFind->setMaximumHeight(12);
    aniFind->hide();
    {
        auto *sizeLayout = new QHBoxLayout(sizePanel);
        sizeLayout->addWidget(lblTotalSize);
        sizeLayout->addWidget(aniFind, 1);
        sizeLayout->addStretch();
        sizeLayout->addWidget(lblSize);
        auto *grid = new QGridLayout(period);
        grid->addWidget(fromLabel, 0, 0);
        grid->addWidget(deDateFrom, 0, 1);
        grid->addWidget(dtpHourFrom, 0, 2);
        grid->addWidget(toLabel, 1, 0);
        grid->addWidget(deDateTo, 1, 1);
        grid->addWidget(dtpHourTo, 1, 2);
        grid->addWidget(sizePanel, 2, 0, 1, 3);
        grid->setColumnStretch(1, 1);
        lblDiskSilent = new QLabel(period);
        ArchiveDiskSilenceNoteMake(lblDiskSilent);
        grid->addWidget(lblDiskSilent, 3, 0, 1, 3);
    }

    // Archive destination.
    auto *destination = new QGroupBox(QStringLiteral("Archive destination"), this);
    rbCD = new QRadioButton(QStringLiteral("Archive to &disc"), destination);
    rbCD->setObjectName(QStringLiteral("rbCD"));
    rbFolder = new QRadioButton(QStringLiteral("&Archive to folder"), destination);
    rbFolder->setObjectName(QStringLiteral("rbFolder"));
    lblDevice = new QLabel(QStringLiteral("Select de&vice:"), destination);
    cbDevice = new QComboBox(destination);
    cbDevice->setObjectName(QStringLiteral("cbDevice"));
    lblDevice->setBuddy(cbDevice);
    chbDiscErase = new QCheckBox(QStringLiteral("&Erase disc before recording"), destination);
    chbDiscErase->setObjectName(QStringLiteral("chbDiscErase"));
    frDestFolder = new TfrSV_DirectoryBrowse(destination);
    frDestFolder->setObjectName(QStringLiteral("frDestFolder"));
    frDestFolder->lblPrompt->setText(QStringLiteral("Select folde&r:"));
    frDestFolder->bePath->setToolTip(QStringLiteral("Path to folder where the footage should be archived to"));
    frDestFolder->FolderDialog = [](QWidget *parent, const QString &folder) {
        return FolderDialogExecute(parent, folder, QStringLiteral("Select Archive Folder"));
    };
    {
        auto *layout = new QGridLayout(destination);
        layout->addWidget(rbCD, 0, 0, 1, 2);
        layout->addWidget(lblDevice, 1, 0);
        layout->addWidget(cbDevice, 1, 1);
        layout->addWidget(chbDiscErase, 2, 1);
        layout->addWidget(rbFolder, 3, 0, 1, 2);
        layout->addWidget(frDestFolder, 4, 0, 1, 2);
        layout->setColumnStretch(1, 1);
        layout->setColumnMinimumWidth(0, 100);
    }

    // Miscellaneous settings.
    auto *misc = new QGroupBox(QStringLiteral("Miscellaneous settings"), this);
    chbWithPlayer = new QCheckBox(misc);
    chbWithPlayer->setObjectName(QStringLiteral("chbWithPlayer"));
    chbWithPlayer->setText(QStringLiteral("&Include Kivo Rizi Player"));
    (new QVBoxLayout(misc))->addWidget(chbWithPlayer);

    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    // A click leaves the focus where it is, so that a date being typed is read by the click.
    btnOk->setFocusPolicy(Qt::TabFocus);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(period);
    layout->addWidget(destination);
    layout->addWidget(misc);
    layout->addLayout(buttons);
    setMinimumWidth(460);

    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(rbCD, &QRadioButton::toggled, this, [this] { DestinationUpdate(); });
    connect(rbFolder, &QRadioButton::toggled, this, [this] { DestinationUpdate(); });
    connect(cbDevice, &QComboBox::currentIndexChanged, this, [this] { EraseUpdate(); });
    connect(deDateFrom, &QDateEdit::dateChanged, this, [this] { EstimateStart(); });
    connect(deDateTo, &QDateEdit::dateChanged, this, [this] { EstimateStart(); });
    for (QTimeEdit *picker : {dtpHourFrom, dtpHourTo}) {
        picker->installEventFilter(this);
        // Each change of the time restarts the estimate at once, so that no stale size stays shown.
        connect(picker, &QTimeEdit::timeChanged, this, [this, picker] { dtpHourChange(picker); });
        connect(picker, &QTimeEdit::editingFinished, this, [this, picker] { dtpHourChange(picker); });
    }

    // The size estimate.
    m_enumerator = std::make_unique<TSV_CatalogueEnumerator>(nullptr);
    m_enumerator->OnItemSet([this](TSV_Catalogue &, const QString &, const TSV_CatalogueEnumRec &, const TSearchRec &entry) {
        m_silence.Answered();
        if (!(entry.Attr & faDirectory) && m_estimate.Add(entry.Size))
            SizeLabelUpdate(false);
        return true;
    });
    m_enumerator->OnEndSet([this](TSV_CatalogueEnumerator *) { EstimateEnd(); });
    m_estimate.Finish();
    m_silenceCheck.setInterval(DiskCheckMs);
    connect(&m_silenceCheck, &QTimer::timeout, this, [this] { DiskSilenceShow(); });

    // The recorders, refreshed when the system's devices change.
    m_master = std::make_unique<TImapiFileMaster>();
    m_master->OnPnPActivity = [this](TImapiDiscMaster *master) {
        const QString selected = SelectedRecorderPath();
        master->RecordersRefresh();
        RecorderListFill(selected);
    };
    try {
        m_deviceMessages = std::make_unique<TDeviceMessages>();
        m_deviceMessages->OnDevNodesChanged = [this](TDeviceMessages *) {
            if (m_master)
                m_master->NotifyPnPActivity();
        };
    } catch (const std::exception &error) {
        qWarning("Archive dialog: recorder changes are not followed: %s", error.what());
    }
    RecorderListFill(QString());
}

TfrmSV_ArchiveDialog::~TfrmSV_ArchiveDialog()
{
    // The edits and pickers lose the focus as the dialog goes: nothing is refused or restarted then.
    for (QDateEdit *edit : {deDateFrom, deDateTo})
        static_cast<TArchiveDateEdit *>(edit)->OnRefused = nullptr;
    for (QTimeEdit *picker : {dtpHourFrom, dtpHourTo})
        picker->disconnect(this);
    BusySet(false);
    // The walk's events must not reach a half-destroyed dialog; a walk the disk holds is given up.
    m_enumerator->Terminate();
    if (!m_enumerator->WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(EstimateEndMs)))
        TThread::GiveUp(std::move(m_enumerator));
    m_enumerator.reset();
}

void TfrmSV_ArchiveDialog::CatalogueSet(TSV_Catalogue *catalogue)
{
    m_catalogue = catalogue;
    m_enumerator->CatalogueSet(catalogue);
    TSV_Settings settings;
    TSV_ArchiveSettings archive;
    archive.Load(settings, rbCD->isChecked() ? TSV_ArchiveSettings::DestTypeDisc : TSV_ArchiveSettings::DestTypeFolder);
    frDestFolder->SetPath(archive.DestFolder);
    chbWithPlayer->setChecked(archive.WithPlayer);
    ++m_changeGuard;
    DateSet(deDateFrom, archive.DateFrom, dtpHourFrom);
    DateSet(deDateTo, archive.DateTo, dtpHourTo);
    --m_changeGuard;
    if (archive.DestType == TSV_ArchiveSettings::DestTypeDisc && rbCD->isEnabled())
        rbCD->setChecked(true);
    else
        rbFolder->setChecked(true);
    DestinationUpdate();
}

void TfrmSV_ArchiveDialog::RecorderListFill(const QString &selectedPath)
{
    cbDevice->clear();
    int selected = -1;
    if (m_master && m_master->Available()) {
        try {
            TImapiDiscRecorders &recorders = m_master->RecordersGet();
            const QIcon icon = style()->standardIcon(QStyle::SP_DriveCDIcon);
            for (int i = 0; i < recorders.Count(); ++i) {
                TImapiDiscRecorder *recorder = recorders.Items(i);
                cbDevice->addItem(icon, recorder->PnPIdGet(), recorder->PathGet());
                if (selected < 0 && recorder->PathGet().compare(selectedPath, Qt::CaseInsensitive) == 0)
                    selected = i;
            }
        } catch (const std::exception &error) {
            qWarning("Archive dialog: the recorders cannot be listed: %s", error.what());
            cbDevice->clear();
        }
    }
    const bool recorders = cbDevice->count() > 0;
    if (recorders)
        cbDevice->setCurrentIndex(selected < 0 ? 0 : selected);
    if (recorders && !rbFolder->isChecked())
        rbCD->setChecked(true);
    if (!recorders)
        rbFolder->setChecked(true);
    rbCD->setEnabled(recorders);
    DestinationUpdate();
}

QString TfrmSV_ArchiveDialog::SelectedRecorderPath() const
{
    return cbDevice->currentIndex() < 0 ? QString() : cbDevice->currentData().toString();
}

void TfrmSV_ArchiveDialog::DestinationUpdate()
{
    frDestFolder->SetEnabled(rbFolder->isChecked());
    lblDevice->setEnabled(rbCD->isChecked());
    cbDevice->setEnabled(rbCD->isChecked());
    EraseUpdate();
}

void TfrmSV_ArchiveDialog::EraseUpdate()
{
    bool rewritable = false;
    if (rbCD->isChecked() && cbDevice->currentIndex() >= 0 && m_master) {
        try {
            const TImapiDiscRecorder *recorder = m_master->RecordersGet().Items(cbDevice->currentIndex());
            rewritable = recorder && recorder->RecorderType() == RECORDER_CDRW;
        } catch (const std::exception &) {
            rewritable = false;
        }
    }
    chbDiscErase->setEnabled(rewritable);
}

std::optional<QDate> TfrmSV_ArchiveDialog::DateGet(const QDateEdit *edit)
{
    if (edit->date() == edit->minimumDate())
        return std::nullopt;
    return edit->date();
}

void TfrmSV_ArchiveDialog::DateSet(QDateEdit *edit, const std::optional<TDateTime> &value, QTimeEdit *hour)
{
    if (!value) {
        edit->setDate(edit->minimumDate());
        return;
    }
    const QDateTime time = DateTimeToQDateTime(*value);
    edit->setDate(time.date());
    hour->setTime(time.time());
}

TDateTime TfrmSV_ArchiveDialog::PeriodFrom() const
{
    return ArchivePeriodEndGet(DateGet(deDateFrom), dtpHourFrom->time());
}

TDateTime TfrmSV_ArchiveDialog::PeriodTo() const
{
    return ArchivePeriodEndGet(DateGet(deDateTo), dtpHourTo->time());
}

void TfrmSV_ArchiveDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        EstimateStart();
    }
}

bool TfrmSV_ArchiveDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && (watched == dtpHourFrom || watched == dtpHourTo))
        dtpHourEnter(static_cast<QTimeEdit *>(watched));
    return QDialog::eventFilter(watched, event);
}

void TfrmSV_ArchiveDialog::dtpHourEnter(QTimeEdit *picker)
{
    m_hourEntered = picker->time();
}

void TfrmSV_ArchiveDialog::dtpHourChange(QTimeEdit *picker)
{
    if (picker->time() == m_hourEntered)
        return;
    m_hourEntered = picker->time();
    EstimateStart();
}

void TfrmSV_ArchiveDialog::DateRefused(const QString &text)
{
    MessageDlgEx(ArchiveDateRefusedText(text, deDateFrom->displayFormat(), deDateFrom->locale(), QDate::currentDate()),
                 mtError, {mbOK}, 0);
}

void TfrmSV_ArchiveDialog::EstimateStart()
{
    if (m_changeGuard > 0 || !m_catalogue)
        return;
    m_estimate.Restart();
    SizeLabelUpdate(false);
    btnOk->setEnabled(false);
    btnOk->setToolTip(WaitHint);
    BusySet(true);
    aniFind->show();
    ProgressBarMarqueeSet(aniFind, true, 40);
    m_silence.Asking(m_catalogue->Root());
    m_silenceCheck.start();
    DiskSilenceShow();
    m_enumerator->Start(PeriodFrom(), PeriodTo());
}

void TfrmSV_ArchiveDialog::DiskSilenceShow()
{
    ArchiveDiskSilenceShow(lblDiskSilent, m_silence);
}

void TfrmSV_ArchiveDialog::EstimateEnd()
{
    ProgressBarMarqueeSet(aniFind, false, 40);
    aniFind->hide();
    m_silence.Idle();
    m_silenceCheck.stop();
    DiskSilenceShow();
    m_estimate.Finish();
    SizeLabelUpdate(true);
    btnOk->setEnabled(true);
    btnOk->setToolTip(QString());
    BusySet(false);
    if (m_okPending) {
        m_okPending = false;
        btnOkClick();
    }
}

void TfrmSV_ArchiveDialog::SizeLabelUpdate(bool bold)
{
    lblSize->setText(ArchiveSizeTextGet(m_estimate.Shown()));
    QFont font = lblSize->font();
    font.setBold(bold);
    lblSize->setFont(font);
}

void TfrmSV_ArchiveDialog::BusySet(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool TfrmSV_ArchiveDialog::OkCheck()
{
    QString failure = ArchiveSizeCheck(m_estimate.Shown());
    try {
        if (failure.isEmpty() && rbCD->isChecked()) {
            m_master->ActiveRecorderIndexSet(cbDevice->currentIndex());
            failure = ArchiveDiscCheck(*m_master, chbDiscErase->isEnabled() && chbDiscErase->isChecked(), m_estimate.Shown());
        } else if (failure.isEmpty()) {
            // Checked on a worker while the dialog waits: the destination may be on a disk that
            // does not answer.
            const QString folder = frDestFolder->GetPath();
            const qint64 size = m_estimate.Shown();
            failure = DiskAnswerGet<QString>(this, folder, [folder, size] { return ArchiveFolderCheck(folder, size); });
        }
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &) {
        failure = TThread::ExceptionMessage(std::current_exception());
    }
    if (failure.isEmpty())
        return true;
    MessageDlgEx(failure, mtError, {mbOK}, 0);
    return false;
}

void TfrmSV_ArchiveDialog::btnOkClick()
{
    // A date still being typed is read now; one that is no date keeps the dialog open.
    for (QDateEdit *edit : {deDateFrom, deDateTo}) {
        if (!static_cast<TArchiveDateEdit *>(edit)->Read())
            return;
    }
    // A click that restarted the estimate on its way (the picker losing the focus) is answered
    // when the estimate is done.
    if (Estimating()) {
        m_okPending = true;
        return;
    }
    if (OkCheck())
        accept();
}

void TfrmSV_ArchiveDialog::SettingsSave()
{
    TSV_Settings settings;
    TSV_ArchiveSettings archive;
    archive.DestFolder = frDestFolder->GetPath();
    archive.DestType = rbCD->isChecked() ? TSV_ArchiveSettings::DestTypeDisc : TSV_ArchiveSettings::DestTypeFolder;
    archive.WithPlayer = chbWithPlayer->isChecked();
    if (DateGet(deDateFrom))
        archive.DateFrom = PeriodFrom();
    if (DateGet(deDateTo))
        archive.DateTo = PeriodTo();
    archive.Save(settings);
}

QWidget *TfrmSV_ArchiveDialog::ArchiveStart(TSV_ArchiveRunStateEvent onRunState)
{
    const TDateTime from = PeriodFrom();
    const TDateTime to = PeriodTo();
    const QString recorderPath = SelectedRecorderPath();
    // The disc master opens the recorder on its own thread.
    m_deviceMessages.reset();
    m_master.reset();
    if (rbCD->isChecked()) {
        auto archiver = std::make_unique<TSV_CDArchiver>(ArchiveCatalogueMake(m_catalogue));
        archiver->DateFrom = from;
        archiver->DateTo = to;
        archiver->WithPlayer = chbWithPlayer->isChecked();
        auto master = std::make_unique<TSV_DiscMaster>(std::move(archiver));
        master->Erase = chbDiscErase->isEnabled() && chbDiscErase->isChecked();
        master->ExpectedSize = m_estimate.Shown();
        master->RecorderPath = recorderPath;
        auto *window = new TfrmSV_BurnProgress(std::move(master), std::move(onRunState));
        window->Start();
        return window;
    }
    auto archiver = std::make_unique<TSV_FolderArchiver>(ArchiveCatalogueMake(m_catalogue));
    archiver->DateFrom = from;
    archiver->DateTo = to;
    archiver->WithPlayer = chbWithPlayer->isChecked();
    archiver->DestinationFolder = frDestFolder->GetPath();
    auto *window = new TfrmSV_CopyProgress(std::move(archiver), std::move(onRunState));
    window->SizeSet(m_estimate.Shown());
    window->Start(parentWidget() ? parentWidget() : this);
    return window;
}

bool ArchiveDialogShow(TSV_Catalogue *catalogue, TSV_ArchiveRunStateEvent onBurnState, QWidget *owner)
{
    TfrmSV_ArchiveDialog dialog(owner);
    dialog.CatalogueSet(catalogue);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.SettingsSave();
    dialog.ArchiveStart(std::move(onBurnState));
    return true;
}
