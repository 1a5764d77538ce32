#pragma once

// The footage catalogue of the player program. Beside the main program's catalogue it knows the
// archive description (SV_ArchiveDescriptionFile) in the program folder: while that file exists
// the player is in archive mode, its footage root may come from the file and playback starts as
// continuous playback, and the cameras of the footage the file describes are named from it. The
// root comes from the command line first, then the description, then the player's settings, then
// the program folder; it is always held as an absolute path. It has no purger, reads no alert,
// watermark, snapshots-folder or album values. Main thread, like its base; owned by the player's
// main window. The description is archive media (see TSV_ArchiveDescription); the root parameter
// comes from the user.

#include "Source/Footage/SV_ArchiveDescription.h"
#include "Source/Footage/SV_Catalogue.h"

class TSV_PlayerCatalogue : public TSV_Catalogue
{
public:
    // rootParameter: the command line's first parameter (may be empty). programFolder: the folder
    // whose archive description counts and which is the default root.
    TSV_PlayerCatalogue(TSV_Settings *settings, const QString &rootParameter,
                        const QString &programFolder = ProgramFolderGet());

    const QString &ProgramFolder() const { return m_programFolder; }
    const TSV_ArchiveDescription &Description() const { return m_description; }
    // True while the archive description exists (asked anew each time).
    bool ArchiveMode() const { return m_description.Exists(); }
    // The program folder.
    QString PlayerRootDefaultGet() const;
    // The footage root the description names (resolved as DescriptionRootResolve does), empty when
    // the file or its "Catalogue" "Root" is missing.
    QString DescribedRootGet() const;

    // The browser's defaults, the program folder as root and continuous playback.
    void DefaultsLoad() override;

    // A root as the description gives it: "\" read as "/", a relative root taken from the
    // description's folder.
    static QString DescriptionRootResolve(const QString &root, const QString &descriptionFolder);

protected:
    std::unique_ptr<TSV_Catalogue_ImageNamerBase> ImageNamerCreate() override;
    void SettingsLoad() override;

private:
    QString m_rootParameter;
    QString m_programFolder;
    TSV_ArchiveDescription m_description;
};

// Camera names of the player, for the footage at the catalogue's root as it is at each call: while
// that root is the one the archive description names, the description's "Cameras" value named by
// the four-digit camera number, cut to MaxLength; else, and for a camera the file does not name,
// "Camera #" and the number without leading zeros.
class TSV_PlayerImageNamer : public TSV_Catalogue_ImageNamerBase
{
public:
    static constexpr int MaxLength = 255;

    explicit TSV_PlayerImageNamer(TSV_PlayerCatalogue *catalogue)
        : TSV_Catalogue_ImageNamerBase(catalogue), m_catalogue(catalogue) {}

    QString CameraNameGet(int cameraNumber) override;

private:
    TSV_PlayerCatalogue *m_catalogue;
};
