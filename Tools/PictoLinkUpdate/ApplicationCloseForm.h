#pragma once

// The dialog that waits for the running programs to close before a setup starts, and AppsClose,
// which shows it only when a first pass leaves programs running. Main thread; AppsClose owns the
// dialog it shows. Every 500 ms the dialog runs a closing pass (ApplicationsClosing) and closes
// itself once all are gone; after more than two minutes the Close button lets the user give up.

#include "Tools/PictoLinkUpdate/ApplicationsClosing.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

class TfrmApplicationClose : public QDialog
{
    Q_OBJECT

public:
    // Milliseconds on a monotonic clock.
    using TClock = std::function<qint64()>;
    // How long the user waits before the Close button shows, in milliseconds.
    static constexpr qint64 GiveUpAfterMs = 120000;

    // watch: the processes an earlier pass saw; clock: none for the steady clock.
    TfrmApplicationClose(const TAOS &programs, TAppsCloseWatch watch, TClock clock = {}, QWidget *parent = nullptr);

    // True once every program has closed; false when the user gave up.
    bool Closed() const { return m_closed; }

    // One pass; the timer calls it every 500 ms.
    void tmrCloseTimer();
    // Closes the dialog without the programs closed.
    void btCloseClick();
    // Escape or the window's close: as Close, once that button shows.
    void reject() override;

    QLabel *lblMessage;
    QPushButton *btClose;
    QTimer *tmrClose;

private:
    TAOS m_programs;
    TAppsCloseWatch m_watch;
    TClock m_clock;
    bool m_closed = false;
    qint64 m_firstTickMs = -1;
    TTickGuard m_tickGuard{this};
};

// programs: pairs of window class and display name. Asks each running program to close and waits
// in the dialog (centred on mainForm, when given) until all have closed: true; false when the user
// gave up. True at once, with no dialog, when none runs.
bool AppsClose(const TAOS &programs, QWidget *mainForm = nullptr);
