#include "Platform/Registry/Registry.h"
#include "Platform/Registry/RegistryStoreFile.h"
#include "Platform/Registry/RegistryText.h"

#include "tests/Platform/Registry/RegistryTestFiles.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

// Programs that start together on a damaged store file: each sees every setting, nothing is
// lost when they write, and the damaged file is kept aside exactly once.

namespace {

const QString General = RegistryStoreRoot + QStringLiteral("\\General");

// The string values of a file's text, as StringValues gives them.
QStringList FileStringValues(const QByteArray &bytes)
{
    TRegistryTree tree;
    RegistryTextParse(bytes, tree);
    QStringList lines;
    for (const TRegistrySection &section : tree.Sections()) {
        for (const TRegistryValue &value : section.values) {
            const QString key = section.path.isEmpty() ? QString() : u'\\' + section.path.join(u'\\');
            if (value.value.typeId() == QMetaType::QString)
                lines += key + u'|' + value.name + u'=' + value.value.toString();
        }
    }
    return lines;
}

QStringList Missing(const QStringList &expected, const QStringList &found)
{
    QStringList missing;
    for (const QString &line : expected) {
        if (!found.contains(line))
            missing += line;
    }
    return missing;
}

} // namespace

// One program: "open" makes its registry object, "close" frees it, "read" lists every value it
// sees, "write N V" writes General\N and then lists; "read" and "write" make the object when there
// is none.
TEST(TRegistryProcesses, DISABLED_Program)
{
    if (!TestChild::AdoptParentSettings())
        GTEST_SKIP();
    std::unique_ptr<TRegistry> registry;
    TestChild::Serve([&](const QStringList &words) {
        const QString command = words.value(0);
        if (command == QStringLiteral("ready"))
            return QStringLiteral("ready");
        try {
            if (command == QStringLiteral("open") || command == QStringLiteral("close")) {
                registry.reset();
                if (command == QStringLiteral("open"))
                    registry = std::make_unique<TRegistry>();
                return QStringLiteral("ready");
            }
            if (!registry)
                registry = std::make_unique<TRegistry>();
            if (command == QStringLiteral("write")) {
                registry->OpenKey(General, true);
                registry->WriteString(words.value(1), words.value(2));
            }
            return StringValues(*registry).join(u'\x1f');
        } catch (const Exception &e) {
            return QStringLiteral("error: ") + e.message();
        }
    });
}

TEST(TRegistryProcesses, TwoProgramsOnADamagedFileKeepEverySetting)
{
    {
        TRegistry registry;
        registry.OpenKey(General, true);
        registry.WriteString(QStringLiteral("FootageRoot"), QStringLiteral("/srv/Kivo Rizi Footage"));
        registry.WriteString(QStringLiteral("Language"), QStringLiteral("en"));
        registry.WriteInteger(QStringLiteral("AppFlags"), 5);
        for (int camera = 0; camera < 4; ++camera) {
            registry.OpenKey(RegistryStoreRoot + QStringLiteral("\\Cameras\\000%1").arg(camera), true);
            registry.WriteString(QStringLiteral("ID"), QStringLiteral("usb-%1").arg(camera));
            registry.WriteString(QStringLiteral("Name"), QStringLiteral("Camera %1").arg(camera));
        }
    }
    const QByteArray sound = StoreFileRead();
    const QStringList settings = FileStringValues(sound);
    ASSERT_EQ(settings.size(), 10);
    // A line in another encoding makes the file damaged; what it held is not counted.
    const QByteArray damaged = sound + "\"Ort\"=\"Z\xfcrich\"\n";
    const QString folder = QFileInfo(TRegistry::StoreFileName()).absolutePath();

    // Trials where both read first start two new programs, so each one's first read of the store
    // meets the damaged file; the others use two programs that run on, as the main program and the
    // player do while the updater or setup starts.
    const QString program = QStringLiteral("TRegistryProcesses.DISABLED_Program");
    TestChildProcess runningFirst(program);
    TestChildProcess runningSecond(program);
    enum Start { BothRead, BothWrite, ReadAndWrite, OpenThenWrite };
    for (int trial = 0; trial < 60; ++trial) {
        const Start start = Start(trial % 4);
        const bool fresh = start == BothRead;
        for (const QString &kept : DamagedFilesBesideTheStore())
            QFile::remove(folder + u'/' + kept);
        {
            QFile file(TRegistry::StoreFileName());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(start == OpenThenWrite ? sound : damaged);
        }
        std::optional<TestChildProcess> newFirst;
        std::optional<TestChildProcess> newSecond;
        if (fresh) {
            newFirst.emplace(program);
            newSecond.emplace(program);
        }
        TestChildProcess *programs[] = {fresh ? &*newFirst : &runningFirst, fresh ? &*newSecond : &runningSecond};
        const QString prepare = start == OpenThenWrite ? QStringLiteral("open") : QStringLiteral("close");
        for (TestChildProcess *running : programs)
            ASSERT_EQ(running->Request({prepare}), QStringLiteral("ready")) << "trial " << trial;
        if (start == OpenThenWrite) {
            // Both hold the sound version when the file is damaged under them.
            QFile file(TRegistry::StoreFileName());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(damaged);
        }
        QStringList written;
        for (int i = 0; i < 2; ++i) {
            const bool writes = start == BothWrite || start == OpenThenWrite || (start == ReadAndWrite && i == 1);
            if (writes) {
                const QString name = QStringLiteral("Program%1").arg(i);
                const QString value = QStringLiteral("trial %1").arg(trial);
                programs[i]->Send({QStringLiteral("write"), name, value});
                written += QStringLiteral("\\General|%1=%2").arg(name, value);
            } else {
                programs[i]->Send({QStringLiteral("read")});
            }
        }
        for (int i = 0; i < 2; ++i) {
            const QString reply = programs[i]->Reply();
            EXPECT_EQ(Missing(settings, reply.split(u'\x1f')), QStringList())
                << "trial " << trial << " program " << i << ": " << reply.toStdString();
        }
        if (fresh) {
            EXPECT_EQ(newFirst->Finish(), 0) << "trial " << trial;
            EXPECT_EQ(newSecond->Finish(), 0) << "trial " << trial;
        }
        const QByteArray file = StoreFileRead();
        EXPECT_EQ(Missing(settings + written, FileStringValues(file)), QStringList())
            << "trial " << trial << "\n" << file.constData();
        EXPECT_EQ(DamagedFilesBesideTheStore().size(), 1) << "trial " << trial;
    }
    EXPECT_EQ(runningFirst.Finish(), 0);
    EXPECT_EQ(runningSecond.Finish(), 0);
}

namespace {

// Whether a process waits for the flock of the file (as /proc/locks shows a blocked request).
bool LockWaitedFor(const QString &fileName)
{
    struct stat info;
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return false;
    const QString inode = QStringLiteral(":%1 ").arg(quint64(info.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : locks.readAll().split('\n')) {
        if (line.contains("->") && line.contains("FLOCK") && QString::fromLatin1(line).contains(inode))
            return true;
    }
    return false;
}

void MadeAt(const QString &fileName, const timespec &modified)
{
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(fileName).constData(), times, 0), 0);
}

timespec ModifiedOf(const QString &fileName)
{
    struct stat info{};
    ::stat(QFile::encodeName(fileName).constData(), &info);
    return info.st_mtim;
}

} // namespace

// A program that found the store damaged and waits for the write lock, while another program keeps
// the file aside and puts a repaired one of the same size and time in its place, reads the
// repaired store in full; a program that read an older version writes onto the file's values, not
// over them. The other program is this process, holding the write lock.
TEST(TRegistryProcesses, AProgramReadsWhatAnotherPutInPlaceBeforeItWrites)
{
    const QString fileName = TRegistry::StoreFileName();
    {
        TRegistry registry;
        registry.OpenKey(General, true);
        registry.WriteString(QStringLiteral("FootageRoot"), QStringLiteral("/srv/Kivo Rizi Footage"));
        registry.WriteString(QStringLiteral("Language"), QStringLiteral("en"));
    }
    const QByteArray sound = StoreFileRead();
    const QByteArray damaged = sound + "\"Ort\"=\"Z\xfcrich\"\n";
    const QByteArray repaired = sound + "\"Ort\"=\"Zurich\"\n";
    const QString program = QStringLiteral("TRegistryProcesses.DISABLED_Program");

    // A program starting on the damaged file.
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
    }
    const timespec damagedTime = ModifiedOf(fileName);
    TestChildProcess starting(program);
    ASSERT_EQ(starting.Request({QStringLiteral("ready")}), QStringLiteral("ready"));
    {
        TRegistryLock lock(QStringLiteral("write"), fileName);
        starting.Send({QStringLiteral("read")});
        ASSERT_TRUE(EventWait::Until([&] { return LockWaitedFor(fileName + QStringLiteral(".write.lock")); }, 120000));
        RegistryStoreDamagedKeep(fileName, repaired);
        MadeAt(fileName, damagedTime);
    }
    const QStringList seen = starting.Reply().split(u'\x1f');
    EXPECT_TRUE(seen.contains(QStringLiteral("\\General|FootageRoot=/srv/Kivo Rizi Footage"))) << seen.join(u' ').toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("\\General|Ort=Zurich"))) << seen.join(u' ').toStdString();
    EXPECT_EQ(starting.Finish(), 0);

    // A program that read the sound file writes after another program put a damaged one of the
    // same size and time in its place: the damaged file is kept, and what could be read stays.
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(repaired);
    }
    const timespec repairedTime = ModifiedOf(fileName);
    for (const QString &kept : DamagedFilesBesideTheStore())
        QFile::remove(QFileInfo(fileName).absolutePath() + u'/' + kept);
    TestChildProcess running(program);
    ASSERT_EQ(running.Request({QStringLiteral("open")}), QStringLiteral("ready"));
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(damaged).replace("Language\"=\"en", "Language\"=\"de"));
    }
    MadeAt(fileName, repairedTime);
    running.Request({QStringLiteral("write"), QStringLiteral("Written"), QStringLiteral("yes")});
    EXPECT_EQ(running.Finish(), 0);
    const QStringList values = FileStringValues(StoreFileRead());
    EXPECT_TRUE(values.contains(QStringLiteral("\\General|Language=de"))) << values.join(u' ').toStdString();
    EXPECT_TRUE(values.contains(QStringLiteral("\\General|Written=yes"))) << values.join(u' ').toStdString();
    EXPECT_EQ(DamagedFilesBesideTheStore().size(), 1);
}
