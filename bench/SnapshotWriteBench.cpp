// Writing one snapshot (a 32 KiB JPEG under a new name in a minute folder of the footage tree), as
// the store writes it, and with the folder synced after the rename as replaced files are: the
// difference is what a folder sync would cost per snapshot. The tree lies in the working folder,
// so run it on the disk the footage goes to (a RAM-backed /tmp syncs nothing).

#include "xuLib/Common/FileSystemExt.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

void BM_SnapshotWrite(benchmark::State &state)
{
    const bool folderSync = state.range(0) != 0;
    QTemporaryDir root(QDir::currentPath() + QStringLiteral("/snapshot-bench-XXXXXX"));
    const QByteArray jpeg(32768, 'j');
    const QString minute = root.path() + QStringLiteral("/20240131/07/05");
    int index = 0;
    for (auto _ : state) {
        const QString name = QString::asprintf("/001-20240131070512%03d.jpg", index++ % 1000);
        NewFileBelowWrite(jpeg, root.path(), minute + name);
        if (folderSync) {
            const int fd = ::open(QFile::encodeName(minute).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0 || ::fsync(fd) != 0)
                state.SkipWithError("the folder could not be synced");
            if (fd >= 0)
                ::close(fd);
        }
    }
}

} // namespace

BENCHMARK(BM_SnapshotWrite)->ArgName("folderSync")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
