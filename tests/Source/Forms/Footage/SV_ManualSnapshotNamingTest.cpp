/*
 * Tests the functions that name and place manually saved snapshots. They derive album and picture
 * names from the gallery settings, check names the user typed and refuse bad ones with a warning
 * and an EAbort, join folder, album and picture into a path with one ".jpg", and pick a free
 * numbered file name while creating the album folder. Validation cases install a scripted prompter
 * that answers the warning with mrOk, so the test can read the message. File name cases work under
 * a new folder from the test environment, so no test depends on another.
 */
#include "Source/Forms/Footage/SV_ManualSnapshotNaming.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Footage/SV_AlbumGallery.h"
#include "Source/Footage/SV_Catalogue.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "xuLib/Common/DurableFiles.h"
#include "xuLib/Common/FileSystemExt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The exact text of the "incorrect name" warning. It is compared as Latin-1 bytes, so the "\r\n"
// between its two sentences must match too.
const QByteArray CharsText = "The name of Album is incorrect.\r\n"
                             "Please don't use the following characters: / \\ * ? | : \" < >";

// Builds a TDateTime from plain calendar numbers, seconds included, so expectations can be written
// as literals.
TDateTime At(int y, int m, int d, int h, int n, int s)
{
    return DateTimeEncode(QDate(y, m, d), QTime(h, n, s));
}

} // namespace

TEST(SV_ManualSnapshotNaming, NamesFollowTheAlbumSettings)
{
    // Each gallery setting the naming reads is set directly below, so the catalogue needs no
    // settings object.
    TSV_Catalogue catalogue(nullptr);
    TSV_AlbumGallery &gallery = catalogue.AlbumGallery();
    // 2024-03-05 15:45:12. With year organization the album is "24", the year's last two digits,
    // as the first case expects.
    const TDateTime time = At(2024, 3, 5, 15, 45, 12);
    struct Case {
        int organization;
        bool separate;
        const char *album;
    } cases[] = {
        {TSV_AlbumGallery::aoYear, false, "24"},
        {TSV_AlbumGallery::aoYear, true, "24 Front door"},
        {TSV_AlbumGallery::aoSingle, false, "Holidays"},
        {TSV_AlbumGallery::aoSingle, true, "Holidays Front door"},
    };
    // Set once before the loop. Only the aoSingle cases use it; the aoYear cases show it is
    // ignored there.
    gallery.SingleAlbumNameSet(QStringLiteral("Holidays"));
    for (const Case &c : cases) {
        gallery.AlbumOrganizationSet(c.organization);
        gallery.SeparateFoldersSet(c.separate);
        // With separate folders the camera name follows the album name after one space, e.g.
        // "Holidays" becomes "Holidays Front door". The picture name comes from PictureNameGet for
        // the time, whatever the organization.
        const TSV_ManualSnapshotNames names = ManualSnapshotNamesGet(gallery, QStringLiteral("Front door"), time);
        // The organization and flag are streamed so a failure shows which case it was.
        EXPECT_EQ(names.album, QString::fromLatin1(c.album)) << c.organization << c.separate;
        EXPECT_EQ(names.picture, TSV_AlbumGallery::PictureNameGet(time));
    }
}

// ".." and "../escape" point above the album's parent folder. Names that are only dots, start with
// a dot or a space, or end with a dot or a space get the same characters warning, though its text
// lists only characters. A dot inside a name, as in "a.b", is accepted.
TEST(SV_ManualSnapshotNaming, RefusesNamesThatCouldLeaveTheFolder)
{
    struct Case {
        const char *name;
        QByteArray warning; // empty: accepted
    } cases[] = {
        {"Summer 2024", ""},
        {"a.b", ""},
        {"", "Please specify Album name"},
        {"  ", "Please specify Album name"},
        {"..", CharsText},
        {".", CharsText},
        {".hidden", CharsText},
        {"trailing.", CharsText},
        {" leading", CharsText},
        {"trailing ", CharsText},
        {"../escape", CharsText},
        {"a/b", CharsText},
        {"a:b", CharsText},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        // An accepted name must return true without throwing.
        if (c.warning.isEmpty()) {
            // Installed without answers, since an accepted name is not expected to prompt.
            TScriptedPrompter prompter;
            EXPECT_TRUE(ManualSnapshotNameValidate(QStringLiteral("Album"), name)) << c.name;
            continue;
        }
        // One mrOk answers the single warning. The validation then throws EAbort rather than
        // returning false.
        TScriptedPrompter prompter({mrOk});
        EXPECT_THROW(ManualSnapshotNameValidate(QStringLiteral("Album"), name), EAbort) << c.name;
        ASSERT_EQ(prompter.Prompts().size(), 1) << c.name;
        EXPECT_EQ(prompter.Last().type, mtWarning) << c.name;
        EXPECT_EQ(prompter.Last().message.toLatin1(), c.warning) << c.name;
    }
}

// A picture name without an extension gets ".jpg". One already ending in ".jpg", in any letter
// case, is kept as it is. ".jpeg" does not count, so "door.jpeg" becomes "door.jpeg.jpg".
TEST(SV_ManualSnapshotNaming, PathIsFolderAlbumAndPictureWithOneJpgExtension)
{
    const std::pair<const char *, const char *> cases[] = {
        {"24_Tue_Mar_05_034512PM", "/m/24 Mar/24_Tue_Mar_05_034512PM.jpg"},
        {"door.jpg", "/m/24 Mar/door.jpg"},
        {"door.JPG", "/m/24 Mar/door.JPG"},
        {"door.jpeg", "/m/24 Mar/door.jpeg.jpg"},
    };
    for (const auto &[picture, path] : cases)
        EXPECT_EQ(ManualSnapshotFileNameBuild(QStringLiteral("/m"), QStringLiteral("24 Mar"), QString::fromLatin1(picture)),
                  QString::fromLatin1(path));
}

// Numbering starts at " (2)", placed before the extension. An existing file or a dangling link
// takes its name. The album folder is created by the lookup itself, before any file is written.
TEST(SV_ManualSnapshotNaming, TakenNamesGetTheNextFreeNumberAndFoldersAreMade)
{
    // "Snapshots" does not exist yet, so the first call must make it as well as the album folder
    // inside it.
    const QString folder = TestEnvironment::newFolder(QStringLiteral("manual")) + QStringLiteral("/Snapshots");
    const QString first = ManualSnapshotFileNameGet(folder, QStringLiteral("24 Mar"), QStringLiteral("door"));
    EXPECT_EQ(first, folder + QStringLiteral("/24 Mar/door.jpg"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/24 Mar")).isDir());
    // The file now takes "door.jpg", so the next lookup must skip it.
    FileWrite(first, "one");
    const QString second = ManualSnapshotFileNameGet(folder, QStringLiteral("24 Mar"), QStringLiteral("door"));
    EXPECT_EQ(second, folder + QStringLiteral("/24 Mar/door (2).jpg"));
    FileWrite(second, "two");
    // A dangling link holds its name too.
    ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(folder + QStringLiteral("/24 Mar/door (3).jpg")).constData()), 0);
    // "door.jpg" is numbered as if it were "door". " (2)" is a file and " (3)" a dangling link, so
    // the result is " (4)", with no ".jpg" in the middle.
    EXPECT_EQ(ManualSnapshotFileNameGet(folder, QStringLiteral("24 Mar"), QStringLiteral("door.jpg")),
              folder + QStringLiteral("/24 Mar/door (4).jpg"));
    // Finding names never wrote over the first file: it still holds what was written into it.
    EXPECT_EQ(FileRead(first), "one");
}

// A name is stored only when its file name and the mark of the temporary it is written under first
// fit a file name: the longest picture name (in bytes, so fewer letters of three bytes) is
// accepted and stored, numbered too when taken; one byte more is refused before anything is
// taken. An album name is a folder's, of up to 255 bytes.
TEST(SV_ManualSnapshotNaming, ANameTooLongToStoreIsRefusedAndTheLongestIsStored)
{
    // The euro sign takes three bytes in the encoded name; the assertion below checks that the
    // byte count comes out as planned.
    const QString euro(u'\u20ac');
    // Four bytes are left for ".jpg". longest / 3 euro signs plus longest % 3 letters make exactly
    // longest bytes; for example 251 bytes is 83 signs (249 bytes) and 2 letters.
    const int longest = TSV_AlbumGallery::PictureFileNameBytesMax - 4;
    const QString picture = euro.repeated(longest / 3) + QStringLiteral("a").repeated(longest % 3);
    ASSERT_EQ(QFile::encodeName(picture).size(), longest);
    // 85 signs × 3 bytes = 255 bytes, right at the album limit; one more letter passes it.
    const QString album = euro.repeated(85);
    // A trailing ".jpg" is not added again, so it does not count against the limit. "a.jpg" still
    // adds one byte to the name and is refused.
    const struct
    {
        const char *what;
        QString name;
        bool fits;
    } cases[] = {
        {"Picture", picture, true},
        {"Picture", picture + u'a', false},
        {"Picture", picture + QStringLiteral(".jpg"), true},
        {"Picture", picture + QStringLiteral("a.jpg"), false},
        {"Album", album, true},
        {"Album", album + u'a', false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString what = QString::fromLatin1(c.what);
        // One mrOk answers a refusal; a name that fits must leave it unused.
        TScriptedPrompter prompter({mrOk});
        if (c.fits) {
            EXPECT_TRUE(ManualSnapshotNameValidate(what, c.name)) << QFile::encodeName(c.name).size();
            EXPECT_TRUE(prompter.Prompts().isEmpty());
            continue;
        }
        EXPECT_THROW(ManualSnapshotNameValidate(what, c.name), EAbort) << QFile::encodeName(c.name).size();
        ASSERT_EQ(prompter.Prompts().size(), 1);
        // A name that is too long gets its own text from NameTooLongText, not the characters
        // warning.
        EXPECT_EQ(prompter.Last().message, TSV_AlbumGallery::NameTooLongText(what));
    }

    // Saves three times under the longest album and picture names. The second and third saves are
    // numbered, and every name must still fit and still be writable through a real file batch.
    const QString folder = TestEnvironment::newFolder(QStringLiteral("long")) + QStringLiteral("/Snapshots");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QString path = ManualSnapshotFileNameGet(folder, album, picture);
        // The numbered names " (2)" and " (3)" must also stay within the byte maximum.
        EXPECT_LE(QFile::encodeName(QFileInfo(path).fileName()).size(), TSV_AlbumGallery::PictureFileNameBytesMax);
        TNewFileBatch batch;
        const int entry = batch.Add(ParentFolderGet(path), path, "jpeg", {}, true);
        batch.Commit();
        // An error of 0 for the entry means the file was written under that long name.
        EXPECT_EQ(batch.ErrorGet(entry), 0) << qPrintable(path);
        EXPECT_EQ(FileRead(path), QByteArray("jpeg"));
    }
    // Three separate files exist, so no save replaced an earlier one.
    EXPECT_EQ(QDir(folder + u'/' + album).entryList(QDir::Files).size(), 3);
}

// Handing out a name reserves it before any file exists, so the second call gets " (2)" with
// nothing written. Given the first path, ManualSnapshotFileNameFree passes both reserved names and
// returns " (3)".
TEST(SV_ManualSnapshotNaming, ANameHandedOutStaysTakenBeforeItsFileIsWritten)
{
    // A live snapshot is written by the engine later: two saves in one second get two names.
    const QString folder = TestEnvironment::newFolder(QStringLiteral("live"));
    EXPECT_EQ(ManualSnapshotFileNameGet(folder, QStringLiteral("Pets"), QStringLiteral("rex")),
              folder + QStringLiteral("/Pets/rex.jpg"));
    EXPECT_EQ(ManualSnapshotFileNameGet(folder, QStringLiteral("Pets"), QStringLiteral("rex")),
              folder + QStringLiteral("/Pets/rex (2).jpg"));
    EXPECT_EQ(ManualSnapshotFileNameFree(folder + QStringLiteral("/Pets/rex.jpg")),
              folder + QStringLiteral("/Pets/rex (3).jpg"));
}

// The raised error quotes the full path of the folder that could not be made.
TEST(SV_ManualSnapshotNaming, AnAlbumFolderThatCannotBeMadeRaises)
{
    const QString base = TestEnvironment::newFolder(QStringLiteral("blocked"));
    // A plain file now stands where the album folder has to go.
    FileWrite(base + QStringLiteral("/Snapshots/24 Mar"), "a file in the way");
    EXPECT_EQ(ErrorOf([&] { ManualSnapshotFileNameGet(base + QStringLiteral("/Snapshots"), QStringLiteral("24 Mar"),
                                                      QStringLiteral("door")); }),
              QStringLiteral("Can not create folder \"%1/Snapshots/24 Mar\"").arg(base));
}
