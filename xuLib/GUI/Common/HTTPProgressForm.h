#pragma once

// The HTTP progress dialog: runs a caller's HTTP work on one connection inside a modal dialog that
// shows what the transfer does (THTTPProgressModel) and lets the user cancel it.
//
// The dialog lives on the main thread. The work runs on a worker thread and must touch no widget;
// the caller does its own window work after DoHTTPProgress returns. The connection's progress
// events come on the worker and reach the dialog as queued calls. Cancel (the button, Escape or
// closing the window) aborts the running request from the main thread at once, while connecting
// or while the server stalls too, and every request the work opens afterwards; the dialog stays
// up until the work has ended. The connection is the caller's; the dialog takes it over only while
// the work runs and restores its progress handler and Chunked setting afterwards.

#include "xuLib/Common/WinInetExt.h"
#include "xuLib/GUI/Common/HTTPProgressModel.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <mutex>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TThread;

class TfrmHTTPProgress : public QDialog
{
    Q_OBJECT

public:
    // The work: runs on the worker thread with the dialog as sender; a failure is raised.
    using TExecuteProc = std::function<void(TfrmHTTPProgress *sender)>;

    explicit TfrmHTTPProgress(QWidget *parent = nullptr);
    ~TfrmHTTPProgress() override;

    // Shows the dialog modally and runs ExecuteProc on the connection once it is on screen. The
    // owner (when given) is disabled meanwhile; the control to focus (when given) gets the focus
    // afterwards. message: empty when the work ended without an exception, "Operation aborted"
    // when a cancel aborted it, else the exception's text.
    void Execute(TWIHttpConnection *connection, QWidget *owner, bool allowCancel, bool showSend, bool showReceive,
                 const QString &title, QWidget *focusControl, QString &message);

    // The connection's progress handler while the work runs; worker thread.
    void HTTPStatusChanged(TWIProgressInfo &info);

    TExecuteProc ExecuteProc;

    QProgressBar *ggProgress;
    QLabel *lblCurrentSize;
    QLabel *lblTotalSize;
    QLabel *lblTotalSpeed;
    QLabel *lblTimeElapsed;
    QLabel *lblTimeLeft;
    QWidget *pnlBottom;
    QPushButton *btnCancel;
    QTimer *tmrShowProgress;

    // Escape: asks the work to stop, as Cancel does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void tmrShowProgressTimer();
    void btnCancelClick();
    void cancelRequest();
    void workEnded(const QString &failure, bool failed);
    void viewShow(const THTTPProgressView &view);

    TWIHttpConnection *m_connection = nullptr;
    TWIProgressEvent m_savedHandler;
    bool m_savedChunked = false;
    bool m_allowCancel = true;
    std::unique_ptr<THTTPProgressModel> m_model;
    std::unique_ptr<TThread> m_worker;
    bool m_working = false;
    QString m_message;

    // Shared with the worker's progress handler.
    std::mutex m_cancelLock;
    bool m_cancelRequested = false;        // guarded by m_cancelLock
    std::weak_ptr<TWIHandleObject> m_request; // likewise: the request the work has open
    int m_status = 0;                      // likewise: -1 once a cancel has aborted a request
};

// Creates the dialog, runs the work in it with cancelling allowed, and frees it. Raises
// "DoHTTPProgress(): AExecuteProc is not assigned" without a work procedure.
void DoHTTPProgress(TWIHttpConnection *connection, QWidget *owner, QWidget *focusControl,
                    TfrmHTTPProgress::TExecuteProc executeProc, const QString &title, bool showSend,
                    bool showReceive, QString &message);
