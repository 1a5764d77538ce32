/*
 * Shows the purger's state in a stacked panel. One page holds the progress row (label, bar and
 * Stop button) and the other the interval text. PurgerWire attaches the purger's events. Each
 * event updates m_state, which holds all the display logic, and then ViewUpdate draws the chosen
 * page from m_state. While the progress page shows, a timer asks the purger whether its disk is
 * answering. The destructor unwires the purger so its callbacks, which capture this, stop.
 */
#include "Source/Forms/Main/SV_PurgePanel.h"

#include "Source/Footage/SV_Purger.h"
#include "Source/Forms/Dialogs/SV_PurgeConfirmDialog.h"
#include "xuLib/Common/Prompter.h"

#include "xuLib/GUI/Common/HintsExt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>

TSV_PurgePanel::TSV_PurgePanel(QWidget *parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("pnlPurge"));
    pnlPurgeProgress = new QWidget(this);
    pnlPurgeProgress->setObjectName(QStringLiteral("pnlPurgeProgress"));
    auto *layout = new QHBoxLayout(pnlPurgeProgress);
    layout->setContentsMargins(2, 0, 2, 0);
    lblPurging = new QLabel(pnlPurgeProgress);
    lblPurging->setObjectName(QStringLiteral("lblPurging"));
    pbPurger = new QProgressBar(pnlPurgeProgress);
    pbPurger->setObjectName(QStringLiteral("pbPurger"));
    pbPurger->setTextVisible(false);
    btnPurgeStop = new QToolButton(pnlPurgeProgress);
    btnPurgeStop->setObjectName(QStringLiteral("btnPurgeStop"));
    btnPurgeStop->setText(QStringLiteral("Stop"));
    btnPurgeStop->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    btnPurgeStop->setToolButtonStyle(Qt::ToolButtonIconOnly);
    btnPurgeStop->setAutoRaise(true);
    HintSet(btnPurgeStop, QStringLiteral("Stop purging"));
    layout->addWidget(lblPurging);
    layout->addWidget(pbPurger, 1);
    layout->addWidget(btnPurgeStop);
    // The label may say more than the panel holds: it is cut to fit.
    lblPurging->setMinimumWidth(1);
    pnlPurgeInterval = new QLabel(this);
    pnlPurgeInterval->setObjectName(QStringLiteral("pnlPurgeInterval"));
    pnlPurgeInterval->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    addWidget(pnlPurgeProgress);
    addWidget(pnlPurgeInterval);
    m_diskCheck.setInterval(DiskCheckMs);
    // The timer only runs while the progress page shows; ViewUpdate starts and stops it.
    connect(&m_diskCheck, &QTimer::timeout, this, [this] { DiskCheck(); });
    // The purger's events end the run it stops.
    connect(btnPurgeStop, &QToolButton::clicked, this, [this] {
        // With no purger wired, Stop does nothing.
        if (m_purger)
            m_purger->Stop();
    });
    ViewUpdate();
}

TSV_PurgePanel::~TSV_PurgePanel()
{
    PurgerWire(nullptr, nullptr);
}

void TSV_PurgePanel::PurgerWire(TSV_Purger *purger, QWidget *mainForm)
{
    // The old purger's callbacks are cleared first, so no event from it reaches this panel after
    // the switch.
    if (m_purger) {
        m_purger->OnBeforePurgeSet(nullptr);
        m_purger->OnPreparedSet(nullptr);
        m_purger->OnStartSet(nullptr);
        m_purger->OnProgressSet(nullptr);
        m_purger->OnEndSet(nullptr);
        m_purger->OnErrorSet(nullptr);
        m_purger->OnConfirmSet(nullptr);
    }
    m_purger = purger;
    // The main form is kept as the parent for the purge confirmation.
    m_mainForm = mainForm;
    if (!m_purger)
        return;
    m_purger->OnBeforePurgeSet([this](TSV_CatalogueBase *) { PurgerScanning(); });
    m_purger->OnPreparedSet([this](TSV_CatalogueBase *) { PurgerScanDone(); });
    m_purger->OnStartSet([this](TSV_CatalogueBase *) { PurgerStarted(); });
    m_purger->OnProgressSet([this](TSV_CatalogueBase *) { PurgerProgress(); });
    m_purger->OnEndSet([this](TSV_CatalogueBase *) { PurgerDone(); });
    m_purger->OnErrorSet([this](TSV_CatalogueBase *) { PurgerFailed(); });
    m_purger->OnConfirmSet(
        [this](TSV_CatalogueBase *catalogue, bool manual) { return PurgerConfirm(catalogue, manual); });
}

void TSV_PurgePanel::PurgePanelsSet(bool intervalShown)
{
    m_state.PanelsSet(intervalShown);
    ViewUpdate();
}

void TSV_PurgePanel::PurgeIntervalShow()
{
    // Without a purger, the interval shows as disabled with empty text.
    m_state.IntervalShow(m_purger && m_purger->Enabled(), m_purger ? m_purger->IntervalTextGet() : QString());
    ViewUpdate();
}

bool TSV_PurgePanel::PurgerConfirm(TSV_CatalogueBase *catalogue, bool manual)
{
    return PurgeConfirm(catalogue, manual, m_mainForm);
}

void TSV_PurgePanel::PurgerScanning()
{
    m_state.Scanning();
    ViewUpdate();
}

void TSV_PurgePanel::PurgerScanDone()
{
    // The count and the force flag decide whether m_state returns a message. An empty text means
    // no dialog.
    const QString text = m_state.ScanDone(m_purger->DeleteListCount(), m_purger->Force());
    // Redraws before the modal dialog, so the panel already shows the scan result while the
    // message is open.
    ViewUpdate();
    if (!text.isEmpty())
        MessageDlgEx(text, mtInformation, {mbOK}, 0);
}

void TSV_PurgePanel::PurgerStarted()
{
    m_state.Started(m_purger->DeleteListCount());
    ViewUpdate();
}

void TSV_PurgePanel::PurgerProgress()
{
    m_state.Progress();
    ViewUpdate();
}

void TSV_PurgePanel::PurgerDone()
{
    m_state.Done();
    ViewUpdate();
}

void TSV_PurgePanel::PurgerFailed()
{
    MessageDlgEx(TSV_PurgePanelState::FailedText, mtInformation, {mbOK}, 0);
    // After the message, the failure ends the run just as a normal end does.
    PurgerDone();
}

void TSV_PurgePanel::DiskCheck()
{
    // A non-empty answer from DiskWaitCheck means the disk is not answering.
    m_state.DiskNotAnsweringSet(m_purger && !m_purger->DiskWaitCheck().isEmpty());
    ViewUpdate();
}

void TSV_PurgePanel::resizeEvent(QResizeEvent *event)
{
    QStackedWidget::resizeEvent(event);
    // The label's elided text depends on the panel's width, so it is cut again after a resize.
    ViewUpdate();
}

void TSV_PurgePanel::ViewUpdate()
{
    setCurrentWidget(m_state.IntervalShown() ? static_cast<QWidget *>(pnlPurgeInterval) : pnlPurgeProgress);
    // A run's disk is looked at while the run shows.
    if (m_state.IntervalShown())
        m_diskCheck.stop();
    else if (!m_diskCheck.isActive())
        m_diskCheck.start();
    // The panel accepts mouse input only while the Stop button shows. At other times clicks pass
    // to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_state.StopShown());
    btnPurgeStop->setVisible(m_state.StopShown());
    pnlPurgeInterval->setText(m_state.IntervalText());
    const QString text = m_state.PurgingText();
    if (m_state.StopShown()) {
        // For example, a 300-pixel content width with a 24-pixel button leaves 268 pixels for the
        // label.
        const int room = pnlPurgeProgress->contentsRect().width() - btnPurgeStop->sizeHint().width() - 8;
        lblPurging->setText(lblPurging->fontMetrics().elidedText(text, Qt::ElideRight, room));
    } else {
        lblPurging->setText(text);
    }
    lblPurging->setToolTip(m_state.PurgingHint());
    pbPurger->setVisible(m_state.ProgressVisible());
    // A single folder still gets a bar that is not the busy indicator.
    pbPurger->setRange(0, qMax(m_state.ProgressMaximum(), 1));
    pbPurger->setValue(m_state.ProgressPosition());
}
