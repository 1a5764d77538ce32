// Preloaded into a program under test: each fdatasync first sleeps for KIVO_TEST_FDATASYNC_DELAY_MS
// milliseconds, as on a slow disk (a busy USB disk, a network share), and then syncs. With
// KIVO_TEST_FDATASYNC_HANG_AFTER=N the disk stops answering after N syncs (a network share whose
// server went away): every later fdatasync is held and does not return.
//
// With KIVO_TEST_FDATASYNC_RELEASE_AT_EXIT=1 the held syncs return once the process exits, after
// its exit handlers have run (its static objects are gone): the exit then waits, a minute at most,
// until each thread let go has come to rest, by parking in pause() or calling fdatasync again
// (which holds it for good). A sync that starts after that point is not held.
// KIVO_TEST_FDATASYNC_REPORT names a file that gets a line for each sync held ("held"), one when
// the held syncs are let go ("released"), and one when the threads let go have come to rest
// ("rested") or the minute ran out ("restless").
// With KIVO_TEST_FDATASYNC_HOLD_FILE=path every fdatasync waits while that file exists (a disk that
// stops answering for a while, until the test removes the file).
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
// Guarded by lock: the syncs held, whether they were let go, and how many of their threads rest.
static int held = 0;
static int released = 0;
static int rested = 0;
// 1 once this thread's held sync was let go, 2 once it came to rest after that.
static __thread int letGo = 0;

static long setting(const char *name, long absent)
{
    const char *value = getenv(name);
    return value && *value ? strtol(value, NULL, 10) : absent;
}

static void report(const char *line)
{
    const char *path = getenv("KIVO_TEST_FDATASYNC_REPORT");
    if (!path || !*path)
        return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // One write a line: lines of several threads never mix.
    const ssize_t written = write(fd, line, strlen(line));
    (void)written;
    close(fd);
}

// Called with lock held.
static void restCount(void)
{
    if (letGo != 1)
        return;
    letGo = 2;
    ++rested;
    pthread_cond_broadcast(&changed);
}

static int waitForSignal(void)
{
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, NULL, &mask);
    return sigsuspend(&mask);
}

int pause(void)
{
    pthread_mutex_lock(&lock);
    restCount();
    pthread_mutex_unlock(&lock);
    return waitForSignal();
}

int fdatasync(int fd)
{
    static long calls = 0;
    const long hangAfter = setting("KIVO_TEST_FDATASYNC_HANG_AFTER", -1);
    if (hangAfter >= 0 && __atomic_fetch_add(&calls, 1, __ATOMIC_SEQ_CST) >= hangAfter) {
        pthread_mutex_lock(&lock);
        if (letGo != 0) {
            restCount();
            pthread_mutex_unlock(&lock);
            for (;;)
                waitForSignal();
        }
        if (!released) {
            ++held;
            report("held\n");
            while (!released)
                pthread_cond_wait(&changed, &lock);
            letGo = 1;
        }
        pthread_mutex_unlock(&lock);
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

__attribute__((destructor)) static void releaseAtExit(void)
{
    if (setting("KIVO_TEST_FDATASYNC_RELEASE_AT_EXIT", 0) != 1)
        return;
    pthread_mutex_lock(&lock);
    if (held > 0) {
        released = 1;
        pthread_cond_broadcast(&changed);
        report("released\n");
        struct timespec bound;
        clock_gettime(CLOCK_REALTIME, &bound);
        bound.tv_sec += 60;
        while (rested < held && pthread_cond_timedwait(&changed, &lock, &bound) == 0) {
        }
        report(rested < held ? "restless\n" : "rested\n");
    }
    pthread_mutex_unlock(&lock);
}
