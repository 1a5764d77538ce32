/*
 * Tests the modal HTTP progress dialog against a loopback server. The work runs while the dialog
 * is up, and the dialog's captions and size labels follow the transfer. Cancelling ends stalled
 * transfers at once, and the outcome comes back as a message string. TProgressWatch samples
 * whichever progress dialog is the active modal widget on a 5 ms timer and records caption changes
 * through an application event filter. The fixture pins the locale to US English so that formatted
 * sizes such as 65,536 compare as fixed strings.
 */
#include "xuLib/GUI/Common/HTTPProgressForm.h"

#include "Platform/Http/HttpRequest.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

using Server = LoopbackHttpServer;

// Full URL of a path on the loopback server, in the form the connection calls take.
QString Url(const Server &server, const char *path)
{
    return QString::fromLatin1(server.url(path));
}

// Samples the progress dialog while it runs modally and lets a test act on it; records every
// caption the dialog takes.
class TProgressWatch : public QObject
{
public:
    // The poll keeps firing every 5 ms for as long as the watch lives, including inside the
    // dialog's modal loop.
    explicit TProgressWatch(std::function<void(TfrmHTTPProgress *dialog)> action = {}) : m_action(std::move(action))
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Sample(); });
        m_poll.start(5);
        qApp->installEventFilter(this);
    }
    ~TProgressWatch() override { qApp->removeEventFilter(this); }

    // Records every title the progress dialog takes, including ones that last less than a poll
    // interval; it never consumes the event.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowTitleChange)
            if (auto *dialog = qobject_cast<TfrmHTTPProgress *>(watched))
                captions << dialog->windowTitle();
        return false;
    }

    QStringList captions;
    QStringList currents;
    QStringList totals;
    bool ownerEnabledSeen = false;
    QPointer<QWidget> owner;

private:
    // Appends a label's text only when it differs from the last recorded one, so the lists hold
    // the sequence of distinct values. Also notes whether the owner was ever enabled while the
    // dialog was up, and hands the dialog to the test's action.
    void Sample()
    {
        auto *dialog = qobject_cast<TfrmHTTPProgress *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (currents.isEmpty() || currents.last() != dialog->lblCurrentSize->text())
            currents << dialog->lblCurrentSize->text();
        if (totals.isEmpty() || totals.last() != dialog->lblTotalSize->text())
            totals << dialog->lblTotalSize->text();
        if (owner && owner->isEnabled())
            ownerEnabledSeen = true;
        if (m_action)
            m_action(dialog);
    }

    QTimer m_poll;
    std::function<void(TfrmHTTPProgress *dialog)> m_action;
};

class HTTPProgressFixture : public ::testing::Test
{
protected:
    // Pinned so that size labels format with comma thousands separators; TearDown restores the
    // system locale.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

using TfrmHTTPProgressTest = HTTPProgressFixture;

} // namespace

TEST_F(TfrmHTTPProgressTest, SlowBodyShowsProgressWhileTheWorkRuns)
{
    Server server;
    // 64 KiB goes out in 16 pieces of 4096 bytes, 30 ms apart. That lasts long enough for several
    // 5 ms samples to catch a figure in between.
    Server::Reply slow(200, QByteArray(64 * 1024, 's'));
    slow.pieceSize = 4096;
    slow.pieceDelayMs = 30;
    server.route("/setup", Server::reply(slow));

    TWIHttpConnection connection;
    bool ownHandlerCalled = false;
    // Set before the call so the test can tell whether the dialog replaces this handler only while
    // the work runs.
    connection.OnProgress = [&](TWIProgressInfo &) { ownHandlerCalled = true; };
    QWidget owner;
    QWidget focusTarget;
    TProgressWatch watch;
    watch.owner = &owner;
    QByteArray body;
    QString message = QStringLiteral("untouched");
    DoHTTPProgress(&connection, &owner, &focusTarget, [&](TfrmHTTPProgress *) {
        connection.Post("A", Url(server, "/setup"));
        if (connection.StatusCodeGet() == 200)
            body = connection.ResponseRead(0, 1 << 20);
    }, QStringLiteral("Setup"), true, true, message);

    // A successful run clears the message.
    EXPECT_EQ(message, QString());
    EXPECT_EQ(body, slow.body);
    EXPECT_TRUE(watch.captions.contains(QStringLiteral("Sending: Setup"))) << watch.captions.join(" | ").toStdString();
    // The caption moves from sending to receiving, in that order.
    EXPECT_GT(watch.captions.indexOf(QStringLiteral("Receiving: Setup")),
              watch.captions.indexOf(QStringLiteral("Sending: Setup")));
    EXPECT_TRUE(watch.totals.contains(QStringLiteral("65,536")));
    // Some figure between none and all was on screen while the body came in.
    const bool midway = std::any_of(watch.currents.begin(), watch.currents.end(), [](const QString &text) {
        const int value = QLocale().toInt(text);
        return value > 0 && value < 64 * 1024;
    });
    EXPECT_TRUE(midway) << watch.currents.join(" | ").toStdString();
    // The owner stays disabled all through the dialog and is enabled again afterwards.
    EXPECT_FALSE(watch.ownerEnabledSeen);
    EXPECT_TRUE(owner.isEnabled());
    // The body went out chunked; the connection's own handler and setting are back.
    ASSERT_EQ(server.requests().size(), 1);
    // The single chunk of size 1 is the one-byte body "A".
    EXPECT_EQ(server.requests().at(0).chunkSizes, QList<int>({1}));
    EXPECT_FALSE(connection.Chunked);
    // The connection's own handler was not called during the work, yet a later request outside the
    // dialog calls it.
    EXPECT_FALSE(ownHandlerCalled);
    connection.Get(Url(server, "/setup"));
    EXPECT_TRUE(ownHandlerCalled);
}

TEST_F(TfrmHTTPProgressTest, CancelEndsAStalledTransferAtOnce)
{
    Server server;
    server.route("/stall-head", [](Server::Exchange &exchange) { exchange.stall(); });
    Server::Reply stalledBody(200, QByteArray(1000, 'b'));
    stalledBody.stallAfterHead = true;
    server.route("/stall-body", Server::reply(stalledBody));

    // The stall comes before the response head on one path and after it on the other; both must
    // end through cancel.
    for (const char *path : {"/stall-head", "/stall-body"}) {
        SCOPED_TRACE(path);
        const int requestsBefore = int(server.requests().size());
        TWIHttpConnection connection;
        // A long timeout, so only the cancel can end the request within the 1000 ms the test
        // allows.
        connection.TimeOut = 60;
        QElapsedTimer sinceCancel;
        TProgressWatch watch([&](TfrmHTTPProgress *dialog) {
            // Clicks Cancel once, as soon as the server has seen this path's request, and starts
            // the clock at that moment.
            if (!sinceCancel.isValid() && server.requests().size() > requestsBefore) {
                sinceCancel.start();
                dialog->btnCancel->click();
            }
        });
        QString message;
        DoHTTPProgress(&connection, nullptr, nullptr, [&](TfrmHTTPProgress *) {
            connection.Get(Url(server, path));
            connection.StatusCodeGet();
            connection.ResponseRead();
        }, QString(), true, true, message);
        ASSERT_TRUE(sinceCancel.isValid());
        EXPECT_LT(sinceCancel.elapsed(), 1000);
        EXPECT_EQ(message, QStringLiteral("Operation aborted"));
    }
}

TEST_F(TfrmHTTPProgressTest, CancelBeforeARequestOpensAbortsIt)
{
    Server server;
    server.route("/setup", Server::reply({200, "body"}));
    TWIHttpConnection connection;
    std::atomic<bool> cancelled{false};
    TProgressWatch watch([&](TfrmHTTPProgress *dialog) {
        if (!cancelled) {
            dialog->reject();
            cancelled = true;
        }
    });
    QString message;
    DoHTTPProgress(&connection, nullptr, nullptr, [&](TfrmHTTPProgress *) {
        // The work waits on the flag until the poll has rejected the dialog, so its Get starts
        // only after cancelling.
        while (!cancelled)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        connection.Get(Url(server, "/setup"));
    }, QString(), true, true, message);
    EXPECT_EQ(message, QStringLiteral("Operation aborted"));
    // The request was aborted before it reached the server.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(TfrmHTTPProgressTest, MessageTellsHowTheWorkEnded)
{
    struct Case
    {
        const char *name;
        std::function<void(TWIHttpConnection &connection)> work;
        QString expected;
    };
    Server server;
    server.route("/ok", Server::reply({200, "fine"}));
    // Success leaves an empty message, and an exception from the work gives its own text. A
    // failing request gives the open-request text followed by WinInetErrorText for the unsupported
    // protocol.
    const Case cases[] = {
        {"the work ran through", [&](TWIHttpConnection &c) { c.Get(Url(server, "/ok")); }, QString()},
        {"the work's own failure",
         [](TWIHttpConnection &) { throw Exception(QStringLiteral("Can't download setup file")); },
         QStringLiteral("Can't download setup file")},
        {"a request that fails", [](TWIHttpConnection &c) { c.Get(QStringLiteral("ftp://127.0.0.1/setup")); },
         QStringLiteral("Error opening HTTP request to ftp://127.0.0.1/setup. ")
             + WinInetErrorText(HttpRequest::UnsupportedProtocol)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWIHttpConnection connection;
        QString message = QStringLiteral("untouched");
        DoHTTPProgress(&connection, nullptr, nullptr, [&](TfrmHTTPProgress *) { c.work(connection); }, QString(), true,
                       true, message);
        EXPECT_EQ(message, c.expected);
    }

    TWIHttpConnection connection;
    QString message;
    // A null work procedure throws instead of showing the dialog.
    EXPECT_EQ(ErrorOf([&] { DoHTTPProgress(&connection, nullptr, nullptr, nullptr, QString(), true, true, message); }),
              QStringLiteral("DoHTTPProgress(): AExecuteProc is not assigned"));
}

TEST_F(TfrmHTTPProgressTest, WithoutCancellingTheWorkRunsToItsEnd)
{
    Server server;
    Server::Reply slow(200, QByteArray(8192, 's'));
    slow.pieceSize = 1024;
    slow.pieceDelayMs = 20;
    server.route("/setup", Server::reply(slow));
    TWIHttpConnection connection;
    bool panelShown = true;
    // Tries to cancel on every sample and records whether the bottom panel is visible.
    TProgressWatch watch([&](TfrmHTTPProgress *dialog) {
        panelShown = dialog->pnlBottom->isVisible();
        dialog->reject();
        dialog->close();
    });
    TfrmHTTPProgress dialog;
    dialog.ExecuteProc = [&](TfrmHTTPProgress *) {
        connection.Get(Url(server, "/setup"));
        connection.ResponseRead();
    };
    QString message = QStringLiteral("untouched");
    // Called with its third argument false, the dialog ignores reject and close, so the work runs
    // to its end and the message comes back empty.
    dialog.Execute(&connection, nullptr, false, true, true, QString(), nullptr, message);
    EXPECT_EQ(message, QString());
    EXPECT_FALSE(panelShown);
}
