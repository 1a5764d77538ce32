/*
 * Tests the Windows-style helpers as they behave on this Unix platform: date-time to file-time
 * conversion, reading a version string from an ELF note, Windows version and wait-result mapping,
 * process creation, and opening files through a desktop opener. The process tests start real
 * children that write their results under a temporary name and then rename the file, so
 * waitForFile sees either nothing or the whole result. A fake opener script is put first on PATH
 * to record what the opener receives.
 */
#include "xuLib/Common/WindowsExt.h"

#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace {

// Waits for a file that a started child writes; the deadline only guards against a hang.
QByteArray waitForFile(const QString &path)
{
    // Polls every 10 ms. If the file is still missing after 30 s the result is "<missing>", which
    // fails the caller's comparison with readable output instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!QFile::exists(path) && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(10);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeExecutable(const QString &path, const QByteArray &script)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();
    // Owner read, write and execute only, so the script can be started directly through its #!
    // line.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A minimal 64-bit ELF file holding one note section.
QByteArray elfWithNote(const QByteArray &owner, uint32_t type, const QByteArray &text)
{
    // The note is laid out as name size, text size and type, then the owner and the text, each
    // NUL-terminated and padded to 4 bytes. For owner "Kivo" and text "1, 2, 3, 4" that is 12 + 8
    // + 12 = 32 bytes.
    QByteArray note;
    const auto put32 = [](QByteArray &to, uint32_t v) { to.append(reinterpret_cast<const char *>(&v), 4); };
    const auto pad = [](QByteArray &to) { while (to.size() % 4) to.append('\0'); };
    put32(note, uint32_t(owner.size() + 1));
    put32(note, uint32_t(text.size() + 1));
    put32(note, type);
    note.append(owner).append('\0');
    pad(note);
    note.append(text).append('\0');
    pad(note);

    // The 64-byte ELF64 header gets only the identification bytes and, at 0x28, 0x3A and 0x3C, the
    // section-table offset, entry size and entry count; every other field stays zero.
    QByteArray elf(64, '\0');
    std::memcpy(elf.data(), "\x7f" "ELF\x02\x01\x01", 7);
    const quint64 noteOffset = 64;
    // The section table follows the note, so with the 32-byte note above it starts at 96 and the
    // whole file is 64 + 32 + 128 = 224 bytes.
    const quint64 sectionTable = noteOffset + quint64(note.size());
    const uint16_t entrySize = 64, count = 2;
    std::memcpy(elf.data() + 0x28, &sectionTable, 8);
    std::memcpy(elf.data() + 0x3A, &entrySize, 2);
    std::memcpy(elf.data() + 0x3C, &count, 2);
    elf.append(note);
    // Two 64-byte section entries: the first stays all zero, and the second describes the note by
    // type, file offset and size.
    QByteArray sections(128, '\0');
    const uint32_t noteType = 7;
    const quint64 noteSize = quint64(note.size());
    std::memcpy(sections.data() + 64 + 4, &noteType, 4);
    std::memcpy(sections.data() + 64 + 0x18, &noteOffset, 8);
    std::memcpy(sections.data() + 64 + 0x20, &noteSize, 8);
    elf.append(sections);
    return elf;
}

} // namespace

TEST(WindowsExt, FileTimeConversions)
{
    // A zero date-time is expected to give zero seconds in local mode and zero nanoseconds in UTC
    // mode.
    EXPECT_EQ(DateTimeToFileTime(false, 0).tv_sec, 0);
    EXPECT_EQ(DateTimeToFileTime(true, 0).tv_nsec, 0);
    // The day count from 1899-12-30 back to 1600-12-31, a date before 1601, which is expected to
    // give second 0.
    const double before1601 = QDate(1899, 12, 30).daysTo(QDate(1600, 12, 31));
    EXPECT_EQ(DateTimeToFileTime(true, before1601).tv_sec, 0);

    struct Case
    {
        TDateTime dateTime;
        time_t seconds;
        long nanoseconds;
    };
    // Date-times count days from 1899-12-30 with the fraction as time of day, so 25569.0 is the
    // Unix epoch. The value 25571 + 3600.5/86400 is two days, one hour and half a second, giving
    // 176400 s and 500000000 ns. For -1.25 the fraction still runs forward from day -1, giving
    // 06:00 on 1899-12-29.
    const Case utc[] = {
        {25569.0, 0, 0},                                 // 1970-01-01
        {25571.0 + 3600.5 / 86400.0, 2 * 86400 + 3600, 500000000},
        {-1.25, -2209161600 - 86400 + 6 * 3600, 0},      // 1899-12-29 06:00
        {45429.375, 1715936400, 0},                      // 2024-05-17 09:00
    };
    for (const Case &c : utc) {
        SCOPED_TRACE(c.dateTime);
        const timespec fileTime = DateTimeToFileTime(true, c.dateTime);
        EXPECT_EQ(fileTime.tv_sec, c.seconds);
        EXPECT_EQ(fileTime.tv_nsec, c.nanoseconds);
        // The reverse conversion must return each value within 1e-9 days.
        EXPECT_NEAR(FileTimeToDateTime(fileTime, true), c.dateTime, 1e-9);
    }

    // Local time: the file time is the same instant as the local wall-clock date-time.
    const QDateTime local(QDate(2024, 5, 17), QTime(9, 3, 7, 250), Qt::LocalTime);
    // The same wall-clock time as a date-time value: whole days from 1899-12-30 plus 9:03:07.25 as
    // a fraction of a day.
    const TDateTime localValue = QDate(1899, 12, 30).daysTo(local.date()) + (9 * 3600 + 3 * 60 + 7.25) / 86400.0;
    const timespec fileTime = DateTimeToFileTime(false, localValue);
    // Comparing in milliseconds ties the local conversion to Qt's own time-zone handling of the
    // same instant.
    EXPECT_EQ(qint64(fileTime.tv_sec) * 1000 + fileTime.tv_nsec / 1000000, local.toMSecsSinceEpoch());
    EXPECT_NEAR(FileTimeToDateTime(fileTime, false), localValue, 1e-9);
    // A nanosecond field of two seconds is out of range and is expected to give 0.
    EXPECT_EQ(FileTimeToDateTime(timespec{0, 2000000000}, true), 0);
}

TEST(WindowsExt, FileVersionGetReadsTheVersionCarriedInTheFile)
{
    // The running test binary is expected to carry KIVO_VERSION_TEXT, both through the program
    // helper and when read by path.
    EXPECT_EQ(ProgramVersionGet(), QStringLiteral(KIVO_VERSION_TEXT));
    EXPECT_EQ(FileVersionGet(QCoreApplication::applicationFilePath()), QStringLiteral(KIVO_VERSION_TEXT));

    const QString root = TestEnvironment::newFolder(QStringLiteral("version"));
    struct Case
    {
        const char *name;
        QByteArray content;
        const char *version;
    };
    // The expected result turns the commas into dots and keeps the spaces. Only owner "Kivo" with
    // note type 1 counts. The truncated file loses the last 40 of its 224 bytes, cutting into the
    // note's section entry. Plain text and an empty file have no ELF structure at all.
    const QByteArray commas = elfWithNote("Kivo", 1, "1, 2, 3, 4");
    const Case cases[] = {
        {"commas", commas, "1. 2. 3. 4"},
        {"otherOwner", elfWithNote("GNU", 1, "1.2"), ""},
        {"otherType", elfWithNote("Kivo", 3, "1.2"), ""},
        {"truncated", commas.left(commas.size() - 40), ""},
        {"text", QByteArray("#!/bin/sh\necho 1, 2\n"), ""},
        {"empty", QByteArray(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root + QLatin1Char('/') + QLatin1String(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        EXPECT_EQ(FileVersionGet(path), QString::fromLatin1(c.version));
    }
    // A missing path and a folder both give an empty string rather than an error.
    EXPECT_EQ(FileVersionGet(root + QStringLiteral("/missing")), QString());
    EXPECT_EQ(FileVersionGet(root), QString());
}

TEST(WindowsExt, WindowsVersionClasses)
{
    struct Case
    {
        int platform, major, minor;
        TWindowsVersion expected;
    };
    // Only the listed platform, major and minor combinations get a class. Another minor on a known
    // major, later pairs such as 6.1 and 10.0, and an unknown platform all give wvUnknown.
    const Case cases[] = {
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, wvWin95}, {VER_PLATFORM_WIN32_WINDOWS, 4, 10, wvWin98},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 90, wvWinME}, {VER_PLATFORM_WIN32_WINDOWS, 4, 1, wvUnknown},
        {VER_PLATFORM_WIN32_NT, 4, 0, wvWinNT4},      {VER_PLATFORM_WIN32_NT, 4, 1, wvUnknown},
        {VER_PLATFORM_WIN32_NT, 5, 0, wvWin2000},     {VER_PLATFORM_WIN32_NT, 5, 1, wvWinXP},
        {VER_PLATFORM_WIN32_NT, 5, 2, wvWin2003},     {VER_PLATFORM_WIN32_NT, 6, 0, wvWinVista},
        {VER_PLATFORM_WIN32_NT, 6, 1, wvUnknown},     {VER_PLATFORM_WIN32_NT, 10, 0, wvUnknown},
        {0, 5, 1, wvUnknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowsVersionClassify(c.platform, c.major, c.minor), c.expected)
            << c.platform << " " << c.major << "." << c.minor;
    // On this platform the running system is expected to classify as wvUnknown.
    EXPECT_EQ(WindowsVersionGet(), wvUnknown);
}

TEST(WindowsExt, WaitResultMap)
{
    EXPECT_EQ(WaitResultMap(WAIT_OBJECT_0), wrSignaled);
    EXPECT_EQ(WaitResultMap(WAIT_ABANDONED), wrAbandoned);
    EXPECT_EQ(WaitResultMap(WAIT_TIMEOUT), wrTimeout);
    EXPECT_EQ(WaitResultMap(WAIT_FAILED), wrFailed);
    // Values other than the named wait results, such as 1 or 12345, are expected to count as
    // signaled.
    EXPECT_EQ(WaitResultMap(1), wrSignaled);
    EXPECT_EQ(WaitResultMap(12345), wrSignaled);
}

TEST(WindowsExt, ProcessCreatePassesArgumentsUnchanged)
{
    // A folder name with a blank checks that the working folder is passed as one path.
    const QString folder = TestEnvironment::newFolder(QStringLiteral("process with blank"));
    // The script prints its working folder and each argument on its own line. It writes a
    // temporary file and renames it, so the reader never sees a partial result.
    const QString script = QStringLiteral("printf '%s\\n' \"$PWD\" \"$@\" > out.tmp && mv out.tmp out");
    // The arguments carry blanks, quotes, shell metacharacters and an empty string. Each must
    // arrive byte for byte, which shows no shell re-parses them.
    const QStringList arguments = {QStringLiteral("two words"), QStringLiteral("it's \"quoted\""),
                                   QStringLiteral("$HOME;`id`|*"), QString()};
    TProcessInformation information;
    // With no application name, the first list element is the program. "sh" becomes $0 of the
    // script, so only the remaining arguments appear in "$@".
    ASSERT_TRUE(ProcessCreate(QString(), QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"), script,
                                                     QStringLiteral("sh")} + arguments,
                              folder, information));
    EXPECT_GT(information.processId, 0);
    // The folder is compared in canonical form, to match the path the child reports.
    EXPECT_EQ(waitForFile(folder + QStringLiteral("/out")),
              (QStringList{QDir(folder).canonicalPath()} + arguments).join(QLatin1Char('\n')).toUtf8() + '\n');

    const QString second = TestEnvironment::newFolder(QStringLiteral("application"));
    // With an application name given, the list holds only the arguments that follow the program.
    ASSERT_TRUE(ProcessCreate(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), QStringLiteral("a b")},
                              second, information));
    EXPECT_EQ(waitForFile(second + QStringLiteral("/out")), QDir(second).canonicalPath().toUtf8() + "\na b\n");

    // Creation fails for an empty command, a missing program and a missing working folder.
    EXPECT_FALSE(ProcessCreate(QString(), {}, QString(), information));
    EXPECT_FALSE(ProcessCreate(folder + QStringLiteral("/missing program"), {}, QString(), information));
    EXPECT_FALSE(ProcessCreate(QStringLiteral("/bin/sh"), {}, folder + QStringLiteral("/missing"), information));
}

TEST(WindowsExt, ShellExecuteProcessOpensThroughTheDesktopOpener)
{
    const QString bin = TestEnvironment::newFolder(QStringLiteral("bin"));
    const QString record = TestEnvironment::newFolder(QStringLiteral("record"));
    // The fake opener records its argument count and its arguments, again through a temporary file
    // and a rename.
    writeExecutable(bin + QStringLiteral("/xdg-open"),
                    "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record.toUtf8() + "/tmp\" && mv \"" + record.toUtf8()
                        + "/tmp\" \"" + record.toUtf8() + "/opened\"\n");
    // Prepending the folder makes the fake opener the one found on PATH.
    qputenv("PATH", bin.toUtf8() + ':' + qgetenv("PATH"));

    const QString footage = TestEnvironment::newFolder(QStringLiteral("Kivo Rizi Footage"));
    // The verb is matched regardless of case, and a folder is handed to the opener as its single
    // argument. A positive result means the opener was started.
    EXPECT_GT(ShellExecuteProcess(QStringLiteral("OPEN"), footage, {}, QString()), 0);
    EXPECT_EQ(waitForFile(record + QStringLiteral("/opened")), "1\n" + footage.toUtf8() + '\n');

    QFile::remove(record + QStringLiteral("/opened"));
    // An empty verb is accepted. A relative name starting with a dash reaches the opener as
    // "./-rf", so it cannot be read as an option.
    EXPECT_GT(ShellExecuteProcess(QString(), QStringLiteral("-rf"), {}, QString()), 0);
    EXPECT_EQ(waitForFile(record + QStringLiteral("/opened")), "1\n./-rf\n");

    // An executable file is started with the parameters as its arguments.
    const QString program = bin + QStringLiteral("/tool");
    writeExecutable(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$PWD/tmp\" && mv \"$PWD/tmp\" \"$PWD/ran\"\n");
    // The working folder is the record folder, so the script's output lands there, and the quoted
    // parameter arrives with its quotes intact.
    EXPECT_GT(ShellExecuteProcess(QStringLiteral("open"), program, {QStringLiteral("a b"), QStringLiteral("\"c\"")}, record), 0);
    EXPECT_EQ(waitForFile(record + QStringLiteral("/ran")), "a b\n\"c\"\n");

    // An unsupported verb, an empty file and a PATH with no opener each return 0.
    EXPECT_EQ(ShellExecuteProcess(QStringLiteral("print"), footage, {}, QString()), 0);
    EXPECT_EQ(ShellExecuteProcess(QStringLiteral("open"), QString(), {}, QString()), 0);
    // PATH now holds only a folder that does not exist.
    qputenv("PATH", bin.toUtf8() + "/none");
    EXPECT_EQ(ShellExecuteProcess(QStringLiteral("open"), footage, {}, QString()), 0);
}
