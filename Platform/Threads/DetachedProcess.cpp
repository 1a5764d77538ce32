#include "Platform/Threads/DetachedProcess.h"

#include "Platform/Threads/TerminationSignals.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <vector>

#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The children run in the caller's memory, as the child of vfork does, each on a stack of its own
// from ChildStacks: what they leave here is read once both have gone on.
struct TStart
{
    char *const *argv = nullptr;
    // Null: the caller's working folder.
    const char *folder = nullptr;
    sigset_t callerMask{};
    char *programStack = nullptr;
    // The program's process id, or -1; the error of its exec, or 0.
    pid_t started = -1;
    int error = 0;
};

constexpr std::size_t ChildStackSize = 64 * 1024;

// The program's own process. No handler of the caller's may run in its memory before the exec
// replaces it: every signal stays blocked until the handlers are the defaults. Ignored signals stay
// ignored across the exec, but for SIGPIPE, which the program gets with its default action.
__attribute__((noinline, no_sanitize("address", "undefined"))) int ProgramRun(void *data)
{
    TStart *start = static_cast<TStart *>(data);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action;
        if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_DFL)
            continue;
        if (action.sa_handler != SIG_IGN || signal == SIGPIPE) {
            action.sa_handler = SIG_DFL;
            action.sa_flags = 0;
            ::sigaction(signal, &action, nullptr);
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &start->callerMask, nullptr);
    TTerminationSignals::ChildMaskRestore();
    if (!start->folder || ::chdir(start->folder) == 0)
        ::execv(start->argv[0], start->argv);
    start->error = errno;
    ::_exit(127);
}

// The middle process, which gives the program a session of its own and leaves it to the system.
// It shares the caller's table of open files, so its end closes none of them: a file closed on a disk
// that does not answer waits for that disk. The program gets copies, which its exec or its end
// closes, and the middle process goes on before that: once the program's exec has replaced this
// memory (it can no longer fail) or the program is ending.
__attribute__((noinline, no_sanitize("address", "undefined"))) int MiddleRun(void *data)
{
    TStart *start = static_cast<TStart *>(data);
    ::setsid();
    start->started = ::clone(ProgramRun, start->programStack, CLONE_VM | CLONE_VFORK | SIGCHLD, start);
    ::_exit(0);
}

// Both children's stacks, freed with it.
class ChildStacks
{
public:
    ChildStacks()
        : m_memory(::mmap(nullptr, 2 * ChildStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                          -1, 0))
    {
    }
    ~ChildStacks()
    {
        if (Valid())
            ::munmap(m_memory, 2 * ChildStackSize);
    }
    ChildStacks(const ChildStacks &) = delete;
    ChildStacks &operator=(const ChildStacks &) = delete;

    bool Valid() const { return m_memory != MAP_FAILED; }
    // The tops: stacks grow down.
    char *MiddleTop() const { return static_cast<char *>(m_memory) + ChildStackSize; }
    char *ProgramTop() const { return static_cast<char *>(m_memory) + 2 * ChildStackSize; }

private:
    void *m_memory;
};

} // namespace

qint64 DetachedProcessStart(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    const QString path = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return 0;
    // Everything the children need is made before they start: they only make calls that are safe in
    // a signal handler.
    std::vector<QByteArray> words;
    words.reserve(std::size_t(arguments.size()) + 1);
    words.push_back(QFile::encodeName(path));
    for (const QString &argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    argv.reserve(words.size() + 1);
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(workingFolder);
    const ChildStacks stacks;
    if (!stacks.Valid())
        return 0;
    TStart start;
    start.argv = argv.data();
    start.folder = folder.isEmpty() ? nullptr : folder.constData();
    start.programStack = stacks.ProgramTop();

    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &start.callerMask);
    // Returns once the middle process has ended, which it does once the program runs or has failed to.
    const pid_t middle = ::clone(MiddleRun, stacks.MiddleTop(), CLONE_VM | CLONE_VFORK | CLONE_FILES | SIGCHLD, &start);
    ::pthread_sigmask(SIG_SETMASK, &start.callerMask, nullptr);
    if (middle <= 0)
        return 0;
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    return start.started > 0 && start.error == 0 ? qint64(start.started) : 0;
}
