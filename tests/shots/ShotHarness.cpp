/*
 * Runs the registered shots in order; each either makes and shows a window or starts a modal run
 * whose window a timer catches. Both kinds pass through Photograph, which waits for exposure,
 * checks the size, a blank picture and the title bar, saves the PNG, then hands top-level windows
 * on to MinimumPhotograph. The title bar is read from _NET_WM_NAME over XCB when Qt runs on X11,
 * and is otherwise built the way Qt would add it. Checks report failures as text, and an exception
 * from a shot is caught and turned into text too, so Run can count the failure and go on.
 */
#include "tests/shots/ShotHarness.h"

#include "Platform/Threads/Thread.h"
#include "tests/shots/ShotTextFit.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// How long Photograph waits for a window to be exposed, and how long ModalShot waits for a modal
// window to come up, in milliseconds.
constexpr int ExposeTimeoutMs = 10000;
constexpr int ModalTimeoutMs = 20000;

// Interns the atom by name, creating it when it does not exist (only_if_exists is 0), and waits
// for the reply; with no reply it returns XCB_ATOM_NONE. XCB allocates the reply with malloc, so
// it is released with free.
xcb_atom_t AtomGet(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The caption the window system shows in the window's title bar (_NET_WM_NAME). Without an X
// connection (the offscreen platform), what Qt would add there: a display name set for the
// application that the title does not end with.
QString TitleBarCaption(QWidget *window)
{
    // nativeInterface gives null when Qt is not on X11, which takes the branch below.
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        const QString title = window->windowTitle();
        const QString name = QGuiApplication::applicationDisplayName();
        // For example, title "Settings" and display name "App" (not the application name) give
        // "Settings — App"; a title already ending in "App" is returned unchanged.
        if (name == QCoreApplication::applicationName() || title.endsWith(name))
            return title;
        return title + QStringLiteral(" \u2014 ") + name;
    }
    const xcb_atom_t name = AtomGet(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = AtomGet(connection, "UTF8_STRING");
    // Asks for up to 4096 32-bit units of the property as UTF8_STRING; with no reply the caption
    // stays empty, so the check against a set caption fails.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, xcb_window_t(window->winId()), name, utf8, 0, 4096), nullptr);
    QString caption;
    if (reply)
        caption = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                    xcb_get_property_value_length(reply));
    std::free(reply);
    return caption;
}

} // namespace

TShotHarness::TShotHarness(const QString &folder) : m_folder(folder)
{
    QDir().mkpath(folder);
}

void TShotHarness::Add(const QString &name, TWindowMake make)
{
    // A window shot has make set and modal empty; AddModal does the reverse, and Run chooses the
    // path by whether make is set.
    m_shots.push_back({name, std::move(make), {}});
}

void TShotHarness::AddModal(const QString &name, TModalRun run)
{
    m_shots.push_back({name, {}, std::move(run)});
}

void TShotHarness::CaptionExpect(const QString &name, const QString &caption)
{
    m_captions.insert(name, caption);
}

int TShotHarness::Run(const QStringList &filters)
{
    int failures = 0;
    for (const TShot &shot : m_shots) {
        // A shot runs when its name contains any filter, case-sensitively; for example, the filter
        // "player" picks both "01-player-start" and "03-player-settings".
        if (!filters.isEmpty()) {
            bool wanted = false;
            for (const QString &filter : filters)
                wanted = wanted || shot.name.contains(filter);
            if (!wanted)
                continue;
        }
        QString failure;
        try {
            failure = shot.make ? WindowShot(shot) : ModalShot(shot);
        } catch (...) {
            failure = QStringLiteral("raised: ") + TThread::ExceptionMessage(std::current_exception());
        }
        if (failure.isEmpty()) {
            std::printf("ok      %s\n", qPrintable(m_folder + u'/' + shot.name + QStringLiteral(".png")));
        } else {
            ++failures;
            std::printf("FAILED  %s: %s\n", qPrintable(shot.name), qPrintable(failure));
        }
        // Flushes so each shot's line appears as soon as the shot ends, even when stdout goes to a
        // pipe.
        std::fflush(stdout);
    }
    return failures;
}

void TShotHarness::Settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // The do-while makes one round even when ms is 0.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    } while (clock.elapsed() < ms);
}

bool TShotHarness::Blank(const QImage &image)
{
    if (image.isNull())
        return true;
    // After conversion each scan line reads as QRgb values, all compared with the top-left pixel;
    // a one-pixel image therefore counts as blank.
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const QRgb first = pixels.pixel(0, 0);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (row[x] != first)
                return false;
        }
    }
    return true;
}

QString TShotHarness::Photograph(const QString &name, QWidget *window)
{
    if (!window)
        return QStringLiteral("no window");
    if (!window->isVisible())
        return QStringLiteral("the window does not show");
    // Exposure is awaited on the top-level window, since the widget passed in may be a child of
    // it.
    if (!QTest::qWaitForWindowExposed(window->window(), ExposeTimeoutMs))
        return QStringLiteral("the window was not exposed");
    if (window->width() <= 0 || window->height() <= 0)
        return QStringLiteral("the window has no size");
    // Below its minimum size a window cuts its own controls.
    if (window->width() < window->minimumWidth() || window->height() < window->minimumHeight())
        return QStringLiteral("the window is %1x%2, below its minimum size %3x%4")
            .arg(window->width()).arg(window->height()).arg(window->minimumWidth()).arg(window->minimumHeight());
    Settle();
    const QImage picture = window->grab().toImage();
    if (Blank(picture))
        return QStringLiteral("the picture is blank");
    // A pane without a caption of its own gets a name from the window system.
    QWidget *topLevel = window->window();
    const QString caption = topLevel->windowTitle();
    const QString titleBar = TitleBarCaption(topLevel);
    // Only a caption that is set must match the title bar exactly; anything Qt or the window
    // system adds to it fails the shot.
    if (!caption.isEmpty() && titleBar != caption)
        return QStringLiteral("the title bar reads \"%1\" for the caption \"%2\"").arg(titleBar, caption);
    if (m_captions.contains(name) && caption != m_captions.value(name))
        return QStringLiteral("the caption reads \"%1\", not \"%2\"").arg(caption, m_captions.value(name));
    const QString file = m_folder + u'/' + name + QStringLiteral(".png");
    if (!picture.save(file))
        return QStringLiteral("cannot write ") + file;
    // The minimum-size pass runs only after the normal picture is saved, so its resize never
    // changes the first PNG.
    return MinimumPhotograph(name, window);
}

QString TShotHarness::MinimumPhotograph(const QString &name, QWidget *window)
{
    // Only windows are resized to their minimum; for a child widget this returns empty without a
    // second picture.
    if (!window->isWindow())
        return {};
    // The smallest size the user can give it: the set minimum, else what its layout needs.
    const QSize minimum(window->minimumWidth() > 0 ? window->minimumWidth() : window->minimumSizeHint().width(),
                        window->minimumHeight() > 0 ? window->minimumHeight() : window->minimumSizeHint().height());
    if (minimum.width() <= 0 || minimum.height() <= 0)
        return {};
    // The window stays at this size afterwards; the shot frees it once its photographs are done.
    window->resize(minimum);
    Settle();
    const QImage picture = window->grab().toImage();
    const QString file = m_folder + u'/' + name + QStringLiteral("-minimum.png");
    if (!picture.save(file))
        return QStringLiteral("cannot write ") + file;
    const QStringList cuts = ShotTextCutsFind(window);
    if (cuts.isEmpty())
        return {};
    return QStringLiteral("at its minimum size %1x%2 it cuts: %3")
        .arg(window->width())
        .arg(window->height())
        .arg(cuts.join(QStringLiteral("; ")));
}

QString TShotHarness::WindowShot(const TShot &shot)
{
    // The TShotWindow lives until this method returns, so its owner frees the window right after
    // the photograph.
    const TShotWindow window = shot.make();
    if (!window.shown)
        return QStringLiteral("no window");
    if (!window.shown->isVisible())
        window.shown->show();
    return Photograph(shot.name, window.shown);
}

QString TShotHarness::ModalShot(const TShot &shot)
{
    // This text is returned unchanged when no modal window appears within ModalTimeoutMs.
    QString failure = QStringLiteral("no modal window came up");
    bool taken = false;
    QElapsedTimer clock;
    clock.start();
    // Polls from the modal window's own loop; a window that never comes ends the wait.
    QTimer poll;
    poll.setInterval(100);
    // The timer fires from the modal run's own event loop. The taken flag stops a second firing,
    // which Settle's event processing inside Photograph could otherwise start, from photographing
    // the same window again.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (taken)
            return;
        QWidget *modal = QApplication::activeModalWidget();
        // Keeps polling until a modal widget is active or 20 seconds have passed; after that the
        // wait ends with or without one.
        if (!modal && clock.elapsed() < ModalTimeoutMs)
            return;
        taken = true;
        poll.stop();
        if (!modal)
            return;
        // The guard turns null if the modal window is deleted while Photograph processes events,
        // so it is not touched after that.
        const QPointer<QWidget> guard(modal);
        failure = Photograph(shot.name, modal);
        if (auto *dialog = qobject_cast<QDialog *>(guard.data()))
            dialog->reject();
        else if (guard)
            guard->close();
    });
    poll.start();
    // Blocks until the modal window is closed; the failure text set by the timer is read only
    // after it returns.
    shot.modal();
    return failure;
}
