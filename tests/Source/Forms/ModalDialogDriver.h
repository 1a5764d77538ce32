#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Acts on the modal dialogs a call under test opens, from the event loop they run. Each action runs
// once, in order, on the next modal widget that becomes the active one (a dialog opened from an
// action, or the one below it becoming active again, counts). Actions run from a queued call, so an
// action may open a further modal dialog. A modal dialog that opens when no action is left fails
// the test and is closed; one the driver has acted on that becomes active again then (it may, for a
// moment, after the box it opened closes and before it closes itself) is left alone. Actions left
// when the driver goes fail the test.
class TModalDialogDriver
{
public:
    using TAction = std::function<void(QWidget *dialog)>;

    explicit TModalDialogDriver(QList<TAction> actions = {}) : m_actions(std::move(actions))
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
        m_poll.start(10);
    }
    ~TModalDialogDriver()
    {
        if (!m_actions.isEmpty())
            ADD_FAILURE() << m_actions.size() << " dialog action(s) did not run";
    }
    TModalDialogDriver(const TModalDialogDriver &) = delete;
    TModalDialogDriver &operator=(const TModalDialogDriver &) = delete;

    void Then(TAction action) { m_actions.append(std::move(action)); }
    int ActionsLeft() const { return int(m_actions.size()); }

private:
    void Poll()
    {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || dialog == m_last)
            return;
        m_last = dialog;
        if (m_actions.isEmpty()) {
            if (m_actedOn.contains(dialog))
                return;
            ADD_FAILURE() << "unexpected modal dialog " << dialog->objectName().toStdString();
            if (auto *box = qobject_cast<QDialog *>(dialog))
                QTimer::singleShot(0, box, [box] { box->reject(); });
            return;
        }
        TAction action = m_actions.takeFirst();
        m_actedOn.append(dialog);
        QTimer::singleShot(0, dialog, [action, dialog] { action(dialog); });
    }

    QTimer m_poll;
    QList<TAction> m_actions;
    QPointer<QWidget> m_last;
    // Deleted dialogs turn to null here, so a new one at a freed address is never taken for them.
    QList<QPointer<QWidget>> m_actedOn;
};
