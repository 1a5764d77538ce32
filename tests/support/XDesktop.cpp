/*
 * Brings up Xvfb, then openbox, then trayer, waiting for each to be ready while
 * EventServing::ServeUntil keeps events flowing. The first failure ends the constructor and leaves
 * its reason in m_unavailable. Readiness and the static window queries use fresh xcb connections,
 * each opened by Connect and closed by its unique_ptr deleter when the call returns. The helpers
 * intern atoms by name and read 32-bit properties of the root or of client windows. The destructor
 * ends the programs in the reverse order of starting.
 */
#include "tests/support/XDesktop.h"

#include "tests/support/EventServing.h"

#include <QList>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Bounds for programs to come up on a loaded machine: a safety net, not a timing check.
constexpr int StartMs = 60000;

using TConnection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

// Returns null when xcb reports an error; reset runs xcb_disconnect on the failed connection.
TConnection Connect(const QString &display)
{
    TConnection connection(xcb_connect(display.toLocal8Bit().constData(), nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        connection.reset();
    return connection;
}

// Passing 0 for only_if_exists makes the server create a missing atom. XCB_ATOM_NONE comes back
// when there is no reply.
xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The first count 32-bit values of a window's property; empty when it has none.
QList<quint32> Property32(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, uint32_t count)
{
    // count is a length in 32-bit units, read from offset 0 of any property type.
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, count);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    // A missing property has format 0, so it gives an empty list as well.
    if (!reply || reply->format != 32)
        return {};
    const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, so dividing by 4 gives the number of 32-bit values.
    return QList<quint32>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

// The root window of the first screen.
xcb_window_t Root(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The window manager has taken the screen: the root names its check window.
bool WindowManagerReady(const QString &display)
{
    const TConnection connection = Connect(display);
    if (!connection)
        return false;
    const xcb_atom_t check = Atom(connection.get(), "_NET_SUPPORTING_WM_CHECK");
    // value(0) gives 0 for an empty list, so a missing property means not ready.
    return Property32(connection.get(), Root(connection.get()), check, 1).value(0) != 0;
}

// A tray owns the tray selection of screen 0.
bool TrayReady(const QString &display)
{
    const TConnection connection = Connect(display);
    if (!connection)
        return false;
    const xcb_atom_t selection = Atom(connection.get(), "_NET_SYSTEM_TRAY_S0");
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(connection.get(), xcb_get_selection_owner(connection.get(), selection), nullptr),
        &std::free);
    return reply && reply->owner != XCB_WINDOW_NONE;
}

// Asks the process to end, and kills it only if it has not finished within StartMs; a second wait
// then reaps it.
void End(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(StartMs)) {
        process.kill();
        process.waitForFinished(StartMs);
    }
}

} // namespace

XDesktop::XDesktop()
{
    // Xvfb writes the display's number once it answers.
    if (!Start(m_server, QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")}))
        return;
    // Stops waiting once a line has come or Xvfb has exited; after an exit no line is readable, so
    // that also counts as a failure.
    if (!EventServing::ServeUntil([&] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; },
                                  StartMs) ||
        !m_server.canReadLine()) {
        m_unavailable = QStringLiteral("Xvfb did not start");
        return;
    }
    // "-displayfd 1" makes Xvfb write the number to its standard output. A line "5\n" gives ":5".
    m_display = u':' + QString::fromLatin1(m_server.readLine().trimmed());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    // Only the window manager and the tray have their output discarded; the server's output
    // carries the display number.
    for (QProcess *process : {&m_windowManager, &m_tray}) {
        process->setProcessEnvironment(environment);
        process->setStandardOutputFile(QProcess::nullDevice());
    }
    // Start has already written the reason when it returns false.
    if (!Start(m_windowManager, QStringLiteral("openbox"), {}))
        return;
    if (!EventServing::ServeUntil([&] { return WindowManagerReady(m_display); }, StartMs)) {
        m_unavailable = QStringLiteral("openbox did not take the screen");
        return;
    }
    if (!Start(m_tray, QStringLiteral("trayer"), {}))
        return;
    if (!EventServing::ServeUntil([&] { return TrayReady(m_display); }, StartMs))
        m_unavailable = QStringLiteral("trayer did not take the tray");
}

XDesktop::~XDesktop()
{
    // The clients before their server.
    End(m_tray);
    End(m_windowManager);
    // The server goes last.
    End(m_server);
}

bool XDesktop::Start(QProcess &process, const QString &program, const QStringList &arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        m_unavailable = QStringLiteral("%1 is not installed (scripts/setup.sh installs it)").arg(program);
        return false;
    }
    // Every program's error output is discarded.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(path, arguments);
    if (!process.waitForStarted(StartMs)) {
        m_unavailable = QStringLiteral("%1 did not start: %2").arg(program, process.errorString());
        return false;
    }
    return true;
}

int XDesktop::WindowManagerState(const QString &display, quint32 window)
{
    const TConnection connection = Connect(display);
    if (!connection)
        return -1;
    const QList<quint32> state = Property32(connection.get(), window, Atom(connection.get(), "WM_STATE"), 1);
    // Only the first value of WM_STATE is read, and -1 stands for an unset property.
    return state.isEmpty() ? -1 : int(state.first());
}

bool XDesktop::WindowManagerMaximized(const QString &display, quint32 window)
{
    const TConnection connection = Connect(display);
    if (!connection)
        return false;
    // Far more than the states there are.
    const QList<quint32> states = Property32(connection.get(), window, Atom(connection.get(), "_NET_WM_STATE"), 64);
    return states.contains(Atom(connection.get(), "_NET_WM_STATE_MAXIMIZED_VERT")) &&
           states.contains(Atom(connection.get(), "_NET_WM_STATE_MAXIMIZED_HORZ"));
}

QList<quint32> XDesktop::ClientWindowsOf(const QString &display, qint64 processId)
{
    const TConnection connection = Connect(display);
    if (!connection)
        return {};
    const xcb_atom_t pid = Atom(connection.get(), "_NET_WM_PID");
    const xcb_atom_t clients = Atom(connection.get(), "_NET_CLIENT_LIST");
    QList<quint32> windows;
    // Far more than the windows there are.
    for (const quint32 window : Property32(connection.get(), Root(connection.get()), clients, 1024)) {
        // value(0) gives 0 for a window with no _NET_WM_PID. The process id is compared after
        // truncating it to 32 bits.
        if (Property32(connection.get(), window, pid, 1).value(0) == quint32(processId))
            windows << window;
    }
    return windows;
}

bool XDesktop::Iconify(const QString &display, quint32 window)
{
    const TConnection connection = Connect(display);
    if (!connection)
        return false;
    xcb_client_message_event_t message;
    // Zeroing clears the fields that are not set below.
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom(connection.get(), "WM_CHANGE_STATE");
    // IconicState
    message.data.data32[0] = 3;
    // The message goes to the root with the substructure masks, so the window manager receives it
    // rather than the window.
    xcb_send_event(connection.get(), 0, Root(connection.get()),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    // Success means the request was flushed to the server; it does not wait for the window manager
    // to act.
    return xcb_flush(connection.get()) > 0;
}
