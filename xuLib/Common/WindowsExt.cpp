/*
 * Provides this system's versions of Windows helpers: date-times to and from timespec file times,
 * program version texts, Windows version classes, starting processes and mapping wait results. The
 * program's own version is compiled into an ELF note. FileVersionGet reads another file's version
 * in two steps: elfVersionGet walks that file's section headers to its note sections, and
 * versionFromNotes scans their records for the Kivo version note. Every process start goes through
 * DetachedProcessStart. ShellExecuteProcess starts executable files itself and hands anything else
 * to xdg-open.
 */
#include "xuLib/Common/WindowsExt.h"

#include "Platform/Threads/DetachedProcess.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>
#include <cstring>

// The program's version as an ELF note (owner "Kivo", type 1), so that other programs can read it
// from the file without running it. Every program linking this library is made to keep it (see
// xuLib/CMakeLists.txt).
struct KivoVersionNote
{
    // The note header. The owner's size and the text's size both count their terminating nul and
    // are unpadded.
    uint32_t ownerSize;
    uint32_t textSize;
    uint32_t type;
    // Holds "Kivo" and its nul, padded to 8 bytes, a multiple of 4 as the note layout needs.
    char owner[8];
    // The text's size rounded up to a multiple of 4. For example, a 6-byte version text gets (6 +
    // 3) & ~3 = 8 bytes.
    char text[(sizeof(KIVO_VERSION_TEXT) + 3) & ~size_t(3)];
};

extern "C" {
// gnu::used keeps the unreferenced object from being dropped. The section attribute gives it a
// note section of its own, and the 4-byte alignment matches the record stepping that
// versionFromNotes uses.
[[gnu::used, gnu::section(".note.kivo.version"), gnu::aligned(4)]]
extern const KivoVersionNote kivoVersionNote = {sizeof("Kivo"), sizeof(KIVO_VERSION_TEXT), 1, "Kivo", KIVO_VERSION_TEXT};
}

namespace {

// These must match the owner and type written into kivoVersionNote. The owner is compared with its
// nul, which makes five bytes.
constexpr char kNoteOwner[] = "Kivo";
constexpr uint32_t kVersionNoteType = 1;

// Little-endian ELF reading, bounded by the file's size.
template <typename T> bool readAt(QFile &file, qint64 offset, T &value)
{
    // The bound is written as offset > size - sizeof(T) so that it cannot overflow. A read that
    // would pass the end of the file fails instead of returning short data.
    if (offset < 0 || offset > file.size() - qint64(sizeof(T)) || !file.seek(offset))
        return false;
    return file.read(reinterpret_cast<char *>(&value), sizeof(T)) == qint64(sizeof(T));
}

QString versionFromNotes(const QByteArray &notes)
{
    // Each record is a 12-byte header (owner size, text size, type) followed by the owner and then
    // the text, each padded to 4 bytes.
    qsizetype pos = 0;
    while (pos + 12 <= notes.size()) {
        uint32_t ownerSize, textSize, type;
        std::memcpy(&ownerSize, notes.constData() + pos, 4);
        std::memcpy(&textSize, notes.constData() + pos + 4, 4);
        std::memcpy(&type, notes.constData() + pos + 8, 4);
        pos += 12;
        // Example: ownerSize 5 pads to 8 and textSize 6 pads to 8, so the next record starts 12 +
        // 8 + 8 = 28 bytes later.
        const qsizetype ownerPadded = (qsizetype(ownerSize) + 3) & ~qsizetype(3);
        const qsizetype textPadded = (qsizetype(textSize) + 3) & ~qsizetype(3);
        // Sizes over these limits, or a record running past the section, end the whole scan with
        // no version; the record is not skipped.
        if (ownerSize > 256 || textSize > 4096 || pos + ownerPadded + textPadded > notes.size())
            return {};
        const QByteArray owner = notes.mid(pos, ownerSize);
        // The owner is compared including its nul, so an owner such as "Kivo2" does not match.
        if (type == kVersionNoteType && owner == QByteArray(kNoteOwner, sizeof(kNoteOwner))) {
            QByteArray text = notes.mid(pos + ownerPadded, textSize);
            // The text is cut at its first nul, which drops the terminator and any padding.
            const qsizetype end = text.indexOf('\0');
            if (end >= 0)
                text.truncate(end);
            return QString::fromUtf8(text);
        }
        pos += ownerPadded + textPadded;
    }
    return {};
}

QString elfVersionGet(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads the 16 identification bytes: the ELF magic, then ident[4], the class (1 for 32-bit, 2
    // for 64-bit), and ident[5], the data encoding. Only encoding 1, little-endian, is accepted.
    unsigned char ident[16];
    if (!readAt(file, 0, ident) || std::memcmp(ident, "\x7f" "ELF", 4) != 0 || ident[5] != 1)
        return {};
    const bool is64 = ident[4] == 2;
    if (!is64 && ident[4] != 1)
        return {};

    // The section-header table's offset, entry size and entry count sit at different header
    // offsets in the two ELF classes.
    quint64 sectionTable = 0;
    uint16_t entrySize = 0, count = 0;
    if (is64) {
        quint64 offset;
        if (!readAt(file, 0x28, offset) || !readAt(file, 0x3A, entrySize) || !readAt(file, 0x3C, count))
            return {};
        sectionTable = offset;
    } else {
        uint32_t offset;
        if (!readAt(file, 0x20, offset) || !readAt(file, 0x2E, entrySize) || !readAt(file, 0x30, count))
            return {};
        sectionTable = offset;
    }
    // An entry size below the standard header size would make the field reads below run into the
    // next entry. A table offset past the end of the file yields no version.
    if (entrySize < (is64 ? 64 : 40) || sectionTable > quint64(file.size()))
        return {};

    // 7 is the ELF note section type (SHT_NOTE).
    constexpr uint32_t kNoteSection = 7;
    for (uint16_t i = 0; i < count; ++i) {
        // Offsets are computed in 64 bits, and readAt bounds each field read. A count that runs
        // past the file therefore ends the search with no version.
        const qint64 header = qint64(sectionTable) + qint64(i) * entrySize;
        uint32_t type;
        if (!readAt(file, header + 4, type))
            return {};
        if (type != kNoteSection)
            continue;
        quint64 offset = 0, size = 0;
        if (is64) {
            if (!readAt(file, header + 0x18, offset) || !readAt(file, header + 0x20, size))
                return {};
        } else {
            uint32_t offset32, size32;
            if (!readAt(file, header + 0x10, offset32) || !readAt(file, header + 0x14, size32))
                return {};
            offset = offset32;
            size = size32;
        }
        // A note section over 64 KiB, or one lying outside the file, is skipped and the search
        // goes on with the next section. The size check is written as a subtraction so that it
        // cannot overflow.
        if (size > 65536 || offset > quint64(file.size()) || size > quint64(file.size()) - offset
            || !file.seek(qint64(offset)))
            continue;
        // The first note section that yields a version wins.
        const QString version = versionFromNotes(file.read(qint64(size)));
        if (!version.isEmpty())
            return version;
    }
    return {};
}

} // namespace

timespec DateTimeToFileTime(bool isUTC, TDateTime dateTime)
{
    timespec result{};
    if (dateTime == 0)
        return result;
    // Non-finite values, and values whose magnitude exceeds 3.0e6, give the zero file time before
    // DateTimeToQDateTime is called.
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3.0e6)
        return result;
    QDateTime value = DateTimeToQDateTime(dateTime);
    // With isUTC the date-time's fields are read as UTC instead of local time. setTimeSpec keeps
    // the fields and changes only how they are interpreted.
    if (isUTC)
        value.setTimeSpec(Qt::UTC);
    if (!value.isValid() || value.date().year() < 1601)
        return result;
    const qint64 msecs = value.toMSecsSinceEpoch();
    // Division truncates toward zero, so a negative remainder is moved into range. For example,
    // -1500 ms gives -1 and -500, which become seconds -2 and rest 500, so tv_nsec stays within
    // 0..999999999.
    qint64 seconds = msecs / 1000;
    qint64 rest = msecs % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    result.tv_sec = time_t(seconds);
    result.tv_nsec = long(rest * 1000000);
    return result;
}

TDateTime FileTimeToDateTime(const timespec &fileTime, bool keepUTC)
{
    // An out-of-range tv_nsec is rejected. Precision below a millisecond is dropped: 1 s and
    // 999999999 ns give 1999 ms.
    if (fileTime.tv_nsec < 0 || fileTime.tv_nsec >= 1000000000)
        return 0;
    const qint64 msecs = qint64(fileTime.tv_sec) * 1000 + fileTime.tv_nsec / 1000000;
    // keepUTC picks the time spec that the milliseconds are converted into, so the encoded fields
    // are either UTC or local wall-clock time.
    const QDateTime value = QDateTime::fromMSecsSinceEpoch(msecs, keepUTC ? Qt::UTC : Qt::LocalTime);
    if (!value.isValid())
        return 0;
    return DateTimeEncode(value.date(), value.time());
}

QString FileVersionGet(const QString &fileName)
{
    // An empty result stays empty after the replacement.
    return elfVersionGet(fileName).replace(QLatin1Char(','), QLatin1Char('.'));
}

QString ProgramVersionGet()
{
    // The text is nul-terminated because the array is at least as long as KIVO_VERSION_TEXT with
    // its nul.
    return QString::fromLatin1(kivoVersionNote.text);
}

TWindowsVersion WindowsVersionClassify(int platformId, int major, int minor)
{
    if (platformId == VER_PLATFORM_WIN32_WINDOWS && major == 4) {
        switch (minor) {
        case 0: return wvWin95;
        case 10: return wvWin98;
        case 90: return wvWinME;
        default: return wvUnknown;
        }
    }
    if (platformId != VER_PLATFORM_WIN32_NT)
        return wvUnknown;
    if (major == 4 && minor == 0)
        return wvWinNT4;
    if (major == 5) {
        switch (minor) {
        case 0: return wvWin2000;
        case 1: return wvWinXP;
        case 2: return wvWin2003;
        default: return wvUnknown;
        }
    }
    if (major == 6 && minor == 0)
        return wvWinVista;
    return wvUnknown;
}

TWindowsVersion WindowsVersionGet()
{
    // This system is not of the Windows family: its platform id is "any other".
    return WindowsVersionClassify(0, 0, 0);
}

bool ProcessCreate(const QString &application, const QStringList &commandLine,
                   const QString &workingFolder, TProcessInformation &processInformation)
{
    QString program = application;
    QStringList arguments = commandLine;
    if (program.isEmpty()) {
        if (arguments.isEmpty())
            return false;
        // takeFirst moves the program name out of the argument list, so it is not also passed as
        // an argument.
        program = arguments.takeFirst();
    }
    // An empty first element of commandLine is refused as well.
    if (program.isEmpty())
        return false;
    const qint64 pid = DetachedProcessStart(program, arguments, workingFolder);
    // DetachedProcessStart reports failure as pid 0.
    if (pid == 0)
        return false;
    processInformation.processId = pid;
    return true;
}

qint64 ShellExecuteProcess(const QString &verb, const QString &file, const QStringList &parameters,
                           const QString &folder)
{
    if (!verb.isEmpty() && verb.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0
        && verb.compare(QLatin1String("explore"), Qt::CaseInsensitive) != 0)
        return 0;
    if (file.isEmpty())
        return 0;
    TProcessInformation information;
    const QFileInfo info(file);
    // Only a regular file with execute permission is started directly. A folder, even a searchable
    // one, falls through to xdg-open.
    if (info.isFile() && info.isExecutable())
        return ProcessCreate(file, parameters, folder, information) ? information.processId : 0;

    // xdg-open is looked up on PATH at each call, and the parameters are not passed to it.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return 0;
    // A name that begins with "-" must not be read as an option.
    const QString target = file.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + file : file;
    return ProcessCreate(opener, {target}, folder, information) ? information.processId : 0;
}

TWaitResult WaitResultMap(uint32_t waitResult)
{
    switch (waitResult) {
    case WAIT_ABANDONED: return wrAbandoned;
    case WAIT_TIMEOUT: return wrTimeout;
    case WAIT_FAILED: return wrFailed;
    // WAIT_OBJECT_0 and every value not listed map to wrSignaled.
    default: return wrSignaled;
    }
}
