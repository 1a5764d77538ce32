#pragma once

// A button of the main window's bars, shown as a menu item and as a toolbar button. It may carry
// an action: then its caption, hints, image (unless it has its own), enabled and visible states
// follow the action's, and clicking it runs the action. Its shortcut is its own, and so is its
// checked state unless the action is checkable (then it shows the action's). Once its caption is padded it always ends with two blanks. Main thread; the main window
// owns its buttons.

#include <QAction>
#include <QIcon>
#include <QPointer>
#include <QString>

class TSV_BarButton : public QAction
{
    Q_OBJECT

public:
    TSV_BarButton(const QString &name, QObject *parent);

    // The action the button carries, or none (the button keeps its own caption and states).
    void ActionSet(QAction *action);
    QAction *Action() const { return m_action; }

    // The button's own caption, shown while it carries no action.
    void CaptionSet(const QString &caption);
    // From now on the caption shown ends with two blanks (BarCaptionPad).
    void CaptionPad();
    bool CaptionPadded() const { return m_padded; }
    // The button's own image (a null icon: the action's).
    void ImageSet(const QIcon &image);

private:
    void Update();

    QPointer<QAction> m_action;
    QMetaObject::Connection m_actionChanged;
    QString m_caption;
    QIcon m_image;
    bool m_padded = false;
};
