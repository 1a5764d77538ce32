/*
 * Writes discs through libburn and builds ISO images through libisofs, and also offers "stdio:"
 * pseudo-drives that write an image file and can stand in for the system's drive list. The
 * libraries start on first use, and every call into them is made under one process-wide recursive
 * lock. A TDiscDrive grabs its drive in the constructor and lets it go in the destructor. Write
 * turns a TDiscNode tree into an image source, paced for pseudo-drives that report a speed, and
 * puts it on a disc, session and track. It starts the job through JobStart, then polls the drive
 * until it is idle and reports progress through TDiscWriteEvents. The libraries' queued messages
 * are drained at each start and end, so one job's messages never explain another's failure.
 */
#include "Platform/Disc/DiscDrive.h"

// libisofs needs the fixed-width types first, and libburn's declarations before it.
#include <stdint.h>
#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

using namespace burn;
// libisofs declares its own (identical) burn_source outside libburn's namespace.
using BurnSource = burn::burn_source;

namespace {

// Address prefix libburn takes for a drive backed by an ordinary file; a pseudo-drive's path is
// this prefix followed by its image file path.
const QString StdioPrefix = QStringLiteral("stdio:");
// How often status loops and refused starts poll; g_lock is held only for the library call itself,
// never across the sleep.
constexpr auto PollInterval = std::chrono::milliseconds(50);

// Every call into the libraries is made under this lock. Once started, the libraries run until the
// process ends: their worker threads may still be winding down when a job reports its end.
std::recursive_mutex g_lock;
// Set to -1 before the first attempt, so a start that fails partway is never tried again and later
// calls return false at once.
int g_startResult = 0; // 0 not tried, 1 running, -1 failed
// When not empty, DiscDrivesList reports these instead of scanning, and the TDiscDrive constructor
// takes its settings from the matching entry.
QList<TDiscPseudoDrive> g_pseudoDrives;

// Starts both libraries on the first call; later calls only report that outcome. If libisofs
// fails, libburn is finished again so that neither stays half started. Messages of severity SORRY
// and above are queued for MessagesTakeList, and none are printed.
bool LibraryStart()
{
    std::lock_guard lock(g_lock);
    if (g_startResult == 0) {
        g_startResult = -1;
        if (burn_initialize() != 1)
            return false;
        if (iso_init() < 0) {
            burn_finish();
            return false;
        }
        // Writable arrays are passed because these setters take non-const char pointers.
        char queue[] = "SORRY", print[] = "NEVER", burnPrefix[] = "libburn: ", isoPrefix[] = "libisofs: ";
        char utf8[] = "UTF-8";
        burn_msgs_set_severities(queue, print, burnPrefix);
        iso_set_msgs_severities(queue, print, isoPrefix);
        // Names reach libisofs as UTF-8 (TreeAdd and Write use toUtf8), so the local charset is
        // set to match.
        iso_set_local_charset(utf8, 0);
        g_startResult = 1;
    }
    return g_startResult == 1;
}

// Raises NotAvailable when the libraries cannot start.
void LibraryCheck()
{
    if (!LibraryStart())
        throw EDiscError(TDiscErrorKind::NotAvailable, QStringLiteral("The disc libraries did not start"));
}

// libburn's code for a job refused because the drive's previous job is still going on.
constexpr int JobRefusedCode = 0x00020102;
// How long a refused job is tried again: the previous job's worker only has to wind down.
constexpr auto JobRefusedWait = std::chrono::seconds(20);

// The libraries' queued messages, oldest first; *refused tells whether one refuses a new job.
QStringList MessagesTakeList(bool *refused = nullptr)
{
    std::lock_guard lock(g_lock);
    QStringList texts;
    int code = 0, osErrno = 0;
    char message[BURN_MSGS_MESSAGE_LEN], severity[80];
    char minimum[] = "SORRY";
    if (refused)
        *refused = false;
    // Drains the queue until burn_msgs_obtain has nothing left. A refusal is only flagged, not
    // added to the texts, when the caller asks for the flag; with a null refused it is kept as
    // text like any other message.
    while (burn_msgs_obtain(minimum, &code, message, &osErrno, severity) > 0) {
        if (code == JobRefusedCode && refused)
            *refused = true;
        else
            texts += QString::fromLocal8Bit(message).trimmed();
    }
    return texts;
}

// Messages of the running job that were taken early, given back by MessagesTake.
QStringList g_jobTexts;

// The libraries' queued messages, oldest first, as one text.
QString MessagesTake()
{
    std::lock_guard lock(g_lock);
    // Messages taken while the job started come first, and exchange empties g_jobTexts so that
    // each is reported only once.
    QStringList texts = std::exchange(g_jobTexts, {});
    texts += MessagesTakeList();
    return texts.join(QStringLiteral("; "));
}

// Starts a write or erase job. The drive reads idle before the worker thread of its last job has
// ended, and libburn refuses a new job until then, leaving the drive untouched: the start is
// tried again instead of the job passing for done without having run.
void JobStart(const std::function<void()> &start)
{
    // The deadline counts from the first attempt, so retries end after about 20 seconds plus one
    // poll, whatever the number of attempts.
    const auto deadline = std::chrono::steady_clock::now() + JobRefusedWait;
    for (;;) {
        {
            // The lock stays held across draining, starting and checking, so no other thread's
            // library call can queue messages between these steps and be mixed into this job's.
            std::lock_guard lock(g_lock);
            // Late messages of the previous job are no part of this one.
            MessagesTakeList();
            g_jobTexts.clear();
            // start runs under the lock. A refused start shows only as a queued message, which is
            // checked right after.
            start();
            bool refused = false;
            // The attempt's messages are kept for MessagesTake to join with the job's later ones;
            // after a refusal the next iteration clears them again.
            g_jobTexts = MessagesTakeList(&refused);
            if (!refused)
                return;
        }
        // The lock is released before sleeping so that the previous job's worker and other threads
        // can go on.
        if (std::chrono::steady_clock::now() >= deadline)
            throw EDiscError(TDiscErrorKind::DeviceBusy, QStringLiteral("A drive operation is still going on"));
        std::this_thread::sleep_for(PollInterval);
    }
}

// Returns a pointer into g_pseudoDrives, valid only until DiscDrivesOverride replaces the list;
// the constructor copies the entry while it still holds g_lock.
const TDiscPseudoDrive *PseudoDriveFind(const QString &imageFile)
{
    for (const TDiscPseudoDrive &drive : g_pseudoDrives)
        if (drive.ImageFile == imageFile)
            return &drive;
    return nullptr;
}

// libburn's vendor, product and revision fields are fixed-size char arrays; strnlen stops at the
// array size even when no terminator is found, and trimming drops the padding spaces.
QString Trimmed(const char *text, size_t size)
{
    return QString::fromLatin1(text, int(strnlen(text, size))).trimmed();
}

// An image source that delivers its data no faster than a given speed (pseudo-drives that report
// a write speed write like a real drive would).
struct PacedSource
{
    // The wrapped source; this wrapper holds one reference to it and releases it in Free.
    BurnSource *inner;
    // Bytes per second, from the speed in kB/s times 1000. Write makes a PacedSource only when the
    // speed is above zero, so Read never divides by zero.
    qint64 bytesPerSecond;
    // Total bytes returned so far; together with start it gives the moment the next read may
    // return.
    qint64 delivered = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    // Forwards to whichever of read or read_xt the inner source has, then sleeps until the time
    // the delivered bytes would take at the set speed. For example, at 1,000 kB/s, after 2,048,000
    // bytes the due time is start + 2,048,000 µs, or 2.048 s. Sleeping until an absolute time lets
    // a slow inner read use up the delay instead of adding to it.
    static int Read(BurnSource *source, unsigned char *buffer, int size)
    {
        auto *self = static_cast<PacedSource *>(source->data);
        BurnSource *inner = self->inner;
        const int count = inner->read ? inner->read(inner, buffer, size) : inner->read_xt(inner, buffer, size);
        if (count > 0) {
            self->delivered += count;
            const auto due = self->start + std::chrono::microseconds(self->delivered * 1000000 / self->bytesPerSecond);
            std::this_thread::sleep_until(due);
        }
        return count;
    }
    static off_t SizeGet(BurnSource *source)
    {
        BurnSource *inner = static_cast<PacedSource *>(source->data)->inner;
        return inner->get_size(inner);
    }
    static int SizeSet(BurnSource *source, off_t size)
    {
        BurnSource *inner = static_cast<PacedSource *>(source->data)->inner;
        return inner->set_size(inner, size);
    }
    // Cancel is forwarded only to a version-1 inner source that reads through read_xt and has a
    // cancel function; otherwise it reports 0.
    static int Cancel(BurnSource *source)
    {
        BurnSource *inner = static_cast<PacedSource *>(source->data)->inner;
        return inner->read == nullptr && inner->version >= 1 && inner->cancel ? inner->cancel(inner) : 0;
    }
    // libburn calls this when the wrapper's last reference is dropped. It releases the inner
    // reference taken over in Make and then the pacing state; burn_source_free frees the calloc'd
    // struct itself afterwards.
    static void Free(BurnSource *source)
    {
        auto *self = static_cast<PacedSource *>(source->data);
        burn_source_free(self->inner);
        delete self;
    }

    // Takes the caller's reference of inner.
    static BurnSource *Make(BurnSource *inner, int kiloBytesPerSecond)
    {
        // calloc zero-fills the struct, so every member not set below, read included, is null;
        // libburn reads a null read as an instruction to use read_xt.
        auto *source = static_cast<BurnSource *>(calloc(1, sizeof(BurnSource)));
        if (!source)
            return nullptr;
        // This single reference belongs to the caller, who releases it with burn_source_free.
        source->refcount = 1;
        source->version = 1;
        source->read_xt = Read;
        source->get_size = SizeGet;
        source->set_size = SizeSet;
        source->free_data = Free;
        source->cancel = Cancel;
        // start is taken when the source is made, so the pacing counts from here and not from the
        // first read.
        source->data = new PacedSource{inner, qint64(kiloBytesPerSecond) * 1000};
        return source;
    }
};

// libisofs reports errors as negative results; positive results, warnings included, pass. An error
// becomes WriteFailed, worded with what and libisofs's message.
void IsoCheck(int result, const QString &what)
{
    if (result < 0)
        throw EDiscError(TDiscErrorKind::WriteFailed,
                         QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(iso_error_to_msg(result))));
}

// Mirrors the staged tree into the image, recursing into each folder. A file with a source path
// becomes a node that libisofs reads from disk while the image is written. In-memory data is
// copied into a malloc'd buffer that the memory stream owns. A failure throws with the image only
// partly built, and Write's cleanup frees the image.
void TreeAdd(IsoImage *image, IsoDir *parent, const TDiscNode &folder)
{
    for (const auto &child : folder.Children()) {
        const QByteArray name = child->Name().toUtf8();
        if (child->IsFolder()) {
            IsoDir *dir = nullptr;
            IsoCheck(iso_tree_add_new_dir(parent, name.constData(), &dir), child->Name());
            TreeAdd(image, dir, *child);
        } else if (!child->SourcePath().isEmpty()) {
            IsoCheck(iso_tree_add_new_node(image, parent, name.constData(),
                                           QFile::encodeName(child->SourcePath()).constData(), nullptr),
                     child->SourcePath());
        } else {
            const QByteArray &data = child->Data();
            // At least one byte is asked for, so empty data never meets malloc(0), which may
            // return null and would then read as out of memory.
            auto *buffer = static_cast<unsigned char *>(malloc(size_t(qMax<qsizetype>(data.size(), 1))));
            if (!buffer)
                throw EDiscError(TDiscErrorKind::WriteFailed, QStringLiteral("Out of memory"));
            memcpy(buffer, data.constData(), size_t(data.size()));
            IsoStream *stream = nullptr;
            const int made = iso_memory_stream_new(buffer, size_t(data.size()), &stream);
            // The buffer is freed here only when no stream was made to own it.
            if (made < 0)
                free(buffer);
            IsoCheck(made, child->Name());
            const int added = iso_tree_add_new_file(parent, name.constData(), stream, nullptr);
            // The stream passes to the tree only when it is added; otherwise its reference is
            // dropped here, which also frees the buffer.
            if (added < 0)
                iso_stream_unref(stream);
            IsoCheck(added, child->Name());
        }
    }
}

} // namespace

// Later DiscDrivesList calls and new TDiscDrive objects see the new list; a drive already grabbed
// keeps the settings copied into it.
void DiscDrivesOverride(const QList<TDiscPseudoDrive> &drives)
{
    std::lock_guard lock(g_lock);
    g_pseudoDrives = drives;
}

bool DiscServiceAvailable()
{
    return LibraryStart();
}

// With pseudo-drives set, no scan is made. burn_drive_scan returns 0 while it is still busy, so it
// is polled; a negative result gives an empty list.
QList<TDiscDriveInfo> DiscDrivesList()
{
    LibraryCheck();
    std::lock_guard lock(g_lock);
    QList<TDiscDriveInfo> list;
    if (!g_pseudoDrives.isEmpty()) {
        for (const TDiscPseudoDrive &drive : g_pseudoDrives) {
            TDiscDriveInfo info;
            info.Path = StdioPrefix + drive.ImageFile;
            info.Vendor = QStringLiteral("stdio");
            info.Product = QFileInfo(drive.ImageFile).fileName();
            info.Rewritable = drive.Rewritable;
            list += info;
        }
        return list;
    }
    burn_drive_info *drives = nullptr;
    unsigned int count = 0;
    int result;
    while ((result = burn_drive_scan(&drives, &count)) == 0)
        std::this_thread::sleep_for(PollInterval);
    if (result < 0) {
        // The scan's messages are drained so that they do not turn up in a later job's error text.
        MessagesTake();
        return list;
    }
    for (unsigned int i = 0; i < count; ++i) {
        char address[BURN_DRIVE_ADR_LEN] = {};
        // A drive without an address is left out of the list, but every entry is still forgotten
        // below before the array is freed.
        if (burn_drive_get_adr(&drives[i], address) > 0) {
            TDiscDriveInfo info;
            info.Path = QString::fromLocal8Bit(address);
            info.Vendor = Trimmed(drives[i].vendor, sizeof drives[i].vendor);
            info.Product = Trimmed(drives[i].product, sizeof drives[i].product);
            info.Revision = Trimmed(drives[i].revision, sizeof drives[i].revision);
            info.Rewritable = drives[i].write_cdrw;
            list += info;
        }
        burn_drive_info_forget(&drives[i], 0);
    }
    burn_drive_info_free(drives);
    return list;
}

struct TDiscDrive::Private
{
    // The array filled by burn_drive_scan_and_grab; its first entry is the grabbed drive. It is
    // freed in the destructor.
    burn_drive_info *infos = nullptr;
    burn_drive *drive = nullptr;
    // Set for "stdio:" drives.
    QString imageFile;
    // A copy of the matching pseudo-drive's settings, or the defaults with only ImageFile set when
    // none matches: rewritable, with a medium, and no capacity or speed.
    TDiscPseudoDrive pseudo;
};

// A "stdio:" path is resolved against the pseudo-drive list before grabbing. A grab result of 0
// raises DeviceMissing and a negative one raises DeviceBusy, with the libraries' messages as
// details.
TDiscDrive::TDiscDrive(const QString &path) : d(std::make_unique<Private>())
{
    LibraryCheck();
    std::lock_guard lock(g_lock);
    m_info.Path = path;
    if (path.startsWith(StdioPrefix)) {
        d->imageFile = path.mid(StdioPrefix.size());
        if (const TDiscPseudoDrive *pseudo = PseudoDriveFind(d->imageFile))
            d->pseudo = *pseudo;
        else
            d->pseudo.ImageFile = d->imageFile;
    }
    QByteArray address = QFile::encodeName(path);
    const int result = burn_drive_scan_and_grab(&d->infos, address.data(), 1);
    if (result <= 0) {
        const QString details = MessagesTake();
        // The info array may have been filled even though the grab failed, so it is freed before
        // throwing.
        if (d->infos)
            burn_drive_info_free(d->infos);
        throw EDiscError(result == 0 ? TDiscErrorKind::DeviceMissing : TDiscErrorKind::DeviceBusy,
                         QStringLiteral("%1: %2").arg(path, details));
    }
    d->drive = d->infos[0].drive;
    m_info.Vendor = Trimmed(d->infos[0].vendor, sizeof d->infos[0].vendor);
    m_info.Product = Trimmed(d->infos[0].product, sizeof d->infos[0].product);
    m_info.Revision = Trimmed(d->infos[0].revision, sizeof d->infos[0].revision);
    // A pseudo-drive reports Rewritable from its settings, not from what libburn says about the
    // file.
    m_info.Rewritable = d->imageFile.isEmpty() ? bool(d->infos[0].write_cdrw) : d->pseudo.Rewritable;
}

// Releases the drive and ejects the medium if EjectSet(true) was called, then drops any messages
// left behind.
TDiscDrive::~TDiscDrive()
{
    std::lock_guard lock(g_lock);
    burn_drive_release(d->drive, m_eject ? 1 : 0);
    burn_drive_info_free(d->infos);
    MessagesTake();
}

// A pseudo-drive is answered from its image file, without asking libburn: no medium when Medium is
// false, Written for a non-empty file, and Blank for a missing or 0-byte file.
TDiscMediaState TDiscDrive::MediaState()
{
    if (!d->imageFile.isEmpty()) {
        if (!d->pseudo.Medium)
            return TDiscMediaState::None;
        const QFileInfo image(d->imageFile);
        return image.exists() && image.size() > 0 ? TDiscMediaState::Written : TDiscMediaState::Blank;
    }
    std::lock_guard lock(g_lock);
    switch (burn_disc_get_status(d->drive)) {
    case BURN_DISC_BLANK:
        return TDiscMediaState::Blank;
    case BURN_DISC_EMPTY:
        return TDiscMediaState::None;
    // An appendable disc counts as Written, so Write refuses any medium that already holds data.
    case BURN_DISC_APPENDABLE:
    case BURN_DISC_FULL:
        return TDiscMediaState::Written;
    default:
        // Any other status makes the medium Unusable.
        return TDiscMediaState::Unusable;
    }
}

bool TDiscDrive::MediaRewritable()
{
    if (!d->imageFile.isEmpty())
        return d->pseudo.Rewritable;
    std::lock_guard lock(g_lock);
    // Only a result of exactly 1 counts as erasable.
    return burn_disc_erasable(d->drive) == 1;
}

qint64 TDiscDrive::Capacity()
{
    // A pseudo-drive's capacity is used only when it is above 0; otherwise libburn reports the
    // space left, which for a file-backed drive is the file system's free space.
    if (!d->imageFile.isEmpty() && d->pseudo.Capacity > 0)
        return d->pseudo.Capacity;
    std::lock_guard lock(g_lock);
    return qint64(burn_disc_available_space(d->drive, nullptr));
}

int TDiscDrive::WriteSpeed()
{
    if (!d->imageFile.isEmpty())
        return d->pseudo.WriteSpeed;
    std::lock_guard lock(g_lock);
    // A negative answer from libburn becomes 0, meaning no speed is known.
    return qMax(0, burn_drive_get_write_speed(d->drive));
}

void TDiscDrive::Erase(bool fast)
{
    if (!MediaRewritable())
        throw EDiscError(TDiscErrorKind::EraseFailed, QStringLiteral("The medium cannot be erased"));
    // Erasing a pseudo-drive empties its image file, which MediaState then reads as Blank; a
    // missing file stays missing, which reads as Blank too.
    if (!d->imageFile.isEmpty()) {
        QFile image(d->imageFile);
        if (image.exists() && !image.resize(0))
            throw EDiscError(TDiscErrorKind::EraseFailed, image.errorString());
        return;
    }
    // The lambda captures by reference, which holds because JobStart calls it before returning.
    JobStart([&] { burn_disc_erase(d->drive, fast ? 1 : 0); });
    burn_progress progress;
    for (;;) {
        {
            std::lock_guard lock(g_lock);
            // Polls until the drive is idle; the lock is dropped between polls.
            if (burn_drive_get_status(d->drive, &progress) == BURN_DRIVE_IDLE)
                break;
        }
        std::this_thread::sleep_for(PollInterval);
    }
    std::lock_guard lock(g_lock);
    // Success is judged only after the drive is idle. The error text includes the messages taken
    // when the job started.
    if (burn_drive_wrote_well(d->drive) != 1)
        throw EDiscError(TDiscErrorKind::EraseFailed, MessagesTake());
}

// Checks run before anything reaches the drive: the medium must be blank, the tree must not be
// empty, and the built image must fit the capacity. After that the disc structure and write type
// are set up, Preparing is reported, and the job is started and polled until the drive is idle.
void TDiscDrive::Write(const TDiscNode &root, const QString &volumeId, bool simulate, const TDiscWriteEvents &events)
{
    switch (MediaState()) {
    case TDiscMediaState::None:
        throw EDiscError(TDiscErrorKind::NoMedium, QStringLiteral("No medium"));
    case TDiscMediaState::Unusable:
        throw EDiscError(TDiscErrorKind::MediumUnusable, QStringLiteral("The medium cannot be used"));
    case TDiscMediaState::Written:
        throw EDiscError(TDiscErrorKind::NotWritable, QStringLiteral("The medium is not blank"));
    case TDiscMediaState::Blank:
        break;
    }
    // A tree that holds only empty folders still passes, since it has children.
    if (root.FileCount() == 0 && root.Children().empty())
        throw EDiscError(TDiscErrorKind::EmptyImage, QStringLiteral("Nothing to write"));

    // Everything made below is freed at the end, whichever way it ends.
    IsoImage *image = nullptr;
    IsoWriteOpts *isoOptions = nullptr;
    BurnSource *source = nullptr;
    burn_disc *disc = nullptr;
    burn_session *session = nullptr;
    burn_track *track = nullptr;
    burn_write_opts *options = nullptr;
    // True only between the job's start and the drive going idle. During that window cleanUp
    // cancels the job and waits for idle before freeing anything the worker may still use.
    bool writing = false;
    // Frees in the reverse order of creation. It runs once on every path: after success, or in the
    // catch block before rethrowing.
    const auto cleanUp = [&] {
        std::lock_guard lock(g_lock);
        if (writing) {
            burn_drive_cancel(d->drive);
            burn_progress progress;
            while (burn_drive_get_status(d->drive, &progress) != BURN_DRIVE_IDLE)
                std::this_thread::sleep_for(PollInterval);
        }
        if (options)
            burn_write_opts_free(options);
        if (track)
            burn_track_free(track);
        if (session)
            burn_session_free(session);
        if (disc)
            burn_disc_free(disc);
        // burn_track_set_source takes its own reference, so this releases only Write's reference;
        // the wrapper's Free also releases the image source.
        if (source)
            burn_source_free(source);
        if (isoOptions)
            iso_write_opts_free(isoOptions);
        if (image)
            iso_image_unref(image);
        MessagesTake();
    };

    try {
        qint64 imageSize = 0;
        {
            std::lock_guard lock(g_lock);
            IsoCheck(iso_image_new(volumeId.toUtf8().constData(), &image), QStringLiteral("Image"));
            // A source path that is a symbolic link is added with the content of its target.
            iso_tree_set_follow_symlinks(image, 1);
            TreeAdd(image, iso_image_get_root(image), root);
            IsoCheck(iso_write_opts_new(&isoOptions, 0), QStringLiteral("Image options"));
            iso_write_opts_set_joliet(isoOptions, 1);
            ::burn_source *isoSource = nullptr;
            IsoCheck(iso_image_create_burn_source(image, isoOptions, &isoSource), QStringLiteral("Image"));
            // libisofs and libburn declare identical burn_source structs, so the pointer is only
            // retyped.
            source = reinterpret_cast<BurnSource *>(isoSource);
            // The full image size in bytes, known before any data is read.
            imageSize = qint64(source->get_size(source));
        }
        // Capacity and WriteSpeed take g_lock themselves. For example, an image of 700,000,000
        // bytes on a medium that holds 650,000,000 raises DiscFull before any track exists, so
        // nothing is written.
        const qint64 capacity = Capacity();
        if (imageSize > capacity)
            throw EDiscError(TDiscErrorKind::DiscFull,
                             QStringLiteral("The image needs %1 bytes, the medium holds %2").arg(imageSize).arg(capacity));

        const int speed = WriteSpeed();
        {
            std::lock_guard lock(g_lock);
            // Only pseudo-drives are paced; for a real drive the speed serves only the Preparing
            // estimate.
            if (!d->imageFile.isEmpty() && speed > 0) {
                BurnSource *paced = PacedSource::Make(source, speed);
                if (!paced)
                    throw EDiscError(TDiscErrorKind::WriteFailed, QStringLiteral("Out of memory"));
                // Make took over the reference to the image source, so source now names the
                // wrapper, and freeing it frees both.
                source = paced;
            }
            disc = burn_disc_create();
            session = burn_session_create();
            track = burn_track_create();
            burn_disc_add_session(disc, session, BURN_POS_END);
            // A mode 1 data track, with no offset or tail and padding turned on.
            burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
            if (burn_track_set_source(track, source) != BURN_SOURCE_OK)
                throw EDiscError(TDiscErrorKind::WriteFailed, MessagesTake());
            burn_session_add_track(session, track, BURN_POS_END);
            options = burn_write_opts_new(d->drive);
            // No power calibration, a closed single-session disc, simulation as asked, and
            // buffer-underrun protection.
            burn_write_opts_set_perform_opc(options, 0);
            burn_write_opts_set_multi(options, 0);
            burn_write_opts_set_simulate(options, simulate ? 1 : 0);
            burn_write_opts_set_underrun_proof(options, 1);
            char reasons[BURN_REASONS_LEN] = {};
            // libburn picks a write type that suits the disc and medium; BURN_WRITE_NONE means
            // none does, and reasons says why.
            if (burn_write_opts_auto_write_type(options, disc, reasons, 0) == BURN_WRITE_NONE)
                throw EDiscError(TDiscErrorKind::MediumUnusable, QString::fromLocal8Bit(reasons));
        }
        if (events.Preparing)
            events.Preparing(speed > 0 ? int(imageSize / (qint64(speed) * 1000)) : 0);
        JobStart([&] { burn_disc_write(options, disc); });
        // Set only after JobStart returns, so a start that was refused or threw is never cancelled
        // in cleanUp.
        writing = true;
        bool cancelled = false;
        bool closing = false;
        int lastSector = -1;
        bool allBlocksReported = false;
        // If a handler throws, the loop is left through the catch block, and cleanUp (with writing
        // still true) cancels the job and waits for idle.
        for (;;) {
            burn_progress progress{};
            burn_drive_status status;
            {
                std::lock_guard lock(g_lock);
                status = burn_drive_get_status(d->drive, &progress);
            }
            if (status == BURN_DRIVE_IDLE)
                break;
            if (status == BURN_DRIVE_CLOSING_TRACK || status == BURN_DRIVE_CLOSING_SESSION ||
                status == BURN_DRIVE_WRITING_LEADOUT) {
                // Closing is reported once, with 0 seconds, for whichever closing phase is seen
                // first.
                if (!closing && events.Closing)
                    events.Closing(0);
                closing = true;
            } else if (status == BURN_DRIVE_WRITING && progress.sectors > 0 && progress.sector != lastSector) {
                lastSector = progress.sector;
                allBlocksReported = progress.sector >= progress.sectors;
                if (events.Block)
                    events.Block(progress.sector, progress.sectors);
            }
            // Cancel is asked on each poll until it returns true; the cancel is then sent once,
            // and the loop keeps polling until the drive is idle.
            if (!cancelled && events.Cancel && events.Cancel()) {
                cancelled = true;
                std::lock_guard lock(g_lock);
                burn_drive_cancel(d->drive);
            }
            std::this_thread::sleep_for(PollInterval);
        }
        writing = false;
        bool wroteWell;
        {
            std::lock_guard lock(g_lock);
            wroteWell = burn_drive_wrote_well(d->drive) == 1;
        }
        // A cancel wins over the drive's own result.
        if (cancelled)
            throw EDiscError(TDiscErrorKind::Cancelled, QStringLiteral("Writing cancelled"));
        if (!wroteWell)
            throw EDiscError(TDiscErrorKind::WriteFailed, MessagesTake());
        if (events.Block && !allBlocksReported) {
            // A final report in 2048-byte sectors when the last one seen fell short: 5,000,000
            // bytes gives (5,000,000 + 2047) / 2048 = 2442 sectors.
            const int sectors = int((imageSize + 2047) / 2048);
            events.Block(sectors, sectors);
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
}
