/*
 * Checks how the player's catalogue picks its footage root and start playback mode from an
 * argument, an archive description in the program folder and stored settings, and how it names
 * cameras from that description. Each case builds a fresh program folder, optionally writing the
 * description into it, then constructs a TSV_PlayerCatalogue over a settings object, the argument
 * and that folder, and calls Load before asking anything. Roots are compared as absolute paths,
 * with relative expectations resolved against the program folder.
 */
#include "Source/Footage/SV_PlayerCatalogue.h"

#include "Source/Footage/SV_Catalogue_SlideShow.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A program folder, with the archive description when text is given.
QString ProgramFolderMake(const char *text)
{
    // The canonical path resolves links in the temporary folder's path, so expectations built from
    // it match the absolute roots the catalogue reports.
    const QString folder = QDir(TestEnvironment::newFolder(QStringLiteral("program"))).canonicalPath();
    if (text)
        FileWrite(folder + QStringLiteral("/sorvoarc.ini"), text);
    return folder;
}

} // namespace

TEST(TSV_PlayerCatalogue, ChoosesTheRootFromArgumentDescriptionStoreOrProgramFolder)
{
    const QString elsewhere = QDir(TestEnvironment::newFolder(QStringLiteral("work"))).canonicalPath();
    // Worked example: "disc archive's Root" reads Root=.\Kivo Rizi Footage and expects program +
    // "/Kivo Rizi Footage", so the backslash form names a folder below the program folder.
    const struct
    {
        const char *label;
        QString argument;
        const char *description;
        QString stored;
        // Relative to the program folder unless absolute; "@work" is the working folder.
        QString expected;
    } cases[] = {
        {"argument wins over the description", "/footage/a", "[Catalogue]\r\nRoot=.", "/stored", "/footage/a"},
        {"relative argument from the working folder", "sub", "[Catalogue]\r\nRoot=.", "", "@work/sub"},
        {"folder archive's Root", "", "[Cameras]\r\n\r\n\r\n[Catalogue]\r\nRoot=.", "/stored", "."},
        {"disc archive's Root", "", "[Catalogue]\r\nRoot=.\\Kivo Rizi Footage", "/stored", "Kivo Rizi Footage"},
        {"absolute Root", "", "[Catalogue]\nRoot=/media/disc/footage", "", "/media/disc/footage"},
        {"description without Root", "", "[Cameras]\n0001=A", "/stored", "/stored"},
        {"no description: stored Root", "", nullptr, "/stored", "/stored"},
        {"nothing stored: the program folder", "", nullptr, "", "."},
    };
    for (const auto &c : cases) {
        const QString program = ProgramFolderMake(c.description);
        TSV_Settings settings(SV_PlayerRootKey);
        // Each case starts with no stored root, so only c.stored can supply one.
        settings.EraseSection(SV_Catalogue::Section);
        if (!c.stored.isEmpty())
            settings.WriteString(SV_Catalogue::Section, SV_Catalogue::Root, c.stored);
        // The working folder differs from the program folder, so "sub" shows that a relative
        // argument resolves against the working folder.
        QDir::setCurrent(elsewhere);
        TSV_PlayerCatalogue catalogue(&settings, c.argument, program);
        catalogue.Load();
        QString expected = c.expected;
        expected.replace(QStringLiteral("@work"), elsewhere);
        // cleanPath folds the "." expectation into the program folder itself.
        if (!expected.startsWith(u'/'))
            expected = QDir::cleanPath(program + u'/' + expected);
        EXPECT_EQ(catalogue.Root(), expected) << c.label;
        EXPECT_EQ(settings.ReadString(SV_Catalogue::Section, SV_Catalogue::Root, QStringLiteral("<none>")),
                  c.stored.isEmpty() ? QStringLiteral("<none>") : c.stored)
            << c.label << ": loading writes no root";
    }
}

// With a description the start mode is 2 whether 0 or 1 was stored; without one, the stored mode
// is used as it is.
TEST(TSV_PlayerCatalogue, ArchiveModeStartsWithContinuousPlayback)
{
    const struct
    {
        const char *label;
        const char *description;
        int stored;
        int expected;
    } cases[] = {
        {"archive mode", "[Catalogue]\nRoot=.", 0, 2},
        {"archive mode, mode 1 stored", "[Catalogue]\nRoot=.", 1, 2},
        {"no description", nullptr, 1, 1},
        {"no description, mode 0", nullptr, 0, 0},
    };
    for (const auto &c : cases) {
        const QString program = ProgramFolderMake(c.description);
        TSV_Settings settings(SV_PlayerRootKey);
        settings.WriteInteger(SV_SlideShow::Section, SV_SlideShow::PlaybackMode, c.stored);
        TSV_PlayerCatalogue catalogue(&settings, QString(), program);
        catalogue.Load();
        EXPECT_EQ(catalogue.ArchiveMode(), c.description != nullptr) << c.label;
        EXPECT_EQ(catalogue.SlideShow().PlaybackMode(), c.expected) << c.label;

        // A mode chosen meanwhile holds until the next start.
        catalogue.SlideShow().PlaybackModeSet(0);
        TSV_PlayerCatalogue next(&settings, QString(), program);
        next.Load();
        // In the "mode 1 stored" case without a description, the next catalogue gets 0, so the
        // mode set on the first catalogue reached the settings.
        EXPECT_EQ(next.SlideShow().PlaybackMode(), c.description ? 2 : 0) << c.label;
    }
}

TEST(TSV_PlayerCatalogue, DefaultsAreTheProgramFolderAndContinuousPlayback)
{
    const QString program = ProgramFolderMake(nullptr);
    TSV_Settings settings(SV_PlayerRootKey);
    TSV_PlayerCatalogue catalogue(&settings, QStringLiteral("/footage/a"), program);
    catalogue.Load();
    catalogue.SlideShow().PlaybackModeSet(0);
    // DefaultsLoad drops both the argument's root and the mode set above, even with no description
    // present.
    catalogue.DefaultsLoad();
    EXPECT_EQ(catalogue.Root(), program);
    EXPECT_EQ(catalogue.SlideShow().PlaybackMode(), 2);
}

TEST(TSV_PlayerImageNamer, NamesCamerasFromTheDescription)
{
    // At 300 characters the name is longer than the 255 kept, so camera 13 expects only the first
    // 255.
    const QString longName(300, u'n');
    const QString program = ProgramFolderMake(nullptr);
    FileWrite(program + QStringLiteral("/sorvoarc.ini"),
              "[Cameras]\r\n0007=Porch\r\n0012=\r\n0013=" + longName.toUtf8() + "\r\n\r\n\r\n[Catalogue]\r\nRoot=.");
    TSV_Settings settings(SV_PlayerRootKey);
    TSV_PlayerCatalogue catalogue(&settings, QString(), program);
    catalogue.Load();
    // Camera 12 has an entry with an empty value, so it falls back to the default. Camera 8 has no
    // entry and gets the default too. These names carry no zero padding, unlike the three-digit
    // base namer checked below.
    const struct
    {
        int camera;
        QString expected;
    } cases[] = {
        {7, "Porch"}, {8, "Camera #8"}, {12, "Camera #12"}, {13, longName.left(255)}, {107, "Camera #107"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(catalogue.CameraName(c.camera), c.expected) << c.camera;
    EXPECT_EQ(TSV_CatalogueBase::CameraDefaultNameGet(7), "Camera #007") << "the main program's namer";

    // Removing the description after Load changes the answer, so naming depends on the description
    // as it is at call time, not only on what Load read.
    QFile::remove(program + QStringLiteral("/sorvoarc.ini"));
    EXPECT_EQ(catalogue.CameraName(7), "Camera #7") << "outside archive mode the default applies";
}

// Description names apply only when the shown root is the description's Root resolved against the
// program folder: a trailing slash still matches, but a subfolder or another folder does not.
TEST(TSV_PlayerImageNamer, NamesOnlyTheFootageTheDescriptionDescribes)
{
    const QString other = QDir(TestEnvironment::newFolder(QStringLiteral("other"))).canonicalPath();
    const struct
    {
        const char *label;
        const char *description;
        // The root the catalogue shows: "@program", "@other" or a path below the program folder.
        QString root;
        QString expected;
    } cases[] = {
        {"folder archive, its root", "[Cameras]\r\n0001=Porch\r\n\r\n[Catalogue]\r\nRoot=.", "@program", "Porch"},
        {"folder archive, its root written with a slash", "[Cameras]\r\n0001=Porch\r\n\r\n[Catalogue]\r\nRoot=.",
         "@program/", "Porch"},
        {"folder archive, another root", "[Cameras]\r\n0001=Porch\r\n\r\n[Catalogue]\r\nRoot=.", "@other", "Camera #1"},
        {"folder archive, a folder below its root", "[Cameras]\r\n0001=Porch\r\n\r\n[Catalogue]\r\nRoot=.", "sub",
         "Camera #1"},
        {"disc archive, its root", "[Cameras]\r\n0001=Porch\r\n\r\n[Catalogue]\r\nRoot=.\\Kivo Rizi Footage",
         "Kivo Rizi Footage", "Porch"},
        {"disc archive, the program folder", "[Cameras]\r\n0001=Porch\r\n\r\n[Catalogue]\r\nRoot=.\\Kivo Rizi Footage",
         "@program", "Camera #1"},
        {"description without Root", "[Cameras]\r\n0001=Porch", "@program", "Camera #1"},
        {"no description", nullptr, "@program", "Camera #1"},
    };
    for (const auto &c : cases) {
        const QString program = ProgramFolderMake(c.description);
        TSV_Settings settings(SV_PlayerRootKey);
        TSV_PlayerCatalogue catalogue(&settings, QString(), program);
        catalogue.Load();
        QString root = c.root;
        root.replace(QStringLiteral("@program"), program).replace(QStringLiteral("@other"), other);
        // Relative roots are placed below the program folder; "@program/" is already absolute
        // after the replacement and keeps its trailing slash.
        catalogue.RootSet(root.startsWith(u'/') ? root : program + u'/' + root);
        EXPECT_EQ(catalogue.CameraName(1), c.expected) << c.label;
    }
}
