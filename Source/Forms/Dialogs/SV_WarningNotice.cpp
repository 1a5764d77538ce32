/*
 * Keeps a modeless warning out of the way of modal boxes: m_wanted records that it should be seen,
 * m_blocked that a modal box blocks it, and the blocked and unblocked events hide it and bring it
 * back only while it is still wanted.
 */
#include "Source/Forms/Dialogs/SV_WarningNotice.h"

#include <QEvent>

TfrmSV_WarningNotice::TfrmSV_WarningNotice(QWidget *parent, Qt::WindowFlags flags) : TfrmSV_WarningCommon(parent)
{
    setWindowFlags(windowFlags() | flags);
    // Its window exists while hidden, so that it hears when modal boxes open and close.
    create();
}

void TfrmSV_WarningNotice::NoticeShow()
{
    m_wanted = true;
    // While blocked, only the wish is kept; the unblock event shows the window.
    if (m_blocked)
        return;
    show();
    raise();
}

void TfrmSV_WarningNotice::NoticeHide()
{
    m_wanted = false;
    hide();
}

void TfrmSV_WarningNotice::done(int result)
{
    // Cleared before the close, so that a later unblock does not bring an answered warning back.
    m_wanted = false;
    TfrmSV_WarningCommon::done(result);
}

bool TfrmSV_WarningNotice::event(QEvent *event)
{
    if (event->type() == QEvent::WindowBlocked) {
        m_blocked = true;
        hide();
    } else if (event->type() == QEvent::WindowUnblocked) {
        m_blocked = false;
        if (m_wanted)
            show();
    }
    return TfrmSV_WarningCommon::event(event);
}
