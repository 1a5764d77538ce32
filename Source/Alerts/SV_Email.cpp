/*
 * Keeps the e-mail alert settings and sends alert mails for saved snapshots. TSV_SMTP, TSV_Message
 * and TSV_MessageBuilder each guard their fields with their own lock and write changes to the
 * settings store. TSV_EmailSender owns all three, decides per camera from each saved snapshot
 * whether an alert is due, and starts one TSV_EmailSenderThread per alert in its TOwnedThreads.
 * That thread fills and sends a mail through an SMTP component made by ID, then calls
 * SendFinished, which logs a failure, updates the shared send state and the camera's last sent or
 * failed time, and takes the camera out of the in-flight set. A camera already in that set gets no
 * second send.
 */
#include "Source/Alerts/SV_Email.h"

#include "Platform/Mail/SmtpMail.h"
#include "Source/Base/SV_Global.h"
#include "Source/Base/SV_Logger.h"
#include "Source/Base/SV_ServiceURLs.h"
#include "xuLib/Common/ComObjExt.h"
#include "xuLib/Common/CryptExt.h"
#include "xuLib/Common/ControlChars.h"
#include "xuLib/Common/StringExt.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <mutex>

namespace {

const QString &Section = SV_EmailAlerts::Section;
const QString FailureLogName = QStringLiteral("EmailSendFailure");
// The line separator of error lists, mail bodies and the failure log.
const QString CRLF = QStringLiteral("\r\n");

// A copy of a field taken under the lock that guards it.
template <class T>
T lockedRead(QMutex &lock, const T &field)
{
    // The copy is made while the locker still holds the lock; the lock is released only after the
    // return value exists.
    QMutexLocker locker(&lock);
    return field;
}

// Sets a field under its lock; true when the value changed, so the caller writes it to the store.
template <class T>
bool lockedChange(QMutex &lock, T &field, const T &value)
{
    // An equal value returns false, so setters built on this skip the store write; for example,
    // SubjectSet with the same text twice writes the store once.
    QMutexLocker locker(&lock);
    if (field == value)
        return false;
    field = value;
    return true;
}

// On failure one line is added: the empty text for an empty address, otherwise the address
// followed by the invalid notice; the reason EmailAddressCheck gives is not used.
bool addressCheck(const QString &address, const QString &emptyText, QString &errors)
{
    QString reason;
    if (EmailAddressCheck(address, reason))
        return true;
    errors += (address.isEmpty() ? emptyText : address + QStringLiteral(" is not valid e-mail address")) + CRLF;
    return false;
}

} // namespace

void SV_EmailRegister()
{
    // Registers the factory under the ID that ComponentCreate later passes to CreateOleObjectEx,
    // so this must run before any send.
    ComponentRegister(SV_SmtpComponentID, [] { return std::make_unique<TCurlSmtp>(); });
}

// ---------------------------------------------------------------------------------------------
// TSV_SMTP

void TSV_SMTP::DefaultsLoad()
{
    QMutexLocker locker(&m_lock);
    // Only the port is reset; host, user, password and the authentication flag keep their values.
    m_port = SV_EmailAlerts::SMTPPortDefault;
}

// All values are read first, then each goes through its setter, which writes it back to the store
// and takes the lock on its own; a reader between two setters sees some fields new and some old.
void TSV_SMTP::Load()
{
    TSV_Settings *settings = Settings();
    const QString host = settings->ReadString(Section, SV_EmailAlerts::SMTPHost, QString());
    const int port = settings->ReadInteger(Section, SV_EmailAlerts::SMTPPort, SV_EmailAlerts::SMTPPortDefault);
    const QString user = settings->ReadString(Section, SV_EmailAlerts::SMTPUser, QString());
    QString password;
    try {
        // A stored value that fails to decrypt leaves the password empty; PasswordSet below then
        // stores the encrypted empty password over the damaged value.
        password = Decrypt_Fmt2FromHex(settings->ReadString(Section, SV_EmailAlerts::SMTPPwd, QString()));
    } catch (const Exception &) {
        // A damaged stored value reads as no password.
    }
    const bool authRequired =
        settings->ReadBool(Section, SV_EmailAlerts::SMTPAuthRequired, SV_EmailAlerts::SMTPAuthRequiredDefault);
    HostSet(host);
    PortSet(port);
    UserSet(user);
    PasswordSet(password);
    AuthRequiredSet(authRequired);
}

void TSV_SMTP::HostSet(const QString &value)
{
    // The TSV_SMTP setters write the store before taking the lock, and they write even when the
    // value is unchanged, unlike the TSV_Message setters.
    Settings()->WriteString(Section, SV_EmailAlerts::SMTPHost, value);
    QMutexLocker locker(&m_lock);
    m_host = value;
}

void TSV_SMTP::PortSet(int value)
{
    Settings()->WriteInteger(Section, SV_EmailAlerts::SMTPPort, value);
    QMutexLocker locker(&m_lock);
    m_port = value;
}

void TSV_SMTP::UserSet(const QString &value)
{
    Settings()->WriteString(Section, SV_EmailAlerts::SMTPUser, value);
    QMutexLocker locker(&m_lock);
    m_user = value;
}

void TSV_SMTP::PasswordSet(const QString &value)
{
    // The store keeps the password encrypted as hex; the field keeps the plain text that
    // ComponentSetUp hands to the component.
    Settings()->WriteString(Section, SV_EmailAlerts::SMTPPwd, Encrypt_Fmt2ToHex(value, PasswordBufferLength));
    QMutexLocker locker(&m_lock);
    m_password = value;
}

void TSV_SMTP::AuthRequiredSet(bool value)
{
    Settings()->WriteBool(Section, SV_EmailAlerts::SMTPAuthRequired, value);
    QMutexLocker locker(&m_lock);
    m_authRequired = value;
}

QString TSV_SMTP::Host() const
{
    return lockedRead(m_lock, m_host);
}

int TSV_SMTP::Port() const
{
    return lockedRead(m_lock, m_port);
}

QString TSV_SMTP::User() const
{
    return lockedRead(m_lock, m_user);
}

QString TSV_SMTP::Password() const
{
    return lockedRead(m_lock, m_password);
}

bool TSV_SMTP::AuthRequired() const
{
    return lockedRead(m_lock, m_authRequired);
}

bool TSV_SMTP::HostCheck(const QString &host, QString &errors)
{
    // A host of spaces only is refused.
    if (!host.trimmed().isEmpty())
        return true;
    errors += QStringLiteral("Please specify valid SMTP Server") + CRLF;
    return false;
}

bool TSV_SMTP::PortCheck(const QString &portText, QString &errors)
{
    constexpr qint64 PortMax = 65535;
    // The range test keeps only 1 to 65535: 587 passes, while 0 and 65536 fail, whatever
    // StrIsInteger says.
    const qint64 port = portText.trimmed().toLongLong();
    if (StrIsInteger(portText) && port >= 1 && port <= PortMax)
        return true;
    errors += QStringLiteral("Please specify valid Port") + CRLF;
    return false;
}

bool TSV_SMTP::AuthenticationCheck(bool required, const QString &user, const QString &password, QString &errors)
{
    // Without authentication the user and password are not looked at. The user is trimmed but the
    // password is not, so a password of spaces passes.
    if (!required || (!user.trimmed().isEmpty() && !password.isEmpty()))
        return true;
    errors += QStringLiteral("Please specify User Name and Password") + CRLF;
    return false;
}

bool TSV_SMTP::Validate(QString &errors) const
{
    QMutexLocker locker(&m_lock);
    // The lock is held across all three checks, so they see one consistent set of fields. The &&
    // stops at the first failing check, so errors gets at most one line here, unlike
    // SettingsValidate.
    return HostCheck(m_host, errors) && PortCheck(QString::number(m_port), errors) &&
           AuthenticationCheck(m_authRequired, m_user, m_password, errors);
}

void TSV_SMTP::ComponentSetUp(TSmtpComponent &component) const
{
    // With authentication off the component's user name and password are left as they were;
    // MessageSend and TestMessageSend make a fresh component for each call.
    QMutexLocker locker(&m_lock);
    component.Host = m_host;
    component.Port = m_port;
    component.AuthenticationType = m_authRequired ? TSmtpComponent::atLogin : TSmtpComponent::atNone;
    if (m_authRequired) {
        component.UserName = m_user;
        component.Password = m_password;
    }
}

// ---------------------------------------------------------------------------------------------
// TSV_Message

void TSV_Message::DefaultsLoad()
{
    QMutexLocker locker(&m_lock);
    // Only subject and body are reset; recipient, from and sender keep their values.
    m_subject = SV_EmailAlerts::MsgSubjectDefault;
    m_body = SV_EmailAlerts::MsgBodyDefault;
}

void TSV_Message::Load()
{
    TSV_Settings *settings = Settings();
    const QString rcptAddress = settings->ReadString(Section, SV_EmailAlerts::MsgRcptAddress, QString());
    const QString subject =
        settings->ReadString(Section, SV_EmailAlerts::MsgSubject, SV_EmailAlerts::MsgSubjectDefault);
    const QString body = settings->ReadString(Section, SV_EmailAlerts::MsgBody, SV_EmailAlerts::MsgBodyDefault);
    const QString from = settings->ReadString(Section, SV_EmailAlerts::MsgFrom, QString());
    const QString sender = settings->ReadString(Section, SV_EmailAlerts::MsgSender, QString());
    // Unlike TSV_SMTP::Load, the fields are set directly under one lock and nothing is written
    // back to the store.
    QMutexLocker locker(&m_lock);
    m_rcptAddress = rcptAddress;
    m_subject = subject;
    m_body = body;
    m_from = from;
    m_sender = sender;
}

void TSV_Message::StringSet(QString &field, const QString &name, const QString &value)
{
    // The store is written after lockedChange has released the lock, so two concurrent setters may
    // reach the store in an order different from the fields.
    if (lockedChange(m_lock, field, value))
        Settings()->WriteString(Section, name, value);
}

void TSV_Message::RcptAddressSet(const QString &value)
{
    StringSet(m_rcptAddress, SV_EmailAlerts::MsgRcptAddress, value);
}

void TSV_Message::SubjectSet(const QString &value)
{
    StringSet(m_subject, SV_EmailAlerts::MsgSubject, value);
}

void TSV_Message::BodySet(const QString &value)
{
    {
        QMutexLocker locker(&m_lock);
        m_body = value;
    }
    // Unlike the other setters, the body is written to the store even when it is unchanged.
    Settings()->WriteString(Section, SV_EmailAlerts::MsgBody, value);
}

void TSV_Message::FromSet(const QString &value)
{
    StringSet(m_from, SV_EmailAlerts::MsgFrom, value);
}

void TSV_Message::SenderSet(const QString &value)
{
    StringSet(m_sender, SV_EmailAlerts::MsgSender, value);
}

QString TSV_Message::RcptAddress() const
{
    return lockedRead(m_lock, m_rcptAddress);
}

QString TSV_Message::Subject() const
{
    return lockedRead(m_lock, m_subject);
}

QString TSV_Message::Body() const
{
    return lockedRead(m_lock, m_body);
}

QString TSV_Message::From() const
{
    return lockedRead(m_lock, m_from);
}

QString TSV_Message::Sender() const
{
    return lockedRead(m_lock, m_sender);
}

bool TSV_Message::FromCheck(const QString &from, QString &errors)
{
    return addressCheck(from, QStringLiteral("Field \"From\" cannot be empty"), errors);
}

bool TSV_Message::RecipientCheck(const QString &recipient, QString &errors)
{
    return addressCheck(recipient, QStringLiteral("Recipient e-mail address cannot be empty"), errors);
}

bool TSV_Message::SubjectCheck(const QString &subject, QString &errors)
{
    if (!subject.isEmpty())
        return true;
    errors += QStringLiteral("Subject cannot be empty") + CRLF;
    return false;
}

bool TSV_Message::Validate(QString &errors) const
{
    QMutexLocker locker(&m_lock);
    // The checks run in the order from, recipient, subject, and only the first failing one adds a
    // line.
    return FromCheck(m_from, errors) && RecipientCheck(m_rcptAddress, errors) && SubjectCheck(m_subject, errors);
}

// ---------------------------------------------------------------------------------------------
// TSV_MessageBuilder

TSV_MessageBuilder::TSV_MessageBuilder(TSV_Settings *settings)
    : TSV_ConfigurableObject(settings),
      m_servicePageURL([] { return ServicePageURLBuild(QString(), false, true); })
{
}

void TSV_MessageBuilder::DefaultsLoad()
{
    QMutexLocker locker(&m_lock);
    // All three include flags take the same default.
    m_includeLink = m_includePicture = m_includeText = SV_EmailAlerts::IncludeDefault;
}

void TSV_MessageBuilder::Load()
{
    TSV_Settings *settings = Settings();
    const bool link = settings->ReadBool(Section, SV_EmailAlerts::IncludeLink, SV_EmailAlerts::IncludeDefault);
    const bool picture = settings->ReadBool(Section, SV_EmailAlerts::IncludePicture, SV_EmailAlerts::IncludeDefault);
    const bool text = settings->ReadBool(Section, SV_EmailAlerts::IncludeText, SV_EmailAlerts::IncludeDefault);
    QMutexLocker locker(&m_lock);
    m_includeLink = link;
    m_includePicture = picture;
    m_includeText = text;
}

void TSV_MessageBuilder::BoolSet(bool &field, const QString &name, bool value)
{
    if (lockedChange(m_lock, field, value))
        Settings()->WriteBool(Section, name, value);
}

void TSV_MessageBuilder::IncludeLinkSet(bool value)
{
    BoolSet(m_includeLink, SV_EmailAlerts::IncludeLink, value);
}

void TSV_MessageBuilder::IncludePictureSet(bool value)
{
    BoolSet(m_includePicture, SV_EmailAlerts::IncludePicture, value);
}

void TSV_MessageBuilder::IncludeTextSet(bool value)
{
    BoolSet(m_includeText, SV_EmailAlerts::IncludeText, value);
}

bool TSV_MessageBuilder::IncludeLink() const
{
    return lockedRead(m_lock, m_includeLink);
}

bool TSV_MessageBuilder::IncludePicture() const
{
    return lockedRead(m_lock, m_includePicture);
}

bool TSV_MessageBuilder::IncludeText() const
{
    return lockedRead(m_lock, m_includeText);
}

void TSV_MessageBuilder::ServicePageURLGetterSet(TServicePageURLGetter getter)
{
    QMutexLocker locker(&m_lock);
    // AlertLinkBuild copies the getter under this lock and calls it after releasing it, so a slow
    // getter holds up no setter.
    m_servicePageURL = std::move(getter);
}

QString TSV_MessageBuilder::LinkPathGet(const TSV_EmailMessageData &data)
{
    const QString path = QDir::cleanPath(data.FilePath);
    if (!data.FootageRoot.isEmpty()) {
        const QString relative = QDir(QDir::cleanPath(data.FootageRoot)).relativeFilePath(path);
        if (!relative.isEmpty() && !QDir::isAbsolutePath(relative) && relative != QLatin1String("..") &&
            !relative.startsWith(QLatin1String("../")))
            return relative;
    }
    return QFileInfo(path).fileName();
}

QString TSV_MessageBuilder::AlertLinkBuild(const TSV_EmailMessageData &data) const
{
    TServicePageURLGetter pageURL;
    {
        QMutexLocker locker(&m_lock);
        pageURL = m_servicePageURL;
    }
    TAOS params;
    ValuesAOS_Add(params, QStringLiteral("cind"), URLEncode(data.CameraKey));
    ValuesAOS_Add(params, QStringLiteral("cname"), URLEncode(data.CameraName));
    // The link path is encrypted to Code32 and then URL-encoded; it is only ever the relative path
    // or the file name, never the full local path.
    ValuesAOS_Add(params, QStringLiteral("shflp"), URLEncode(Encrypt_Fmt2ToCode32(LinkPathGet(data))));
    ValuesAOS_Add(params, QStringLiteral("S"), QStringLiteral("c8"));
    // The parameters are joined with & and = and appended to the page URL as they are, with no
    // separator added between the two.
    return pageURL() + ValuesAOSToSectionString(params, QStringLiteral("&"), QStringLiteral("="));
}

// ---------------------------------------------------------------------------------------------
// Per-camera state

void TSV_CameraSnapshotsBuffer::Add(const TSV_EmailMessageData &data)
{
    // A ring buffer in which m_first is the oldest slot and m_count is at most Capacity. When it
    // is full the oldest item is overwritten and m_first advances. With a Capacity of 3, adding A,
    // B, C, D leaves the slots D, B, C and m_first at 1, so Item(0) is B and Item(2) is D.
    if (m_count < Capacity) {
        m_items[std::size_t((m_first + m_count) % Capacity)] = data;
        ++m_count;
        return;
    }
    m_items[std::size_t(m_first)] = data;
    m_first = (m_first + 1) % Capacity;
}

void TSV_CameraSnapshotsBuffer::Clear()
{
    // Only the indices are reset; old items stay in the array until overwritten but Item no longer
    // reaches them.
    m_first = 0;
    m_count = 0;
}

const TSV_EmailMessageData &TSV_CameraSnapshotsBuffer::Item(int index) const
{
    // Index 0 is the oldest item and Count()-1 the newest; m_count is the bound given to
    // IndexCheck.
    IndexCheck(QStringLiteral("TSV_CameraSnapshotsBuffer.Item"), m_count, index, true);
    return m_items[std::size_t((m_first + index) % Capacity)];
}

TSV_CameraEmailInfo &TSV_CameraEmailInfoList::InfoGet(const QString &cameraKey)
{
    // Indexing adds an empty pointer for a new key, which is then filled, so every key InfoGet is
    // asked about gets an entry, including those only checked by AlertAllowed. Each info lives on
    // the heap, so references handed out stay valid as entries are added.
    std::unique_ptr<TSV_CameraEmailInfo> &info = m_items[cameraKey];
    if (!info)
        info = std::make_unique<TSV_CameraEmailInfo>();
    return *info;
}

const TSV_CameraEmailInfo *TSV_CameraEmailInfoList::InfoFind(const QString &cameraKey) const
{
    // Unlike InfoGet, this never adds an entry, so LastEmailSentGet can ask about any key without
    // growing the list.
    const auto found = m_items.find(cameraKey);
    return found == m_items.end() ? nullptr : found->second.get();
}

void TSV_CameraEmailInfoList::ForEach(const std::function<void(TSV_CameraEmailInfo &info)> &action)
{
    for (auto &item : m_items)
        action(*item.second);
}

// ---------------------------------------------------------------------------------------------
// TSV_EmailSenderThread

TSV_EmailSenderThread::TSV_EmailSenderThread(TSV_EmailSender *sender, const TSV_EmailMessageData &data)
    : m_sender(sender), m_data(data)
{
}

TSV_EmailSenderThread::~TSV_EmailSenderThread()
{
    // Execute uses m_sender and m_data, so the worker must have ended before those members go, as
    // the base class requires.
    Terminate();
    WaitFor();
}

void TSV_EmailSenderThread::Execute()
{
    // Execute never checks Terminated, so a started send always runs to its end; m_sender stays
    // valid because the sender's destructor waits for every thread.
    QString error;
    const bool sent = m_sender->MessageSend(m_data, error);
    // SendFinished runs here on the worker thread, not on the main thread, and relies on the
    // sender's locks.
    m_sender->SendFinished(m_data, sent, error);
}

// ---------------------------------------------------------------------------------------------
// TSV_EmailSender

TSV_EmailSender::TSV_EmailSender(TSV_Settings *settings, TSV_Clock clock)
    : TSV_ConfigurableObject(settings), m_clock(std::move(clock)), m_smtp(settings), m_message(settings),
      m_messageBuilder(settings)
{
    DefaultsLoad();
    // Load replaces each value that DefaultsLoad set, with the stored value or the same default;
    // m_enabled is set only by Load.
    Load();
}

TSV_EmailSender::~TSV_EmailSender()
{
    // Terminates and waits for every sender thread, so none can call SendFinished on a destroyed
    // sender; since Execute ignores Terminated, this waits for each send still running.
    m_threads.WaitForAll();
}

void TSV_EmailSender::DefaultsLoad()
{
    {
        QMutexLocker locker(&m_settingsLock);
        m_maxFrequency = SV_EmailAlerts::MaxFrequencyDefault;
        m_alertDelayFrameCount = SV_EmailAlerts::AlertDelayFrameCountDefault;
    }
    m_smtp.DefaultsLoad();
    m_message.DefaultsLoad();
    m_messageBuilder.DefaultsLoad();
}

void TSV_EmailSender::Load()
{
    TSV_Settings *settings = Settings();
    const bool enabled = settings->ReadBool(Section, SV_EmailAlerts::Enabled, SV_EmailAlerts::EnabledDefault);
    // Read as a date-time value and used in AlertAllowedLocked as the least difference between
    // TDateTime values.
    const double maxFrequency =
        settings->ReadDateTime(Section, SV_EmailAlerts::MaxFrequency, SV_EmailAlerts::MaxFrequencyDefault);
    const int delay = settings->ReadInteger(Section, SV_EmailAlerts::AlertDelayFrameCount,
                                            SV_EmailAlerts::AlertDelayFrameCountDefault);
    {
        QMutexLocker locker(&m_settingsLock);
        m_enabled = enabled;
        m_maxFrequency = maxFrequency;
        m_alertDelayFrameCount = delay;
    }
    m_smtp.Load();
    m_message.Load();
    m_messageBuilder.Load();
}

bool TSV_EmailSender::Enabled() const
{
    QMutexLocker locker(&m_settingsLock);
    return m_enabled;
}

void TSV_EmailSender::EnabledSet(bool value)
{
    {
        QMutexLocker locker(&m_settingsLock);
        if (m_enabled == value)
            return;
        m_enabled = value;
    }
    // The store write and the handler run after the lock is released, so a handler that reads
    // Enabled does not block on the non-recursive lock.
    Settings()->WriteBool(Section, SV_EmailAlerts::Enabled, value);
    if (m_onEnabledChange)
        m_onEnabledChange(this);
}

double TSV_EmailSender::MaxFrequency() const
{
    QMutexLocker locker(&m_settingsLock);
    return m_maxFrequency;
}

void TSV_EmailSender::MaxFrequencySet(double value)
{
    {
        QMutexLocker locker(&m_settingsLock);
        if (m_maxFrequency == value)
            return;
        m_maxFrequency = value;
    }
    Settings()->WriteDateTime(Section, SV_EmailAlerts::MaxFrequency, value);
}

int TSV_EmailSender::AlertDelayFrameCount() const
{
    QMutexLocker locker(&m_settingsLock);
    return m_alertDelayFrameCount;
}

void TSV_EmailSender::AlertDelayFrameCountSet(int value)
{
    {
        QMutexLocker locker(&m_settingsLock);
        if (m_alertDelayFrameCount == value)
            return;
        m_alertDelayFrameCount = value;
    }
    Settings()->WriteInteger(Section, SV_EmailAlerts::AlertDelayFrameCount, value);
}

bool TSV_EmailSender::IsValid() const
{
    QString errors;
    // The error text is thrown away, and the message fields are not checked when the SMTP fields
    // fail.
    return m_smtp.Validate(errors) && m_message.Validate(errors);
}

bool TSV_EmailSender::SettingsValidate(const QString &host, const QString &portText, QString &errors,
                                       bool authRequired, const QString &subject, const QString &recipient,
                                       const QString &from, const QString &password, const QString &user)
{
    // Each check is called before && is applied to valid, so every check runs and errors collects
    // one line per failure, in the order recipient, subject, host, port, from, authentication. For
    // example, an empty subject and an empty host give two lines.
    bool valid = TSV_Message::RecipientCheck(recipient, errors);
    valid = TSV_Message::SubjectCheck(subject, errors) && valid;
    valid = TSV_SMTP::HostCheck(host, errors) && valid;
    valid = TSV_SMTP::PortCheck(portText, errors) && valid;
    valid = TSV_Message::FromCheck(from, errors) && valid;
    valid = TSV_SMTP::AuthenticationCheck(authRequired, user, password, errors) && valid;
    return valid;
}

bool TSV_EmailSender::AlertAllowedLocked(const TSV_CameraEmailInfo &info, TDateTime time) const
{
    // The caller holds m_camerasLock, which makes the lock order cameras then settings. An alert
    // is allowed once MaxFrequency has passed since the later of the last sent and last failed
    // times, so a failure also holds alerts off. With MaxFrequency 0.01 and a failure at 100.0,
    // time 100.005 is refused and 100.01 is allowed.
    QMutexLocker locker(&m_settingsLock);
    return m_enabled && time - std::max(info.LastEmailSent, info.LastEmailFailed) >= m_maxFrequency;
}

bool TSV_EmailSender::AlertAllowed(const QString &cameraKey, TDateTime time)
{
    QMutexLocker locker(&m_camerasLock);
    return AlertAllowedLocked(m_cameraEmailInfoList.InfoGet(cameraKey), time);
}

void TSV_EmailSender::SnapshotAlertDecide(TSV_Catalogue &catalogue, TSV_SnapshotImageBase &image, const QString &path)
{
    TSV_SavedSnapshot snapshot;
    snapshot.CameraNumber = image.CameraNumber();
    // The lambda holds the catalogue by reference and is called within this same call, in
    // SnapshotSaved, after the cameras lock has been released.
    snapshot.CameraName = [&catalogue, number = snapshot.CameraNumber] { return catalogue.CameraName(number); };
    snapshot.FilePath = path;
    snapshot.FootageRoot = catalogue.Root();
    snapshot.CaptureTime = image.CaptureTime();
    snapshot.EmailAlertMarked = image.EmailAlert();
    SnapshotSaved(snapshot);
}

void TSV_EmailSender::SnapshotSaved(const TSV_SavedSnapshot &snapshot)
{
    TSV_EmailMessageData data;
    data.CameraKey = CameraNumberToStr(unsigned(snapshot.CameraNumber));
    data.FilePath = snapshot.FilePath;
    data.FootageRoot = snapshot.FootageRoot;
    // Both times start as the capture time; the positive and negative delay cases replace
    // MotionTime.
    data.MotionTime = data.SnapshotTime = snapshot.CaptureTime;

    const int delay = AlertDelayFrameCount();
    bool queue = false;
    TSV_EmailMessageData alert;
    {
        QMutexLocker locker(&m_camerasLock);
        TSV_CameraEmailInfo &info = m_cameraEmailInfoList.InfoGet(data.CameraKey);
        // The snapshot is buffered before any decision, so the negative-delay case can pick it.
        info.SnapshotsBuffer.Add(data);
        const bool allowed = AlertAllowedLocked(info, snapshot.CaptureTime);
        const bool marked = snapshot.EmailAlertMarked;
        // With no delay the marked snapshot itself becomes the alert.
        if (delay == 0) {
            if (marked && allowed) {
                alert = data;
                queue = true;
            }
        } else if (delay > 0) {
            // With a positive delay, an allowed marked snapshot starts the counter at the clock's
            // time. Each later allowed snapshot, marked or not, adds one, and the snapshot that
            // brings Count to the delay is sent, with the start time as its motion time. Snapshots
            // that are not allowed neither start nor advance the counter.
            TSV_AlertDelayCounter &counter = info.AlertDelayCounter;
            if (allowed) {
                if (marked && !counter.Started) {
                    counter.Started = true;
                    counter.StartTime = m_clock();
                } else if (counter.Started) {
                    ++counter.Count;
                }
                if (counter.Count >= delay) {
                    alert = data;
                    alert.MotionTime = counter.StartTime;
                    // After an alert the counter is reset, so the next marked snapshot starts a
                    // new count.
                    counter.Reset();
                    queue = true;
                }
            }
        } else if (marked && allowed) {
            // A negative delay picks an earlier buffered snapshot. With 5 buffered and a delay of
            // -2 the index is 2, two before the newest at index 4; with a delay of -10 the index
            // is clamped to 0, the oldest. The picked snapshot keeps its own snapshot time, and
            // the motion time is now.
            const int index = std::max(0, info.SnapshotsBuffer.Count() + delay - 1);
            alert = info.SnapshotsBuffer.Item(index);
            alert.MotionTime = m_clock();
            queue = true;
        }
    }
    if (!queue)
        return;
    // Buffered snapshots are the same camera's: the alert names it as it is called now.
    if (snapshot.CameraName)
        alert.CameraName = snapshot.CameraName();
    // Called outside m_camerasLock because AlertQueue takes that lock again.
    AlertQueue(alert);
}

void TSV_EmailSender::AlertQueue(const TSV_EmailMessageData &data)
{
    {
        QMutexLocker locker(&m_camerasLock);
        // An alert for a camera whose send is still running is dropped, not kept for later.
        if (m_inFlight.contains(data.CameraKey))
            return;
        // The camera is marked before its thread starts, so a second alert arriving meanwhile is
        // refused; SendFinished takes the mark away.
        m_inFlight.insert(data.CameraKey);
    }
    m_threads.Start(std::make_unique<TSV_EmailSenderThread>(this, data));
}

void TSV_EmailSender::SendFinished(const TSV_EmailMessageData &data, bool sent, const QString &error)
{
    // The finish time of the send, not the snapshot time, is stamped as the camera's last sent or
    // failed time.
    const TDateTime now = m_clock();
    if (!sent) {
        // Names and the server's reply carry no line breaks into the log: no entry can be forged.
        const QString text = QStringLiteral("Error sending email to ") + ControlCharsRemove(m_message.RcptAddress()) +
                             CRLF + QStringLiteral("Camera: ") + ControlCharsRemove(data.CameraName) + CRLF +
                             QStringLiteral("Snapshot: ") + ControlCharsRemove(data.FilePath) + CRLF +
                             QStringLiteral("Error Details: ") + ControlCharsRemove(error) + CRLF;
        // Serialises the failure-log writes of several sender threads that fail at once.
        std::lock_guard guard(m_failureLogLock);
        try {
            NamedLogWrite(text, FailureLogName, true);
        } catch (const Exception &) {
            // The log's own fallback has been tried; the camera must still leave the in-flight set.
        }
    }
    // The send state is updated before the camera leaves the in-flight set, so InFlightWait
    // returns only after the state reflects this send.
    SendStateUpdate(data.CameraKey, sent, error);
    QMutexLocker locker(&m_camerasLock);
    TSV_CameraEmailInfo &info = m_cameraEmailInfoList.InfoGet(data.CameraKey);
    (sent ? info.LastEmailSent : info.LastEmailFailed) = now;
    m_inFlight.remove(data.CameraKey);
    // Wakes every InFlightWait caller to check the set again.
    m_inFlightChanged.wakeAll();
}

void TSV_EmailSender::SendStateUpdate(const QString &cameraKey, bool sent, const QString &error)
{
    QMutexLocker locker(&m_sendStateLock);
    if (sent) {
        // One successful send clears the whole failure state, every failing camera included, and
        // logs the recovery once per failing run.
        if (!m_sendState.Failing())
            return;
        m_sendState = TSendState();
        ++m_sendStateChanges;
        Log(GlobalLogger(), QStringLiteral("Alert mails are sent again"), lmtMessage);
        return;
    }
    const QString reason = ControlCharsRemove(error);
    const bool began = !m_sendState.Failing();
    // The same camera failing again with the same cleaned reason changes nothing and leaves the
    // change counter as it is.
    if (m_sendState.failingCameras.contains(cameraKey) && reason == m_sendState.reason)
        return;
    if (!m_sendState.failingCameras.contains(cameraKey))
        m_sendState.failingCameras.append(cameraKey);
    m_sendState.reason = reason;
    ++m_sendStateChanges;
    // The reasons of one run differ in details (ports, times): only its first is logged.
    if (began)
        Log(GlobalLogger(), QStringLiteral("Alert mails cannot be sent: ") + reason, lmtError);
}

TSV_EmailSender::TSendState TSV_EmailSender::SendStateGet() const
{
    QMutexLocker locker(&m_sendStateLock);
    // Returns a copy taken under the lock, so the caller reads it without holding the lock.
    return m_sendState;
}

void TSV_EmailSender::InFlightWait()
{
    QMutexLocker locker(&m_camerasLock);
    // The wait releases m_camerasLock while sleeping, and the loop checks again on each wake-up
    // until no camera has a send running.
    while (!m_inFlight.isEmpty())
        m_inFlightChanged.wait(&m_camerasLock);
}

std::unique_ptr<TSmtpComponent> TSV_EmailSender::ComponentCreate() const
{
    std::unique_ptr<QObject> object = CreateOleObjectEx(SV_SmtpComponentID);
    // The cast gives null when the made object is not a TSmtpComponent; the throw then frees it
    // through the still-owning unique_ptr.
    auto *component = qobject_cast<TSmtpComponent *>(object.get());
    if (!component)
        throw EOleSysError(QStringLiteral("CreateOleObjectEx('%1') failed: No such interface supported")
                               .arg(SV_SmtpComponentID),
                           E_NOINTERFACE);
    // Ownership moves to the typed pointer only after the cast has succeeded, so the object has
    // one owner throughout.
    object.release();
    return std::unique_ptr<TSmtpComponent>(component);
}

QString TSV_EmailSender::TimeStampFormat(TDateTime time)
{
    return DateTimeToStr(time);
}

QString TSV_EmailSender::PlaceholdersReplace(const QString &text, const TSV_EmailMessageData &data)
{
    // The placeholder names CameraName, MotionTimeStamp and SnapshotTimeStamp are given as name
    // and value pairs, each time formatted by DateTimeToStr.
    return TagsReplace(text, {QStringLiteral("CameraName"), data.CameraName, QStringLiteral("MotionTimeStamp"),
                              TimeStampFormat(data.MotionTime), QStringLiteral("SnapshotTimeStamp"),
                              TimeStampFormat(data.SnapshotTime)});
}

void TSV_EmailSender::MessageFill(TSmtpMessage &message, const TSV_EmailMessageData &data) const
{
    message.From = m_message.From();
    message.ContentType = QStringLiteral("text/plain");
    message.Recipients = m_message.RcptAddress();
    message.Subject = PlaceholdersReplace(m_message.Subject(), data);
    // With all three parts on and the file present, the body is the text, CRLF, a further CRLF and
    // the link, and the file is attached.
    QString body;
    if (m_messageBuilder.IncludeText())
        body += PlaceholdersReplace(m_message.Body(), data) + CRLF;
    if (m_messageBuilder.IncludeLink())
        body += CRLF + m_messageBuilder.AlertLinkBuild(data);
    if (m_messageBuilder.IncludePicture()) {
        // A missing snapshot file does not stop the send; a warning naming the file is added to
        // the body.
        if (QFileInfo(data.FilePath).isFile())
            message.AttachmentAdd(data.FilePath);
        else
            body += QStringLiteral("\r\nWARNING: Failed to attach file ") + data.FilePath;
    }
    message.Body = body;
}

bool TSV_EmailSender::MessageSend(const TSV_EmailMessageData &data, QString &error)
{
    // Failures of both caught kinds come back as false with their text in error, so Execute goes
    // on to call SendFinished.
    try {
        const std::unique_ptr<TSmtpComponent> component = ComponentCreate();
        m_smtp.ComponentSetUp(*component);
        MessageFill(component->Message(), data);
        component->Send();
        return true;
    } catch (const Exception &e) {
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    return false;
}

bool TSV_EmailSender::TestMessageSend(const QString &subject, const QString &body, QString &error)
{
    // Sends the given subject and body as they are, with no placeholders, link or attachment, on
    // the caller's thread, and touches neither the in-flight set nor the send state.
    try {
        const std::unique_ptr<TSmtpComponent> component = ComponentCreate();
        m_smtp.ComponentSetUp(*component);
        TSmtpMessage &message = component->Message();
        message.From = m_message.From();
        message.ContentType = QStringLiteral("text/plain");
        message.Recipients = m_message.RcptAddress();
        message.Subject = subject;
        message.Body = body;
        component->Send();
        return true;
    } catch (const Exception &e) {
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    return false;
}

TDateTime TSV_EmailSender::LastEmailSentGet(const QString &cameraKey)
{
    QMutexLocker locker(&m_camerasLock);
    const TSV_CameraEmailInfo *info = m_cameraEmailInfoList.InfoFind(cameraKey);
    // An unknown camera reads as 0 and gets no entry.
    return info ? info->LastEmailSent : 0;
}

void TSV_EmailSender::LastEmailSentSet(const QString &cameraKey, TDateTime time)
{
    QMutexLocker locker(&m_camerasLock);
    // Adds the camera's entry when it is missing.
    m_cameraEmailInfoList.InfoGet(cameraKey).LastEmailSent = time;
}

void TSV_EmailSender::SnapshotsBufferClear(const QString &cameraKey)
{
    QMutexLocker locker(&m_camerasLock);
    m_cameraEmailInfoList.InfoGet(cameraKey).SnapshotsBuffer.Clear();
}

void TSV_EmailSender::AlertStateReset()
{
    QMutexLocker locker(&m_camerasLock);
    // Clears each known camera's buffer and delay counter, but keeps its last sent and failed
    // times and leaves the in-flight set as it is.
    m_cameraEmailInfoList.ForEach([](TSV_CameraEmailInfo &info) {
        info.SnapshotsBuffer.Clear();
        info.AlertDelayCounter.Reset();
    });
}

bool TSV_EmailSender::InFlight(const QString &cameraKey)
{
    QMutexLocker locker(&m_camerasLock);
    // True while a send thread for the camera runs, from AlertQueue until SendFinished.
    return m_inFlight.contains(cameraKey);
}
