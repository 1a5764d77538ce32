#include "Source/Controls/SV_DiskWait.h"

#include "Source/Footage/SV_DiskAsk.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <utility>

namespace {

constexpr int NoteMargin = 8;

// The note over the bottom of the owner; drawn as enabled while its owner is not.
QLabel *NoteMake(QWidget *owner, const QString &text)
{
    auto *note = new QLabel(text, owner);
    note->setObjectName(QString::fromLatin1(SV_DiskWait::NoteName));
    note->setTextFormat(Qt::PlainText);
    note->setFrameShape(QFrame::Box);
    note->setMargin(NoteMargin);
    note->setAutoFillBackground(true);
    QPalette palette = note->palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Window})
        palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    note->setPalette(palette);
    note->adjustSize();
    const int width = qMin(note->width(), qMax(0, owner->width() - 2 * NoteMargin));
    note->setGeometry((owner->width() - width) / 2, owner->height() - note->height() - NoteMargin, width,
                      note->height());
    return note;
}

// Tells once when the window is closed, hidden by its own code (a dialog done) or destroyed; a
// window minimised stays.
class TWindowGoneWatch : public QObject
{
public:
    TWindowGoneWatch(QWidget *window, std::function<void()> gone) : m_gone(std::move(gone))
    {
        if (!window)
            return;
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, [this] { Gone(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && static_cast<QWidget *>(watched)->isHidden())
            Gone();
        return false;
    }

private:
    void Gone()
    {
        if (const std::function<void()> gone = std::exchange(m_gone, nullptr))
            gone();
    }

    std::function<void()> m_gone;
};

} // namespace

QString SV_DiskWait::WaitingText(const QString &folder)
{
    return QStringLiteral("Asking the disk of \"%1\"...").arg(folder);
}

QString SV_DiskWait::NotAnsweringText(const QString &folder)
{
    return QStringLiteral("The disk of \"%1\" does not answer. Try again when it answers.").arg(folder);
}

void DiskAnswerWait(QWidget *owner, const QString &folder, std::function<void()> work)
{
    if (!owner)
        owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    const QPointer<QWidget> window(owner);
    enum class TEnd { Loop, Answered, NotAnswering, Failed, Closed };
    TEnd end = TEnd::Loop;
    QEventLoop loop;
    // What the work raises is raised here, as the command's own failure. An answer at once (a test's
    // runner) ends the wait before it starts.
    auto raised = std::make_shared<std::exception_ptr>();
    // The first end counts: an answer served in the same turn as the window's close changes nothing.
    const auto endSet = [&end, &loop](TEnd reached) {
        if (end != TEnd::Loop)
            return;
        end = reached;
        loop.quit();
    };
    TSV_DiskAsk ask;
    ask.Ask(
        folder,
        [raised, work = std::move(work)] {
            try {
                work();
            } catch (...) {
                *raised = std::current_exception();
            }
        },
        [&endSet, raised] { endSet(*raised ? TEnd::Failed : TEnd::Answered); },
        [&endSet] { endSet(TEnd::NotAnswering); });
    // Told at once when the disk is known not to answer.
    if (end == TEnd::Loop) {
        // The command acts for its window: one closed meanwhile takes nothing from the answer.
        const TWindowGoneWatch watch(window ? window->window() : nullptr, [&endSet] { endSet(TEnd::Closed); });
        const bool enabled = window && window->isEnabled();
        if (enabled)
            window->setEnabled(false);
        QPointer<QLabel> note;
        QTimer delay;
        delay.setSingleShot(true);
        QObject::connect(&delay, &QTimer::timeout, [&] {
            if (window) {
                note = NoteMake(window, SV_DiskWait::WaitingText(folder));
                note->show();
                note->raise();
            }
        });
        delay.start(SV_DiskWait::ShowDelayMs);
        QApplication::setOverrideCursor(Qt::BusyCursor);
        loop.exec();
        QApplication::restoreOverrideCursor();
        delete note.data();
        if (enabled && window)
            window->setEnabled(true);
    }
    switch (end) {
    case TEnd::Answered: return;
    case TEnd::Failed: std::rethrow_exception(*raised);
    case TEnd::NotAnswering: throw ESV_DiskNotAnswering(SV_DiskWait::NotAnsweringText(folder));
    case TEnd::Loop:
    case TEnd::Closed: throw EAbort(QString());
    }
}
