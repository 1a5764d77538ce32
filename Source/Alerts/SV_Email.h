#pragma once

#include "Platform/Threads/Thread.h"
#include "Source/Base/SV_Settings.h"
#include "Source/Footage/SV_Catalogue.h"
#include "xuLib/Common/DateTimeExt.h"
#include "xuLib/Common/KernelObjects.h"

#include <QMutex>
#include <QSet>
#include <QWaitCondition>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

class TSmtpComponent;
class TSmtpMessage;

// The programmatic identifier the SMTP component is created by.
inline const QString SV_SmtpComponentID = QStringLiteral("QuillMail.SMTP");
// Registers the libcurl SMTP component under SV_SmtpComponentID.
void SV_EmailRegister();

// The current time; replaced in tests.
using TSV_Clock = std::function<TDateTime()>;

// The SMTP server settings (section EmailAlerts). The password is kept plain in memory only.
class TSV_SMTP : public TSV_ConfigurableObject
{
public:
    // Scrambled password block: this many bytes, stored as hex text.
    static constexpr int PasswordBufferLength = 32;

    explicit TSV_SMTP(TSV_Settings *settings) : TSV_ConfigurableObject(settings) {}

    void DefaultsLoad() override;
    // Reads every value and writes each back through its setter.
    void Load() override;

    // Each setter writes at every call.
    void HostSet(const QString &value);
    void PortSet(int value);
    void UserSet(const QString &value);
    void PasswordSet(const QString &value);
    void AuthRequiredSet(bool value);

    QString Host() const;
    int Port() const;
    QString User() const;
    QString Password() const;
    bool AuthRequired() const;

    // Stops at the first failing check (host, port, authentication); appends its message to errors.
    bool Validate(QString &errors) const;
    // Host, port, authentication type, and user name and password when required.
    void ComponentSetUp(TSmtpComponent &component) const;

    static bool HostCheck(const QString &host, QString &errors);
    // A TCP port: a whole number from 1 to 65535.
    static bool PortCheck(const QString &portText, QString &errors);
    static bool AuthenticationCheck(bool required, const QString &user, const QString &password, QString &errors);

private:
    mutable QMutex m_lock;
    QString m_host;
    int m_port = SV_EmailAlerts::SMTPPortDefault;
    QString m_user;
    QString m_password;
    bool m_authRequired = SV_EmailAlerts::SMTPAuthRequiredDefault;
};

// The alert message's addresses and templates (section EmailAlerts).
class TSV_Message : public TSV_ConfigurableObject
{
public:
    explicit TSV_Message(TSV_Settings *settings) : TSV_ConfigurableObject(settings) {}

    void DefaultsLoad() override;
    void Load() override;

    // Write when the value changed (case-sensitive); BodySet writes at every call.
    void RcptAddressSet(const QString &value);
    void SubjectSet(const QString &value);
    void BodySet(const QString &value);
    void FromSet(const QString &value);
    void SenderSet(const QString &value);

    QString RcptAddress() const;
    QString Subject() const;
    QString Body() const;
    QString From() const;
    QString Sender() const;

    // Stops at the first failing check (from, recipient, subject); appends its message to errors.
    bool Validate(QString &errors) const;

    static bool FromCheck(const QString &from, QString &errors);
    static bool RecipientCheck(const QString &recipient, QString &errors);
    static bool SubjectCheck(const QString &subject, QString &errors);

private:
    void StringSet(QString &field, const QString &name, const QString &value);

    mutable QMutex m_lock;
    QString m_rcptAddress;
    QString m_subject = SV_EmailAlerts::MsgSubjectDefault;
    QString m_body = SV_EmailAlerts::MsgBodyDefault;
    QString m_from;
    QString m_sender;
};

// One alert's data.
struct TSV_EmailMessageData
{
    // The camera number as three digits.
    QString CameraKey;
    QString CameraName;
    QString FilePath;
    // The footage root the file lies under; the link names the file relative to it.
    QString FootageRoot;
    TDateTime MotionTime = 0;
    TDateTime SnapshotTime = 0;
};

// What goes into a mail besides the subject, and the link to the snapshot (section EmailAlerts).
class TSV_MessageBuilder : public TSV_ConfigurableObject
{
public:
    // The address of the service's page, followed by "?".
    using TServicePageURLGetter = std::function<QString()>;

    explicit TSV_MessageBuilder(TSV_Settings *settings);

    void DefaultsLoad() override;
    void Load() override;

    // Write when changed.
    void IncludeLinkSet(bool value);
    void IncludePictureSet(bool value);
    void IncludeTextSet(bool value);

    bool IncludeLink() const;
    bool IncludePicture() const;
    bool IncludeText() const;

    // Replaces where the service's page is (by default on the vendor's host over plain http).
    void ServicePageURLGetterSet(TServicePageURLGetter getter);

    // The page address with cind, cname, shflp (the snapshot's path below the footage root,
    // scrambled in its 32-symbol form) and S=c8, each URL-encoded.
    QString AlertLinkBuild(const TSV_EmailMessageData &data) const;
    // The snapshot's path as the link carries it: below the root with "/" between names, or the
    // file name alone for a file outside the root.
    static QString LinkPathGet(const TSV_EmailMessageData &data);

private:
    void BoolSet(bool &field, const QString &name, bool value);

    mutable QMutex m_lock;
    bool m_includeLink = SV_EmailAlerts::IncludeDefault;
    bool m_includePicture = SV_EmailAlerts::IncludeDefault;
    bool m_includeText = SV_EmailAlerts::IncludeDefault;
    TServicePageURLGetter m_servicePageURL;
};

// The last snapshots of one camera; adding the twelfth drops the oldest. Slots are reused, so a
// saved snapshot costs no allocation of its own.
class TSV_CameraSnapshotsBuffer
{
public:
    static constexpr int Capacity = 11;

    void Add(const TSV_EmailMessageData &data);
    void Clear();
    int Count() const { return m_count; }
    // 0 is the oldest.
    const TSV_EmailMessageData &Item(int index) const;

private:
    std::array<TSV_EmailMessageData, Capacity> m_items;
    int m_first = 0;
    int m_count = 0;
};

struct TSV_AlertDelayCounter
{
    bool Started = false;
    TDateTime StartTime = 0;
    int Count = 0;

    void Reset() { *this = TSV_AlertDelayCounter(); }
};

// One camera's alert state.
struct TSV_CameraEmailInfo
{
    TSV_CameraSnapshotsBuffer SnapshotsBuffer;
    TSV_AlertDelayCounter AlertDelayCounter;
    TDateTime LastEmailSent = 0;
    // When the last failed attempt ended; a failure holds off the next mail like a success.
    TDateTime LastEmailFailed = 0;
};

// The per-camera infos by camera key, each created on first use.
class TSV_CameraEmailInfoList
{
public:
    TSV_CameraEmailInfo &InfoGet(const QString &cameraKey);
    const TSV_CameraEmailInfo *InfoFind(const QString &cameraKey) const;
    // Calls the action for every camera's info.
    void ForEach(const std::function<void(TSV_CameraEmailInfo &info)> &action);

private:
    std::map<QString, std::unique_ptr<TSV_CameraEmailInfo>> m_items;
};

// What the alert decision needs of one saved snapshot.
struct TSV_SavedSnapshot
{
    int CameraNumber = 0;
    // The camera's name, asked for only when an alert goes out: it is the name at that moment.
    std::function<QString()> CameraName;
    QString FilePath;
    QString FootageRoot;
    TDateTime CaptureTime = 0;
    // Set when the camera's e-mail-alert detector saw motion.
    bool EmailAlertMarked = false;
};

class TSV_EmailSender;

// Sends one alert and ends; owns its data.
class TSV_EmailSenderThread : public TThread
{
public:
    TSV_EmailSenderThread(TSV_EmailSender *sender, const TSV_EmailMessageData &data);
    ~TSV_EmailSenderThread() override;

protected:
    void Execute() override;

private:
    TSV_EmailSender *m_sender;
    TSV_EmailMessageData m_data;
};

// The e-mail alert sender (section EmailAlerts).
class TSV_EmailSender : public TSV_ConfigurableObject, public ISV_EmailAlertSink
{
public:
    using TNotifyEvent = std::function<void(TSV_EmailSender *sender)>;

    explicit TSV_EmailSender(TSV_Settings *settings, TSV_Clock clock = &DateTimeNow);
    // Stops the mails not yet under way and waits for those that are.
    ~TSV_EmailSender() override;

    void DefaultsLoad() override;
    void Load() override;

    bool Enabled() const;
    // Writes when changed, then fires OnEnabledChange.
    void EnabledSet(bool value);
    // Days.
    double MaxFrequency() const;
    void MaxFrequencySet(double value);
    int AlertDelayFrameCount() const;
    void AlertDelayFrameCountSet(int value);

    TSV_SMTP &SMTP() { return m_smtp; }
    TSV_Message &Message() { return m_message; }
    TSV_MessageBuilder &MessageBuilder() { return m_messageBuilder; }

    void OnEnabledChangeSet(TNotifyEvent handler) { m_onEnabledChange = std::move(handler); }

    // The SMTP settings and the message settings are complete.
    bool IsValid() const;
    // Checks values typed in a dialog, every check, collecting all messages in errors.
    static bool SettingsValidate(const QString &host, const QString &portText, QString &errors, bool authRequired,
                                 const QString &subject, const QString &recipient, const QString &from,
                                 const QString &password, const QString &user);

    // The catalogue's hand-over after a save (writer thread): the image's camera, capture time and
    // alert mark, and the footage root, then SnapshotSaved; the camera's name is read from the
    // catalogue only for an alert.
    void SnapshotAlertDecide(TSV_Catalogue &catalogue, TSV_SnapshotImageBase &image, const QString &path) override;
    // The alert decision for one saved snapshot (writer thread).
    void SnapshotSaved(const TSV_SavedSnapshot &snapshot);
    // Sends the alert on a thread of its own unless the camera has one in flight.
    void AlertQueue(const TSV_EmailMessageData &data);
    // Sends one alert now on the calling thread; false with the error text on failure.
    bool MessageSend(const TSV_EmailMessageData &data, QString &error);
    // A mail with a literal subject and body: no templates, link or picture.
    bool TestMessageSend(const QString &subject, const QString &body, QString &error);
    bool AlertAllowed(const QString &cameraKey, TDateTime time);

    // The camera's last-sent time (the controller keeps it in the camera's settings).
    TDateTime LastEmailSentGet(const QString &cameraKey);
    void LastEmailSentSet(const QString &cameraKey, TDateTime time);
    // Forgets the camera's recent snapshots, so that an alert never mails one taken before (a
    // camera starting to record continuously clears them).
    void SnapshotsBufferClear(const QString &cameraKey);
    // Every camera's recent snapshots and delay counter start afresh (alerts switched on or off, or
    // another recipient); last-sent times and mails in flight stay, so the frequency limit holds.
    void AlertStateReset();
    // Whether alert mails go through: they fail from an alert that cannot be sent until one is
    // sent again. The beginning of a run of failures, with its reason, and its end are logged once
    // each in the program's log.
    struct TSendState
    {
        // The keys of the cameras whose alerts failed in the run, in the order they first failed.
        QStringList failingCameras;
        // The latest failure's reason.
        QString reason;

        bool Failing() const { return !failingCameras.isEmpty(); }
    };
    // Any thread.
    TSendState SendStateGet() const;
    // Goes up at each change of the state: the main window reads the state only then.
    quint64 SendStateChangeCountGet() const { return m_sendStateChanges.load(); }

    // Whether a mail of the camera is in flight.
    bool InFlight(const QString &cameraKey);
    // Waits until no mail is in flight.
    void InFlightWait();

    // "<~CameraName~>", "<~MotionTimeStamp~>" and "<~SnapshotTimeStamp~>" replaced.
    static QString PlaceholdersReplace(const QString &text, const TSV_EmailMessageData &data);
    // The system's short date and long time.
    static QString TimeStampFormat(TDateTime time);

private:
    friend class TSV_EmailSenderThread;

    // Sender thread's end: the outcome, the failure log, and the camera leaves the in-flight set.
    void SendFinished(const TSV_EmailMessageData &data, bool sent, const QString &error);
    // The send state after an alert's outcome, logged when it changed.
    void SendStateUpdate(const QString &cameraKey, bool sent, const QString &error);
    std::unique_ptr<TSmtpComponent> ComponentCreate() const;
    void MessageFill(TSmtpMessage &message, const TSV_EmailMessageData &data) const;
    bool AlertAllowedLocked(const TSV_CameraEmailInfo &info, TDateTime time) const;

    TSV_Clock m_clock;
    TSV_SMTP m_smtp;
    TSV_Message m_message;
    TSV_MessageBuilder m_messageBuilder;
    TNotifyEvent m_onEnabledChange;

    // Guards the settings fields below.
    mutable QMutex m_settingsLock;
    bool m_enabled = SV_EmailAlerts::EnabledDefault;
    double m_maxFrequency = SV_EmailAlerts::MaxFrequencyDefault;
    int m_alertDelayFrameCount = SV_EmailAlerts::AlertDelayFrameCountDefault;

    // Guards the camera infos and the in-flight set.
    QMutex m_camerasLock;
    TSV_CameraEmailInfoList m_cameraEmailInfoList;
    QSet<QString> m_inFlight;
    QWaitCondition m_inFlightChanged;

    // The failure log's lock.
    TCriticalSection m_failureLogLock;
    // Guards the send state.
    mutable QMutex m_sendStateLock;
    TSendState m_sendState;
    std::atomic<quint64> m_sendStateChanges{0};
    TOwnedThreads m_threads;
};
