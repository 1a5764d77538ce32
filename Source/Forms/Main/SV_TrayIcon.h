#pragma once

// The main window's tray icon: a small port over the platform's tray (a fake stands in for it in
// tests), the tip text, and the cameras' items of the tray menu's "&Cameras Control" sub-menu with
// its "(Empty)" placeholder. Main thread only; the main window owns the icon and the sub-menu.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMenu;
class QAction;
class QSystemTrayIcon;

// The tray icon as the main window uses it.
class ISV_TrayIcon
{
public:
    enum class TClick { Left, Right };
    using TClickHandler = std::function<void(TClick click)>;

    virtual ~ISV_TrayIcon() = default;
    // False when the desktop has no tray: minimising then leaves a task-bar button.
    virtual bool Available() const = 0;
    // Image 0 normal, 1 recording.
    virtual void ImageSet(int index) = 0;
    virtual void TipSet(const QString &tip) = 0;
    virtual void MenuSet(QMenu *menu) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void ClickHandlerSet(TClickHandler handler) = 0;
};

// Over QSystemTrayIcon, with the program's tray images.
std::unique_ptr<ISV_TrayIcon> SystemTrayIconMake(QObject *parent);

// "<title> (Currently capturing <n> of <m> cameras)", cut to 63 characters; empty without a
// controller.
QString TrayTipText(bool controllerPresent, const QString &title, int capturing, int cameraCount);
// The lines the hint adds for failing cameras ("<camera>: <reason>"), each on a line of its own;
// empty without failures.
QString TrayTipFaults(const QStringList &faults);
// The tip while snapshots cannot be saved: the tip above, then "Recording fails: " and the reason.
QString TrayTipSaveFailureText(const QString &tip, const QString &reason);

// The cameras' items of the "&Cameras Control" sub-menu. Each item is checkable and tagged with its
// camera; clicking it runs the item's toggle with the new checked state.
class TSV_TrayCameraItems
{
public:
    using TToggle = std::function<void(bool on)>;

    // Fills the sub-menu with the disabled "(Empty)".
    explicit TSV_TrayCameraItems(QMenu *menu);

    // Adds an item named "mi" and 10 random lower-case letters.
    QAction *Add(const QString &caption, const void *camera, TToggle toggle);
    // Removes the camera's item; "(Empty)" comes back when it was the last.
    void Remove(const void *camera);
    // The camera's item, or none.
    QAction *Find(const void *camera) const;
    void CheckedSet(const void *camera, bool checked);
    // Nothing when unchanged.
    void CaptionSet(const void *camera, const QString &caption);
    // Checks each item by what the check function tells of its camera.
    void CheckedUpdate(const std::function<bool(const void *camera)> &checked);

    QMenu *Menu() const { return m_menu; }
    QAction *EmptyItem() const { return m_empty; }

private:
    QMenu *m_menu;
    QAction *m_empty;
};
