#include "Source/Forms/Footage/SV_ManualSnapshotNaming.h"

#include "Source/Base/SV_Global.h"
#include "Source/Footage/SV_AlbumGallery.h"
#include "xuLib/Common/DurableFiles.h"
#include "xuLib/Common/FileSystemExt.h"
#include "xuLib/Common/Prompter.h"

#include <QFile>
#include <QSet>

#include <sys/stat.h>

namespace {

const QString JpegExtension = QStringLiteral(".jpg");

// "." and ".." name no entry of their own folder; blanks and dots at an end are unseen by the user
// and dropped by some file systems. The name is not empty.
bool NameLeavesItsFolder(const QString &name)
{
    const auto edge = [](QChar c) { return c == u'.' || c.isSpace(); };
    return edge(name.front()) || edge(name.back());
}

// Names handed out before: a live snapshot is written by the engine some time after its name was
// chosen, and a second save must not take the name meanwhile.
QSet<QString> &NamesHandedOut()
{
    static QSet<QString> names;
    return names;
}

// The stem of a path, shortened by whole characters at its end until its file name with the
// suffix fits TSV_AlbumGallery::PictureFileNameBytesMax.
QString StemFitting(const QString &stem, const QString &suffix)
{
    const qsizetype folder = stem.lastIndexOf(u'/') + 1;
    QString name = stem.mid(folder);
    const qsizetype suffixBytes = QFile::encodeName(suffix).size();
    while (!name.isEmpty() && QFile::encodeName(name).size() + suffixBytes > TSV_AlbumGallery::PictureFileNameBytesMax)
        name.chop(name.size() >= 2 && name.back().isLowSurrogate() ? 2 : 1);
    return stem.left(folder) + name;
}

bool PathTaken(const QString &path, const QSet<QString> &handedOut)
{
    struct stat info {};
    return handedOut.contains(path) || ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString FileNameFree(const QString &path, const QSet<QString> &handedOut)
{
    if (!PathTaken(path, handedOut))
        return path;
    const QString stem = path.chopped(JpegExtension.size());
    const QString extension = path.right(JpegExtension.size());
    for (int number = 2;; ++number) {
        const QString suffix = QStringLiteral(" (%1)").arg(number) + extension;
        const QString candidate = StemFitting(stem, suffix) + suffix;
        if (!PathTaken(candidate, handedOut))
            return candidate;
    }
}

} // namespace

TSV_ManualSnapshotNames ManualSnapshotNamesGet(const TSV_AlbumGallery &gallery, const QString &cameraName,
                                               TDateTime time)
{
    TSV_ManualSnapshotNames names;
    names.picture = TSV_AlbumGallery::PictureNameGet(time);
    TSV_AlbumGallery::AlbumNameGet(gallery.AlbumOrganization(), cameraName, names.album, gallery.SeparateFolders(),
                                   gallery.SingleAlbumName(), time);
    return names;
}

bool ManualSnapshotNameValidate(const QString &what, const QString &name)
{
    NameValidate(what, name);
    if (NameLeavesItsFolder(name))
        WarningShowAndAbort(NameIncorrectText(what));
    const bool picture = what == QLatin1String("Picture");
    if (!(picture ? TSV_AlbumGallery::PictureNameFits(name) : TSV_AlbumGallery::AlbumNameFits(name)))
        WarningShowAndAbort(TSV_AlbumGallery::NameTooLongText(what));
    return true;
}

QString ManualSnapshotFileNameBuild(const QString &folder, const QString &album, const QString &picture)
{
    QString name = picture;
    if (!name.endsWith(JpegExtension, Qt::CaseInsensitive))
        name += JpegExtension;
    return PathJoin(PathJoin(folder, album), name);
}

QString ManualSnapshotFileNameFree(const QString &path)
{
    return FileNameFree(path, NamesHandedOut());
}

QSet<QString> ManualSnapshotNamesHandedOut()
{
    return NamesHandedOut();
}

QString ManualSnapshotFileNameMake(const QString &folder, const QString &album, const QString &picture,
                                   const QSet<QString> &handedOut)
{
    const QString albumFolder = PathJoin(folder, album);
    if (!ForceDirectories(folder) || !ForceDirectoriesBelow(folder, albumFolder))
        throw Exception(QStringLiteral("Can not create folder \"%1\"").arg(albumFolder));
    return FileNameFree(ManualSnapshotFileNameBuild(folder, album, picture), handedOut);
}

void ManualSnapshotFileNameHandOut(const QString &path)
{
    NamesHandedOut().insert(path);
}

QString ManualSnapshotFileNameGet(const QString &folder, const QString &album, const QString &picture)
{
    const QString free = ManualSnapshotFileNameMake(folder, album, picture, NamesHandedOut());
    ManualSnapshotFileNameHandOut(free);
    return free;
}
