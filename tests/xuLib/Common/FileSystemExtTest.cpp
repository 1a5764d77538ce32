/*
 * Exercises the file system helpers on real scratch folders from TestEnvironment::newFolder: path
 * string rules, folder creation, copy, move and delete with replace semantics and access-check
 * callbacks, tree deletion that leaves link targets alone, enumeration, size totals, whole-file
 * and offset writes, reads, locked opens, file times and the program-folder fallback. Failures are
 * checked through ErrorOf, which is compared with each helper's message. FileSizeLimit is held in
 * a scope so that large writes inside it fail. Most tests end by listing the folder to show that a
 * failed or finished operation left no extra entries behind.
 */
#include "xuLib/Common/FileSystemExt.h"

#include "Platform/Runtime/Exception.h"
#include "tests/support/FatStick.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/WarningCapture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList entryNames(const QString &folder)
{
    // Hidden and system entries are included so that any temporary file left next to a target
    // shows up in the comparison.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

TEST(FileSystemExt, PathRoutinesFollowPosixRules)
{
    struct Case
    {
        const char *path;
        const char *withSeparator;
        const char *withoutSeparator;
        const char *lastName;
        const char *parent;
    };
    // Each row gives a path, then the expected results of adding a trailing separator, removing
    // it, taking the last name and taking the parent. "/" keeps its separator and is its own
    // parent. A bare name "a" is its own parent. Backslash never counts as a trailing separator
    // ("\a\b\" gains "/"), yet last name and parent do split on it: "/x/a\b" gives "b" and "/x/a".
    const Case cases[] = {
        {"", "", "", "", ""},
        {"/", "/", "/", "", "/"},
        {"/a", "/a/", "/a", "a", "/"},
        {"/a/b/", "/a/b/", "/a/b", "b", "/a"},
        {"/a/b", "/a/b/", "/a/b", "b", "/a"},
        {"a", "a/", "a", "a", "a"},
        {"a/b", "a/b/", "a/b", "b", "a"},
        {"\\a\\b\\", "\\a\\b\\/", "\\a\\b\\", "b", "\\a"},
        {"/x/a\\b", "/x/a\\b/", "/x/a\\b", "b", "/x/a"},
    };
    for (const Case &c : cases) {
        const QString path = QString::fromUtf8(c.path);
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PathBackslashAdd(path), QString::fromUtf8(c.withSeparator));
        EXPECT_EQ(PathBackslashRemove(path), QString::fromUtf8(c.withoutSeparator));
        EXPECT_EQ(PathLastNameGet(path), QString::fromUtf8(c.lastName));
        EXPECT_EQ(ParentFolderGet(path), QString::fromUtf8(c.parent));
    }
    // Join adds exactly one separator, whether or not the folder already ends with one.
    EXPECT_EQ(PathJoin(QStringLiteral("/a"), QStringLiteral("b")), QStringLiteral("/a/b"));
    EXPECT_EQ(PathJoin(QStringLiteral("/a/"), QStringLiteral("b")), QStringLiteral("/a/b"));
    EXPECT_EQ(PathJoin(QStringLiteral("/"), QStringLiteral("b")), QStringLiteral("/b"));
}

TEST(FileSystemExt, ForceDirectoriesCreatesChainsAndReportsFailure)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("force"));
    // A trailing separator is accepted and every missing level is made.
    EXPECT_TRUE(ForceDirectories(root + QStringLiteral("/a/b/c/")));
    EXPECT_TRUE(FolderExists(root + QStringLiteral("/a/b/c")));
    // Existing folders, the root included, count as success.
    EXPECT_TRUE(ForceDirectories(root));
    EXPECT_TRUE(ForceDirectories(QStringLiteral("/")));

    FileWrite(root + QStringLiteral("/file"), "x");
    // A file in the chain makes the call return false instead of throwing, and the file is not
    // turned into a folder.
    EXPECT_FALSE(ForceDirectories(root + QStringLiteral("/file/sub/deeper")));
    EXPECT_FALSE(FolderExists(root + QStringLiteral("/file")));
    // An empty path is the one case here that throws instead of returning false.
    EXPECT_EQ(ErrorOf([] { ForceDirectories(QString()); }),
              QStringLiteral("ForceDirectories(): Unable to create directory"));
}

TEST(FileSystemExt, FileCopyExReplacesDestination)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("copy"));
    const QString source = root + QStringLiteral("/source.jpg");
    const QString destination = root + QStringLiteral("/dest.jpg");
    FileWrite(source, "new content");
    FileWrite(destination, "old");
    ::chmod(QFile::encodeName(destination).constData(), 0444);

    FileCopyEx(source, destination);
    EXPECT_EQ(FileRead(destination), QByteArray("new content"));
    EXPECT_EQ(FileRead(source), QByteArray("new content"));
    // Only the two files remain, so no temporary copy is left.
    EXPECT_EQ(entryNames(root), QStringList({QStringLiteral("dest.jpg"), QStringLiteral("source.jpg")}));

    EXPECT_EQ(ErrorOf([&] { FileCopyEx(source, source); }),
              QStringLiteral("Cannot copy ") + source + QStringLiteral(": The source and destination filenames are the same"));
    // A check passed as the fourth argument is asked about the source, and its refusal names the
    // source.
    EXPECT_EQ(ErrorOf([&] { FileCopyEx(source, destination, {}, [](const QString &) { return false; }); }),
              QStringLiteral("FileCopyEx(): Access denied. File: ") + source);
    // A check passed as the third argument is asked about the destination, and its refusal names
    // it.
    EXPECT_EQ(ErrorOf([&] { FileCopyEx(source, destination, [](const QString &) { return false; }); }),
              QStringLiteral("FileCopyEx(): Access denied. File: ") + destination);
    // Only the prefix is compared; the system's reason text follows it.
    EXPECT_TRUE(ErrorOf([&] { FileCopyEx(root + QStringLiteral("/missing"), destination); })
                    .startsWith(QStringLiteral("FileCopyEx(): Can not copy file \"") + root + QStringLiteral("/missing\". ")));
}

// A file system that refuses permissions (a FAT stick reached through FUSE) still gets whole
// copies, new and replacing: the data is what counts, and the log says once what was not kept.
TEST(FileSystemExt, FileCopyExKeepsTheDataWhereTheFileSystemRefusesPermissions)
{
    FatStick stick;
    // An empty Unavailable() text means the stick is mounted and usable; otherwise the test is
    // skipped with that reason.
    if (!stick.Unavailable().isEmpty())
        GTEST_SKIP() << stick.Unavailable().toStdString();
    const QString source = TestEnvironment::newFolder(QStringLiteral("source")) + QStringLiteral("/picture.jpg");
    const QByteArray data(70000, 'p');
    FileWrite(source, data);
    // Gives the source permissions that the stick cannot store.
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0640), 0);
    WarningCapture warnings;
    // one.jpg comes twice, so the third pass replaces an existing file on the stick.
    for (const QString &name : {QStringLiteral("one.jpg"), QStringLiteral("two.jpg"), QStringLiteral("one.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_NO_THROW(FileCopyEx(source, stick.Root() + u'/' + name));
        EXPECT_EQ(FileRead(stick.Root() + u'/' + name), data);
    }
    EXPECT_EQ(entryNames(stick.Root()), QStringList({QStringLiteral("one.jpg"), QStringLiteral("two.jpg")}));
    const QStringList notes = warnings.texts().filter(QStringLiteral("keep their data but not their permissions"));
    // Three copies but exactly one note: the warning about lost permissions is logged once, not
    // per file.
    ASSERT_EQ(notes.size(), 1) << warnings.texts().join(u'\n').toStdString();
    EXPECT_TRUE(notes.front().contains(stick.Root())) << notes.front().toStdString();
}

TEST(FileSystemExt, FileCopyExKeepsOldFileWhenCopyFails)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("copyfail"));
    const QString source = root + QStringLiteral("/big");
    const QString destination = root + QStringLiteral("/dest");
    FileWrite(source, QByteArray(100000, 'n'));
    FileWrite(destination, "old");
    {
        // Inside this scope a file larger than 4096 bytes cannot be written, so the 100000-byte
        // copy fails partway.
        FileSizeLimit limit(4096);
        EXPECT_TRUE(ErrorOf([&] { FileCopyEx(source, destination); })
                        .startsWith(QStringLiteral("FileCopyEx(): Can not copy file \"") + source));
    }
    // The failed copy left the old destination as it was and left no partial file beside it.
    EXPECT_EQ(FileRead(destination), QByteArray("old"));
    EXPECT_EQ(entryNames(root), QStringList({QStringLiteral("big"), QStringLiteral("dest")}));

    // A folder in the way of the destination stays as it was.
    const QString folder = root + QStringLiteral("/folder");
    ASSERT_TRUE(ForceDirectories(folder + QStringLiteral("/inner")));
    // A non-empty folder at the destination is an error; the copy does not remove or fill it.
    EXPECT_TRUE(ErrorOf([&] { FileCopyEx(source, folder); }).startsWith(QStringLiteral("FileCopyEx(): Can not copy file")));
    EXPECT_TRUE(FolderExists(folder + QStringLiteral("/inner")));
}

TEST(FileSystemExt, FileMoveExReplacesDestinationInOneStep)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("move"));
    const QString source = root + QStringLiteral("/a");
    const QString destination = root + QStringLiteral("/b");
    FileWrite(source, "moved");
    FileWrite(destination, "old");
    FileMoveEx(source, destination);
    EXPECT_EQ(FileRead(destination), QByteArray("moved"));
    // A move leaves no source behind.
    EXPECT_FALSE(QFile::exists(source));

    EXPECT_EQ(ErrorOf([&] { FileMoveEx(destination, destination); }),
              QStringLiteral("Cannot move ") + destination + QStringLiteral(": The source and destination filenames are the same"));
    // The source is gone after the first move, so moving it again fails with the system reason
    // after the prefix.
    EXPECT_TRUE(ErrorOf([&] { FileMoveEx(source, destination); })
                    .startsWith(QStringLiteral("FileMoveEx(): Can not move file \"") + source + QStringLiteral("\". ")));
    // The failed move did not touch the existing destination.
    EXPECT_EQ(FileRead(destination), QByteArray("moved"));

    // A non-empty folder in the way: the source stays and so does the folder.
    const QString folder = root + QStringLiteral("/folder");
    ASSERT_TRUE(ForceDirectories(folder + QStringLiteral("/inner")));
    EXPECT_TRUE(ErrorOf([&] { FileMoveEx(destination, folder); }).startsWith(QStringLiteral("FileMoveEx(): Can not move file")));
    EXPECT_EQ(FileRead(destination), QByteArray("moved"));
    EXPECT_TRUE(FolderExists(folder + QStringLiteral("/inner")));

    int checked = 0;
    // Counts calls so the test can show the check runs once for this move.
    const TFileAccessCheck deny = [&](const QString &) { ++checked; return false; };
    // The file being moved here is named destination, and the refusal names that file.
    EXPECT_EQ(ErrorOf([&] { FileMoveEx(destination, source, {}, {}, deny); }),
              QStringLiteral("FileMoveEx(): Access denied. File: ") + destination);
    EXPECT_EQ(checked, 1);
}

TEST(FileSystemExt, FileDeleteExRemovesFilesAndLinksOnly)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("delete"));
    const QString file = root + QStringLiteral("/file");
    FileWrite(file, "x");
    ::chmod(QFile::encodeName(file).constData(), 0444);
    FileDeleteEx(file);
    EXPECT_FALSE(QFile::exists(file));
    // Deleting a missing file, or a path running through a file, is not an error.
    FileDeleteEx(file);
    FileDeleteEx(root + QStringLiteral("/file/through"));

    const QString target = root + QStringLiteral("/target");
    const QString link = root + QStringLiteral("/link");
    FileWrite(target, "kept");
    ASSERT_TRUE(QFile::link(target, link));
    // The link itself goes and its target keeps its content.
    FileDeleteEx(link);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(FileRead(target), QByteArray("kept"));

    const QString folder = root + QStringLiteral("/folder");
    ASSERT_TRUE(ForceDirectories(folder));
    // A folder is not deleted as a file; it is an error.
    EXPECT_EQ(ErrorOf([&] { FileDeleteEx(folder); }), QStringLiteral("FileDeleteEx(): Can not delete file ") + folder);
    // A refused check throws and leaves the file in place.
    EXPECT_EQ(ErrorOf([&] { FileDeleteEx(target, [](const QString &) { return false; }); }),
              QStringLiteral("FileDeleteEx(): Access denied. File: ") + target);
    EXPECT_TRUE(QFile::exists(target));
}

TEST(FileSystemExt, FolderDeleteExDeletesTreesAndKeepsFolderOnRequest)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("tree"));
    const QString tree = root + QStringLiteral("/tree");
    ASSERT_TRUE(ForceDirectories(tree + QStringLiteral("/20240131/07/05")));
    FileWrite(tree + QStringLiteral("/20240131/07/05/007-20240131070512345.jpg"), "jpg");
    FileWrite(tree + QStringLiteral("/20240131/1.mdl"), "mdl");
    FileWrite(tree + QStringLiteral("/.hidden"), "h");

    // With true the folder is emptied, hidden entries included, but kept.
    FolderDeleteEx(tree, true);
    EXPECT_TRUE(FolderExists(tree));
    EXPECT_TRUE(entryNames(tree).isEmpty());
    // A trailing separator is accepted and the folder itself is removed.
    FolderDeleteEx(tree + QStringLiteral("/"));
    EXPECT_FALSE(QFileInfo::exists(tree));

    // A missing folder, or one under a missing parent, is not an error; an empty path is.
    FolderDeleteEx(tree);
    FolderDeleteEx(root + QStringLiteral("/missing/deeper"));
    EXPECT_EQ(ErrorOf([] { FolderDeleteEx(QString()); }),
              QStringLiteral("FolderDeleteEx(): Source directory was not specified"));
}

TEST(FileSystemExt, FolderDeleteExReportsDeniedEntries)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("denied"));
    ASSERT_TRUE(ForceDirectories(root + QStringLiteral("/tree/sub")));
    FileWrite(root + QStringLiteral("/tree/sub/keep.jpg"), "x");
    const QString file = root + QStringLiteral("/tree/sub/keep.jpg");
    // The check receives file paths without a trailing separator; the refusal quotes the file name
    // and stops the deletion.
    EXPECT_EQ(ErrorOf([&] { FolderDeleteEx(root + QStringLiteral("/tree"), false, [&](const QString &name) { return name != file; }); }),
              QStringLiteral("FolderDeleteEx(): Access denied. File: \"") + file + QStringLiteral("\""));
    EXPECT_TRUE(QFile::exists(file));

    const QString folder = root + QStringLiteral("/tree/sub/");
    // Folders reach the check with a trailing separator, so the comparison uses folder with its
    // "/"; this refusal is worded differently and does not quote the name.
    EXPECT_EQ(ErrorOf([&] { FolderDeleteEx(root + QStringLiteral("/tree"), false, [&](const QString &name) { return name != folder; }); }),
              QStringLiteral("FolderDeleteEx(): Access denied. Folder: ") + folder);
    EXPECT_TRUE(FolderExists(folder));
}

TEST(FileSystemExt, FolderDeleteExNeverFollowsLinksOutOfTheFolder)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("links"));
    const QString outside = root + QStringLiteral("/outside");
    ASSERT_TRUE(ForceDirectories(outside + QStringLiteral("/deep")));
    FileWrite(outside + QStringLiteral("/deep/precious"), "p");
    FileWrite(outside + QStringLiteral("/file"), "f");

    const QString tree = root + QStringLiteral("/tree");
    ASSERT_TRUE(ForceDirectories(tree + QStringLiteral("/sub")));
    // Three links inside the tree: to a folder outside, to a file outside, and to nothing.
    ASSERT_TRUE(QFile::link(outside, tree + QStringLiteral("/folderLink")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/file"), tree + QStringLiteral("/sub/fileLink")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/nowhere"), tree + QStringLiteral("/dangling")));

    // All three links are removed as links; nothing is read or deleted through them.
    FolderDeleteEx(tree);
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(FileRead(outside + QStringLiteral("/deep/precious")), QByteArray("p"));
    EXPECT_EQ(FileRead(outside + QStringLiteral("/file")), QByteArray("f"));

    // A folder given as a link loses the link, never the folder it points at.
    const QString link = root + QStringLiteral("/linkToOutside");
    ASSERT_TRUE(QFile::link(outside, link));
    // Given a link as the folder, only the link is removed.
    FolderDeleteEx(link);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(FileRead(outside + QStringLiteral("/deep/precious")), QByteArray("p"));
}

TEST(FileSystemExt, FolderEnumerateListsInNameOrder)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("enum"));
    ASSERT_TRUE(ForceDirectories(root + QStringLiteral("/b/inner")));
    ASSERT_TRUE(ForceDirectories(root + QStringLiteral("/a")));
    for (const char *name : {"c.jpg", "a.jpg", "b.mdl", "noext", ".hidden.jpg", "b/x.jpg", "b/inner/y.jpg", "a/z.JPG"})
        FileWrite(root + QLatin1Char('/') + QLatin1String(name), "1234");
    // b/loop points back at root, so a walk that followed it would never end.
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/b/loop")));

    QStringList list;
    // Mask "*.*" also matches "noext", while the hidden file and the subfolders are left out;
    // results come in name order.
    FolderFilesList(root, QStringLiteral("*.*"), 0, QStringLiteral("*"), true, false, list, false);
    EXPECT_EQ(list, QStringList({root + QStringLiteral("/a.jpg"), root + QStringLiteral("/b.mdl"),
                                 root + QStringLiteral("/c.jpg"), root + QStringLiteral("/noext")}));

    list.clear();
    // Masks split at "|" are applied in turn, so a.jpg is listed twice, once for each mask.
    // Folders end with "/". a/z.JPG is left out because "*.jpg" is compared with case. b/loop is
    // listed but not entered, so nothing under it repeats root.
    FolderFilesList(root + QStringLiteral("/"), QStringLiteral("*.jpg|a*"), faAnyFile, QStringLiteral("*"), true, true, list, true);
    EXPECT_EQ(list, QStringList({
                        root + QStringLiteral("/.hidden.jpg"), root + QStringLiteral("/a.jpg"),
                        root + QStringLiteral("/c.jpg"), root + QStringLiteral("/a.jpg"),
                        root + QStringLiteral("/a/"), root + QStringLiteral("/b/"),
                        root + QStringLiteral("/b/x.jpg"), root + QStringLiteral("/b/inner/"),
                        root + QStringLiteral("/b/inner/y.jpg"), root + QStringLiteral("/b/loop/"),
                    }));

    int seen = 0;
    // The callback stops the walk by returning false on the second entry.
    const bool completed = FolderEnumerate(root, QStringLiteral("*.jpg"), 0, QStringLiteral("*"), true, true, nullptr,
                                           [&](const QString &folder, const TSearchRec &rec, QStringList *) {
                                               EXPECT_EQ(folder, root + QStringLiteral("/"));
                                               // Folders report size 0 and each file 4 bytes, the
                                               // length of "1234".
                                               EXPECT_EQ(rec.Size, (rec.Attr & faDirectory) ? 0 : 4);
                                               return ++seen < 2;
                                           },
                                           true);
    // A stopped walk returns false, and no entry after the stop reached the callback.
    EXPECT_FALSE(completed);
    EXPECT_EQ(seen, 2);
    // On a missing folder the walk reports completion and the callback, which would return false
    // and so make the result false, is never called.
    EXPECT_TRUE(FolderEnumerate(root + QStringLiteral("/missing"), QStringLiteral("*"), faAnyFile, QStringLiteral("*"),
                                true, true, nullptr, [](const QString &, const TSearchRec &, QStringList *) { return false; }, true));
}

TEST(FileSystemExt, FolderSizeGetCountsLargeFilesAndStopsOnRequest)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("size"));
    ASSERT_TRUE(ForceDirectories(root + QStringLiteral("/sub")));
    FileWrite(root + QStringLiteral("/a"), QByteArray(10, 'a'));
    FileWrite(root + QStringLiteral("/sub/b"), QByteArray(20, 'b'));
    const QString big = root + QStringLiteral("/sub/big");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 5 << 30 is 5368709120 bytes, beyond a 32-bit count, and the file is sparse so the test
        // needs no real space.
        ASSERT_TRUE(file.resize(qint64(5) << 30)); // sparse: takes no disc space
    }
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/sub"), root + QStringLiteral("/subLink")));

    // 5368709120 plus 10 plus 20; the link to sub is not followed, so sub is counted once.
    EXPECT_EQ(FolderSizeGet(root), (qint64(5) << 30) + 30);
    int calls = 0;
    // The callback refuses on its first call, yet the 10 bytes of that first file are in the total
    // and nothing after it is.
    EXPECT_EQ(FolderSizeGet(root, [&](const QString &, const TSearchRec &) { return ++calls < 1; }), 10);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(FolderSizeGet(root + QStringLiteral("/missing")), 0);
}

TEST(FileSystemExt, StringToFileWritesWholeFilesAtomically)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("write"));
    const QString file = root + QStringLiteral("/new/folder/file.txt");
    // The missing folders on the way to the file are made.
    StringToFile("first", file);
    EXPECT_EQ(FileRead(file), QByteArray("first"));
    StringToFile("2nd", file);
    EXPECT_EQ(FileRead(file), QByteArray("2nd"));

    // The same text leaves the file and its time stamps untouched; alwaysWrite writes anyway.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    // Sets both times to a fixed past value so an unwanted rewrite would show up in the modify
    // time.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), old, 0), 0);
    struct stat before;
    ::stat(QFile::encodeName(file).constData(), &before);
    StringToFile("2nd", file);
    struct stat after;
    ::stat(QFile::encodeName(file).constData(), &after);
    EXPECT_EQ(after.st_mtim.tv_sec, 1000000000);
    // The same text again keeps the modify time and the inode, so the file was not replaced.
    EXPECT_EQ(after.st_ino, before.st_ino);
    StringToFile("2nd", file, false, 0, 0, true);
    ::stat(QFile::encodeName(file).constData(), &after);
    EXPECT_NE(after.st_mtim.tv_sec, 1000000000);

    ::chmod(QFile::encodeName(file).constData(), 0640);
    StringToFile("third", file);
    ::stat(QFile::encodeName(file).constData(), &after);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    // The file is the only entry left, so no temporary file remains.
    EXPECT_EQ(entryNames(root + QStringLiteral("/new/folder")), QStringList({QStringLiteral("file.txt")}));
}

// A file kept as a link (a dotfile manager's settings file, say) stays a link when it is replaced:
// the new content goes to the file at the end of the link chain, and nothing is left beside either.
TEST(FileSystemExt, ReplacingAFileKeptAsALinkWritesToItsTarget)
{
    const struct
    {
        const char *name;
        // An empty target means the link points at the absolute target path.
        QString target; // relative to the link's folder unless absolute
        bool chain;     // a second link between the link and the target
        bool targetExists;
    } cases[] = {
        {"absolute target", QString(), false, true},
        {"relative chain", QStringLiteral("../dotfiles/Kivo.ini"), true, true},
        {"dangling link", QString(), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = TestEnvironment::newFolder(QStringLiteral("linked"));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/config")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/dotfiles")));
        const QString target = root + QStringLiteral("/dotfiles/Kivo.ini");
        if (c.targetExists)
            StringToFile("old", target);
        const QString link = root + QStringLiteral("/config/Kivo.ini");
        QString pointsTo = c.target.isEmpty() ? target : c.target;
        if (c.chain) {
            ASSERT_TRUE(QFile::link(pointsTo, root + QStringLiteral("/config/middle.ini")));
            // The chain case gives config/Kivo.ini pointing at middle.ini, which points through
            // "../dotfiles/Kivo.ini" to the target.
            pointsTo = QStringLiteral("middle.ini");
        }
        ASSERT_EQ(::symlink(QFile::encodeName(pointsTo).constData(), QFile::encodeName(link).constData()), 0);

        // In the dangling case the target does not exist yet, so this write creates it through the
        // link.
        StringToFile("new", link);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(FileRead(target), QByteArray("new"));
        // The target is the only entry in dotfiles, so no temporary file was left beside it.
        EXPECT_EQ(entryNames(root + QStringLiteral("/dotfiles")), QStringList{QStringLiteral("Kivo.ini")});
        // config holds only the link, plus middle.ini in the chain case.
        EXPECT_EQ(entryNames(root + QStringLiteral("/config")).size(), c.chain ? 2 : 1);
    }
}

TEST(FileSystemExt, BufToFileKeepsOldContentWhenWriteFails)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("fail"));
    const QString file = root + QStringLiteral("/settings.ini");
    FileWrite(file, "old settings");
    {
        // With the limit, writing 100000 bytes fails; the error names BufToFile although
        // StringToFile was called.
        FileSizeLimit limit(4096);
        EXPECT_EQ(ErrorOf([&] { StringToFile(QByteArray(100000, 'x'), file); }),
                  QStringLiteral("BufToFile(): Error writing file ") + file);
    }
    // The old content survives and no temporary file is left.
    EXPECT_EQ(FileRead(file), QByteArray("old settings"));
    EXPECT_EQ(entryNames(root), QStringList({QStringLiteral("settings.ini")}));

    const QString folder = root + QStringLiteral("/folder");
    ASSERT_TRUE(ForceDirectories(folder));
    // A folder, or a path through a file, fails already when the lock is taken.
    EXPECT_EQ(ErrorOf([&] { StringToFile("x", folder); }),
              QStringLiteral("FileLock(): An error ocurred while setting lock for file ") + folder);
    EXPECT_EQ(ErrorOf([&] { StringToFile("x", file + QStringLiteral("/through")); }),
              QStringLiteral("FileLock(): An error ocurred while setting lock for file ") + file + QStringLiteral("/through"));
    EXPECT_EQ(FileRead(file), QByteArray("old settings"));
}

TEST(FileSystemExt, BufToFileAtOffsetKeepsTheRest)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("offset"));
    const QString file = root + QStringLiteral("/data");
    struct Case
    {
        const char *old;
        qint64 offset;
        bool truncate;
        const char *buffer;
        QByteArray expected;
    };
    // Without truncate, bytes past the written range stay: "abcdef" at 2 gives "abXYef", with
    // truncate "abXY". Writing past the end extends the file, and offset 4 in the two-byte "ab"
    // leaves two zero bytes before "X".
    const Case cases[] = {
        {"abcdef", 2, false, "XY", "abXYef"},
        {"abcdef", 2, true, "XY", "abXY"},
        {"abcdef", 0, false, "XY", "XYcdef"},
        {"abcdef", 5, false, "XYZ", "abcdeXYZ"},
        {"ab", 4, false, "X", QByteArray("ab\0\0X", 5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.buffer);
        FileWrite(file, c.old);
        // The length is given separately, so the write covers exactly the bytes of buffer.
        BufToFile(c.buffer, qint64(qstrlen(c.buffer)), file, c.offset, c.truncate);
        EXPECT_EQ(FileRead(file), c.expected);
    }
}

TEST(FileSystemExt, FileToStringReadsWholeFiles)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("read"));
    const QString file = root + QStringLiteral("/f");
    // The explicit length 19 keeps the embedded zero byte, and the read must give back every byte
    // unchanged, CR and zero included.
    const QByteArray content("line 1\r\nline 2\0tail", 19);
    FileWrite(file, content);
    EXPECT_EQ(FileToString(file, 5, 100), content);

    QByteArray text("stale");
    // A failed try clears the output instead of leaving the old "stale" text.
    EXPECT_FALSE(FileToStringTry(root + QStringLiteral("/missing"), 0, 0, text));
    EXPECT_TRUE(text.isEmpty());
    // A folder is not readable as a file.
    EXPECT_FALSE(FileToStringTry(root, 0, 0, text));
    EXPECT_EQ(ErrorOf([&] { FileToString(root + QStringLiteral("/missing")); }),
              QStringLiteral("FileToString(): Failed for ") + root + QStringLiteral("/missing"));
}

TEST(FileSystemExt, FileOpenExSharesReadsAndExcludesWriters)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("lock"));
    const QString file = root + QStringLiteral("/sub/locked");
    int writer = -1;
    // The missing sub folder is made, and the descriptor is held until the close below so its lock
    // is in force.
    ASSERT_TRUE(FileOpenEx(file, fomWrite, 0, true, true, writer, 0));
    int other = -1;
    // While the writer holds the file, a failed open returns false and leaves the descriptor at
    // -1.
    EXPECT_FALSE(FileOpenEx(file, fomRead, 2, false, false, other, 1));
    EXPECT_EQ(other, -1);
    // This open reports the same lock failure by throwing.
    EXPECT_EQ(ErrorOf([&] { FileOpenEx(file, fomReadWrite, 0, false, true, other, 0); }),
              QStringLiteral("FileLock(): An error ocurred while setting lock for file ") + file);
    QByteArray text;
    // A read attempt fails as well while the writer holds the lock.
    EXPECT_FALSE(FileToStringTry(file, 1, 1, text));
    ::close(writer);

    int reader1 = -1, reader2 = -1;
    // Two readers may hold the file together once no writer does.
    ASSERT_TRUE(FileOpenEx(file, fomRead, 0, false, true, reader1, 0));
    EXPECT_TRUE(FileOpenEx(file, fomRead, 0, false, true, reader2, 0));
    ::close(reader1);
    ::close(reader2);
    EXPECT_FALSE(FileOpenEx(root + QStringLiteral("/missing"), fomRead, 0, false, false, other, 0));
}

TEST(FileSystemExt, FileOpenExMakesAMissingFolderWhileOtherThreadsMakeItToo)
{
    // Single-attempt opens of several files in one missing folder, all at once: each open must
    // succeed whichever thread happens to make the folder.
    const QString root = TestEnvironment::newFolder(QStringLiteral("race"));
    constexpr int rounds = 40;
    constexpr int threads = 6;
    std::atomic<int> failures{0};
    for (int round = 0; round < rounds; ++round) {
        // Each round uses a new folder that does not exist yet, so every round repeats the race to
        // make it.
        const QString folder = root + QStringLiteral("/%1/Logs/").arg(round);
        std::atomic<int> ready{0};
        std::vector<std::thread> openers;
        for (int t = 0; t < threads; ++t)
            openers.emplace_back([&, t] {
                ++ready;
                // Waiting until all six threads have started makes their opens overlap as closely
                // as possible.
                while (ready < threads)
                    std::this_thread::yield();
                int fd = -1;
                // Each thread opens a different file name in the same folder with a single
                // attempt.
                if (FileOpenEx(folder + QString::number(t), fomWrite, 0, true, false, fd, 0))
                    ::close(fd);
                else
                    ++failures;
            });
        for (std::thread &opener : openers)
            opener.join();
    }
    EXPECT_EQ(failures, 0);
}

TEST(FileSystemExt, FileTimesGetGivesDateTimes)
{
    const QString root = TestEnvironment::newFolder(QStringLiteral("times"));
    const QString file = root + QStringLiteral("/f");
    FileWrite(file, "x");
    // The write time carries 250 ms, so the fraction of a second is checked too.
    const QDateTime written(QDate(2024, 5, 17), QTime(9, 3, 7, 250), Qt::LocalTime);
    const QDateTime accessed(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const auto toTimespec = [](const QDateTime &t) {
        const qint64 ms = t.toMSecsSinceEpoch();
        // Splits milliseconds into whole seconds and nanoseconds: 1234 ms gives 1 s and 234000000
        // ns.
        return timespec{time_t(ms / 1000), long(ms % 1000) * 1000000};
    };
    // utimensat takes the access time first and the modify time second.
    const timespec times[2] = {toTimespec(accessed), toTimespec(written)};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);

    TDateTime creation = 0, lastAccess = 0, lastWrite = 0;
    ASSERT_TRUE(FileTimesGet(file, creation, lastAccess, lastWrite));
    // The result counts days from the epoch date in the code plus the fraction of a day:
    // 9:03:07.25 is 32587.25 s, or about 0.377167 of 86400.
    const double base = QDate(1899, 12, 30).daysTo(QDate(2024, 5, 17));
    // By default the time is compared with the local clock reading it was set from.
    EXPECT_NEAR(lastWrite, base + (9 * 3600 + 3 * 60 + 7.25) / 86400.0, 1e-9);
    EXPECT_GT(creation, 0);
    // With false, lastAccess matches the UTC clock reading, so the flag selects UTC.
    ASSERT_TRUE(FileTimesGet(file, creation, lastAccess, lastWrite, false));
    EXPECT_NEAR(lastAccess, QDate(1899, 12, 30).daysTo(QDate(2024, 1, 2)) + (3 * 3600 + 4 * 60 + 5) / 86400.0, 1e-9);
    // A missing file yields false.
    EXPECT_FALSE(FileTimesGet(root + QStringLiteral("/missing"), creation, lastAccess, lastWrite));
}

TEST(FileSystemExt, BesideProgramFolderFallsBackToUserData)
{
    EXPECT_EQ(ProgramFolderGet(), QCoreApplication::applicationDirPath());
    // The build tree is writable.
    EXPECT_EQ(BesideProgramFolderGet(), ProgramFolderGet());
    EXPECT_EQ(BesideProgramPathGet(QStringLiteral("Logs")), ProgramFolderGet() + QStringLiteral("/Logs"));
    // Testing whether the program folder is writable leaves no probe file behind.
    EXPECT_TRUE(entryNames(ProgramFolderGet()).filter(QStringLiteral(".kivo-write-probe")).isEmpty());

    const QString root = TestEnvironment::newFolder(QStringLiteral("beside"));
    FileWrite(root + QStringLiteral("/file"), "x");
    // The user data folder is the fixed subfolder under XDG_DATA_HOME.
    const QString userData = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Xarn/Kivo");
    EXPECT_EQ(UserDataFolderGet(), userData);
    // A folder that cannot be made, being under a file, falls back to the user data folder; a
    // writable one is used as it is.
    EXPECT_EQ(BesideProgramFolderFor(root + QStringLiteral("/file/bin")), userData);
    EXPECT_EQ(BesideProgramFolderFor(root), root);

    // Without XDG_DATA_HOME the usual .local/share under the home folder is used.
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(UserDataFolderGet(), QDir::homePath() + QStringLiteral("/.local/share/Xarn/Kivo"));
}
