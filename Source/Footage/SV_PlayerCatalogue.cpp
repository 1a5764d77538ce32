/*
 * Implements the player's catalogue: SettingsLoad picks the root from the command-line parameter,
 * then the archive description's root, then the stored setting, then the program folder, making
 * each one absolute. After the slide show loads its own settings, archive mode switches playback
 * to continuous. The image namer reads camera names from the description only while the current
 * root, cleaned, equals the root the description names.
 */
#include "Source/Footage/SV_PlayerCatalogue.h"

#include "Source/Footage/SV_Archiver.h"
#include "Source/Footage/SV_Catalogue_SlideShow.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString CamerasSection = QStringLiteral("Cameras");
// Continuous playback, which archive mode always starts with.
constexpr int ArchivePlaybackMode = 2;

// Resolves a path that may be relative against base, then collapses "." and ".." parts; an
// absolute path ignores base. Example: path "footage" with base "/opt/player" gives
// "/opt/player/footage".
QString AbsoluteFolderGet(const QString &path, const QString &base)
{
    return QDir::cleanPath(QDir(base).absoluteFilePath(path));
}

} // namespace

TSV_PlayerCatalogue::TSV_PlayerCatalogue(TSV_Settings *settings, const QString &rootParameter,
                                         const QString &programFolder)
    : TSV_Catalogue(settings),
      m_rootParameter(rootParameter),
      m_programFolder(programFolder),
      m_description(PathJoin(programFolder, SV_ArchiveDescriptionFile))
{
}

QString TSV_PlayerCatalogue::PlayerRootDefaultGet() const
{
    return AbsoluteFolderGet(m_programFolder, QDir::currentPath());
}

QString TSV_PlayerCatalogue::DescriptionRootResolve(const QString &root, const QString &descriptionFolder)
{
    QString path = root;
    // A description written with backslashes still resolves: "..\footage" read from
    // "/media/archive" becomes "/media/archive/../footage", which cleans to "/media/footage".
    path.replace(u'\\', u'/');
    return AbsoluteFolderGet(path, descriptionFolder);
}

QString TSV_PlayerCatalogue::DescribedRootGet() const
{
    const QString described = m_description.ReadString(SV_Catalogue::Section, SV_Catalogue::Root);
    // An empty value stays empty, so SettingsLoad falls through to the next source of the root.
    return described.isEmpty() ? QString() : DescriptionRootResolve(described, m_programFolder);
}

void TSV_PlayerCatalogue::SettingsLoad()
{
    QString root;
    if (!m_rootParameter.isEmpty())
        root = AbsoluteFolderGet(m_rootParameter, QDir::currentPath());
    if (root.isEmpty())
        root = DescribedRootGet();
    if (root.isEmpty()) {
        // The stored value defaults to the program folder. A stored empty string also falls back
        // to it, so the root is never left empty.
        const QString stored =
            Settings()->ReadString(SV_Catalogue::Section, SV_Catalogue::Root, PlayerRootDefaultGet());
        root = stored.isEmpty() ? PlayerRootDefaultGet() : AbsoluteFolderGet(stored, QDir::currentPath());
    }
    RootSet(root);
    CameraLogsSettings().Load();
    SlideShow().Load();
    // Runs after SlideShow().Load(), so in archive mode any stored playback mode is overridden.
    if (ArchiveMode())
        SlideShow().PlaybackModeSet(ArchivePlaybackMode);
}

void TSV_PlayerCatalogue::DefaultsLoad()
{
    CameraLogsSettings().DefaultsLoad();
    RootSet(PlayerRootDefaultGet());
    SlideShow().PlaybackModeSet(SV_SlideShow::PlaybackModeDefault);
}

std::unique_ptr<TSV_Catalogue_ImageNamerBase> TSV_PlayerCatalogue::ImageNamerCreate()
{
    return std::make_unique<TSV_PlayerImageNamer>(this);
}

QString TSV_PlayerImageNamer::CameraNameGet(int cameraNumber)
{
    QString name;
    // Another root's footage is not the archive's: its cameras keep their own numbers.
    const QString root = m_catalogue->Root();
    // DescribedRootGet is already cleaned, so the root is cleaned too before comparing; a trailing
    // slash then still matches. The key is zero-padded: camera 7 is read as "0007".
    if (!root.isEmpty() && QDir::cleanPath(root) == m_catalogue->DescribedRootGet())
        name = m_catalogue->Description().ReadString(CamerasSection, QString::asprintf("%04d", cameraNumber));
    if (name.isEmpty())
        return QString::asprintf("Camera #%d", cameraNumber);
    return name.left(MaxLength);
}
