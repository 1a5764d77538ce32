#pragma once

// Photographs windows one after another: each shot opens its window, the harness waits until it
// is exposed and settled, checks that it shows at no less than its minimum size, that its picture
// is not all one colour and that the title bar shows the window's caption with nothing added (and
// the expected one, where given), saves it as <folder>/<name>.png and closes it. A shot that throws,
// shows nothing or gives a blank picture is reported and counted; the others still run. A window
// that has a minimum size is then taken at it as well (<name>-minimum.png), and fails when a
// label, button, group box or tab of it cuts its text there. Main thread only, under a real
// display (xvfb-run), after the application object exists.

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

class TShotHarness
{
public:
    // What a shot opens: the window to photograph (shown by the harness when hidden), and what to
    // free afterwards; by default the window is its own owner.
    struct TShotWindow
    {
        TShotWindow() = default;
        template <class T> TShotWindow(std::unique_ptr<T> window) : shown(window.get()), owner(std::move(window)) {}
        TShotWindow(QWidget *shown, std::unique_ptr<QWidget> owner) : shown(shown), owner(std::move(owner)) {}

        QWidget *shown = nullptr;
        std::unique_ptr<QWidget> owner;
    };
    using TWindowMake = std::function<TShotWindow()>;
    // Opens a modal window (a dialog's exec, a message box) and returns when it is closed; the
    // harness photographs the modal window while it runs, then closes it.
    using TModalRun = std::function<void()>;

    explicit TShotHarness(const QString &folder);

    void Add(const QString &name, TWindowMake make);
    void AddModal(const QString &name, TModalRun run);
    // The caption the named shot's window must show in its title bar.
    void CaptionExpect(const QString &name, const QString &caption);

    // Runs the shots whose names contain one of the filters (all when there is none); returns how
    // many failed. Prints one line per shot.
    int Run(const QStringList &filters = {});

    // Lets pending events, paints and timers run for a moment.
    static void Settle(int ms = 150);
    // A picture whose pixels are all alike.
    static bool Blank(const QImage &image);

private:
    struct TShot
    {
        QString name;
        TWindowMake make;
        TModalRun modal;
    };

    // Empty when the window showed and its picture was saved; else why not.
    QString Photograph(const QString &name, QWidget *window);
    // Empty when the window at its minimum size (if it has one) cuts no text; else the cuts.
    QString MinimumPhotograph(const QString &name, QWidget *window);
    QString WindowShot(const TShot &shot);
    QString ModalShot(const TShot &shot);

    QString m_folder;
    std::vector<TShot> m_shots;
    QHash<QString, QString> m_captions;
};
