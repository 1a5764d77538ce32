// What another program's short-lived files put on the disk while Kivo records. The other program
// writes a file of MiB mebibytes, keeps it two seconds and deletes it, cycles times; data deleted
// before the kernel writes it back never reaches the disk, unless someone syncs the whole file
// system meanwhile. Three runs of the same length on the given folder of the given block device
// (its /sys/block/<device>/stat counts the sectors written): the other program alone, Kivo alone
// (the controller with 8 test cameras at 100 ms, footage below the folder), and both. The other
// program's share while Kivo records is "both" less "Kivo alone"; the goal is below 64 MiB for ten
// files of 100 MiB. Run it on a file system of its own (bench/other_writes_on_loop_device.sh makes
// one on a loop device), since every other writer there is counted too.
//
//   OtherWritesBench <folder> <device, e.g. loop0> [cycles = 10] [MiB = 100]

#include "bench/BenchSupport.h"
#include "Platform/Devices/MemoryDeviceTree.h"
#include "Source/Engine/SV_Controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Cameras = 8;
constexpr int KeepMs = 2000;

qint64 DeviceWrittenBytes(const QString &device)
{
    QFile file(QStringLiteral("/sys/block/%1/stat").arg(device));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    return fields.size() > 6 ? fields[6].toLongLong() * 512 : -1;
}

// Everything written so far is on the disk: the runs start and end on a clean file system.
void FileSystemFlush(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// The other program, on a thread of its own.
class OtherProgram
{
public:
    OtherProgram(const QString &folder, int cycles, int mib)
        : m_thread([this, file = QFile::encodeName(folder + QStringLiteral("/other-program.tmp")), cycles, mib] {
              const std::vector<char> block(1 << 20, 'o');
              for (int cycle = 0; cycle < cycles; ++cycle) {
                  const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                  for (int i = 0; fd >= 0 && i < mib; ++i) {
                      if (::write(fd, block.data(), block.size()) < 0)
                          break;
                  }
                  if (fd >= 0)
                      ::close(fd);
                  std::this_thread::sleep_for(std::chrono::milliseconds(KeepMs));
                  ::unlink(file.constData());
              }
              m_done = true;
          })
    {
    }
    ~OtherProgram() { m_thread.join(); }
    bool Done() const { return m_done; }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Bytes the device took during a run of the given length.
qint64 Run(const QString &folder, const QString &device, bool kivo, bool other, int cycles, int mib, int runMs)
{
    FileSystemFlush(folder);
    const qint64 start = DeviceWrittenBytes(device);
    QElapsedTimer clock;
    clock.start();
    {
        TSV_Settings settings;
        TestCamerasStore(settings, folder + QStringLiteral("/footage"), Cameras, QStringLiteral("100"));
        QDir().mkpath(folder + QStringLiteral("/footage"));
        std::unique_ptr<TSV_Catalogue> catalogue;
        std::unique_ptr<TSV_Controller> controller;
        if (kivo) {
            catalogue = std::make_unique<TSV_Catalogue>(&settings);
            controller = std::make_unique<TSV_Controller>(&settings, catalogue.get());
            controller->Start();
        }
        std::unique_ptr<OtherProgram> program;
        if (other)
            program = std::make_unique<OtherProgram>(folder, cycles, mib);
        while (clock.elapsed() < runMs || (program && !program->Done()))
            Serve(100);
        controller.reset();
    }
    FileSystemFlush(folder);
    return DeviceWrittenBytes(device) - start;
}

double MiB(qint64 bytes)
{
    return double(bytes) / (1 << 20);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: OtherWritesBench <folder> <block device, e.g. loop0> [cycles] [MiB]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString device = QString::fromLocal8Bit(argv[2]);
    const int cycles = argc > 3 ? std::atoi(argv[3]) : 10;
    const int mib = argc > 4 ? std::atoi(argv[4]) : 100;
    if (DeviceWrittenBytes(device) < 0) {
        std::fprintf(stderr, "cannot read /sys/block/%s/stat\n", argv[2]);
        return 2;
    }
    QTemporaryDir home;
    PrivateHomeUse(home.path());
    QCoreApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    MemoryDeviceTree devices;
    DeviceTreeSet(&devices);

    // Long enough for the other program's cycles when nothing slows it.
    const int runMs = cycles * (KeepMs + 500);
    std::printf("%d files of %d MiB kept %d ms, runs of %d s, load average %.2f\n", cycles, mib, KeepMs, runMs / 1000,
                LoadAverage());
    const qint64 otherAlone = Run(folder, device, false, true, cycles, mib, runMs);
    std::printf("other program alone:     %8.1f MiB written to %s\n", MiB(otherAlone), argv[2]);
    const qint64 kivoAlone = Run(folder, device, true, false, cycles, mib, runMs);
    std::printf("Kivo alone (%d cameras):  %8.1f MiB\n", Cameras, MiB(kivoAlone));
    const qint64 both = Run(folder, device, true, true, cycles, mib, runMs);
    std::printf("both:                    %8.1f MiB\n", MiB(both));
    std::printf("other program's share while Kivo records: %.1f MiB (goal below 64), load average %.2f\n",
                MiB(both - kivoAlone), LoadAverage());
    DeviceTreeSet(nullptr);
    return 0;
}
