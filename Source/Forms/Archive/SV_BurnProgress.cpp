/*
 * Drives the burn window from the disc master's events. Each handler passes the master's state and
 * the event to the model, and ViewApply then copies the model's view onto the labels, bar, button
 * and estimate timer. Start hooks the handlers before it starts the master, and each path that
 * ends the window unhooks them with Listen(false). Cancelling is a flag: the close box sets it
 * after a question, OnQueryCancel hands it to the master, and staging throws on it. The window
 * frees itself with deleteLater, or at once from CancelAndWait; its destructor frees any master it
 * still holds and, after Start, tells the owner that burning ended.
 */
#include "Source/Forms/Archive/SV_BurnProgress.h"

#include "Platform/Runtime/Exception.h"
#include "Source/Footage/SV_Archiver.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/ComCtrlsExt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Milliseconds per step of the erasing marquee.
constexpr int MarqueeInterval = 40;

// The shared pointer keeps one QElapsedTimer alive for every copy of the function, so all copies
// count from the moment the clock was made.
TSV_BurnProgressModel::TClock SteadyClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

} // namespace

TfrmSV_BurnProgress::TfrmSV_BurnProgress(std::unique_ptr<TSV_DiscMaster> master,
                                         TSV_ArchiveRunStateEvent onBurnState, TSV_BurnProgressModel::TClock clock)
    : QWidget(nullptr, Qt::Window), m_master(std::move(master)), m_onBurnState(std::move(onBurnState)),
      m_model(clock ? std::move(clock) : SteadyClock())
{
    setObjectName(QStringLiteral("frmSV_BurnProgress"));
    setMinimumWidth(440);

    lblAction = new QLabel(this);
    lblAction->setObjectName(QStringLiteral("lblAction"));
    lblTimeLeft = new QLabel(QStringLiteral("Estimated time left:"), this);
    lblTime = new QLabel(this);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    pbBurn = new QProgressBar(this);
    pbBurn->setObjectName(QStringLiteral("pbBurn"));
    pbBurn->setTextVisible(false);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, [this] { close(); });
    // Between the master's events, the timer re-reads the master's state and ticks the model so
    // that the time estimate keeps moving.
    connect(&tmrEstimate, &QTimer::timeout, this, [this] {
        m_model.StateSet(m_master ? m_master->State() : 0);
        m_model.Tick();
        ViewApply();
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblAction);
    auto *time = new QHBoxLayout;
    time->addWidget(lblTimeLeft);
    time->addWidget(lblTime);
    time->addStretch();
    layout->addLayout(time);
    layout->addWidget(pbBurn);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // Applied once so that the widgets hold the model's starting view before any event arrives.
    ViewApply();
}

TfrmSV_BurnProgress::~TfrmSV_BurnProgress()
{
    ArchiveRunUnregister(this);
    tmrEstimate.stop();
    // m_master is already null after CancelAndWait. Otherwise the handlers are cleared first, so
    // no event reaches the window while it is being destroyed.
    if (m_master) {
        Listen(false);
        TThread::Free(std::move(m_master));
    }
    if (m_started && m_onBurnState)
        m_onBurnState(this, false);
}

void TfrmSV_BurnProgress::Start()
{
    m_started = true;
    ArchiveRunRegister(this);
    // Hooked before the master starts, so that its first event finds the handlers in place.
    Listen(true);
    if (m_onBurnState)
        m_onBurnState(this, true);
    m_master->Start();
}

void TfrmSV_BurnProgress::Listen(bool on)
{
    // Dereferenced without a check; every caller reaches this point while the master is still
    // held.
    TSV_DiscMaster &master = *m_master;
    if (!on) {
        master.OnErase = nullptr;
        master.OnStagingProgress = nullptr;
        master.OnAddProgress = nullptr;
        master.OnPreparingBurn = nullptr;
        master.OnBlockProgress = nullptr;
        master.OnClosingDisc = nullptr;
        master.OnQueryCancel = nullptr;
        master.OnBurnComplete = nullptr;
        master.OnError = nullptr;
        return;
    }
    master.OnErase = [this](TSV_DiscMaster *sender) {
        m_model.StateSet(sender->State());
        m_model.Erase();
        show();
        ViewApply();
    };
    master.OnStagingProgress = [this](TSV_DiscMaster *sender, qint64 expected, qint64 staged) {
        // A cancel stops staging by throwing from this callback. OnError then sees m_cancelled and
        // shows the cancel note instead of an error.
        if (m_cancelled)
            throw EAbort(ArchiveCanceledText);
        m_model.StateSet(sender->State());
        m_model.StagingProgress(expected, staged);
        StageShow();
    };
    master.OnAddProgress = [this](TSV_DiscMaster *sender, int done, int total) {
        m_model.StateSet(sender->State());
        m_model.AddProgress(done, total);
        StageShow();
    };
    master.OnPreparingBurn = [this](TSV_DiscMaster *sender, int seconds) {
        m_model.StateSet(sender->State());
        m_model.PreparingBurn(seconds);
        StageShow();
    };
    master.OnBlockProgress = [this](TSV_DiscMaster *sender, int done, int total) {
        m_model.StateSet(sender->State());
        m_model.BlockProgress(done, total);
        StageShow();
    };
    master.OnClosingDisc = [this](TSV_DiscMaster *sender, int seconds) {
        m_model.StateSet(sender->State());
        m_model.ClosingDisc(seconds);
        StageShow();
    };
    master.OnQueryCancel = [this](TSV_DiscMaster *, bool &cancel) {
        // The master gets the flag as its answer. When m_closeWithoutAsking is already set, no
        // cancel note is shown here.
        cancel = m_cancelled;
        if (!cancel || m_closeWithoutAsking)
            return;
        // The handler is gone once the window is: leave it before the box.
        Listen(false);
        hide();
        // The modal box runs an event loop in which the window can be deleted. If that happens,
        // the QPointer turns null and the close is skipped.
        const QPointer<TfrmSV_BurnProgress> alive(this);
        MessageDlgEx(ArchiveCanceledText, mtWarning, {mbOK}, 0);
        if (alive)
            CloseWithoutAsking();
    };
    master.OnBurnComplete = [this](TSV_DiscMaster *sender, bool success) {
        m_model.StateSet(sender->State());
        m_model.BurnComplete(success);
        ViewApply();
        show();
        // A duration of 0 keeps the window's alert on until the window is activated.
        QApplication::alert(this, 0);
    };
    master.OnError = [this](TSV_DiscMaster *, const QString &text) {
        Listen(false);
        hide();
        const QPointer<TfrmSV_BurnProgress> alive(this);
        // A staging stopped by the user is a cancel, not a failure.
        if (m_cancelled)
            MessageDlgEx(ArchiveCanceledText, mtWarning, {mbOK}, 0);
        else
            MessageDlgEx(text, mtError, {mbOK}, 0);
        if (alive)
            CloseWithoutAsking();
    };
}

void TfrmSV_BurnProgress::StageShow()
{
    // Start does not show the window; the first stage event shows it.
    if (!isVisible())
        show();
    ViewApply();
}

void TfrmSV_BurnProgress::ViewApply()
{
    const TSV_BurnView &view = m_model.View();
    setWindowTitle(view.Caption);
    lblAction->setText(view.Title);
    lblTimeLeft->setVisible(view.TimeVisible);
    lblTime->setVisible(view.TimeVisible);
    lblTime->setText(view.TimeText);
    pbBurn->setVisible(view.BarVisible);
    if (view.Marquee) {
        ProgressBarMarqueeSet(pbBurn, true, MarqueeInterval);
    } else {
        ProgressBarMarqueeSet(pbBurn, false, MarqueeInterval);
        pbBurn->setRange(0, view.BarMaximum);
        pbBurn->setValue(view.BarPosition);
    }
    btnCancel->setText(view.ButtonCaption);
    if (view.TimerOn) {
        // The timer is restarted only when it is off or its interval has changed. start() resets
        // the countdown, so calling it on every event would keep pushing the next tick back.
        if (!tmrEstimate.isActive() || tmrEstimate.interval() != view.TimerInterval)
            tmrEstimate.start(view.TimerInterval);
    } else {
        tmrEstimate.stop();
    }
}

bool TfrmSV_BurnProgress::Over() const
{
    // A freed master or a finished one also counts as over, so closing then needs no question.
    return m_model.View().Completed || !m_master || m_master->Finished();
}

bool TfrmSV_BurnProgress::CancelAsk()
{
    if (Over())
        return true;
    return MessageBoxShow(ArchiveBurnCancelQuestion, ArchiveConfirmationCaption, mtConfirmation, {mbYes, mbNo}, this) ==
           mrYes;
}

void TfrmSV_BurnProgress::CancelAndWait()
{
    // Both flags are set first, so any close during teardown goes through without a question.
    m_cancelled = true;
    m_closeWithoutAsking = true;
    hide();
    tmrEstimate.stop();
    if (m_master) {
        Listen(false);
        TThread::Free(std::move(m_master));
    }
    // The destructor runs at once: it unregisters the run and, because Start ran, tells the owner
    // that burning ended. Callers must not touch the window afterwards.
    delete this;
}

void TfrmSV_BurnProgress::CloseWithoutAsking()
{
    m_closeWithoutAsking = true;
    close();
}

void TfrmSV_BurnProgress::closeEvent(QCloseEvent *event)
{
    if (m_closeWithoutAsking || Over()) {
        event->accept();
        // m_closing keeps a second accepted close from queueing deleteLater again.
        if (!m_closing) {
            m_closing = true;
            deleteLater();
        }
        return;
    }
    // Asked after the close event; the window stays until the master asks whether to cancel.
    event->ignore();
    // Deferred so the question box does not open inside closeEvent. A yes only sets m_cancelled;
    // the window goes when the master asks OnQueryCancel or reports an error.
    QTimer::singleShot(0, this, [this] { CloseAsk(); });
}

void TfrmSV_BurnProgress::CloseAsk()
{
    // The burn may have ended, or a cancel may have been set, while the single shot waited.
    if (m_cancelled || Over())
        return;
    if (CancelAsk())
        m_cancelled = true;
}
