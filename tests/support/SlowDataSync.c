// Preloaded into a program under test: each fdatasync first sleeps for KIVO_TEST_FDATASYNC_DELAY_MS
// milliseconds, as on a slow disk (a busy USB disk, a network share), and then syncs.
#define _GNU_SOURCE
#include <errno.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

int fdatasync(int fd)
{
    const char *delay = getenv("KIVO_TEST_FDATASYNC_DELAY_MS");
    const long ms = delay ? strtol(delay, NULL, 10) : 0;
    if (ms > 0) {
        struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
    return (int)syscall(SYS_fdatasync, fd);
}
