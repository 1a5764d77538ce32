/*
 * Waits in a modal dialog until the given programs have closed. A 500 ms timer calls AppsClosePass
 * with a watch carried over from earlier passes, shows its message, and accepts on success.
 * AppsClose makes one pass before showing the dialog and opens it only when that pass fails. The
 * Close button appears once more than GiveUpAfterMs has passed since the first tick, and it is the
 * only way to dismiss the dialog.
 */
#include "Tools/PictoLinkUpdate/ApplicationCloseForm.h"

#include "Source/Base/SV_Global.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TfrmApplicationClose::TfrmApplicationClose(const TAOS &programs, TAppsCloseWatch watch, TClock clock, QWidget *parent)
    : QDialog(parent), m_programs(programs), m_watch(std::move(watch)),
      m_clock(clock ? std::move(clock) : TClock([] { return QDeadlineTimer::current().deadline(); }))
{
    setObjectName(QStringLiteral("frmApplicationClose"));
    setWindowTitle(SV_ApplicationName + QStringLiteral(" Upgrade"));
    // Only the Close button ends the wait; it shows after two minutes.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(16, 16, 16, 12);
    lblMessage = new QLabel;
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
    lblMessage->setMinimumSize(320, 48);
    layout->addWidget(lblMessage);

    auto *buttons = new QHBoxLayout;
    btClose = new QPushButton(QStringLiteral("&Close"));
    btClose->setObjectName(QStringLiteral("btClose"));
    // The hidden button keeps its space, so the fixed-size dialog does not resize when it appears.
    QSizePolicy keepSpace = btClose->sizePolicy();
    keepSpace.setRetainSizeWhenHidden(true);
    btClose->setSizePolicy(keepSpace);
    btClose->hide();
    buttons->addStretch();
    buttons->addWidget(btClose);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(btClose, &QPushButton::clicked, this, &TfrmApplicationClose::btCloseClick);

    tmrClose = new QTimer(this);
    tmrClose->setObjectName(QStringLiteral("tmrClose"));
    tmrClose->setInterval(500);
    connect(tmrClose, &QTimer::timeout, this, &TfrmApplicationClose::tmrCloseTimer);
    tmrClose->start();
}

void TfrmApplicationClose::tmrCloseTimer()
{
    // Stopped for the pass and restarted only when not closed, so the next tick comes 500 ms after
    // this pass ends, and none comes after accept.
    tmrClose->stop();
    m_tickGuard.Run([this] {
        // The give-up time counts from the first tick, not from construction. With a first tick at
        // 1000 ms and a GiveUpAfterMs of 120000, the button shows on the first tick after 121000
        // ms.
        if (m_firstTickMs < 0)
            m_firstTickMs = m_clock();
        QString message;
        if (AppsClosePass(m_programs, true, message, m_watch)) {
            m_closed = true;
            accept();
            return;
        }
        lblMessage->setText(message);
        if (m_clock() - m_firstTickMs > GiveUpAfterMs)
            btClose->show();
    });
    if (!m_closed)
        tmrClose->start();
}

void TfrmApplicationClose::btCloseClick()
{
    tmrClose->stop();
    QDialog::reject();
}

// Escape and the window's close request call reject; they are ignored until the Close button
// shows.
void TfrmApplicationClose::reject()
{
    if (!btClose->isHidden())
        btCloseClick();
}

bool AppsClose(const TAOS &programs, QWidget *mainForm)
{
    TAppsCloseWatch watch;
    QString message;
    // When this pass succeeds, no dialog is shown. Otherwise the watch moves into the dialog, and
    // the pass's message shows at once instead of after the first 500 ms tick.
    if (AppsClosePass(programs, true, message, watch))
        return true;
    TfrmApplicationClose dialog(programs, std::move(watch), {}, mainForm);
    dialog.lblMessage->setText(message);
    dialog.exec();
    return dialog.Closed();
}
