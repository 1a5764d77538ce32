#include "Source/Forms/Main/SV_SavingNote.h"

#include "Platform/Threads/Thread.h"
#include "Source/Base/SV_Global.h"
#include "Source/Engine/SV_Controller.h"
#include "Source/Engine/SV_ControllerThread.h"

#include <QBackingStore>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QWindow>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

constexpr int NoteWidth = 420;
constexpr int Margin = 16;
// The close's bound and the wait for a writer the disk holds past it.
constexpr qint64 BoundMs = TSV_Controller::CloseDrainMs + SnapshotQueuesGiveUpMs;

// A title line, half a line's gap and two lines of text.
int NoteHeight()
{
    QFont title = QGuiApplication::font();
    title.setBold(true);
    return 2 * Margin + QFontMetrics(title).lineSpacing() * 3 / 2 + 2 * QFontMetrics(QGuiApplication::font()).lineSpacing();
}

QString CountText(int queued)
{
    if (queued <= 0)
        return QStringLiteral("Storing the last pictures.");
    return queued == 1 ? QStringLiteral("1 picture left to store.") : QStringLiteral("%1 pictures left to store.").arg(queued);
}

// The whole seconds left of the bound, elapsedMs after the store began; one at least, as the close
// takes a moment more past it.
int SecondsLeft(qint64 elapsedMs)
{
    return int(qMax<qint64>(1, (BoundMs - elapsedMs + 999) / 1000));
}

QString NoteText(int queued, int secondsLeft)
{
    return CountText(queued) + (secondsLeft == 1 ? QStringLiteral("\nIt ends as soon as that is done, in 1 second at most.")
                                                 : QStringLiteral("\nIt ends as soon as that is done, in %1 seconds at most.")
                                                       .arg(secondsLeft));
}

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// A plain window that paints into its own backing store whenever it is told the count.
class TSV_SavingNoteWindow : public QWindow
{
public:
    TSV_SavingNoteWindow() : m_store(this)
    {
        setObjectName(QStringLiteral("SavingNote"));
        setTitle(SV_ApplicationName);
        // A window of its own, under any later one (the wait of a new start comes above it), in
        // the upper quarter of the screen, clear of that wait's box at the screen's centre.
        setFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        resize(NoteWidth, NoteHeight());
        setMinimumSize(size());
        setMaximumSize(size());
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            setPosition(area.center().x() - width() / 2, area.top() + qMax(0, area.height() / 4 - height() / 2));
        }
    }

    void CountShow(int queued, int secondsLeft)
    {
        m_text = NoteText(queued, secondsLeft);
        if (!isVisible())
            show();
        Paint();
    }

    const QString &Text() const { return m_text; }

protected:
    void exposeEvent(QExposeEvent *) override
    {
        if (isExposed())
            Paint();
    }

private:
    void Paint()
    {
        const QRect area(QPoint(), size());
        m_store.resize(area.size());
        m_store.beginPaint(area);
        {
            QPainter painter(m_store.paintDevice());
            const QPalette palette = QGuiApplication::palette();
            painter.fillRect(area, palette.window());
            painter.setPen(palette.windowText().color());
            QFont title = QGuiApplication::font();
            title.setBold(true);
            painter.setFont(title);
            const int line = QFontMetrics(title).lineSpacing();
            const QRect text = area.adjusted(Margin, Margin, -Margin, -Margin);
            painter.drawText(text, Qt::AlignLeft | Qt::AlignTop,
                             QStringLiteral("%1 is still saving its footage").arg(SV_ApplicationName));
            painter.setFont(QGuiApplication::font());
            painter.drawText(text.adjusted(0, line + line / 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             m_text);
        }
        m_store.endPaint();
        m_store.flush(area);
    }

    QBackingStore m_store;
    QString m_text;
};

// Reads the count and queues the window's repaint, from ShowDelayMs on.
class TSV_SavingNoteTicker : public TThread
{
public:
    TSV_SavingNoteTicker(std::function<int()> queuedCount, TSV_SavingNote::TClock clock, TSV_SavingNoteWindow &window)
        : m_queuedCount(std::move(queuedCount)), m_clock(std::move(clock)), m_started(m_clock()), m_window(window)
    {
    }

    ~TSV_SavingNoteTicker() override
    {
        {
            const std::lock_guard lock(m_lock);
            m_stopped = true;
        }
        m_wake.notify_all();
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override
    {
        if (!Pause(TSV_SavingNote::ShowDelayMs))
            return;
        do {
            const int queued = m_queuedCount();
            const int secondsLeft = SecondsLeft(m_clock() - m_started);
            Queue([this, queued, secondsLeft] { m_window.CountShow(queued, secondsLeft); });
        } while (Pause(TSV_SavingNote::TickMs));
    }

private:
    // False once the ticker is stopped, at once.
    bool Pause(int ms)
    {
        std::unique_lock lock(m_lock);
        return !m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopped; });
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopped = false;
    std::function<int()> m_queuedCount;
    TSV_SavingNote::TClock m_clock;
    const qint64 m_started;
    TSV_SavingNoteWindow &m_window;
};

TSV_SavingNote::TSV_SavingNote(std::function<int()> queuedCount, TClock clock)
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("offscreen"))
        return;
    m_window = std::make_unique<TSV_SavingNoteWindow>();
    m_ticker = std::make_unique<TSV_SavingNoteTicker>(std::move(queuedCount), clock ? std::move(clock) : TClock(&SteadyMs),
                                                      *m_window);
    m_ticker->Start();
}

TSV_SavingNote::~TSV_SavingNote()
{
    // The ticker's queued repaints go with it, before the window.
    m_ticker.reset();
}

bool TSV_SavingNote::Shown() const
{
    return m_window && m_window->isVisible();
}

QString TSV_SavingNote::Text() const
{
    return Shown() ? m_window->Text() : QString();
}
