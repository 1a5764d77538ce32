/*
 * Fetches, stores, re-checks and starts the setup program with POSIX file calls. SetupTransfer
 * checks the address, posts the request and streams the reply into a TSetupFileWriter while
 * computing the CRC-64 piece by piece. Only after the size, prefix and checksum all pass does Keep
 * stop the writer's destructor from deleting the file. Later, on the main thread, SetupFileVerify
 * re-reads the kept file against its stored hash, SetupFileStart makes it executable and launches
 * it, and SetupFileDiscard removes it.
 */
#include "Tools/PictoLinkUpdate/SetupDownload.h"

#include "Platform/Http/HttpUrl.h"
#include "Platform/Runtime/Exception.h"
#include "Source/PictoLink/PL_CommandListener.h"
#include "Tools/PictoLinkUpdate/CRC64.h"
#include "xuLib/Common/FileSystemExt.h"
#include "xuLib/Common/WinInetExt.h"
#include "xuLib/Common/WindowsExt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes read from the reply or the saved file at a time.
constexpr qint64 pieceSize = 64 * 1024;

[[noreturn]] void Fail()
{
    throw Exception(SetupDownloadFailure);
}

// The setup program being written: a new private folder with the file in it, both removed again
// unless the caller keeps them.
class TSetupFileWriter
{
public:
    TSetupFileWriter()
    {
        const QString folder = PrivateTempFolderMake(QStringLiteral("KivoSetup-"));
        if (folder.isEmpty())
            Fail();
        m_folder = QFile::encodeName(folder);
        m_path = m_folder + '/' + QFile::encodeName(SetupFileName);
        // O_EXCL with O_NOFOLLOW fails if anything, including a link, already sits at the path.
        // The file stays mode 0600 until it is started.
        m_descriptor = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_descriptor < 0)
            Fail();
    }
    // When a Fail after construction unwinds, this removes the partial file and its folder.
    ~TSetupFileWriter()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        if (m_kept)
            return;
        ::unlink(m_path.constData());
        ::rmdir(m_folder.constData());
    }
    TSetupFileWriter(const TSetupFileWriter &) = delete;
    TSetupFileWriter &operator=(const TSetupFileWriter &) = delete;

    void Write(const QByteArray &bytes)
    {
        const char *data = bytes.constData();
        qint64 left = bytes.size();
        while (left > 0) {
            const ssize_t written = ::write(m_descriptor, data, size_t(left));
            // An interrupted write is retried; a zero or failed write fails the transfer.
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                Fail();
            data += written;
            left -= written;
        }
    }

    // Closes the file and keeps it; gives its path.
    QString Keep()
    {
        // The descriptor is cleared before closing, so the destructor never closes it twice. If
        // close fails, m_kept stays false and the file is removed.
        const int descriptor = m_descriptor;
        m_descriptor = -1;
        if (::close(descriptor) != 0)
            Fail();
        m_kept = true;
        return QFile::decodeName(m_path);
    }

private:
    QByteArray m_folder;
    QByteArray m_path;
    int m_descriptor = -1;
    bool m_kept = false;
};

} // namespace

QString TSetupFile::Folder() const
{
    return QFileInfo(path).absolutePath();
}

bool TSetupFile::Saved() const
{
    struct stat status {};
    // lstat does not follow links, so a link that replaces the file counts as not saved.
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool SetupAddressAcceptable(const QString &url, bool allowHttp)
{
    HttpUrlParts parts;
    QString error;
    if (!httpUrlSplit(url, false, parts, error))
        return false;
    const QString scheme = parts.scheme.toLower();
    // The scheme is compared case-insensitively.
    if (scheme != QLatin1String("https") && !(allowHttp && scheme == QLatin1String("http")))
        return false;
    return ServiceHostAcceptable(parts.host);
}

void SetupTransfer(TWIHttpConnection &connection, const QString &url, const QString &expectedHash, bool allowHttp,
                   TSetupFile &file, TSetupTransferStage &stage)
{
    stage = TSetupTransferStage::Checking;
    if (expectedHash.isEmpty() || !SetupAddressAcceptable(url, allowHttp))
        Fail();
    stage = TSetupTransferStage::Sending;
    connection.Redirects = wirChecked;
    // Every redirect's location must pass the same check as the first address.
    connection.RedirectCheck = [allowHttp](const QString &location) { return SetupAddressAcceptable(location, allowHttp); };
    connection.Post(QByteArrayLiteral("A"), url);
    if (connection.StatusCodeGet() != 200)
        Fail();

    // The writer is created only after a 200 status, so earlier failures leave no folder behind.
    TSetupFileWriter writer;
    stage = TSetupTransferStage::Reading;
    QByteArray head;
    quint64 crc = 0;
    qint64 size = 0;
    for (;;) {
        const QByteArray piece = connection.ResponseRead(pieceSize);
        if (piece.isEmpty())
            break;
        size += piece.size();
        // The cap is checked before the piece is written. Example: a body of SetupSizeMax + 1
        // bytes fails without its last piece reaching the disk.
        if (size > SetupSizeMax)
            Fail();
        // Gathers the first four bytes across pieces. Example: pieces of 2 and 5 bytes give head
        // the 2 bytes of the first piece plus the first 2 of the second.
        if (head.size() < 4)
            head += piece.left(4 - head.size());
        crc = CRC64Calc(crc, piece.constData(), piece.size());
        writer.Write(piece);
    }
    stage = TSetupTransferStage::Checked;
    // The comparison is exact and case-sensitive, and CRC64Hex writes upper case, so a lower-case
    // hash from the page fails.
    if (head.startsWith("Err:") || CRC64Hex(crc) != expectedHash)
        Fail();
    file.path = writer.Keep();
    file.hash = expectedHash;
}

bool SetupTransferAborted(const QString &message, TSetupTransferStage stage)
{
    // A cancel while checking or sending is not silent; it is shown as a failure.
    return message == QLatin1String("Operation aborted")
           && (stage == TSetupTransferStage::Reading || stage == TSetupTransferStage::Checked);
}

bool SetupFileVerify(const TSetupFile &file)
{
    if (file.path.isEmpty())
        return false;
    const int descriptor = ::open(QFile::encodeName(file.path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status {};
    // The type and size come from the opened descriptor, so they describe the very file that is
    // read.
    bool ok = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= SetupSizeMax;
    quint64 crc = 0;
    QByteArray piece(pieceSize, Qt::Uninitialized);
    while (ok) {
        const ssize_t got = ::read(descriptor, piece.data(), size_t(piece.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        // A read of 0 is the end of the file; after a read error ok stays false.
        if (got <= 0)
            break;
        crc = CRC64Calc(crc, piece.constData(), got);
    }
    ::close(descriptor);
    return ok && CRC64Hex(crc) == file.hash;
}

void SetupFileDiscard(TSetupFile &file)
{
    if (!file.path.isEmpty()) {
        ::unlink(QFile::encodeName(file.path).constData());
        ::rmdir(QFile::encodeName(file.Folder()).constData());
    }
    // Path and hash are reset even if the unlink or rmdir failed.
    file = TSetupFile();
}

bool SetupFileStart(const TSetupFile &file)
{
    // Only the owner may read, write or run the file while it starts.
    if (::chmod(QFile::encodeName(file.path).constData(), 0700) != 0)
        return false;
    TProcessInformation process;
    return ProcessCreate(QString(), {file.path}, file.Folder(), process);
}
