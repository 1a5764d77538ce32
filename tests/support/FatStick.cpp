/*
 * Builds a FAT32 or exFAT file system in an image file and mounts it through a FUSE daemon at a
 * fresh test folder, keeping the reason as text when any step cannot be done. The constructor
 * checks /dev/fuse and the tools, makes and formats the image, mounts it, confirms the mount by
 * comparing device ids and then finds the daemon's process id through /proc. Stop, Continue and
 * Kill signal that daemon, and CallsWaiting reads each thread's kernel wait channel. The
 * destructor continues a stopped daemon before it unmounts and detaches the loop device.
 * FatStickHold stops the daemon and starts a watcher thread that continues it after a bound unless
 * Release comes first.
 */
#include "tests/support/FatStick.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The tool's path; empty when it is not installed (the system folders searched too).
QString ToolFind(const QString &name)
{
    // PATH is searched first. Only when that finds nothing are /usr/sbin and /sbin searched, so a
    // tool missing from PATH is still found there.
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                           : found;
}

// Runs the tool to its end; empty when it succeeded, else what it said. output, when given, gets
// what it wrote on its standard output (only for tools that start no daemon).
QString ToolRun(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    // The FUSE daemon keeps what it inherits: no pipe of ours outlives the tool.
    if (!output)
        process.setStandardOutputFile(QProcess::nullDevice());
    // Standard error is always discarded, so a failure reports only the exit code, not the tool's
    // message.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return program + QStringLiteral(" did not end: ") + process.errorString();
    // A crash counts as a failure, and so does any nonzero exit code.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed with exit code %1").arg(process.exitCode());
    // Standard output stays a pipe only when output is given, and it is read only after the tool
    // has ended.
    if (output)
        *output = process.readAllStandardOutput();
    return {};
}

// Returns the id of the device holding path, or 0 when stat fails. Two paths on one file system
// give the same id.
dev_t DeviceOf(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

// The process whose command line holds both words (the daemon serving a mount point), else 0.
pid_t ProcessFind(const QByteArray &program, const QByteArray &argument)
{
    // Every numeric /proc entry is a process id. Other entries, such as "self", fail toInt and are
    // skipped.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // A process may end between the listing and the open, or its entry may be unreadable;
        // either is skipped.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // cmdline holds the arguments separated by NUL bytes. For example,
        // "/usr/bin/fusefat\0-o\0rw+\0img\0root\0" matches program "fusefat" through endsWith, and
        // it matches argument "root" as a whole word.
        const QList<QByteArray> words = file.readAll().split('\0');
        if (!words.isEmpty() && words.first().endsWith(program) && words.contains(argument))
            return pid;
    }
    return 0;
}

} // namespace

FatStick::FatStick(int megabytes, FileSystem fileSystem)
{
    // /dev/fuse is only opened to learn whether FUSE can be used, and is closed at once.
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) {
        m_unavailable = QStringLiteral("no FUSE: /dev/fuse cannot be opened");
        return;
    }
    ::close(fuse);
    const bool exFat = fileSystem == FileSystem::ExFat;
    const QString mkfs = ToolFind(exFat ? QStringLiteral("mkfs.exfat") : QStringLiteral("mkfs.vfat"));
    const QString fusefat = ToolFind(QStringLiteral("fusefat"));
    const QString fusermount = ToolFind(QStringLiteral("fusermount"));
    // An exFAT stick needs four tools and no fusefat; a FAT32 stick needs three, checked below.
    if (exFat && (mkfs.isEmpty() || ToolFind(QStringLiteral("mount.exfat-fuse")).isEmpty() ||
                  ToolFind(QStringLiteral("losetup")).isEmpty() || fusermount.isEmpty())) {
        m_unavailable = QStringLiteral("mkfs.exfat, mount.exfat-fuse, losetup or fusermount is not installed "
                                       "(packages exfatprogs, exfat-fuse, mount)");
        return;
    }
    if (exFat && ::geteuid() != 0) {
        m_unavailable = QStringLiteral("an exFAT stick needs a loop device, which only root may set up");
        return;
    }
    if (!exFat && (mkfs.isEmpty() || fusefat.isEmpty() || fusermount.isEmpty())) {
        m_unavailable = QStringLiteral("mkfs.vfat, fusefat or fusermount is not installed (packages dosfstools, fusefat)");
        return;
    }
    // The image goes in a folder of its own, apart from m_root, so it never lies inside the file
    // system it holds.
    const QString image = TestEnvironment::newFolder(QStringLiteral("stick image")) + QStringLiteral("/stick.img");
    QFile file(image);
    // Shifting by 20 turns megabytes into bytes: 64 gives 67108864.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(megabytes) << 20)) {
        m_unavailable = QStringLiteral("the stick's image cannot be made: ") + file.errorString();
        return;
    }
    file.close();
    m_root = TestEnvironment::newFolder(QStringLiteral("stick"));
    const QByteArray daemon = exFat ? QByteArrayLiteral("mount.exfat-fuse") : QByteArrayLiteral("fusefat");
    if (exFat) {
        m_unavailable = ToolRun(mkfs, {image});
        if (m_unavailable.isEmpty())
            m_unavailable = ExFatMount(image);
    } else {
        // -F 32 asks mkfs.vfat for FAT32.
        m_unavailable = ToolRun(mkfs, {QStringLiteral("-F"), QStringLiteral("32"), image});
        if (m_unavailable.isEmpty())
            m_unavailable = ToolRun(fusefat, {QStringLiteral("-o"), QStringLiteral("rw+"), image, m_root});
    }
    // m_mounted is set whenever the tools succeeded, even when the device check below then reports
    // no mount. The destructor therefore still runs fusermount.
    m_mounted = m_unavailable.isEmpty();
    // A mount gives m_root a device id different from its parent's. Equal ids mean the folder is
    // still the plain test folder.
    if (m_mounted && DeviceOf(m_root) == DeviceOf(m_root + QStringLiteral("/..")))
        m_unavailable = QString::fromLatin1(daemon) + QStringLiteral(" ended without a mount at ") + m_root;
    if (m_mounted)
        m_daemon = ProcessFind(daemon, QFile::encodeName(m_root));
}

QString FatStick::ExFatMount(const QString &image)
{
    QByteArray device;
    // losetup prints the path of the loop device it attached, read back through output. trimmed
    // drops the newline that ends it.
    const QString failure = ToolRun(ToolFind(QStringLiteral("losetup")),
                                    {QStringLiteral("--find"), QStringLiteral("--show"), image}, &device);
    if (!failure.isEmpty())
        return failure;
    m_loopDevice = QString::fromLocal8Bit(device.trimmed());
    return ToolRun(ToolFind(QStringLiteral("mount.exfat-fuse")), {m_loopDevice, m_root});
}

bool FatStick::Stop()
{
    // A daemon that was never found gives false without any signal being sent.
    m_stopped = m_daemon > 0 && ::kill(m_daemon, SIGSTOP) == 0;
    return m_stopped;
}

bool FatStick::Continue()
{
    const bool continued = m_daemon > 0 && ::kill(m_daemon, SIGCONT) == 0;
    // m_stopped is cleared only when SIGCONT was delivered, so after a failed Continue the
    // destructor tries again.
    m_stopped = m_stopped && !continued;
    return continued;
}

bool FatStick::Kill()
{
    if (m_daemon <= 0 || ::kill(m_daemon, SIGKILL) != 0)
        return false;
    // Zeroing the id keeps later calls from signalling a process id that may since have been given
    // to another process. A killed daemon needs no continue, so m_stopped is cleared.
    m_daemon = 0;
    m_stopped = false;
    return true;
}

int FatStick::CallsWaiting()
{
    int waiting = 0;
    // Each entry of /proc/self/task is the id of one thread of this process.
    const QStringList threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &thread : threads) {
        if (CallWaiting(thread.toInt()))
            ++waiting;
    }
    return waiting;
}

bool FatStick::CallWaiting(pid_t thread)
{
    QFile channel(QStringLiteral("/proc/self/task/%1/wchan").arg(thread));
    // wchan names the kernel function the thread sleeps in. It is compared byte for byte with the
    // name of the function where a FUSE request waits for its daemon.
    return channel.open(QIODevice::ReadOnly) && channel.readAll() == "request_wait_answer";
}

FatStick::~FatStick()
{
    // The daemon is continued first, so the calls it holds can end and the daemon can answer the
    // unmount.
    if (m_stopped)
        Continue();
    if (m_mounted)
        ToolRun(ToolFind(QStringLiteral("fusermount")), {QStringLiteral("-u"), QStringLiteral("-z"), m_root});
    // Freed once its daemon lets it go.
    if (!m_loopDevice.isEmpty())
        ToolRun(ToolFind(QStringLiteral("losetup")), {QStringLiteral("--detach"), m_loopDevice});
}

// m_held comes from Stop in the initializer list, so no watcher starts when the daemon could not
// be held.
FatStickHold::FatStickHold(FatStick &stick, int seconds) : m_stick(stick), m_held(stick.Stop())
{
    if (!m_held)
        return;
    // The predicate covers spurious wakeups and a Release that ran before the wait began. Only a
    // timeout sets m_expired and continues the daemon.
    m_watcher = std::thread([this, seconds] {
        std::unique_lock hold(m_lock);
        if (m_released.wait_for(hold, std::chrono::seconds(seconds), [this] { return m_releasing; }))
            return;
        m_expired = true;
        m_stick.Continue();
    });
}

FatStickHold::~FatStickHold()
{
    Release();
}

bool FatStickHold::Release()
{
    // With no joinable watcher, the daemon was either never held (m_expired stays false, so the
    // result is true) or already released, in which case the first answer is repeated.
    if (!m_watcher.joinable())
        return !m_expired;
    {
        const std::lock_guard hold(m_lock);
        // m_releasing is set under the lock, so the watcher's predicate cannot miss it between its
        // check and its wait.
        m_releasing = true;
    }
    m_released.notify_all();
    // The join finishes any write of m_expired by the watcher before it is read here.
    m_watcher.join();
    // When the bound ran out, the watcher has already continued the daemon.
    if (!m_expired)
        m_stick.Continue();
    return !m_expired;
}
