/*
 * Checks the alert mailer. Each test builds a sender over a fresh footage folder and fresh
 * settings, moves a clock the test owns, feeds saved snapshots in, and inspects what reached
 * either a fake SMTP component or a local SMTP sink. The fixture registers FakeSmtp under the SMTP
 * component ID, so sends made on sender threads record into the shared FakeOutbox through
 * g_outbox; tests that call SV_EmailRegister check a real SmtpSink instead. Sends are
 * asynchronous, so every check of sent mail first waits until no mail is in flight. The plain TEST
 * cases cover settings reload, password storage, validation texts, alert links and the snapshot
 * ring buffer.
 */
#include "Source/Alerts/SV_Email.h"

#include "Platform/Mail/SmtpMail.h"
#include "Source/Base/SV_Logger.h"
#include "Source/Footage/SV_Catalogue.h"
#include "tests/support/DeadlockGuard.h"
#include "tests/support/FootageTree.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/TestEnvironment.h"
#include "xuLib/Common/ComObjExt.h"
#include "xuLib/Common/CryptExt.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// The bytes written into every snapshot file; the first test compares the received attachment
// against them byte for byte.
const QByteArray TinyJpeg = QByteArray::fromHex("FFD8FFE000104A46494600010100000100010000FFD9") + QByteArray(200, '\x11');
// Clock values count days here: a day has 1440 minutes, and the tests step one second with 1.0 /
// 86400.0.
constexpr TDateTime Minute = 1.0 / 1440.0;
// 2024-01-31 07:05:00.
const TDateTime Start = DateTimeEncode(QDate(2024, 1, 31), QTime(7, 5));

// What the fake component was asked to send.
struct SentMail
{
    // Host through password are copied from the component's server settings at the moment Send
    // runs; the rest come from its message.
    QString host;
    int port = 0;
    // 0 when no login is required and 1 when it is, as
    // ComponentGetsServerLoginAndLiteralTestMessage expects.
    int authenticationType = 0;
    QString userName;
    QString password;
    QString from;
    QString contentType;
    QString recipients;
    QString subject;
    QString body;
    // File paths as the message lists them, not file contents.
    QStringList attachments;
};

// Shared by the test and the fake components made on sender threads.
struct FakeOutbox
{
    // Guards every other field; Send records while holding it, so the test must lock it before
    // reading sent.
    std::mutex lock;
    // Notified both when a Send reaches the gate and when release clears held; Send and
    // waitForWaiting both wait on it.
    std::condition_variable changed;
    std::vector<SentMail> sent;
    QString failure;     // non-empty: Send raises this text
    bool held = false;   // Send waits while set
    int waiting = 0;     // Sends waiting at the gate

    // Opens the gate for every parked Send. TearDown calls it so no sender thread stays blocked on
    // the outbox.
    void release()
    {
        std::lock_guard guard(lock);
        held = false;
        changed.notify_all();
    }
    // Blocks until at least count Sends are parked at the gate, so the test knows those mails are
    // in flight before it checks or adds more. Meaningful only while held is set, since otherwise
    // each Send leaves the gate at once.
    void waitForWaiting(int count)
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return waiting >= count; });
    }
};

// Set by SetUp and cleared by TearDown; FakeSmtp instances are made by the component factory on
// sender threads and reach the test's outbox only through this pointer.
FakeOutbox *g_outbox = nullptr;

// Never connects anywhere: it records what it was asked to send and can be told to fail.
class FakeSmtp : public TSmtpComponent
{
public:
    // Parks at the gate, waits for held to clear, then records server settings and message under
    // the lock. The mail is recorded before the failure is thrown, so a failing send still counts
    // in sent, which FailedMailHoldsOffTheNextOneLikeASentOne relies on.
    void Send() override
    {
        std::unique_lock guard(g_outbox->lock);
        ++g_outbox->waiting;
        g_outbox->changed.notify_all();
        // The wait drops the lock while parked, letting the test and other Sends go on.
        g_outbox->changed.wait(guard, [] { return !g_outbox->held; });
        --g_outbox->waiting;
        const TSmtpMessage &m = Message();
        g_outbox->sent.push_back({Host, Port, AuthenticationType, UserName, Password, m.From, m.ContentType,
                                  m.Recipients, m.Subject, m.Body, m.Attachments()});
        if (!g_outbox->failure.isEmpty())
            throw ESmtpError(g_outbox->failure);
    }
};

// The text with each link's scrambled path (random padding) replaced by the path it carries.
std::string linksUnscrambled(const QString &text)
{
    // Matching runs over the untouched text while replacements go into the copy.
    QString result = text;
    const QRegularExpression shflp(QStringLiteral("shflp=([0-9A-Z]+)"));
    for (auto it = shflp.globalMatch(text); it.hasNext();) {
        const QString value = it.next().captured(1);
        // Every occurrence of the value is swapped for its decoded path in brackets, so
        // shflp=<code> becomes shflp=[folder/file.jpg]. Bodies from two separate link builds can
        // only be compared after this step.
        result.replace(value, u'[' + Decrypt_Fmt2FromCode32(value) + u']');
    }
    // Returned as std::string so a failed gtest comparison prints the whole text.
    return result.toStdString();
}

// Writes TinyJpeg where the footage layout keeps snapshots: day, hour and minute folders below
// root, with the file named by the three-digit camera number and the capture time to the
// millisecond. Camera 7 at 07:05 gives <root>/yyyyMMdd/07/05/007-yyyyMMdd070500000.jpg.
QString snapshotWrite(const QString &root, int camera, TDateTime time)
{
    const QDateTime at = DateTimeToQDateTime(time);
    const QString folder = QDir(root).filePath(at.toString(QStringLiteral("yyyyMMdd/HH/mm")));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(
        QStringLiteral("%1-%2.jpg").arg(camera, 3, 10, QChar(u'0')).arg(at.toString(QStringLiteral("yyyyMMddHHmmsszzz"))));
    QFile file(path);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void; the path is returned even when the open fails.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(TinyJpeg);
    return path;
}

// A sender over a fresh store with a clock the test moves, and the fake component registered.
class EmailSenderTest : public ::testing::Test
{
protected:
    // Order matters: g_outbox and the factory are in place before any send, and the settings are
    // written before the sender constructor, which reads them (see the reload in
    // SettingsAndEnabledChange).
    void SetUp() override
    {
        g_outbox = &outbox;
        ComponentRegister(SV_SmtpComponentID, [] { return std::make_unique<FakeSmtp>(); });
        root = TestEnvironment::newFolder(QStringLiteral("footage"));
        programFolder = TestEnvironment::newFolder(QStringLiteral("program"));
        LogProgramFileSet(programFolder + QStringLiteral("/Kivo"));
        settings.WriteString(SV_EmailAlerts::Section, SV_EmailAlerts::SMTPHost, QStringLiteral("mail.home.test"));
        settings.WriteString(SV_EmailAlerts::Section, SV_EmailAlerts::MsgRcptAddress, QStringLiteral("owner@home.test"));
        settings.WriteString(SV_EmailAlerts::Section, SV_EmailAlerts::MsgFrom, QStringLiteral("kivo@home.test"));
        settings.WriteBool(SV_EmailAlerts::Section, SV_EmailAlerts::Enabled, true);
        // The sender's clock is this lambda, so tests move time only by changing now.
        sender = std::make_unique<TSV_EmailSender>(&settings, [this] { return now.load(); });
    }

    // Opens the gate before destroying the sender so no sender thread stays parked, and clears
    // g_outbox only once the sender is gone.
    void TearDown() override
    {
        outbox.release();
        sender.reset();
        g_outbox = nullptr;
    }

    // Saves a snapshot of the camera at the current clock time and runs the alert decision.
    TSV_SavedSnapshot saved(int camera, bool marked, const QString &name = QStringLiteral("Back door"))
    {
        // Filled the way a saved snapshot reaches the sender, which then decides whether this
        // frame alerts.
        TSV_SavedSnapshot snapshot;
        snapshot.CameraNumber = camera;
        // A callable rather than a string, so the name is produced only when asked for.
        snapshot.CameraName = [name] { return name; };
        snapshot.FootageRoot = root;
        // Capture time and file name both follow the clock, so advancing now between calls gives
        // distinct files.
        snapshot.CaptureTime = now;
        snapshot.FilePath = snapshotWrite(root, camera, now);
        snapshot.EmailAlertMarked = marked;
        // Returns after the decision; any mail goes out asynchronously, so callers then wait with
        // sentMails or waitForMails.
        sender->SnapshotSaved(snapshot);
        return snapshot;
    }

    void waitForMails()
    {
        DeadlockGuard guard(60, "mails in flight");
        // Returns once no mail is in flight; the guard, given 60 and a label, watches this wait so
        // a send that never ends is reported under that label.
        sender->InFlightWait();
    }

    // Returns a copy taken under the lock once the sender is idle, so it cannot change while a
    // test inspects it. Each call lists every mail since SetUp, which is why tests compare growing
    // counts.
    std::vector<SentMail> sentMails()
    {
        waitForMails();
        std::lock_guard guard(outbox.lock);
        return outbox.sent;
    }

    // Waits for pending log writes, then reads the EmailSendFailure log named for DateTimeNow
    // rather than the test clock. A missing file reads as empty text, which the first test takes
    // as no failure logged.
    QString failureLog() const
    {
        LogWritesWait(60000);
        const QString name = FileNameDated(QStringLiteral("EmailSendFailure"), DateTimeNow());
        QFile file(LogFolderGet() + name + QStringLiteral(".log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Declared before sender, so it is destroyed after it; TearDown resets sender first anyway.
    FakeOutbox outbox;
    TSV_Settings settings;
    QString root;
    QString programFolder;
    // Starts at Start and moves in day fractions, e.g. now += 10 * Minute.
    std::atomic<TDateTime> now = Start;
    std::unique_ptr<TSV_EmailSender> sender;
};

} // namespace

// Runs a real SMTP exchange with the local sink, so envelope, subject, body and attachment bytes
// are checked as received.
TEST_F(EmailSenderTest, MailsThroughAnSmtpServerWithPlaceholdersFilledAndThePicture)
{
    SmtpSink sink;
    // From here the sink, not FakeOutbox, receives the mail.
    SV_EmailRegister();
    sender->SMTP().HostSet(SmtpSink::host());
    sender->SMTP().PortSet(sink.port());
    // A fixed service page makes the body's link predictable apart from its scrambled part.
    sender->MessageBuilder().ServicePageURLGetterSet([] { return QStringLiteral("http://service.test/default.asp?"); });

    // Camera 7 is keyed as "007" in links and in LastEmailSentGet.
    const TSV_SavedSnapshot snapshot = saved(7, true);
    waitForMails();

    const QList<SmtpSink::Mail> mails = sink.mails();
    ASSERT_EQ(mails.size(), 1);
    const SmtpSink::Mail &mail = mails.at(0);
    const QString stamp = TSV_EmailSender::TimeStampFormat(Start);
    EXPECT_EQ(mail.envelopeRecipients, QStringList{QStringLiteral("owner@home.test")});
    EXPECT_EQ(mail.envelopeFrom, QStringLiteral("kivo@home.test"));
    EXPECT_EQ(mail.header(QStringLiteral("Subject")), QStringLiteral("Kivo Rizi Alert (Back door - %1)").arg(stamp));
    // Built from the data the sender had: camera key, name, file, root, and Start for both times.
    const QString link = sender->MessageBuilder().AlertLinkBuild(
        {QStringLiteral("007"), QStringLiteral("Back door"), snapshot.FilePath, root, Start, Start});
    const QString body = QStringLiteral("Camera Back door has detected a motion on %1\nSnapshot time: %1\n\n%2");
    // Compared after unscrambling, because each link build adds fresh padding.
    EXPECT_EQ(linksUnscrambled(mail.body), linksUnscrambled(body.arg(stamp, link)));
    ASSERT_EQ(mail.attachments.size(), 1);
    EXPECT_EQ(mail.attachments.at(0).fileName, QFileInfo(snapshot.FilePath).fileName());
    EXPECT_EQ(mail.attachments.at(0).contentType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(mail.attachments.at(0).data, TinyJpeg);
    // Records the alert time only after a successful send; the refused-server test expects 0.
    EXPECT_EQ(sender->LastEmailSentGet(QStringLiteral("007")), Start);
    EXPECT_TRUE(failureLog().isEmpty());
}

// Here the catalogue, not the test, stores the picture and tells the sender.
TEST_F(EmailSenderTest, SnapshotSavedByTheCatalogueIsMailedWithItsCameraPathAndTime)
{
    const int camera = settings.CameraIndexGet(QStringLiteral("usb-hall"), 0, true);
    settings.CameraValueWrite(camera, SV_Camera::Name, QStringLiteral("Hall"));
    TSV_Catalogue catalogue(&settings);
    catalogue.RootSet(root);
    catalogue.EmailSenderSet(sender.get());
    const auto save = [&](TDateTime time, bool marked) {
        TSV_Snapshot snapshot(camera, time);
        snapshot.LoadFromVariant(QVariant(FootageTree::tinyJpeg()));
        snapshot.EmailAlertSet(marked);
        TSV_SnapshotImage image(snapshot);
        catalogue.SnapshotSave(&image);
    };

    save(Start - Minute, false);
    // The wait also drains pending sends, so the unmarked save is known to have mailed nothing.
    EXPECT_TRUE(sentMails().empty());
    save(Start, true);

    const std::vector<SentMail> sent = sentMails();
    ASSERT_EQ(sent.size(), 1u);
    const QDateTime taken = FootageTree::at(2024, 1, 31, 7, 5);
    // Asks FootageTree where the catalogue keeps that camera's picture for the minute, so the
    // attachment is checked against the catalogue's own layout.
    const QString path = FootageTree(root).pathOf(camera, taken);
    EXPECT_EQ(sent.at(0).attachments, QStringList{path});
    EXPECT_EQ(sent.at(0).subject,
              QStringLiteral("Kivo Rizi Alert (Hall - %1)").arg(TSV_EmailSender::TimeStampFormat(Start)));
    // The link names the file below the catalogue's root.
    const QString linked = QStringLiteral("shflp=[20240131/07/05/") + FootageTree::fileName(camera, taken) + u']';
    const std::string body = linksUnscrambled(sent.at(0).body);
    EXPECT_NE(body.find(linked.toStdString()), std::string::npos) << body;
    EXPECT_EQ(sender->LastEmailSentGet(CameraNumberToStr(unsigned(camera))), Start);
}

// A catalogue whose camera names come from the test, counting how often one is asked for.
class NamedCatalogue : public TSV_Catalogue
{
public:
    using TSV_Catalogue::TSV_Catalogue;

    // Read on each name request; tests change it to rename the camera.
    QString name = QStringLiteral("Hall");
    int asked = 0;

protected:
    // Replaces the catalogue's namer so every camera name request is counted and answered from
    // name.
    std::unique_ptr<TSV_Catalogue_ImageNamerBase> ImageNamerCreate() override
    {
        struct Namer : TSV_Catalogue_ImageNamerBase
        {
            explicit Namer(NamedCatalogue *catalogue) : TSV_Catalogue_ImageNamerBase(catalogue), owner(catalogue) {}
            QString CameraNameGet(int) override
            {
                ++owner->asked;
                return owner->name;
            }
            // Not owned; points back at the catalogue that created the namer.
            NamedCatalogue *owner;
        };
        return std::make_unique<Namer>(this);
    }
};

// The camera name must be read once, when the alert is mailed: three buffered unmarked frames ask
// for none, and the mail shows the name set after those frames were taken.
TEST_F(EmailSenderTest, ASnapshotWithoutAlertReadsNoNameAndAnAlertCarriesTheNameAfterARename)
{
    const int camera = settings.CameraIndexGet(QStringLiteral("usb-hall"), 0, true);
    NamedCatalogue catalogue(&settings);
    catalogue.RootSet(root);
    catalogue.EmailSenderSet(sender.get());
    // A negative delay mails a buffered snapshot that many saves before the marked one, here two
    // back.
    sender->AlertDelayFrameCountSet(-2);
    const auto save = [&](bool marked) {
        // One second per save, so every frame gets its own file.
        now += 1.0 / 86400.0;
        TSV_Snapshot snapshot(camera, now);
        snapshot.LoadFromVariant(QVariant(FootageTree::tinyJpeg()));
        snapshot.EmailAlertSet(marked);
        TSV_SnapshotImage image(snapshot);
        catalogue.SnapshotSave(&image);
    };

    for (int i = 0; i < 3; ++i)
        save(false);
    EXPECT_EQ(catalogue.asked, 0);
    // Renamed after the buffered snapshot the alert sends was taken.
    catalogue.name = QStringLiteral("Front hall");
    save(true);

    const std::vector<SentMail> sent = sentMails();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent.at(0).subject.startsWith(QStringLiteral("Kivo Rizi Alert (Front hall - ")))
        << sent.at(0).subject.toStdString();
    // Exactly one lookup, made after the rename, although the snapshot sent predates it.
    EXPECT_EQ(catalogue.asked, 1);
}

// Two failures in turn: a port nothing listens on, then a sink that rejects this login. Each must
// leave a failure log entry with non-empty details, and the password must appear in neither.
TEST_F(EmailSenderTest, RefusedServerAndFailedLoginAreLoggedWithoutThePassword)
{
    SmtpSink authSink(SmtpSink::Options::login(QStringLiteral("kivo"), QStringLiteral("right-one")));
    SV_EmailRegister();
    const QString password = QStringLiteral("Pw-never-logged");
    sender->SMTP().HostSet(SmtpSink::host());
    sender->SMTP().AuthRequiredSet(true);
    sender->SMTP().UserSet(QStringLiteral("kivo"));
    sender->SMTP().PasswordSet(password);
    const int ports[] = {SmtpSink::closedPort(), authSink.port()};
    int camera = 1;
    for (const int port : ports) {
        sender->SMTP().PortSet(port);
        // A new camera each round, so the entry can be found by name and the per-camera interval
        // does not suppress the second alert.
        const TSV_SavedSnapshot snapshot = saved(camera, true, QStringLiteral("Camera %1").arg(camera));
        waitForMails();
        // "00%1" gives the three-digit key only while camera stays below 10.
        const QString key = QStringLiteral("00%1").arg(camera);
        EXPECT_FALSE(sender->InFlight(key));
        EXPECT_EQ(sender->LastEmailSentGet(key), 0);
        const QString expectedStart = QStringLiteral("Error sending email to owner@home.test\r\nCamera: Camera %1\r\n"
                                                     "Snapshot: %2\r\nError Details: ")
                                          .arg(camera)
                                          .arg(snapshot.FilePath);
        const QString log = failureLog();
        const qsizetype at = log.indexOf(expectedStart);
        ASSERT_GE(at, 0) << log.toStdString();
        // The line end after "Error Details: " must come later than the text's end, so some detail
        // lies between them; a missing line end gives -1 and fails too.
        EXPECT_GT(log.indexOf(QStringLiteral("\r\n"), at + expectedStart.size()), at + expectedStart.size())
            << "error details are empty";
        ++camera;
    }
    EXPECT_FALSE(failureLog().contains(password));
    EXPECT_TRUE(authSink.mails().isEmpty());
}

// A run of failing alerts shows the cameras whose alerts failed and the latest reason until a mail
// goes through again; its beginning, with the first reason, and its end are logged once each.
TEST_F(EmailSenderTest, AFailingRunIsShownAndLoggedOnceUntilAMailGoesThrough)
{
    // QScopeGuard frees the global logger even when an ASSERT below returns early.
    GlobalLoggerCreate();
    const QScopeGuard loggerFree([] { GlobalLoggerFree(); });
    SmtpSink sink;
    SmtpSink loginSink(SmtpSink::Options::login(QStringLiteral("kivo"), QStringLiteral("right-one")));
    SV_EmailRegister();
    sender->SMTP().HostSet(SmtpSink::host());
    const int closed = SmtpSink::closedPort();
    // One step per camera, each saving one marked snapshot on the given port. Cameras 1 and 2 are
    // refused, 3 fails at the login the sink demands, 4 gets through and clears the run, 5 keeps
    // it clear, and 6 is refused and starts a new run listing only 006.
    const struct
    {
        int port;
        QStringList failing;
    } steps[] = {
        {closed, {"001"}},
        {closed, {"001", "002"}},
        {loginSink.port(), {"001", "002", "003"}},
        {sink.port(), {}},
        {sink.port(), {}},
        {closed, {"006"}},
    };
    QStringList reasons;
    int camera = 1;
    for (const auto &s : steps) {
        SCOPED_TRACE(camera);
        sender->SMTP().PortSet(s.port);
        // Taken before each step: the change count must move exactly when the failing list or the
        // reason changed.
        const quint64 changes = sender->SendStateChangeCountGet();
        const TSV_EmailSender::TSendState before = sender->SendStateGet();
        saved(camera++, true);
        waitForMails();
        const TSV_EmailSender::TSendState state = sender->SendStateGet();
        EXPECT_EQ(state.failingCameras, s.failing);
        EXPECT_EQ(sender->SendStateChangeCountGet() != changes,
                  before.failingCameras != state.failingCameras || before.reason != state.reason);
        reasons.append(state.reason);
    }
    // Refused and rejected-login failures give different reasons, and the state shows the latest.
    EXPECT_NE(reasons[2], reasons[0]);
    // A successful mail empties the reason along with the failing list.
    EXPECT_TRUE(reasons[3].isEmpty());
    ASSERT_TRUE(LogWritesWait(60000));
    QFile file(GlobalLogFileNameGet());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines;
    // Keeps text from "Alert mails" up to the last " (" on each line, dropping what precedes and
    // follows the message.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"))) {
        const qsizetype start = line.indexOf(QStringLiteral("Alert mails"));
        if (start >= 0)
            lines.append(line.mid(start, line.lastIndexOf(QStringLiteral(" (")) - start));
    }
    // Three lines only: the first run's start with its first reason although the reason changed
    // later, one end although two mails went through, and the second run's start.
    EXPECT_EQ(lines, QStringList({QStringLiteral("Alert mails cannot be sent: ") + reasons[0],
                                  QStringLiteral("Alert mails are sent again"),
                                  QStringLiteral("Alert mails cannot be sent: ") + reasons[5]}));
}

// A camera name with line breaks cannot add an entry of its own to the failure log.
TEST_F(EmailSenderTest, FailureLogEntryCannotBeForgedByAName)
{
    SV_EmailRegister();
    sender->SMTP().HostSet(SmtpSink::host());
    sender->SMTP().PortSet(SmtpSink::closedPort());
    // The name holds line breaks followed by text shaped like a failure log entry.
    saved(1, true, QStringLiteral("Hall\r\n2024/01/31 07:05:12: Error sending email to forged@evil.test\r\n"));
    waitForMails();
    const QString log = failureLog();
    // Line breaks are removed from the name, so the shaped text stays on the Camera: line.
    EXPECT_TRUE(log.contains(
        QStringLiteral("\r\nCamera: Hall2024/01/31 07:05:12: Error sending email to forged@evil.test\r\nSnapshot: ")))
        << log.toStdString();
    // Two occurrences: the real entry's header and the text inside the joined name.
    EXPECT_EQ(log.count(QStringLiteral("Error sending email to ")), 2) << log.toStdString();
    // No line may begin with the shaped timestamp, so that text never opens an entry of its own.
    for (const QString &line : log.split(QStringLiteral("\r\n")))
        EXPECT_FALSE(line.startsWith(QStringLiteral("2024/01/31"))) << line.toStdString();
}

TEST_F(EmailSenderTest, MissingComponentIsLoggedWithTheCreationError)
{
    // With no factory registered, creating the component fails and the creation call's error text
    // becomes the details.
    ComponentUnregister(SV_SmtpComponentID);
    saved(1, true);
    waitForMails();
    EXPECT_TRUE(failureLog().contains(QStringLiteral("Error Details: CreateOleObjectEx('QuillMail.SMTP') failed: ")))
        << failureLog().toStdString();
}

// Camera 1's second marked frame comes ten minutes later, past the interval, while its first mail
// is held; only camera 2 joins the gate. The count reaches 2 and camera 1's second alert is
// dropped, not queued.
TEST_F(EmailSenderTest, OneMailInFlightPerCamera)
{
    outbox.held = true;
    saved(1, true);
    outbox.waitForWaiting(1);
    // Ten minutes exceeds the default five-minute interval, so only the in-flight rule can stop
    // this alert.
    now += 10 * Minute;
    saved(1, true);
    saved(2, true);
    outbox.waitForWaiting(2);
    EXPECT_TRUE(sender->InFlight(QStringLiteral("001")));
    EXPECT_TRUE(sender->InFlight(QStringLiteral("002")));
    outbox.release();

    const std::vector<SentMail> sent = sentMails();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sender->InFlight(QStringLiteral("001")));
    // Camera 1 may mail again once its mail has ended.
    now += 10 * Minute;
    saved(1, true);
    // Third mail: once the first ended and the interval passed, camera 1 mails again.
    EXPECT_EQ(sentMails().size(), 3u);
}

// The default interval is five minutes (see SettingsAndEnabledChange); each camera keeps its own.
TEST_F(EmailSenderTest, MinimumIntervalPerCamera)
{
    saved(1, true);
    EXPECT_EQ(sentMails().size(), 1u);
    // One minute on, camera 1 is suppressed while camera 2 mails.
    now += Minute;
    saved(1, true);
    saved(2, true);
    ASSERT_EQ(sentMails().size(), 2u);
    // The second mail is camera 2's, judged by its file name.
    EXPECT_TRUE(sentMails().at(1).attachments.at(0).contains(QStringLiteral("/002-")));
    // Exactly five minutes after the last mail is already allowed.
    now = Start + 5 * Minute;
    saved(1, true);
    EXPECT_EQ(sentMails().size(), 3u);
    EXPECT_EQ(sender->LastEmailSentGet(QStringLiteral("001")), Start + 5 * Minute);

    // Disabled, nothing is mailed however much time passes.
    sender->EnabledSet(false);
    now += 60 * Minute;
    saved(1, true);
    EXPECT_EQ(sentMails().size(), 3u);
}

TEST_F(EmailSenderTest, FailedMailHoldsOffTheNextOneLikeASentOne)
{
    outbox.failure = QStringLiteral("Connection refused");
    saved(1, true);
    EXPECT_EQ(sentMails().size(), 1u);
    // The failed send leaves no sent time, yet the next check shows the attempt still starts the
    // interval.
    EXPECT_EQ(sender->LastEmailSentGet(QStringLiteral("001")), 0);
    now += Minute;
    saved(1, true);
    EXPECT_EQ(sentMails().size(), 1u);
    // AlertAllowed answers the interval question without sending.
    EXPECT_FALSE(sender->AlertAllowed(QStringLiteral("001"), now));
    now = Start + 5 * Minute;
    EXPECT_TRUE(sender->AlertAllowed(QStringLiteral("001"), now));
}

TEST_F(EmailSenderTest, LaterSnapshotIsMailedWithTheFirstMotionTime)
{
    // A positive delay holds the alert for later frames: the marked frame and two more send
    // nothing, and the third frame after the marked one is mailed.
    sender->AlertDelayFrameCountSet(3);
    saved(1, true);
    const TDateTime firstDecision = now;
    for (int frame = 2; frame <= 3; ++frame) {
        now += 1.0 / 86400.0;
        saved(1, false);
    }
    EXPECT_TRUE(sentMails().empty());
    now += 1.0 / 86400.0;
    const TSV_SavedSnapshot fourth = saved(1, false);
    const std::vector<SentMail> sent = sentMails();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.at(0).attachments, QStringList{fourth.FilePath});
    // The subject carries the time of the marked frame, while the body's snapshot time is the
    // mailed frame's.
    EXPECT_TRUE(sent.at(0).subject.endsWith(TSV_EmailSender::TimeStampFormat(firstDecision) + u')'));
    EXPECT_TRUE(sent.at(0).body.contains(QStringLiteral("Snapshot time: ") + TSV_EmailSender::TimeStampFormat(now)));
}

TEST_F(EmailSenderTest, EarlierSnapshotIsTakenFromTheBuffer)
{
    struct Case
    {
        int delay;
        int framesBefore; // unmarked frames saved before the marked one
        int expectedFrame; // 0 = first frame saved
    };
    // Traces: {-2, 4, 2} saves frames 0 to 4 and mails frame 2; {-10, 3, 0} asks further back than
    // the four frames held and gets the oldest; {-1, 15, 14} saves 16 frames, the buffer of 11
    // keeps frames 5 to 15, and one back is 14.
    const Case cases[] = {{-2, 0, 0}, {-2, 4, 2}, {-10, 3, 0}, {-1, 15, 14}};
    // A new camera per case keeps buffers and intervals apart, so the mail count equals the camera
    // number.
    int camera = 1;
    for (const Case &c : cases) {
        sender->AlertDelayFrameCountSet(c.delay);
        QStringList paths;
        for (int frame = 0; frame <= c.framesBefore; ++frame) {
            now += 1.0 / 86400.0;
            paths.append(saved(camera, frame == c.framesBefore).FilePath);
        }
        const std::vector<SentMail> sent = sentMails();
        ASSERT_EQ(int(sent.size()), camera);
        EXPECT_EQ(sent.back().attachments, QStringList{paths.at(c.expectedFrame)}) << "delay " << c.delay;
        // The subject time is the marked frame's, not the picture's.
        EXPECT_TRUE(sent.back().subject.endsWith(TSV_EmailSender::TimeStampFormat(now) + u')'));
        ++camera;
    }
}

TEST_F(EmailSenderTest, ClearedBufferHoldsNoSnapshotOfTheCameraBeforeTheClear)
{
    sender->AlertDelayFrameCountSet(-2);
    QStringList otherCamera;
    for (int frame = 0; frame < 4; ++frame) {
        now += 1.0 / 86400.0;
        saved(1, false);
        otherCamera.append(saved(2, false).FilePath);
    }
    // Clears only camera 1; with nothing older held, its marked frame is mailed itself.
    sender->SnapshotsBufferClear(QStringLiteral("001"));
    now += 1.0 / 86400.0;
    const QString marked = saved(1, true).FilePath;
    ASSERT_EQ(sentMails().size(), 1u);
    // The other camera's buffer is untouched.
    saved(2, true);
    const std::vector<SentMail> sent = sentMails();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.at(0).attachments, QStringList{marked});
    // Camera 2 saved frames 0 to 3 and then its marked frame; two back is index 2.
    EXPECT_EQ(sent.at(1).attachments, QStringList{otherCamera.at(2)});
}

// A reset drops every camera's buffered snapshots and restarts a running delay count, so a mail
// after it never carries a snapshot from before; the frequency limit stays.
TEST_F(EmailSenderTest, AlertStateResetStartsEveryCameraAfresh)
{
    // Without the reset, the second unmarked frame after the marked one would be mailed; the reset
    // drops that pending alert.
    sender->AlertDelayFrameCountSet(2);
    saved(1, true);
    now += 1.0 / 86400.0;
    saved(1, false);
    sender->AlertStateReset();
    now += 1.0 / 86400.0;
    saved(1, false);
    EXPECT_TRUE(sentMails().empty());

    sender->AlertDelayFrameCountSet(-2);
    QStringList paths;
    for (int frame = 0; frame < 3; ++frame) {
        now += 1.0 / 86400.0;
        paths.append(saved(2, false).FilePath);
    }
    // Drops camera 2's three buffered frames, so the mail carries the marked frame.
    sender->AlertStateReset();
    now += 1.0 / 86400.0;
    const QString marked = saved(2, true).FilePath;
    std::vector<SentMail> sent = sentMails();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.at(0).attachments, QStringList{marked});

    // The reset keeps the last sent time, so a marked frame one second later is still suppressed.
    sender->AlertStateReset();
    now += 1.0 / 86400.0;
    saved(2, true);
    EXPECT_EQ(sentMails().size(), 1u);
}

TEST_F(EmailSenderTest, BodyFollowsTheSwitches)
{
    struct Case
    {
        bool text, link, picture;
        QString bodyTemplate;
        bool fileExists;
    };
    // The cases: everything off gives an empty body; unknown tags stay as written; a missing
    // picture file gives a warning line instead of an attachment; link only.
    const Case cases[] = {
        {false, false, false, SV_EmailAlerts::MsgBodyDefault, true},
        {true, false, false, QStringLiteral("No tags <~Unknown~> here"), true},
        {true, false, true, QStringLiteral("Body"), false},
        {false, true, false, QStringLiteral("Body"), true},
    };
    for (const Case &c : cases) {
        sender->MessageBuilder().IncludeTextSet(c.text);
        sender->MessageBuilder().IncludeLinkSet(c.link);
        sender->MessageBuilder().IncludePictureSet(c.picture);
        sender->Message().BodySet(c.bodyTemplate);
        // Sent directly, bypassing the alert decision and interval.
        TSV_EmailMessageData data{QStringLiteral("003"), QStringLiteral("Hall"),
                                  QDir(root).filePath(QStringLiteral("003-20240131070500000.jpg")), root, Start, Start};
        if (c.fileExists) {
            QFile file(data.FilePath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        QString error;
        ASSERT_TRUE(sender->MessageSend(data, error)) << error.toStdString();
        const SentMail mail = sentMails().back();
        QString expected;
        // Text ends with CRLF, while link and warning each begin with one.
        if (c.text)
            expected += c.bodyTemplate + QStringLiteral("\r\n");
        if (c.link)
            expected += QStringLiteral("\r\n") + sender->MessageBuilder().AlertLinkBuild(data);
        if (c.picture && !c.fileExists)
            expected += QStringLiteral("\r\nWARNING: Failed to attach file ") + data.FilePath;
        EXPECT_EQ(linksUnscrambled(mail.body), linksUnscrambled(expected));
        EXPECT_EQ(mail.attachments.size(), c.picture && c.fileExists ? 1 : 0);
        EXPECT_EQ(mail.subject, QStringLiteral("Kivo Rizi Alert (Hall - %1)").arg(TSV_EmailSender::TimeStampFormat(Start)));
        EXPECT_EQ(mail.contentType, QStringLiteral("text/plain"));
        // Removed so the next case without a file really has none.
        QFile::remove(data.FilePath);
    }
}

TEST_F(EmailSenderTest, ComponentGetsServerLoginAndLiteralTestMessage)
{
    sender->SMTP().PortSet(2525);
    QString error;
    // Test messages go out literally: the placeholder in the subject is not filled.
    ASSERT_TRUE(sender->TestMessageSend(QStringLiteral("Notice <~CameraName~>"), QStringLiteral("Plain"), error));
    sender->SMTP().AuthRequiredSet(true);
    sender->SMTP().UserSet(QStringLiteral("kivo"));
    sender->SMTP().PasswordSet(QStringLiteral("pw"));
    ASSERT_TRUE(sender->TestMessageSend(QStringLiteral("Second"), QString(), error));

    const std::vector<SentMail> sent = sentMails();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.at(0).host, QStringLiteral("mail.home.test"));
    EXPECT_EQ(sent.at(0).port, 2525);
    EXPECT_EQ(sent.at(0).authenticationType, 0);
    EXPECT_TRUE(sent.at(0).userName.isEmpty());
    EXPECT_EQ(sent.at(0).subject, QStringLiteral("Notice <~CameraName~>"));
    EXPECT_EQ(sent.at(0).body, QStringLiteral("Plain"));
    EXPECT_EQ(sent.at(0).recipients, QStringLiteral("owner@home.test"));
    EXPECT_EQ(sent.at(0).from, QStringLiteral("kivo@home.test"));
    EXPECT_TRUE(sent.at(0).attachments.isEmpty());
    // Switching on the login turns authentication type 0 into 1 and passes user and password.
    EXPECT_EQ(sent.at(1).authenticationType, 1);
    EXPECT_EQ(sent.at(1).userName, QStringLiteral("kivo"));
    EXPECT_EQ(sent.at(1).password, QStringLiteral("pw"));
}

TEST_F(EmailSenderTest, SettingsAndEnabledChange)
{
    int changes = 0;
    sender->OnEnabledChangeSet([&](TSV_EmailSender *s) {
        EXPECT_EQ(s, sender.get());
        ++changes;
    });
    // Setting the current value fires no callback.
    sender->EnabledSet(true);
    EXPECT_EQ(changes, 0);
    sender->EnabledSet(false);
    EXPECT_EQ(changes, 1);
    // Stored as "0" right away, without a separate save call.
    EXPECT_EQ(settings.ReadString(SV_EmailAlerts::Section, SV_EmailAlerts::Enabled, QString()), QStringLiteral("0"));
    EXPECT_NEAR(sender->MaxFrequency(), 5 * Minute, 1e-8);
    sender->MaxFrequencySet(2 * Minute);
    sender->AlertDelayFrameCountSet(-3);
    sender->Message().SubjectSet(QStringLiteral("S <~CameraName~>"));
    sender->MessageBuilder().IncludeLinkSet(false);

    // A new sender over the same settings reads every changed value back; untouched ones keep
    // their defaults, such as port 25 and picture on.
    TSV_EmailSender reloaded(&settings);
    EXPECT_FALSE(reloaded.Enabled());
    EXPECT_DOUBLE_EQ(reloaded.MaxFrequency(), 2 * Minute);
    EXPECT_EQ(reloaded.AlertDelayFrameCount(), -3);
    EXPECT_EQ(reloaded.Message().Subject(), QStringLiteral("S <~CameraName~>"));
    EXPECT_EQ(reloaded.Message().Body(), SV_EmailAlerts::MsgBodyDefault);
    EXPECT_FALSE(reloaded.MessageBuilder().IncludeLink());
    EXPECT_TRUE(reloaded.MessageBuilder().IncludePicture());
    EXPECT_EQ(reloaded.SMTP().Port(), 25);
}

TEST(TSV_SMTP, PasswordIsStoredScrambled)
{
    TSV_Settings settings;
    TSV_SMTP smtp(&settings);
    smtp.PasswordSet(QStringLiteral("s3cret"));
    const QString stored = settings.ReadString(SV_EmailAlerts::Section, SV_EmailAlerts::SMTPPwd, QString());
    // Fixed length of 64 characters for this password.
    EXPECT_EQ(stored.size(), 64);
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cret")));
    EXPECT_EQ(Decrypt_Fmt2FromHex(stored), QStringLiteral("s3cret"));

    TSV_SMTP loaded(&settings);
    loaded.Load();
    EXPECT_EQ(loaded.Password(), QStringLiteral("s3cret"));
    // Loading writes the password back with fresh padding.
    EXPECT_NE(settings.ReadString(SV_EmailAlerts::Section, SV_EmailAlerts::SMTPPwd, QString()), stored);

    // A value that cannot be unscrambled loads as an empty password.
    settings.WriteString(SV_EmailAlerts::Section, SV_EmailAlerts::SMTPPwd, QStringLiteral("A"));
    loaded.Load();
    EXPECT_TRUE(loaded.Password().isEmpty());
}

TEST(TSV_SMTP, PortCheckAcceptsOnlyTcpPorts)
{
    const struct
    {
        const char *text;
        bool valid;
    } cases[] = {{"1", true}, {"25", true}, {" 587 ", true}, {"65535", true}, {"0", false},
                 {"-25", false}, {"65536", false}, {"4294967321", false}, {"x1", false}, {"", false}};
    for (const auto &c : cases) {
        QString errors;
        EXPECT_EQ(TSV_SMTP::PortCheck(QString::fromLatin1(c.text), errors), c.valid) << c.text;
        EXPECT_EQ(errors, c.valid ? QString() : QStringLiteral("Please specify valid Port\r\n")) << c.text;
    }
    TSV_Settings settings;
    TSV_SMTP smtp(&settings);
    smtp.HostSet(QStringLiteral("mail.test"));
    // PortSet takes 70000; only Validate rejects it.
    smtp.PortSet(70000);
    QString errors;
    EXPECT_FALSE(smtp.Validate(errors));
    EXPECT_EQ(errors, QStringLiteral("Please specify valid Port\r\n"));
}

TEST(TSV_EmailSender, ValidationTexts)
{
    const QString crlf = QStringLiteral("\r\n");
    QString errors;
    EXPECT_TRUE(TSV_EmailSender::SettingsValidate(QStringLiteral("mail.test"), QStringLiteral("25"), errors, true,
                                                  QStringLiteral("S"), QStringLiteral("a@b.test"),
                                                  QStringLiteral("c@d.test"), QStringLiteral("p"), QStringLiteral("u")));
    EXPECT_TRUE(errors.isEmpty());

    // Messages come in a fixed order: recipient, subject, server, port, sender address, login. A
    // host of only spaces counts as missing, and a user without a password still asks for both.
    EXPECT_FALSE(TSV_EmailSender::SettingsValidate(QStringLiteral("  "), QStringLiteral("0"), errors, true, QString(),
                                                   QString(), QStringLiteral("bad"), QString(), QStringLiteral("u")));
    EXPECT_EQ(errors, QStringLiteral("Recipient e-mail address cannot be empty") + crlf +
                          QStringLiteral("Subject cannot be empty") + crlf +
                          QStringLiteral("Please specify valid SMTP Server") + crlf +
                          QStringLiteral("Please specify valid Port") + crlf +
                          QStringLiteral("bad is not valid e-mail address") + crlf +
                          QStringLiteral("Please specify User Name and Password") + crlf);

    errors.clear();
    // With no login required, no login message; the recipient check reports the invalid address
    // first.
    EXPECT_FALSE(TSV_EmailSender::SettingsValidate(QStringLiteral("h"), QStringLiteral("x1"), errors, false,
                                                   QStringLiteral("S"), QStringLiteral("no-at"), QString(), QString(),
                                                   QString()));
    EXPECT_EQ(errors, QStringLiteral("no-at is not valid e-mail address") + crlf +
                          QStringLiteral("Please specify valid Port") + crlf +
                          QStringLiteral("Field \"From\" cannot be empty") + crlf);

    TSV_Settings settings;
    TSV_EmailSender sender(&settings);
    // Fresh settings: each part reports only its own first missing field.
    EXPECT_FALSE(sender.IsValid());
    QString first;
    EXPECT_FALSE(sender.SMTP().Validate(first));
    EXPECT_EQ(first, QStringLiteral("Please specify valid SMTP Server") + crlf);
    first.clear();
    EXPECT_FALSE(sender.Message().Validate(first));
    EXPECT_EQ(first, QStringLiteral("Field \"From\" cannot be empty") + crlf);
    sender.SMTP().HostSet(QStringLiteral("mail.test"));
    sender.Message().FromSet(QStringLiteral("c@d.test"));
    sender.Message().RcptAddressSet(QStringLiteral("a@b.test"));
    EXPECT_TRUE(sender.IsValid());
}

TEST(TSV_MessageBuilder, AlertLinkCarriesTheSnapshotBelowTheRoot)
{
    TSV_Settings settings;
    TSV_MessageBuilder builder(&settings);
    builder.ServicePageURLGetterSet([] { return QStringLiteral("http://service.test/default.asp?"); });
    const QString root = QStringLiteral("/home/owner/Kivo Rizi Footage");
    struct Case
    {
        QString path;
        QString carried;
    };
    // A file below root carries its relative path; files outside root, including one reached
    // through "..", carry only the file name.
    const Case cases[] = {
        {root + QStringLiteral("/20240131/07/05/007-20240131070512345.jpg"),
         QStringLiteral("20240131/07/05/007-20240131070512345.jpg")},
        {QStringLiteral("/home/owner/Pictures/007-20240131070512345.jpg"), QStringLiteral("007-20240131070512345.jpg")},
        {root + QStringLiteral("/../Other/007-20240131070512345.jpg"), QStringLiteral("007-20240131070512345.jpg")},
    };
    for (const Case &c : cases) {
        const QString link = builder.AlertLinkBuild(
            {QStringLiteral("007"), QStringLiteral("Back door"), c.path, root, Start, Start});
        ASSERT_TRUE(link.startsWith(QStringLiteral("http://service.test/default.asp?cind=007&cname=Back+door&shflp=")))
            << link.toStdString();
        EXPECT_TRUE(link.endsWith(QStringLiteral("&S=c8")));
        const QUrlQuery query(QUrl(link).query());
        EXPECT_EQ(Decrypt_Fmt2FromCode32(query.queryItemValue(QStringLiteral("shflp"))), c.carried);
        // No folder above root appears in the link.
        EXPECT_FALSE(link.contains(QStringLiteral("owner")));
    }
}

TEST(TSV_CameraSnapshotsBuffer, KeepsTheLastEleven)
{
    TSV_CameraSnapshotsBuffer buffer;
    for (int i = 0; i < 15; ++i) {
        TSV_EmailMessageData data;
        data.FilePath = QString::number(i);
        buffer.Add(data);
    }
    // Adding 15 keeps the last 11, so the oldest held is the fifth added.
    ASSERT_EQ(buffer.Count(), TSV_CameraSnapshotsBuffer::Capacity);
    EXPECT_EQ(buffer.Item(0).FilePath, QStringLiteral("4"));
    EXPECT_EQ(buffer.Item(10).FilePath, QStringLiteral("14"));
    // An index past the count throws.
    EXPECT_THROW(buffer.Item(11), Exception);

    // After Clear the buffer fills again from the start.
    buffer.Clear();
    EXPECT_EQ(buffer.Count(), 0);
    TSV_EmailMessageData data;
    data.FilePath = QStringLiteral("after");
    buffer.Add(data);
    ASSERT_EQ(buffer.Count(), 1);
    EXPECT_EQ(buffer.Item(0).FilePath, QStringLiteral("after"));
}
