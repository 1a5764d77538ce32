/*
 * Runs a folder archive on a worker thread and shows its progress in a window of its own. Start
 * places and shows the window, registers the run, tells the owner, and starts the Runner, whose
 * Execute calls the archiver and queues RunEnded with any error text. The archiver's OnProgress
 * advances the model, bar and title, and answers false once the run is cancelled; meanwhile a
 * timer shows a note when the disk stops answering. Cancel and the close box only set the flag,
 * after a question. The window frees itself once the run has ended, or at once from CancelAndWait.
 */
#include "Source/Forms/Archive/SV_CopyProgress.h"

#include "Platform/Threads/Thread.h"
#include "Source/Footage/SV_Archiver.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/GraphicsExt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

// Runs the archiver; its end reaches the window as a queued call, dropped when the window (and
// with it this thread) goes first.
class TfrmSV_CopyProgress::Runner : public TThread
{
public:
    explicit Runner(TfrmSV_CopyProgress *window) : m_window(window) {}
    // Destroying the runner joins the thread, so resetting m_runner blocks until Execute has
    // returned.
    ~Runner() override
    {
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override
    {
        QString error;
        // Any exception becomes text so that it can be handed to the main thread; an empty text is
        // taken as no error.
        try {
            m_window->m_archiver->Execute();
        } catch (...) {
            error = ExceptionMessage(std::current_exception());
        }
        // The pointer and the text are captured by value because the queued call runs after
        // Execute has returned.
        TfrmSV_CopyProgress *window = m_window;
        Queue([window, error] { window->RunEnded(error); });
    }

private:
    TfrmSV_CopyProgress *m_window;
};

TfrmSV_CopyProgress::TfrmSV_CopyProgress(std::unique_ptr<TSV_FolderArchiver> archiver,
                                         TSV_ArchiveRunStateEvent onRunState)
    : QWidget(nullptr, Qt::Window), m_archiver(std::move(archiver)), m_onRunState(std::move(onRunState))
{
    setObjectName(QStringLiteral("frmSV_CopyProgress"));
    setWindowTitle(m_model.Caption());
    setMinimumWidth(420);

    lblCopyingTo = new QLabel(QStringLiteral("Copying to"), this);
    lblDestination = new QLabel(this);
    lblDestination->setObjectName(QStringLiteral("lblDestination"));
    lblDestination->setMinimumWidth(100);
    lblDestination->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblTotalSize = new QLabel(QStringLiteral("Total Size:"), this);
    lblSize = new QLabel(this);
    lblSize->setObjectName(QStringLiteral("lblSize"));

    // Folder to folder: the picture of a copy.
    aniCopy = new QWidget(this);
    aniCopy->setObjectName(QStringLiteral("aniCopy"));
    auto *pictures = new QHBoxLayout(aniCopy);
    pictures->setContentsMargins(0, 0, 0, 0);
    for (const QStyle::StandardPixmap picture : {QStyle::SP_DirIcon, QStyle::SP_ArrowRight, QStyle::SP_DirIcon}) {
        auto *label = new QLabel(aniCopy);
        label->setPixmap(style()->standardIcon(picture).pixmap(32, 32));
        pictures->addWidget(label);
    }

    pbCopy = new QProgressBar(this);
    pbCopy->setObjectName(QStringLiteral("pbCopy"));
    // A range of 0..1 keeps the bar empty until SizeSet gives the real total; a range of 0..0
    // would turn it into a busy indicator.
    pbCopy->setRange(0, 1);
    pbCopy->setTextVisible(false);
    lblDiskSilent = new QLabel(this);
    ArchiveDiskSilenceNoteMake(lblDiskSilent);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(aniCopy, 0, Qt::AlignHCenter);
    auto *grid = new QGridLayout;
    grid->addWidget(lblCopyingTo, 0, 0);
    grid->addWidget(lblDestination, 0, 1);
    grid->addWidget(lblTotalSize, 1, 0);
    grid->addWidget(lblSize, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addWidget(pbCopy);
    layout->addWidget(lblDiskSilent);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // Wide enough for the caption at its longest between the title bar's icon and its buttons.
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    // Example: a caption 300 px wide with a 30 px title bar asks for 300 + 5 × 30 = 450 px, unless
    // the layout's size hint is wider.
    const int captionWidth =
        QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(TSV_CopyProgressModel::CaptionAt(100));
    resize(std::max(sizeHint().width(), captionWidth + 5 * titleBar), sizeHint().height());

    // The callback's result goes back to the archiver: true to go on, false once cancelled.
    m_archiver->OnProgress = [this](TSV_Archiver *, qint64 size) { return ArchiverProgress(size); };
    DestinationShow();
    // The check starts in Start and stops in RunEnded.
    m_silenceCheck.setInterval(DiskCheckMs);
    connect(&m_silenceCheck, &QTimer::timeout, this, [this] { DiskSilenceShow(); });
}

TfrmSV_CopyProgress::~TfrmSV_CopyProgress()
{
    // The runner goes first because its destructor joins the thread; the archiver is then no
    // longer running when it is reset.
    m_runner.reset();
    m_archiver.reset();
    RunStateEnd();
}

void TfrmSV_CopyProgress::RunStateEnd()
{
    ArchiveRunUnregister(this);
    // RunStateEnd can run twice, from RunEnded and then from the destructor. m_started lets the
    // owner hear the end only once, and not at all if Start never ran.
    if (!m_started)
        return;
    m_started = false;
    if (m_onRunState)
        m_onRunState(this, false);
}

void TfrmSV_CopyProgress::SizeSet(qint64 size)
{
    m_model.TotalSet(size);
    pbCopy->setRange(0, m_model.BarMaximum());
    pbCopy->setValue(m_model.BarPosition());
    lblSize->setText(m_model.SizeText());
}

void TfrmSV_CopyProgress::Start(QWidget *owner)
{
    // The window is shown and registered before the thread starts, so the run's progress and its
    // end find a live, registered window.
    Place(owner);
    show();
    m_started = true;
    ArchiveRunRegister(this);
    if (m_onRunState)
        m_onRunState(this, true);
    m_runner = std::make_unique<Runner>(this);
    m_runner->Start();
    m_silenceCheck.start();
}

bool TfrmSV_CopyProgress::ArchiverProgress(qint64 size)
{
    m_model.Add(size);
    pbCopy->setValue(m_model.BarPosition());
    setWindowTitle(m_model.Caption());
    return !m_cancelled;
}

void TfrmSV_CopyProgress::RunEnded(const QString &error)
{
    // m_ended makes a second end report do nothing.
    if (m_ended)
        return;
    m_ended = true;
    m_silenceCheck.stop();
    RunStateEnd();
    hide();
    // An error that follows a cancel is not shown.
    if (!error.isEmpty() && !m_cancelled)
        MessageDlgEx(error, mtError, {mbOK}, 0);
    // RunEnded is reached through the queued call, and the window is freed once control is back in
    // the event loop.
    deleteLater();
}

bool TfrmSV_CopyProgress::CancelAsk()
{
    return MessageBoxShow(ArchiveCopyCancelQuestion, ArchiveConfirmationCaption, mtConfirmation, {mbYes, mbNo}, this) ==
           mrYes;
}

void TfrmSV_CopyProgress::CancelAndWait()
{
    m_cancelled = true;
    hide();
    // Waits for Execute to return before delete, so the destructor frees an archiver that is no
    // longer running.
    if (m_runner)
        m_runner->WaitFor();
    delete this;
}

void TfrmSV_CopyProgress::btnCancelClick()
{
    if (m_cancelled || m_ended)
        return;
    // The run may end, and free the window, while a box is open.
    const QPointer<TfrmSV_CopyProgress> alive(this);
    // A no, or a window freed while the box was open, both stop here.
    if (!CancelAsk() || !alive)
        return;
    m_cancelled = true;
    hide();
    // The window is only hidden here; it stays alive until the RunEnded that the Runner queues
    // when Execute returns.
    MessageDlgEx(ArchiveCanceledText, mtWarning, {mbOK}, 0);
}

void TfrmSV_CopyProgress::closeEvent(QCloseEvent *event)
{
    // The close box asks as Cancel does, after the close event: the window only goes when the run
    // has ended.
    event->ignore();
    // Deferred so the question is not asked inside closeEvent. Ignoring the event keeps the window
    // until RunEnded deletes it.
    QTimer::singleShot(0, this, [this] { btnCancelClick(); });
}

void TfrmSV_CopyProgress::Place(QWidget *owner)
{
    // Without an owner, the window is centred on the primary screen's available area. A null
    // screen leaves the bounds empty.
    QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect bounds = screen ? screen->availableGeometry() : QRect();
    const QRect area = owner ? owner->frameGeometry() : bounds;
    setGeometry(RectCentredOn(size(), area, bounds));
}

void TfrmSV_CopyProgress::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The destination is elided again for each new width.
    DestinationShow();
}

void ArchiveDiskSilenceNoteMake(QLabel *label)
{
    label->setObjectName(QStringLiteral("lblDiskSilent"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Its two lines are kept while it is empty: the note shows without laying the window out again.
    label->setMinimumHeight(2 * label->fontMetrics().lineSpacing());
}

void ArchiveDiskSilenceShow(QLabel *label, const TSV_DiskSilence &silence)
{
    // An empty text clears the note but keeps the two lines reserved for it.
    label->setText(silence.NotAnswering() ? TSV_DiskSilence::NotAnsweringText(silence.Folder()) : QString());
}

void TfrmSV_CopyProgress::DiskSilenceShow()
{
    ArchiveDiskSilenceShow(lblDiskSilent, m_archiver->Silence());
}

void TfrmSV_CopyProgress::DestinationShow()
{
    const QString folder = m_archiver ? m_archiver->DestinationFolder : QString();
    lblDestination->setToolTip(folder);
    // Middle elision keeps the start and the end of the path visible; the full path stays in the
    // tooltip.
    lblDestination->setText(
        QFontMetrics(lblDestination->font()).elidedText(folder, Qt::ElideMiddle, qMax(0, lblDestination->width())));
}
