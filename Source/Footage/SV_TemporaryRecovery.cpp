#include "Source/Footage/SV_TemporaryRecovery.h"

#include "Source/Base/SV_Logger.h"
#include "Source/Footage/SV_CatalogueCommon.h"
#include "Source/Footage/SV_Snapshot.h"
#include "Source/Footage/SV_SnapshotFile.h"
#include "Source/Media/JpegDecoder.h"
#include "xuLib/Common/DurableFiles.h"

#include <QByteArray>
#include <QFile>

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
        if (fd >= 0)
            Layout(fd, root, 0);
    }

    // The albums, the folders right below the manual-snapshots folder; temporaries of ".jpg" names.
    void Snapshots(const QString &snapshots)
    {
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
            Temporaries(album, snapshots + u'/' + QFile::decodeName(item.name),
                        [](const QString &target) { return target.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive); });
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
            Temporaries(fd, path, [](const QString &target) { return TSV_CatalogueBase::IsImageFileName(target); });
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

    template <class TIsPicture>
    void Temporaries(int fd, const QString &path, TIsPicture isPicture)
    {
        if (Stopped())
            return;
        const std::vector<Item> items = Items(fd);
        bool changed = Placeholders(fd, items, isPicture);
        for (const Item &item : items) {
            const QString name = QFile::decodeName(item.name);
            TTemporaryName temporary;
            if (!item.file || !TemporaryNameParse(name, temporary) || !isPicture(temporary.target) ||
                !TemporaryRunEnded(temporary.run))
                continue;
            const QString &target = temporary.target;
            QByteArray bytes;
            QString error;
            if (!SnapshotFileReadTry(path + u'/' + name, bytes, error))
                continue;
            // A whole picture that cannot be kept for another reason (a failing disk) stays for the
            // next start.
            const int kept = Whole(bytes) ? TemporaryFileKeep(fd, item.name, QFile::encodeName(target)) : EEXIST;
            if (kept == 0) {
                ++m_counts.recovered;
                changed = true;
            } else if (kept == EEXIST && ::unlinkat(fd, item.name.constData(), 0) == 0) {
                ++m_counts.removed;
                changed = true;
            }
        }
        if (changed)
            ::fsync(fd);
    }

    // Removes the placeholders of ended runs at picture names: a save that ended between taking
    // the name and renaming its picture over it. They go before the temporaries are kept, so that
    // a picture takes the name its placeholder held. True when one went.
    template <class TIsPicture>
    bool Placeholders(int fd, const std::vector<Item> &items, TIsPicture isPicture)
    {
        // A placeholder holds a mark and a name: never more than a few hundred bytes.
        constexpr qint64 SizeMax = 1024;
        bool removed = false;
        for (const Item &item : items) {
            TTemporaryRun run;
            if (!item.file || item.size > SizeMax || !isPicture(QFile::decodeName(item.name)) ||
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

TSV_TemporaryRecovery::TSV_TemporaryRecovery(const QString &root, const QString &snapshots, bool trailerRequired)
    : m_root(root), m_snapshots(snapshots), m_trailerRequired(trailerRequired)
{
}

TSV_TemporaryRecovery::~TSV_TemporaryRecovery()
{
    Terminate();
    WaitFor();
}

void TSV_TemporaryRecovery::Execute()
{
    m_counts = TemporariesRecover(m_root, m_snapshots, m_trailerRequired, [this] { return Terminated(); });
    if (m_counts.recovered > 0)
        Log(GlobalLogger(),
            QStringLiteral("Recovered %1 snapshots that an interrupted save had left under temporary names")
                .arg(m_counts.recovered),
            lmtWarning);
    if (m_counts.placeholders > 0)
        Log(GlobalLogger(),
            QStringLiteral("Removed %1 placeholders that an interrupted save had left at snapshot names")
                .arg(m_counts.placeholders),
            lmtWarning);
    if (m_counts.removed > 0)
        Log(GlobalLogger(),
            QStringLiteral("Removed %1 files that an interrupted save had left under temporary names: incomplete "
                           "pictures, or their names taken")
                .arg(m_counts.removed),
            lmtWarning);
}
