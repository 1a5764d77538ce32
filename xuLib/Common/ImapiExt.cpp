/*
 * Presents the disc-writing layer through an IMAPI-style interface that reports failures as
 * EImapiError carrying HRESULT codes. DiscCall wraps each disc-layer call so that EDiscError
 * becomes an IMAPI code via ImapiResultFromDiscError, and ImapiErrorTextGet turns a code back into
 * text. TImapiDiscRecorders builds one TImapiDiscRecorder per drive listed by DiscDrivesList.
 * TImapiDiscMaster keeps the opened and advised flags, the active recorder index, the active
 * format and the staged tree. RecordDisc writes that tree to the active drive, and
 * TImapiFileMaster fills it through AddData.
 */
#include "xuLib/Common/ImapiExt.h"

#include "xuLib/Common/SysUtilsExt.h"

#include <QDateTime>
#include <QLocale>

namespace {

// One entry of the message table: an IMAPI result code and the fixed English text shown for it.
struct ErrorText
{
    HRESULT code;
    const char *text;
};

// Searched from the top by ImapiErrorTextGet, so the first entry with a given code wins; codes not
// listed fall back to the system's message.
const ErrorText ErrorTexts[] = {
    {IMAPI_S_PROPERTIESIGNORED, "An unknown property was passed in a property set and it was ignored"},
    {IMAPI_S_BUFFER_TO_SMALL, "Buffer is too small"},
    {IMAPI_E_NOTOPENED, "IMAPI engine not initialized"},
    {IMAPI_E_NOTINITIALIZED, "A recorder object has not been initialized"},
    {IMAPI_E_USERABORT, "Operation cancelled"},
    {IMAPI_E_GENERIC, "Unexpected error"},
    {IMAPI_E_MEDIUM_NOTPRESENT, "There is no disc in the device"},
    {IMAPI_E_MEDIUM_INVALIDTYPE, "The media is not a type that can be used"},
    {IMAPI_E_DEVICE_NOPROPERTIES, "The recorder does not support any properties"},
    {IMAPI_E_DEVICE_NOTACCESSIBLE, "The device cannot be used or is already in use"},
    {IMAPI_E_DEVICE_NOTPRESENT, "The device is not present or has been removed"},
    {IMAPI_E_DEVICE_INVALIDTYPE, "The recorder does not support an operation"},
    {IMAPI_E_INITIALIZE_WRITE, "The drive interface could not be initialized for writing"},
    {IMAPI_E_INITIALIZE_ENDWRITE, "The drive interface could not be initialized for closing"},
    {IMAPI_E_FILESYSTEM,
     "An error occurred while enabling/disabling file system access or during auto-insertion detection"},
    {IMAPI_E_FILEACCESS, "An error occurred while writing the image file"},
    {IMAPI_E_DISCINFO, "An error occurred while trying to read disc data from the device"},
    {IMAPI_E_TRACKNOTOPEN, "An audio track is not open for writing"},
    {IMAPI_E_TRACKOPEN, "An open audio track is already being staged"},
    {IMAPI_E_DISCFULL, "The disc cannot hold any more data"},
    {IMAPI_E_BADJOLIETNAME, "The application tried to add a badly named element to a disc"},
    {IMAPI_E_INVALIDIMAGE,
     "The staged image is not suitable for a burn. It has been corrupted or cleared and has no usable content."},
    {IMAPI_E_NOACTIVEFORMAT, "A format has not been selected"},
    {IMAPI_E_NOACTIVERECORDER, "A disc recorder has not been selected"},
    {IMAPI_E_WRONGFORMAT, "Invalid format"},
    {IMAPI_E_ALREADYOPEN, "IMAPI engine was already initialized"},
    {IMAPI_E_WRONGDISC, "The IMAPI multi-session disc has been removed from the active recorder"},
    {IMAPI_E_FILEEXISTS, "The file to add is already in the image file and the overwrite flag was not set"},
    {IMAPI_E_STASHINUSE, "Another application is already using the IMAPI stash file required to stage a disc image"},
    {IMAPI_E_DEVICE_STILL_IN_USE, "Another application is already using this device, so IMAPI cannot access the device"},
    {IMAPI_E_LOSS_OF_STREAMING, "Content streaming was lost; a buffer under-run may have occurred"},
    {IMAPI_E_COMPRESSEDSTASH, "The stash is located on a compressed volume and cannot be read"},
    {IMAPI_E_ENCRYPTEDSTASH, "The stash is located on an encrypted volume and cannot be read"},
    {IMAPI_E_NOTENOUGHDISKFORSTASH, "There is not enough free space to create the stash file on the specified volume"},
    {IMAPI_E_REMOVABLESTASH, "The selected stash location is on a removable media"},
    {IMAPI_E_CANNOT_WRITE_TO_MEDIA, "Cannot write to media"},
    {IMAPI_E_TRACK_NOT_BIG_ENOUGH, "Track is not big enough"},
    {IMAPI_E_BOOTIMAGE_AND_NONBLANK_DISC, "Cannot add bootimage to non-blank disc"},
};

// Raises the code that stands for a failure of the disc layer; the details go to the log.
[[noreturn]] void DiscErrorRaise(const EDiscError &error)
{
    // An error with an empty message is raised without a log line; the raised code keeps only the
    // error's kind, so the message survives only in the log.
    if (!error.message().isEmpty())
        qWarning("Disc: %s", qUtf8Printable(error.message()));
    throw EImapiError(ImapiResultFromDiscError(error));
}

// Runs a disc-layer call, turning its failures into EImapiError.
template <typename F>
auto DiscCall(F &&call) -> decltype(call())
{
    // Exceptions other than EDiscError pass through unchanged. Because DiscErrorRaise never
    // returns, the catch branch needs no return value, and the call's own return type is passed
    // on.
    try {
        return call();
    } catch (const EDiscError &error) {
        DiscErrorRaise(error);
    }
}

} // namespace

QString ImapiErrorTextGet(HRESULT code)
{
    for (const ErrorText &entry : ErrorTexts)
        if (entry.code == code)
            return QString::fromLatin1(entry.text);
    // Used for codes missing from the table, such as the ordinary system error codes.
    return SystemErrorMessageGet(code);
}

HRESULT ImapiResultFromDiscError(const EDiscError &error)
{
    // Several kinds share a code: EraseFailed reports the same IMAPI_E_GENERIC as an unknown kind.
    switch (error.Kind()) {
    case TDiscErrorKind::NotAvailable:
        return IMAPI_E_NOTOPENED;
    case TDiscErrorKind::NoMedium:
        return IMAPI_E_MEDIUM_NOTPRESENT;
    case TDiscErrorKind::MediumUnusable:
        return IMAPI_E_MEDIUM_INVALIDTYPE;
    case TDiscErrorKind::DeviceBusy:
        return IMAPI_E_DEVICE_STILL_IN_USE;
    case TDiscErrorKind::DeviceMissing:
        return IMAPI_E_DEVICE_NOTPRESENT;
    case TDiscErrorKind::NotWritable:
        return IMAPI_E_CANNOT_WRITE_TO_MEDIA;
    case TDiscErrorKind::DiscFull:
        return IMAPI_E_DISCFULL;
    case TDiscErrorKind::BadName:
        return IMAPI_E_BADJOLIETNAME;
    case TDiscErrorKind::NameExists:
        return IMAPI_E_FILEEXISTS;
    case TDiscErrorKind::EmptyImage:
        return IMAPI_E_INVALIDIMAGE;
    case TDiscErrorKind::WriteFailed:
        return IMAPI_E_FILEACCESS;
    case TDiscErrorKind::EraseFailed:
        return IMAPI_E_GENERIC;
    case TDiscErrorKind::Cancelled:
        return IMAPI_E_USERABORT;
    }
    // Reached only for a kind value outside the listed cases.
    return IMAPI_E_GENERIC;
}

// ---------------------------------------------------------------------------------------------

TImapiDiscRecorder::TImapiDiscRecorder(const TDiscDriveInfo &drive)
    : m_assigned(true), m_path(drive.Path), m_recorderType(drive.Rewritable ? RECORDER_CDRW : RECORDER_CDR),
      m_vendor(drive.Vendor), m_product(drive.Product), m_revision(drive.Revision)
{
}

void TImapiDiscRecorder::Check() const
{
    // Every accessor of a recorder calls this first. Only the drive constructor shown here sets
    // m_assigned, so a recorder made any other way throws IMAPI_E_NOACTIVERECORDER.
    if (!m_assigned)
        throw EImapiError(IMAPI_E_NOACTIVERECORDER);
}

QString TImapiDiscRecorder::PathGet() const
{
    Check();
    return m_path;
}

QString TImapiDiscRecorder::PnPIdGet() const
{
    Check();
    // Empty parts are skipped, so no doubled spaces appear: vendor "A", empty product and revision
    // "2" give "A 2".
    QStringList parts;
    for (const QString &part : {m_vendor, m_product, m_revision})
        if (!part.isEmpty())
            parts += part;
    return parts.join(u' ');
}

void TImapiDiscRecorder::MediaQuery(int &type, int &flags) const
{
    Check();
    // Opens a fresh TDiscDrive on every call. MediaTypeGet and MediaFlagsGet each call this
    // separately, so reading both queries the drive twice, and the media may change between the
    // two queries.
    DiscCall([&] {
        TDiscDrive drive(m_path);
        const TDiscMediaState state = drive.MediaState();
        const int rewritable = drive.MediaRewritable() ? MEDIA_RW : 0;
        // Any present medium reports MEDIA_CD_ROM_XA. Only a blank one gets MEDIA_WRITABLE, so a
        // blank rewritable disc gives MEDIA_BLANK | MEDIA_WRITABLE | MEDIA_RW, while a written
        // rewritable disc gives MEDIA_RW alone.
        switch (state) {
        case TDiscMediaState::None:
            type = 0;
            flags = 0;
            break;
        case TDiscMediaState::Unusable:
            type = MEDIA_CD_ROM_XA;
            flags = MEDIA_FORMAT_UNUSABLE_BY_IMAPI;
            break;
        case TDiscMediaState::Blank:
            type = MEDIA_CD_ROM_XA;
            flags = MEDIA_BLANK | MEDIA_WRITABLE | rewritable;
            break;
        case TDiscMediaState::Written:
            type = MEDIA_CD_ROM_XA;
            flags = rewritable;
            break;
        }
    });
}

int TImapiDiscRecorder::MediaTypeGet() const
{
    int type = 0, flags = 0;
    MediaQuery(type, flags);
    return type;
}

int TImapiDiscRecorder::MediaFlagsGet() const
{
    int type = 0, flags = 0;
    MediaQuery(type, flags);
    return flags;
}

void TImapiDiscRecorder::Erase(bool full) const
{
    Check();
    DiscCall([&] {
        TDiscDrive drive(m_path);
        // The drive layer is given the negation of full, not full itself.
        drive.Erase(!full);
    });
}

// ---------------------------------------------------------------------------------------------

TImapiDiscRecorder *TImapiDiscRecorders::Items(int index) const
{
    // Out-of-range indexes throw instead of returning null: with two recorders, index 2 or -1
    // raises IMAPI_E_DEVICE_NOTPRESENT.
    if (index < 0 || index >= Count())
        throw EImapiError(IMAPI_E_DEVICE_NOTPRESENT);
    return m_items[size_t(index)].get();
}

int TImapiDiscRecorders::IndexOfPath(const QString &path) const
{
    // Returns the first recorder whose path matches, or -1.
    for (int i = 0; i < Count(); ++i)
        if (m_items[size_t(i)]->PathGet() == path)
            return i;
    return -1;
}

void TImapiDiscRecorders::Refresh()
{
    // The drives are listed before the old items are cleared, so a failed listing leaves the
    // previous recorders in place. A successful refresh destroys the old recorders, so pointers
    // returned earlier by Items no longer point at live objects.
    const QList<TDiscDriveInfo> drives = DiscCall([] { return DiscDrivesList(); });
    m_items.clear();
    for (const TDiscDriveInfo &drive : drives)
        m_items.push_back(std::make_unique<TImapiDiscRecorder>(drive));
}

// ---------------------------------------------------------------------------------------------

TImapiDiscMaster::TImapiDiscMaster()
{
    // Without the service the master stays unopened, and every later Open throws
    // IMAPI_E_NOTOPENED, because m_available is set only here.
    m_available = DiscServiceAvailable();
    if (!m_available)
        return;
    m_opened = true;
    m_advised = true;
}

TImapiDiscMaster::~TImapiDiscMaster()
{
    // Closing clears only the opened flag; the recorders, selection and staged tree stay.
    Close();
}

void TImapiDiscMaster::Open()
{
    // Repeated calls do nothing once opened, and Close lets it open again.
    if (m_opened)
        return;
    if (!m_available)
        throw EImapiError(IMAPI_E_NOTOPENED);
    m_opened = true;
}

void TImapiDiscMaster::Close()
{
    m_opened = false;
}

TImapiDiscRecorders &TImapiDiscMaster::RecordersGet()
{
    // m_recorders is set only after Refresh succeeds, so a failed first listing leaves it empty
    // and the next call tries again.
    if (!m_recorders) {
        Open();
        auto recorders = std::make_unique<TImapiDiscRecorders>();
        recorders->Refresh();
        m_recorders = std::move(recorders);
    }
    return *m_recorders;
}

void TImapiDiscMaster::RecordersRefresh()
{
    Open();
    if (!m_recorders)
        m_recorders = std::make_unique<TImapiDiscRecorders>();
    m_recorders->Refresh();
    // The index is kept by position, so after a refresh it may name a different drive; it is reset
    // to -1 only when it falls beyond the new count.
    if (m_activeIndex >= m_recorders->Count())
        m_activeIndex = -1;
}

void TImapiDiscMaster::ActiveRecorderIndexSet(int index)
{
    if (index == m_activeIndex)
        return;
    // Items throws on a bad index before m_activeIndex changes, so a failed call keeps the old
    // selection. Passing -1 clears the selection without opening.
    if (index != -1) {
        Open();
        RecordersGet().Items(index);
    }
    m_activeIndex = index;
}

TImapiDiscRecorder *TImapiDiscMaster::ActiveRecorderGet()
{
    // May list the drives on first use; returns null only when no recorder is selected.
    return m_activeIndex == -1 ? nullptr : RecordersGet().Items(m_activeIndex);
}

QUuid TImapiDiscMaster::ActiveFormatGet() const
{
    return m_activeFormat;
}

void TImapiDiscMaster::ActiveFormatSet(const QUuid &format)
{
    // Setting the current format again returns early and keeps the staged content. Joliet is the
    // only format accepted. A switch empties the staged tree and refreshes the recorders, which
    // may clear the active index.
    if (format == m_activeFormat)
        return;
    Open();
    if (format != IID_IJolietDiscMaster)
        throw EImapiError(IMAPI_E_WRONGFORMAT);
    m_staged.Clear();
    m_activeFormat = format;
    RecordersRefresh();
}

void TImapiDiscMaster::RecordDisc(bool simulate, bool ejectAfterwards)
{
    // The checks run in order: the active recorder, then the format, then a non-empty staged tree.
    // Each failure raises its own code.
    try {
        Open();
        TImapiDiscRecorder *recorder = ActiveRecorderGet();
        if (!recorder)
            throw EImapiError(IMAPI_E_NOACTIVERECORDER);
        if (m_activeFormat.isNull())
            throw EImapiError(IMAPI_E_NOACTIVEFORMAT);
        if (m_staged.Children().empty())
            throw EImapiError(IMAPI_E_INVALIDIMAGE);
        DiscCall([&] {
            TDiscDrive drive(recorder->PathGet());
            TDiscWriteEvents events;
            // The drive's events go through the Notify methods and QueryCancel, so
            // ProgressUnadvise silences them as well.
            events.Preparing = [this](int seconds) { NotifyPreparingBurn(seconds); };
            events.Block = [this](int done, int total) { NotifyBlockProgress(done, total); };
            events.Closing = [this](int seconds) { NotifyClosingDisc(seconds); };
            events.Cancel = [this] { return QueryCancel(); };
            // The C locale keeps the volume label's digits and layout fixed whatever the user's
            // locale is.
            const QString volume = QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd_HHmm"));
            drive.Write(m_staged, volume, simulate, events);
            // Reached only after Write returns normally.
            drive.EjectSet(ejectAfterwards);
        });
    } catch (...) {
        // Any failure, including the precondition errors above, reports false to OnBurnComplete
        // before it is rethrown; success reports true after the try block.
        if (OnBurnComplete)
            OnBurnComplete(this, false);
        throw;
    }
    if (OnBurnComplete)
        OnBurnComplete(this, true);
}

void TImapiDiscMaster::ProgressUnadvise()
{
    // Every Notify method and QueryCancel test m_advised, so after this no handler is called and
    // QueryCancel returns false. Among the code shown, only the constructor sets it.
    m_advised = false;
}

int TImapiDiscMaster::WriteSpeedGet()
{
    Open();
    TImapiDiscRecorder *recorder = ActiveRecorderGet();
    if (!recorder)
        throw EImapiError(IMAPI_E_NOACTIVERECORDER);
    // The drive reports kB/s; the single CD speed is 176.4 kB/s.
    const int speed = DiscCall([&] { return TDiscDrive(recorder->PathGet()).WriteSpeed(); });
    // The product is computed in 64 bits so that speed * 10 cannot overflow. Integer division
    // truncates: 1764 gives 10, 7056 gives 40, and 1000 gives 10000 / 1764 = 5.
    return int(qint64(speed) * 10 / 1764);
}

bool TImapiDiscMaster::QueryCancel()
{
    // A handler may only set cancel to true; without one, or when unadvised, the answer is false.
    bool cancel = false;
    if (m_advised && OnQueryCancel)
        OnQueryCancel(this, cancel);
    return cancel;
}

void TImapiDiscMaster::NotifyPnPActivity()
{
    if (m_advised && OnPnPActivity)
        OnPnPActivity(this);
}

void TImapiDiscMaster::NotifyAddProgress(int done, int total)
{
    if (m_advised && OnAddProgress)
        OnAddProgress(this, done, total);
}

void TImapiDiscMaster::NotifyBlockProgress(int done, int total)
{
    if (m_advised && OnBlockProgress)
        OnBlockProgress(this, done, total);
}

void TImapiDiscMaster::NotifyPreparingBurn(int seconds)
{
    if (m_advised && OnPreparingBurn)
        OnPreparingBurn(this, seconds);
}

void TImapiDiscMaster::NotifyClosingDisc(int seconds)
{
    if (m_advised && OnClosingDisc)
        OnClosingDisc(this, seconds);
}

void TImapiDiscMaster::NotifyEraseComplete(bool success)
{
    if (m_advised && OnEraseComplete)
        OnEraseComplete(this, success);
}

// ---------------------------------------------------------------------------------------------

void TImapiFileMaster::JolietFormatSelect()
{
    // The first call switches to Joliet, which empties the staged tree and refreshes the
    // recorders; later calls change nothing.
    if (ActiveFormatGet() != IID_IJolietDiscMaster)
        ActiveFormatSet(IID_IJolietDiscMaster);
}

void TImapiFileMaster::AddData(const TImapiStorage &storage, bool overwrite)
{
    Open();
    JolietFormatSelect();
    DiscCall([&] {
        // Cancellation is checked after each progress report and is raised as IMAPI_E_USERABORT
        // from inside the merge.
        Staged().Merge(storage, overwrite, [this](int done, int total) {
            NotifyAddProgress(done, total);
            if (QueryCancel())
                throw EImapiError(IMAPI_E_USERABORT);
        });
    });
}

qint64 TImapiFileMaster::CapacityGet()
{
    Open();
    JolietFormatSelect();
    TImapiDiscRecorder *recorder = ActiveRecorderGet();
    if (!recorder)
        throw EImapiError(IMAPI_E_NOACTIVERECORDER);
    // The capacity is asked of the active drive anew on each call; nothing is cached.
    return DiscCall([&] { return TDiscDrive(recorder->PathGet()).Capacity(); });
}

qint64 TImapiFileMaster::StagedSizeGet() const
{
    // Unlike the other file-master methods, this neither opens the master nor selects a format; it
    // only sizes the staged tree.
    return Staged().TotalSize();
}
