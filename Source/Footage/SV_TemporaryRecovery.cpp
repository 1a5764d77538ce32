#include "Source/Footage/SV_TemporaryRecovery.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Footage/SV_CatalogueCommon.h"
#include "Source/Footage/SV_Snapshot.h"
#include "Source/Footage/SV_SnapshotFile.h"
#include "Source/Media/JpegDecoder.h"
#include "xuLib/Common/DurableFiles.h"
#include "xuLib/Common/FileSystemExt.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Recovery
{
public:
    Recovery(bool trailerRequired, const std::function<bool()> &stop) : m_trailerRequired(trailerRequired), m_stop(stop)
    {
    }

    // The layout below the root: day, hour and minute folders; temporaries of snapshot names in
    // the minute folders.
    void Root(const QString &root)
    {
        const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        // Paths below it are compared with the ones the next free name is built in.
        m_root = PathBackslashRemove(root);
        m_rootFd = ::dup(fd);
        Layout(fd, m_root, 0);
        if (m_rootFd >= 0)
            ::close(m_rootFd);
        m_rootFd = -1;
    }

    // The albums, the folders right below the manual-snapshots folder; temporaries of ".jpg" names.
    void Snapshots(const QString &snapshots)
    {
        if (Stopped())
            return;
        const int fd = ::open(QFile::encodeName(snapshots).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        for (const Item &item : Items(fd)) {
            if (Stopped())
                break;
            if (!item.folder)
                continue;
            const int album = SubFolderOpen(fd, item.name);
            if (album < 0)
                continue;
            Temporaries(album, snapshots + u'/' + QFile::decodeName(item.name), Place::Album);
            ::close(album);
        }
        ::close(fd);
    }

    const TSV_RecoveryCounts &Counts() const { return m_counts; }

private:
    struct Item
    {
        QByteArray name;
        bool folder = false;
        bool file = false;
        qint64 size = 0;
    };

    bool Stopped() const { return m_stop && m_stop(); }

    // The folder's entries (links neither folders nor files); closes nothing.
    static std::vector<Item> Items(int fd)
    {
        std::vector<Item> items;
        const int listFd = ::dup(fd);
        DIR *dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
        if (!dir) {
            if (listFd >= 0)
                ::close(listFd);
            return items;
        }
        // The copy shares the folder's position with fd, which an earlier listing left at the end.
        ::rewinddir(dir);
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            struct stat st;
            if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            items.push_back({QByteArray(entry->d_name), S_ISDIR(st.st_mode), S_ISREG(st.st_mode), qint64(st.st_size)});
        }
        ::closedir(dir);
        return items;
    }

    static int SubFolderOpen(int fd, const QByteArray &name)
    {
        return ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }

    // Takes fd and closes it.
    void Layout(int fd, const QString &path, int level)
    {
        if (level == 3) {
            Temporaries(fd, path, Place::Minute);
        } else {
            for (const Item &item : Items(fd)) {
                if (Stopped())
                    break;
                const QString name = QFile::decodeName(item.name);
                if (!item.folder || !TSV_CatalogueBase::FolderNameIsValid(name, level))
                    continue;
                const int child = SubFolderOpen(fd, item.name);
                if (child >= 0)
                    Layout(child, path + u'/' + name, level + 1);
            }
        }
        ::close(fd);
    }

    // Where a temporary lies: a minute folder of the footage or an album.
    enum class Place { Minute, Album };

    static bool IsPicture(Place place, const QString &target)
    {
        return place == Place::Minute ? TSV_CatalogueBase::IsImageFileName(target)
                                      : target.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
    }

    void Temporaries(int fd, const QString &path, Place place)
    {
        if (Stopped())
            return;
        const std::vector<Item> items = Items(fd);
        bool changed = Placeholders(fd, items, place);
        for (const Item &item : items) {
            if (Stopped())
                break;
            const QString name = QFile::decodeName(item.name);
            TTemporaryName temporary;
            if (!item.file || !TemporaryNameParse(name, temporary) || !IsPicture(place, temporary.target) ||
                !TemporaryRunEnded(temporary.run))
                continue;
            QByteArray bytes;
            QString error;
            if (!SnapshotFileReadTry(path + u'/' + name, bytes, error))
                continue;
            // The read may have been held by the disk.
            if (Stopped())
                break;
            if (Whole(bytes)) {
                // A whole picture that cannot be kept for another reason (a failing disk) stays for
                // the next start.
                changed |= Keep(fd, path, place, item.name, temporary.target);
            } else if (::unlinkat(fd, item.name.constData(), 0) == 0) {
                ++m_counts.removed;
                changed = true;
            }
        }
        // Once stopped, what it changed in the folder stays unsynced: after a crash the next start
        // finds each name as it was or as it is now, and deals with either.
        if (changed && !Stopped())
            ::fsync(fd);
    }

    // Gives a whole picture's temporary a name: its own when free, or when it holds only an empty
    // file (a placeholder cut before its content), which goes first; none when its own already
    // holds this very file (the rename's link fallback was cut before its unlink), which leaves
    // only the temporary name to remove; else the first free name after it. True when a name in
    // the folder changed.
    bool Keep(int fd, const QString &path, Place place, const QByteArray &temp, const QString &target)
    {
        const QByteArray name = QFile::encodeName(target);
        int kept = TemporaryFileKeep(fd, temp, fd, name, m_stop);
        if (kept == EEXIST && SameFile(fd, temp, name)) {
            if (::unlinkat(fd, temp.constData(), 0) != 0)
                return false;
            ++m_counts.removed;
            return true;
        }
        bool changed = false;
        if (kept == EEXIST && EmptyFileRemove(fd, name)) {
            ++m_counts.placeholders;
            changed = true;
            // Its data was synced by the first try; the name may have been taken again since.
            if (!Stopped())
                kept = DurableRename(fd, temp.constData(), fd, name.constData()) == 0 ? 0 : errno;
        }
        if (kept == 0) {
            ++m_counts.recovered;
            return true;
        }
        QString taken = path + u'/' + target;
        for (int move = 0; kept == EEXIST && move < TNewFileBatch::NameMovesMax && !Stopped(); ++move) {
            const QString next = place == Place::Minute ? TSV_CatalogueBase::ImagePathNext(taken)
                                                        : NameNumbered(path + u'/' + target, move + 2);
            QByteArray nextName;
            const int to = next.isEmpty() ? -1 : FolderOf(fd, path, next, nextName);
            if (to < 0)
                return changed;
            // Its data was synced by the first try; the folders made on the way may have held it.
            if (Stopped())
                kept = ECANCELED;
            else
                kept = DurableRename(fd, temp.constData(), to, nextName.constData()) == 0 ? 0 : errno;
            if (kept == 0 && to != fd)
                ::fsync(to);
            if (to != fd)
                ::close(to);
            taken = next;
        }
        if (kept != 0)
            return changed;
        ++m_counts.recovered;
        ++m_counts.moved;
        return true;
    }

    // Removes the file name in the folder when it is an empty regular file: never a picture, and
    // never a link or a folder.
    static bool EmptyFileRemove(int fd, const QByteArray &name)
    {
        struct stat st;
        return ::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
               st.st_size == 0 && ::unlinkat(fd, name.constData(), 0) == 0;
    }

    static bool SameFile(int fd, const QByteArray &first, const QByteArray &second)
    {
        struct stat one;
        struct stat other;
        return ::fstatat(fd, first.constData(), &one, AT_SYMLINK_NOFOLLOW) == 0 &&
               ::fstatat(fd, second.constData(), &other, AT_SYMLINK_NOFOLLOW) == 0 && one.st_dev == other.st_dev &&
               one.st_ino == other.st_ino;
    }

    // "name (number).jpg" beside an album picture's path, as a manual snapshot's taken name goes on.
    static QString NameNumbered(const QString &path, int number)
    {
        const qsizetype extension = path.size() - 4;
        return path.left(extension) + QStringLiteral(" (%1)").arg(number) + path.mid(extension);
    }

    // The folder a path moved on to lies in, as fd (when it is the folder at path) or newly opened
    // below the root, its missing folders made and each one's parent synced, following no link;
    // its name in nextName. -1 when it cannot be opened.
    int FolderOf(int fd, const QString &path, const QString &next, QByteArray &nextName)
    {
        const qsizetype slash = next.lastIndexOf(u'/');
        nextName = QFile::encodeName(next.mid(slash + 1));
        const QString folder = next.left(slash);
        if (folder == path)
            return fd;
        if (m_rootFd < 0 || !folder.startsWith(m_root + u'/'))
            return -1;
        int at = ::dup(m_rootFd);
        for (const QString &part : folder.mid(m_root.size() + 1).split(u'/')) {
            if (at < 0)
                break;
            const QByteArray native = QFile::encodeName(part);
            if (::mkdirat(at, native.constData(), 0777) == 0)
                ::fsync(at);
            const int child = SubFolderOpen(at, native);
            ::close(at);
            at = child;
        }
        return at;
    }

    // Removes the placeholders of ended runs at picture names: a save that ended between taking
    // the name and renaming its picture over it. They go before the temporaries are kept, so that
    // a picture takes the name its placeholder held. True when one went.
    bool Placeholders(int fd, const std::vector<Item> &items, Place place)
    {
        // A placeholder holds a mark and a name: never more than a few hundred bytes.
        constexpr qint64 SizeMax = 1024;
        bool removed = false;
        for (const Item &item : items) {
            if (Stopped())
                break;
            TTemporaryRun run;
            if (!item.file || item.size > SizeMax || !IsPicture(place, QFile::decodeName(item.name)) ||
                !PlaceholderRead(fd, item.name, run) || !TemporaryRunEnded(run) ||
                ::unlinkat(fd, item.name.constData(), 0) != 0)
                continue;
            ++m_counts.placeholders;
            removed = true;
        }
        return removed;
    }

    bool Whole(const QByteArray &bytes)
    {
        TSV_Watermark trailer;
        trailer.Parse(bytes);
        if (m_trailerRequired && !trailer.Valid())
            return false;
        return m_decoder.Decode(bytes, m_frame).Result == TJPEGDecoder::TResult::Decoded;
    }

    const bool m_trailerRequired;
    const std::function<bool()> &m_stop;
    // The footage root while its walk runs.
    QString m_root;
    int m_rootFd = -1;
    TJPEGDecoder m_decoder;
    TBGRFrame m_frame;
    TSV_RecoveryCounts m_counts;
};

} // namespace

TSV_RecoveryCounts TemporariesRecover(const QString &root, const QString &snapshots, bool trailerRequired,
                                      const std::function<bool()> &stop)
{
    Recovery recovery(trailerRequired, stop);
    if (!root.isEmpty())
        recovery.Root(root);
    if (!snapshots.isEmpty())
        recovery.Snapshots(snapshots);
    return recovery.Counts();
}

TSV_TemporaryRecovery::TSV_TemporaryRecovery(const QStringList &roots, const QStringList &snapshots,
                                             bool trailerRequired)
    : m_roots(roots), m_snapshots(snapshots), m_trailerRequired(trailerRequired)
{
}

TSV_TemporaryRecovery::~TSV_TemporaryRecovery()
{
    Terminate();
    WaitFor();
}

void TSV_TemporaryRecovery::Execute()
{
    const auto stop = [this] { return Terminated() || GivenUp(); };
    TSV_RecoveryCounts counts;
    for (qsizetype i = 0; i < std::max(m_roots.size(), m_snapshots.size()) && !stop(); ++i) {
        const TSV_RecoveryCounts folders =
            TemporariesRecover(m_roots.value(i), m_snapshots.value(i), m_trailerRequired, stop);
        counts.recovered += folders.recovered;
        counts.moved += folders.moved;
        counts.removed += folders.removed;
        counts.placeholders += folders.placeholders;
    }
    m_completed.store(!stop(), std::memory_order_release);
    {
        // Given up: it logs nothing, and what it has not done is left for the next start.
        const TOutside outside(*this);
        if (outside) {
            m_counts = counts;
            CountsLog();
        }
    }
}

void TSV_TemporaryRecovery::CountsLog() const
{
    const struct
    {
        int count;
        const char *text;
    } lines[] = {
        {m_counts.recovered, "Recovered %1 snapshots that an interrupted save had left under temporary names"},
        {m_counts.moved, "%1 of the recovered snapshots took the next free name, as their own held another picture"},
        {m_counts.placeholders, "Removed %1 placeholders that an interrupted save had left at snapshot names"},
        {m_counts.removed, "Removed %1 files that an interrupted save had left under temporary names: incomplete "
                           "pictures, or second names of pictures stored under their own"},
    };
    for (const auto &line : lines) {
        if (line.count > 0)
            Log(GlobalLogger(), QString::fromLatin1(line.text).arg(line.count), lmtWarning);
    }
}
