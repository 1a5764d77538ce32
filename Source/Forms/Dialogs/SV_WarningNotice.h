#pragma once

// A warning that tells of a lasting state without waiting for its answer: a modeless window that
// never covers a box the user must answer. While a modal box of the program is open (a question, a
// dialog, the disk's wait) it steps aside, hidden, and comes back when the last such box has closed,
// unless it was answered or is no longer wanted meanwhile; so it is never shown where a modal box
// blocks its own button. Main thread only; owned by whoever makes it; its texts are the program's.

#include "Source/Forms/Dialogs/SV_WarningCommon.h"

class TfrmSV_WarningNotice : public TfrmSV_WarningCommon
{
    Q_OBJECT

public:
    // flags: window hints beside the dialog's own.
    explicit TfrmSV_WarningNotice(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    // Shows the warning, raised, now or once no modal box is open.
    void NoticeShow();
    // The state ended: the warning goes, also from aside.
    void NoticeHide();

    // Answered: it stays away until it is shown again.
    void done(int result) override;

protected:
    bool event(QEvent *event) override;

private:
    // Shown by NoticeShow, and neither answered nor hidden since.
    bool m_wanted = false;
    // A modal box of the program blocks the window.
    bool m_blocked = false;
};
