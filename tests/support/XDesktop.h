#pragma once

#include <QList>
#include <QProcess>
#include <QString>

// A desktop of the test's own for a program that minimises into a tray: an Xvfb display
// (1280 x 1024), the openbox window manager and the trayer tray, each started by this and ended
// when it goes. Ready when made: the display answers, the window manager has taken the screen and
// the tray owns the tray selection. Main thread; the programs run until the fixture goes.
//
//   XDesktop desktop;
//   if (!desktop.Unavailable().isEmpty())
//       GTEST_SKIP() << desktop.Unavailable().toStdString();
class XDesktop
{
public:
    XDesktop();
    ~XDesktop();
    XDesktop(const XDesktop &) = delete;
    XDesktop &operator=(const XDesktop &) = delete;

    // Empty once ready; else why it is not (a program missing, or one that did not come up).
    const QString &Unavailable() const { return m_unavailable; }
    // The display's name, ":<number>".
    const QString &Display() const { return m_display; }

    // What the window manager says of a top-level window on the display (its WM_STATE): 1 normal,
    // 3 iconic, 0 withdrawn; -1 when it has said nothing or the display cannot be reached.
    static int WindowManagerState(const QString &display, quint32 window);
    // The window manager shows the window maximised: its _NET_WM_STATE holds both
    // _NET_WM_STATE_MAXIMIZED_VERT and _NET_WM_STATE_MAXIMIZED_HORZ.
    static bool WindowManagerMaximized(const QString &display, quint32 window);
    // The windows the window manager manages (_NET_CLIENT_LIST) that the process made (_NET_WM_PID).
    static QList<quint32> ClientWindowsOf(const QString &display, qint64 processId);
    // Asks the window manager to minimise the window, as its minimise button does (WM_CHANGE_STATE
    // to IconicState); false when the display cannot be reached.
    static bool Iconify(const QString &display, quint32 window);

private:
    // Starts the program, or says why not.
    bool Start(QProcess &process, const QString &program, const QStringList &arguments);

    QProcess m_server;
    QProcess m_windowManager;
    QProcess m_tray;
    QString m_display;
    QString m_unavailable;
};
