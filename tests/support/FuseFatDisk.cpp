/*
 * Makes a FAT32 image file of the given size in a fresh test folder, formats it with mkfs.vfat and
 * mounts it read-write with fusefat at a folder beside it. Path stays empty and Reason says why
 * when any step fails. The mount is confirmed with statfs before Path is set, and the destructor
 * unmounts only when Path was set.
 */
#include "tests/support/FuseFatDisk.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr long FuseMagic = 0x65735546;

// Runs the tool to its end; empty on success, else what went wrong.
QString Run(const QString &program, const QStringList &arguments)
{
    // Only the system folders are searched, not PATH. A tool found in none of them gives the
    // install hint as the reason.
    const QString found = QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                                   QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    if (found.isEmpty())
        return program + QStringLiteral(" is not installed (apt-get install dosfstools fusefat)");
    QProcess process;
    // The channels are merged, so a failure message holds what the tool wrote on either stream.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(found, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll()).trimmed();
    return QString();
}

} // namespace

FuseFatDisk::FuseFatDisk(int megabytes)
{
    // access checks for read and write permission without opening the device.
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        m_reason = QStringLiteral("/dev/fuse is missing or not usable here");
        return;
    }
    const QString folder = TestEnvironment::newFolder(QStringLiteral("fuse-fat"));
    const QString image = folder + QStringLiteral("/stick.img");
    const QString mountPoint = folder + QStringLiteral("/stick");
    QFile file(image);
    // Shifting by 20 turns megabytes into bytes: 512 gives 536870912.
    if (!QDir().mkpath(mountPoint) || !file.open(QIODevice::WriteOnly) || !file.resize(qint64(megabytes) << 20)) {
        m_reason = QStringLiteral("the image file could not be made in ") + folder;
        return;
    }
    file.close();
    m_reason = Run(QStringLiteral("mkfs.vfat"), {QStringLiteral("-F"), QStringLiteral("32"), image});
    if (m_reason.isEmpty())
        m_reason = Run(QStringLiteral("fusefat"), {QStringLiteral("-o"), QStringLiteral("rw+"), image, mountPoint});
    if (!m_reason.isEmpty())
        return;
    // fusefat returns once the file system is mounted.
    struct statfs st{};
    // If the mount did not take, the folder keeps the type of the file system holding it, so its
    // f_type differs from FuseMagic.
    if (::statfs(QFile::encodeName(mountPoint).constData(), &st) != 0 || st.f_type != FuseMagic) {
        m_reason = QStringLiteral("fusefat did not mount ") + image;
        return;
    }
    m_path = mountPoint;
}

FuseFatDisk::~FuseFatDisk()
{
    if (!m_path.isEmpty())
        Run(QStringLiteral("fusermount"), {QStringLiteral("-u"), m_path});
}
