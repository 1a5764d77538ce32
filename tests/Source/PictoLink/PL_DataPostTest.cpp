/*
 * Tests the threads that answer remote-access data commands by posting a serialized response to
 * the service as an "S=c2" request. Each thread takes a token, an event id and a raw request
 * block, loads the request, lets its Handler fill the response and posts it to the fake service.
 * The fixture sends logs into a folder made for the test and points the service host at the fake.
 * On teardown it checks that the token never reached the CommandListener logs. Tests run threads
 * to completion under a deadlock guard, then inspect the fake's recorded requests and the log
 * text.
 */
#include "Source/PictoLink/PL_DataPost.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "Source/PictoLink/PL_CommandListener.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/EventServing.h"
#include "tests/support/EventWait.h"
#include "tests/support/FakeRemoteAccessService.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using Channel = FakeRemoteAccessService::Channel;

// The secret whose absence from the logs is checked; it matters here only as a string to search
// for.
const QString token = QStringLiteral("fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210");

class PL_DataPostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Program logs go below this folder, and LogText later reads its Logs subfolder.
        m_folder = TestEnvironment::newFolder(QStringLiteral("posts"));
        LogProgramFileSet(m_folder + QStringLiteral("/Kivo"));
        // Every post built during the test targets the fake service's HTTP host.
        ServiceHostSet(m_service.httpHost());
    }
    void TearDown() override
    {
        // Runs after every test, failing ones included, so any path that logs the token is caught.
        EXPECT_FALSE(LogText(QStringLiteral("CommandListener")).contains(token)) << "the token reached a log";
        // Clears the program file set so logging stops writing under this test's folder.
        LogProgramFileSet(QString());
    }

    QString LogText(const QString &prefix) const
    {
        // Joins the log files of this test's folder that match the prefix, such as
        // "CommandListenerError".
        return LogFilesText(m_folder + QStringLiteral("/Logs"), prefix);
    }

    static void Run(TThread &thread)
    {
        // If Start or WaitFor hangs past the guard's limit of 20, the guard reports "post thread"
        // instead of the test hanging.
        DeadlockGuard guard(20, "post thread");
        thread.Start();
        thread.WaitFor();
    }

    QString m_folder;
    FakeRemoteAccessService m_service;
};

// Every ".log" file below the sandbox, joined.
QString AllLogsText()
{
    QString text;
    // Waits for pending log writes first, so the files are read complete.
    LogWritesWait(60000);
    // Walks the whole sandbox root rather than one test's folder, so logs written anywhere in the
    // run are searched.
    QDirIterator it(TestEnvironment::root(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromLatin1(file.readAll());
    }
    return text;
}

// One data command as the service sends it and the answer expected back.
struct TDataCase
{
    // Command code the fake sends on the channel.
    quint32 code;
    // Sent as a text line after the code; it comes back as the post's eid value.
    int eventId;
    // Block sent after the event id; empty for commands that carry no request.
    QByteArray request;
    // Exact bytes the matching post's body must hold.
    QByteArray response;
};

} // namespace

TEST_F(PL_DataPostTest, EveryDataCommandIsAnsweredByItsPost)
{
    TPL_CameraImageRequest imageRequest;
    imageRequest.CameraIndex = QStringLiteral("3");
    imageRequest.MoveForward = true;
    TPL_EmailAlertImageRequest alertRequest;
    alertRequest.FLP = QStringLiteral("scrambled-path");
    TPL_EmailAlertSettingsSaveRequest saveRequest;
    saveRequest.EmailAddress = QStringLiteral("owner@example.com");
    saveRequest.Enabled = true;

    // The answers the handlers below give, built here the same way.
    TPL_CamerasInfoResponse cameras;
    auto *info = new TPL_CameraInfo;
    info->CameraIndex = QStringLiteral("1");
    info->CameraName = QStringLiteral("Door");
    cameras.CameraInfoAdd(info);
    cameras.CameraImageResponseGet()->ContentGiven = true;
    TPL_CameraImageResponse image;
    image.CameraName = QStringLiteral("camera 3 forward");
    image.ContentGiven = true;
    image.FLP_Content = QByteArray("\xFF\xD8jpeg\x00\xFF\xD9", 9);
    TPL_CameraImageResponse alertImage;
    alertImage.FLP = QStringLiteral("scrambled-path");
    alertImage.ContentGiven = true;
    alertImage.FLP_Content = "alert";
    TPL_EmailAlertSettingsResponse settings;
    settings.EmailAddress = QStringLiteral("owner@example.com");
    settings.Enabled = true;
    TPL_StatusResponse status;
    status.Executed = true;

    // Each expected response is built from the same values the handlers below write, so their
    // serialized bytes must match exactly.
    const QList<TDataCase> cases = {
        // Only the low byte of the code names the command.
        {0x0102, 11, QByteArray(), cameras.SaveTo()},
        {plcCameraImage, 12, imageRequest.SaveTo(), image.SaveTo()},
        {plcEmailAlertImage, 13, alertRequest.SaveTo(), alertImage.SaveTo()},
        {plcEmailAlertSettingsLoad, 14, QByteArray(), settings.SaveTo()},
        {plcEmailAlertSettingsSave, 15, saveRequest.SaveTo(), status.SaveTo()},
    };
    // A copy: the channel's thread may still walk it after the test has returned.
    m_service.script([cases](Channel &channel) {
        for (const TDataCase &c : cases) {
            // Each command goes out as code, then event id line, then request block, in that
            // order.
            channel.command(c.code);
            channel.line(QByteArray::number(c.eventId));
            channel.block(c.request);
        }
        // After the five commands the channel is held rather than closed.
        channel.hold();
    });

    // The listener connects to the fake's channel port on loopback, using the token.
    TPL_CommandListener listener(token, m_service.channelPort(), QStringLiteral("127.0.0.1"));
    listener.OnCamerasInfo = [](TPL_CamerasInfoResponse &response) {
        auto *camera = new TPL_CameraInfo;
        camera->CameraIndex = QStringLiteral("1");
        camera->CameraName = QStringLiteral("Door");
        response.CameraInfoAdd(camera);
        response.CameraImageResponseGet()->ContentGiven = true;
        // An empty pointer leaves nothing to a worker, so the response is posted as the handler
        // filled it.
        return TPL_DataFillLaterPtr();
    };
    listener.OnCameraImageInfo = [](TPL_CameraImageRequest &request, TPL_CameraImageResponse &response) {
        response.CameraName = QStringLiteral("camera %1 %2").arg(request.CameraIndex, request.MoveForward ? "forward" : "back");
        response.ContentGiven = true;
        response.FLP_Content = QByteArray("\xFF\xD8jpeg\x00\xFF\xD9", 9);
        return TPL_DataFillLaterPtr();
    };
    listener.OnEmailAlertImage = [](TPL_EmailAlertImageRequest &request, TPL_CameraImageResponse &response) {
        response.FLP = request.FLP;
        response.ContentGiven = true;
        response.FLP_Content = "alert";
        return TPL_DataFillLaterPtr();
    };
    // The load and save handlers return nothing, unlike the three above.
    listener.OnEmailAlertSettingsLoad = [](TPL_EmailAlertSettingsResponse &response) {
        response.EmailAddress = QStringLiteral("owner@example.com");
        response.Enabled = true;
    };
    listener.OnEmailAlertSettingsSave = [](TPL_EmailAlertSettingsSaveRequest &request, TPL_StatusResponse &response) {
        // Both conditions hold for case 15, so Executed is true, matching status.
        response.Executed = request.Enabled && request.EmailAddress == QStringLiteral("owner@example.com");
    };
    listener.Start();
    // Waits for at least five c2 posts; their order is not assumed, so each case is found below by
    // its query.
    ASSERT_TRUE(EventWait::Until([&] { return m_service.requests("c2").size() >= cases.size(); }));
    const auto posts = m_service.requests("c2");
    for (const TDataCase &c : cases) {
        // For event 12 this is "S=c2&QSO=1&name=" plus the token plus "&eid=12".
        const QByteArray query = "S=c2&QSO=1&name=" + token.toLatin1() + "&eid=" + QByteArray::number(c.eventId);
        const auto post = std::find_if(posts.begin(), posts.end(), [&](const auto &r) { return r.query == query; });
        ASSERT_NE(post, posts.end()) << c.eventId;
        EXPECT_EQ(post->method, "POST") << c.eventId;
        // Compared as hex so a mismatch prints readable bytes.
        EXPECT_EQ(post->body.toHex(), c.response.toHex()) << c.eventId;
    }
}

TEST_F(PL_DataPostTest, RequestThatDoesNotLoadIsLoggedAndNotPosted)
{
    // The two-byte block is expected to fail loading as a camera image request.
    TPL_DataPostThread_CameraImageInfo thread(token, 5, "\x01\x02");
    bool handled = false;
    thread.Handler = [&](TPL_CameraImageRequest &, TPL_CameraImageResponse &) {
        handled = true;
        return TPL_DataFillLaterPtr();
    };
    Run(thread);
    // A request that fails to load never reaches the handler.
    EXPECT_FALSE(handled);
    EXPECT_TRUE(m_service.requests("c2").isEmpty());
    // One record; the loading error's own text may span lines.
    const QString errors = LogText(QStringLiteral("CommandListenerError"));
    // The class name is counted once, so the error stays one record even when its text spans
    // lines.
    EXPECT_EQ(errors.count(QStringLiteral("TPL_DataPostThread_CameraImageInfo: ")), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral(": TPL_DataPostThread_CameraImageInfo: Failed to load request: ")));
}

TEST_F(PL_DataPostTest, WithoutHandlerTheDefaultResponseIsPosted)
{
    // An empty block still loads for this kind, and with no Handler set the default status
    // response is posted.
    TPL_DataPostThread_EmailAlertSettingsSave thread(token, 6, QByteArray());
    EXPECT_NO_THROW(thread.RequestGet());
    Run(thread);
    const auto posts = m_service.requests("c2");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.at(0).body, TPL_StatusResponse().SaveTo());
    // In the logged URL every query value is masked as ***, so the token cannot appear there.
    EXPECT_TRUE(LogText(QStringLiteral("CommandListenerInfo"))
                    .contains(QStringLiteral("Posting data for event 6 and command 6 to URL http://%1/default.asp?S=***&QSO=***&name=***&eid=***")
                                  .arg(m_service.httpHost())));
}

TEST_F(PL_DataPostTest, KindWithoutRequestRefusesRequestGet)
{
    // This kind has no request, so RequestGet throws while ResponseGet still returns an object.
    TPL_DataPostThread_CamerasInfo thread(token, 1, QByteArray());
    EXPECT_THROW(thread.RequestGet(), Exception);
    EXPECT_NE(thread.ResponseGet(), nullptr);
}

TEST_F(PL_DataPostTest, NonOkAnswerIsLoggedAsFailure)
{
    // Every post answered by the fake from here on gets status 500.
    m_service.postStatusSet(500);
    TPL_DataPostThread_EmailAlertSettingsLoad post(token, 9, QByteArray());
    Run(post);
    // The close request is posted as "S=c3" with the given pair appended as why=exit.
    TPL_ClientConnectionCloseRequestThread close(token, {QStringLiteral("why"), QStringLiteral("exit")});
    Run(close);
    const QString errors = LogText(QStringLiteral("CommandListenerError"));
    EXPECT_TRUE(errors.contains(QStringLiteral("TPL_DataPostThread_EmailAlertSettingsLoad: Posting data for event 9 failed: HTTP status 500")));
    EXPECT_TRUE(errors.contains(QStringLiteral("TPL_ClientConnectionCloseRequestThread: Close request failed: HTTP status 500")));
    ASSERT_EQ(m_service.requests("c3").size(), 1);
    // The close query carries only name and the given pair, with no QSO or eid.
    EXPECT_EQ(m_service.requests("c3").at(0).query, "S=c3&name=" + token.toLatin1() + "&why=exit");
}

TEST_F(PL_DataPostTest, UnreachableServiceLeavesNoTokenOrSessionIdInAnyLog)
{
    // A second secret, passed as the token of one of the two posts below.
    const QString sessionId = QStringLiteral("5e55i0n-1d-0f-th3-cl13nt");
    const int port = FakeRemoteAccessService::closedPort();
    // Sends to this port fail, so each post logs a send error.
    ServiceHostSet(QStringLiteral("127.0.0.1:%1").arg(port));
    // Each secret posts once, so exactly two send errors are expected.
    for (const QString &secret : {token, sessionId}) {
        TPL_DataPostThread_CamerasInfo post(secret, 8, QByteArray());
        Run(post);
    }
    const QString logs = AllLogsText();
    EXPECT_EQ(LogText(QStringLiteral("CommandListenerError"))
                  .count(QStringLiteral("TPL_DataPostThread_CamerasInfo: Error sending HTTP request to "
                                        "http://127.0.0.1:%1/default.asp?S=***&QSO=***&name=***&eid=***. ")
                             .arg(port)),
              2)
        << logs.toStdString();
    // Searches every log under the root, beyond the teardown's CommandListener check.
    EXPECT_FALSE(logs.contains(token));
    EXPECT_FALSE(logs.contains(sessionId));
}

// A handler may leave part of its answer to a worker: the post waits for it and posts it; without it
// the fallback is posted, once the bound passes, at once when the worker gives none (the footage
// was not asked) or when terminated, and the log says which.
TEST_F(PL_DataPostTest, APartLeftToAWorkerIsPostedWhenItComesElseTheFallback)
{
    // Builds a fill function that sets CameraName; fills receive the base response type, hence the
    // cast.
    const auto named = [](const QString &name) {
        return [name](TPL_DataResponse &response) {
            static_cast<TPL_CameraImageResponse &>(response).CameraName = name;
        };
    };
    // Answers calls Done with a fill, GivesNone calls Done with nullptr, and Silent never calls
    // Done.
    enum TWorker { Answers, GivesNone, Silent };
    const struct
    {
        const char *what;
        // The wait bound given to TPL_DataFillLater; only the 200 ms case is expected to reach it.
        int boundMs;
        TWorker worker;
        bool terminate;
        const char *camera;
        // The error logged, %1 the event.
        const char *logged;
    } cases[] = {
        {"answered", 120000, Answers, false, "found", nullptr},
        {"not answered", 200, Silent, false, "fallback", "The footage did not answer event %1 within 200 ms: answered without it"},
        {"not asked", 120000, GivesNone, false, "fallback", "The footage is not answering: event %1 answered without it"},
        {"terminated while waiting", 120000, Silent, true, "fallback",
         "Event %1 answered without the footage: remote access is stopping"},
    };
    // Ids 11 to 14, one per case, so searching the log for "event N" isolates a case.
    int eventId = 10;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ++eventId;
        // Taken before the run so mid() below keeps only this case's log text.
        const QString errorsBefore = LogText(QStringLiteral("CommandListenerError"));
        TPL_DataPostThread_CameraImageInfo thread(token, eventId, QByteArray());
        bool handled = false;
        thread.Handler = [&](TPL_CameraImageRequest &, TPL_CameraImageResponse &) {
            // The fallback fill is what gets posted whenever the worker's part does not come.
            auto later = std::make_shared<TPL_DataFillLater>(c.boundMs, named(QStringLiteral("fallback")));
            if (c.worker == Answers)
                later->Done(named(QStringLiteral("found")));
            else if (c.worker == GivesNone)
                later->Done(nullptr);
            handled = true;
            return later;
        };
        DeadlockGuard guard(20, "post thread");
        thread.Start();
        if (c.terminate) {
            // Terminates only once the handler has run, so the thread is already waiting on the
            // worker.
            ASSERT_TRUE(EventServing::ServeUntil([&] { return handled; }));
            thread.Terminate();
        }
        thread.WaitFor();

        const auto posts = m_service.requests("c2");
        ASSERT_FALSE(posts.isEmpty());
        TPL_CameraImageResponse expected;
        expected.CameraName = QString::fromLatin1(c.camera);
        // The newest c2 post is compared with a response holding only the expected camera name.
        EXPECT_EQ(posts.last().body, expected.SaveTo());
        const QString errors = LogText(QStringLiteral("CommandListenerError")).mid(errorsBefore.size());
        if (c.logged)
            EXPECT_TRUE(errors.contains(QString::fromLatin1(c.logged).arg(eventId))) << errors.toStdString();
        else
            EXPECT_FALSE(errors.contains(QStringLiteral("event %1").arg(eventId))) << errors.toStdString();
        // Only a wait that reached the bound says so.
        EXPECT_EQ(errors.contains(QStringLiteral("did not answer")), c.worker == Silent && !c.terminate)
            << errors.toStdString();
    }
}
