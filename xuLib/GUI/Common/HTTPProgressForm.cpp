/*
 * Runs a caller's HTTP work on a worker thread while a modal dialog shows its progress and offers
 * a cancel. Execute shows the dialog; a one-shot timer that fires inside exec() hooks the
 * connection's progress handler and starts the worker. Progress events arrive on the worker,
 * record the open request under m_cancelLock and queue view updates to the model and labels.
 * Cancel closes the open request under the same lock and marks m_status. When the worker ends,
 * workEnded restores the connection, picks the message and closes the dialog.
 */
#include "xuLib/GUI/Common/HTTPProgressForm.h"

#include "Platform/Threads/Thread.h"

#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>

namespace {

// Runs the work; its failure is kept for the dialog, which reads it once the work has ended.
class THTTPProgressWorker : public TThread
{
public:
    explicit THTTPProgressWorker(std::function<void()> work) : m_work(std::move(work)) {}
    // Waits for the thread before m_work and the failure text are destroyed.
    ~THTTPProgressWorker() override
    {
        Terminate();
        WaitFor();
    }

    bool Failed() const { return m_failed; }
    const QString &Failure() const { return m_failure; }

protected:
    void Execute() override
    {
        // Every exception is caught so the thread ends normally and the failure reaches the dialog
        // through Failed and Failure.
        try {
            m_work();
        } catch (...) {
            m_failure = ExceptionMessage(std::current_exception());
            m_failed = true;
        }
    }

private:
    std::function<void()> m_work;
    bool m_failed = false;
    QString m_failure;
};

// A caption label, the value label and the unit after it, on one row of the grid.
QLabel *FigureRowAdd(QGridLayout *grid, const QString &caption, const char *valueName, const QString &unit)
{
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(caption), row, 0);
    auto *value = new QLabel;
    value->setObjectName(QLatin1String(valueName));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setMinimumWidth(110);
    grid->addWidget(value, row, 1);
    if (!unit.isEmpty())
        grid->addWidget(new QLabel(unit), row, 2);
    return value;
}

} // namespace

TfrmHTTPProgress::TfrmHTTPProgress(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmHTTPProgress"));
    setWindowTitle(QStringLiteral("Prepare data ..."));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    auto *layout = new QVBoxLayout(this);
    // The window takes the size of its contents and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    ggProgress = new QProgressBar;
    ggProgress->setObjectName(QStringLiteral("ggProgress"));
    ggProgress->setOrientation(Qt::Horizontal);
    QPalette blue = ggProgress->palette();
    blue.setColor(QPalette::Highlight, Qt::blue);
    ggProgress->setPalette(blue);
    // Hidden until a transfer begins, without the window changing its size then.
    QSizePolicy keepSpace = ggProgress->sizePolicy();
    // Keeps the bar's space while it is hidden, so showing it does not resize the fixed-size
    // window.
    keepSpace.setRetainSizeWhenHidden(true);
    ggProgress->setSizePolicy(keepSpace);
    ggProgress->hide();
    layout->addWidget(ggProgress);

    auto *grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    const QString bytes = QStringLiteral("byte(s)");
    lblCurrentSize = FigureRowAdd(grid, QStringLiteral("Current:"), "lblCurrentSize", bytes);
    lblTotalSize = FigureRowAdd(grid, QStringLiteral("Total:"), "lblTotalSize", bytes);
    lblTotalSpeed = FigureRowAdd(grid, QStringLiteral("Speed:"), "lblTotalSpeed", QStringLiteral("byte(s)/sec"));
    lblTimeElapsed = FigureRowAdd(grid, QStringLiteral("Time elapsed:"), "lblTimeElapsed", QString());
    lblTimeLeft = FigureRowAdd(grid, QStringLiteral("Time left:"), "lblTimeLeft", QString());
    layout->addLayout(grid);

    pnlBottom = new QWidget;
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto *bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 6, 0, 0);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setDefault(true);
    bottom->addStretch();
    bottom->addWidget(btnCancel);
    bottom->addStretch();
    layout->addWidget(pnlBottom);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmHTTPProgress::btnCancelClick);

    // Single-shot and started just before exec(), so it fires from the dialog's own event loop
    // once the dialog is running, and the work starts only then.
    tmrShowProgress = new QTimer(this);
    tmrShowProgress->setObjectName(QStringLiteral("tmrShowProgress"));
    tmrShowProgress->setSingleShot(true);
    tmrShowProgress->setInterval(1);
    connect(tmrShowProgress, &QTimer::timeout, this, &TfrmHTTPProgress::tmrShowProgressTimer);
}

TfrmHTTPProgress::~TfrmHTTPProgress()
{
    // m_worker is kept after the work ends, so this runs after each Execute: any open request is
    // closed and the thread awaited before the dialog's members, which its callbacks use, go away.
    if (m_worker) {
        cancelRequest();
        m_worker->WaitFor();
        m_worker.reset();
    }
}

void TfrmHTTPProgress::Execute(TWIHttpConnection *connection, QWidget *owner, bool allowCancel, bool showSend,
                               bool showReceive, const QString &title, QWidget *focusControl, QString &message)
{
    if (!connection)
        throw Exception(QStringLiteral("TfrmHTTPProgress.Execute(): AConnection is not assigned"));
    // Without cancelling, the close button leaves the title bar and the Cancel panel is hidden.
    if (!allowCancel) {
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        pnlBottom->hide();
    }
    m_allowCancel = allowCancel;
    m_connection = connection;
    m_model = std::make_unique<THTTPProgressModel>(title, showSend, showReceive);
    if (owner)
        owner->setEnabled(false);
    viewShow(m_model->View());
    m_message.clear();
    // Set before exec(), so Escape and the close button only ask for a cancel until workEnded
    // clears it.
    m_working = true;
    tmrShowProgress->start();
    exec();
    // m_message was cleared above and is set only by workEnded, so a successful run returns an
    // empty message.
    message = m_message;
    if (owner)
        owner->setEnabled(true);
    if (focusControl)
        focusControl->setFocus();
}

void TfrmHTTPProgress::tmrShowProgressTimer()
{
    // The caller's handler and Chunked are saved here and restored in workEnded; the new handler
    // is in place before the worker starts, so no progress event is missed.
    m_savedHandler = m_connection->OnProgress;
    m_savedChunked = m_connection->Chunked;
    m_connection->Chunked = true;
    m_connection->OnProgress = [this](TWIProgressInfo &info) { HTTPStatusChanged(info); };
    auto worker = std::make_unique<THTTPProgressWorker>([this] { ExecuteProc(this); });
    worker->OnTerminateSet([this](TThread *sender) {
        const auto *ended = static_cast<THTTPProgressWorker *>(sender);
        workEnded(ended->Failure(), ended->Failed());
    });
    // Stored before Start so that HTTPStatusChanged, queueing on m_worker, finds the worker from
    // the first event.
    m_worker = std::move(worker);
    m_worker->Start();
}

void TfrmHTTPProgress::HTTPStatusChanged(TWIProgressInfo &info)
{
    // Remembering each request lets a cancel from the main thread close it; a request opened after
    // a cancel is closed as soon as it reports, and m_status -1 makes workEnded report "Operation
    // aborted".
    if (info.Handle) {
        std::lock_guard guard(m_cancelLock);
        m_request = info.Handle;
        if (m_cancelRequested) {
            info.Handle->Close();
            m_status = -1;
        }
    }
    // Only these six kinds change the view; other kinds are ignored.
    switch (info.Kind) {
    case wipSendBegin:
    case wipReceiveBegin:
    case wipRequestSent:
    case wipResponseReceived:
    case wipSendEnd:
    case wipReceiveEnd: {
        const TWIProgressKind kind = info.Kind;
        const qint64 value = info.Value;
        // The time is taken on the worker, at the event, not when the queued call runs later on
        // the main thread.
        const qint64 now = QDeadlineTimer::current().deadline();
        TThread::Queue(m_worker.get(), [this, kind, value, now] {
            // The view is redrawn only when the model reports a change.
            if (m_model->Event(kind, value, now))
                viewShow(m_model->View());
        });
        break;
    }
    default:
        break;
    }
}

void TfrmHTTPProgress::cancelRequest()
{
    std::lock_guard guard(m_cancelLock);
    // Set under the lock so a request the worker reports afterwards is closed at once in
    // HTTPStatusChanged.
    m_cancelRequested = true;
    if (const TWIHandle request = m_request.lock()) {
        request->Close();
        m_status = -1;
    }
}

void TfrmHTTPProgress::btnCancelClick()
{
    // Checked even though the button is hidden without cancelling.
    if (m_allowCancel)
        cancelRequest();
}

// Cancelling asks the work to stop; the dialog closes when the work has ended.
void TfrmHTTPProgress::reject()
{
    if (!m_working) {
        QDialog::reject();
        return;
    }
    // The dialog stays open; workEnded closes it once the work has returned.
    if (m_allowCancel)
        cancelRequest();
}

void TfrmHTTPProgress::closeEvent(QCloseEvent *event)
{
    if (!m_working) {
        QDialog::closeEvent(event);
        return;
    }
    if (m_allowCancel)
        cancelRequest();
    // Ignored so the window stays up until the work ends, whether or not cancelling is allowed.
    event->ignore();
}

void TfrmHTTPProgress::workEnded(const QString &failure, bool failed)
{
    // The connection is given back its own handler and Chunked setting before the dialog closes.
    m_connection->OnProgress = m_savedHandler;
    m_connection->Chunked = m_savedChunked;
    // Cleared before done(), so reject and closeEvent close normally from now on.
    m_working = false;
    bool cancelled;
    {
        std::lock_guard guard(m_cancelLock);
        cancelled = m_cancelRequested;
        if (failed)
            m_message = m_status == -1 ? QStringLiteral("Operation aborted") : failure;
    }
    done(cancelled ? QDialog::Rejected : QDialog::Accepted);
}

void TfrmHTTPProgress::viewShow(const THTTPProgressView &view)
{
    setWindowTitle(view.Caption);
    ggProgress->setVisible(view.GaugeVisible);
    // A range of 0 to 0 would turn the bar into a busy indicator, so an unknown maximum shows an
    // empty bar from 0 to 1.
    if (view.GaugeMaximum < 1) {
        ggProgress->setRange(0, 1);
        ggProgress->setValue(0);
    } else {
        // QProgressBar takes int; values beyond INT_MAX, such as a 5 GB total, are capped at
        // INT_MAX.
        ggProgress->setRange(0, int(qMin<qint64>(view.GaugeMaximum, INT_MAX)));
        ggProgress->setValue(int(qMin<qint64>(view.GaugePosition, INT_MAX)));
    }
    lblCurrentSize->setText(view.CurrentSize);
    lblTotalSize->setText(view.TotalSize);
    lblTotalSpeed->setText(view.TotalSpeed);
    lblTimeElapsed->setText(view.TimeElapsed);
    lblTimeLeft->setText(view.TimeLeft);
}

void DoHTTPProgress(TWIHttpConnection *connection, QWidget *owner, QWidget *focusControl,
                    TfrmHTTPProgress::TExecuteProc executeProc, const QString &title, bool showSend,
                    bool showReceive, QString &message)
{
    if (!executeProc)
        throw Exception(QStringLiteral("DoHTTPProgress(): AExecuteProc is not assigned"));
    // The dialog lives on the stack and is destroyed on return, which waits for its worker; a null
    // connection raises from Execute.
    TfrmHTTPProgress dialog;
    dialog.ExecuteProc = std::move(executeProc);
    dialog.Execute(connection, owner, true, showSend, showReceive, title, focusControl, message);
}
