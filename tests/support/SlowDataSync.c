// Preloaded into a program under test: each fdatasync first sleeps for KIVO_TEST_FDATASYNC_DELAY_MS
// milliseconds, as on a slow disk (a busy USB disk, a network share), and then syncs. With
// KIVO_TEST_FDATASYNC_HANG_AFTER=N the disk stops answering after N syncs (a network share whose
// server went away): every later fdatasync never returns. With KIVO_TEST_FDATASYNC_HOLD_FILE=path
// every fdatasync waits while that file exists (a disk that stops answering for a while, until the
// test removes the file).
#define _GNU_SOURCE
#include <errno.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static long setting(const char *name, long absent)
{
    const char *value = getenv(name);
    return value && *value ? strtol(value, NULL, 10) : absent;
}

int fdatasync(int fd)
{
    static long calls = 0;
    const long hangAfter = setting("KIVO_TEST_FDATASYNC_HANG_AFTER", -1);
    if (hangAfter >= 0 && __atomic_fetch_add(&calls, 1, __ATOMIC_SEQ_CST) >= hangAfter) {
        for (;;)
            pause();
    }
    const char *hold = getenv("KIVO_TEST_FDATASYNC_HOLD_FILE");
    while (hold && *hold && access(hold, F_OK) == 0) {
        struct timespec tick = {0, 10000000L};
        nanosleep(&tick, NULL);
    }
    const long ms = setting("KIVO_TEST_FDATASYNC_DELAY_MS", 0);
    if (ms > 0) {
        struct timespec rest = {ms / 1000, (ms % 1000) * 1000000L};
        while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
        }
    }
    return (int)syscall(SYS_fdatasync, fd);
}
